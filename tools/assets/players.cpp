// Skaters and keepers seen from above in five stride frames, and the one mask per frame they all share.
#include <cmath>

#include "assets.h"

namespace {

constexpr int Size = 64;
constexpr int StrideFrames = 5;
constexpr float Cx = 32;

struct Team {
    Rgb jersey, trim, pants, helmet;
};
// BLUE, RED: the hues of the name labels.
constexpr Team Teams[2] = {
    {rgb_hex(0x2438D8), rgb_hex(0xF2F4FA), rgb_hex(0x141C46), rgb_hex(0x14206E)},
    {rgb_hex(0xD82424), rgb_hex(0xF2F4FA), rgb_hex(0x461414), rgb_hex(0x6E1010)},
};
constexpr Rgb Boot = rgb_hex(0x22252C);
constexpr Rgb Blade = rgb_hex(0xC8D0DA);
constexpr Rgb StickShaft = rgb_hex(0x34363E);
constexpr Rgb StickTape = rgb_hex(0x15161A);
constexpr Rgb PadWhite = rgb_hex(0xEEF0F4);
constexpr uint32_t Outline = 0x151820;
// Fills the part of a shared mask a picture does not cover: it reads as the player's shadow on the ice.
constexpr uint32_t Shadow = 0xB8C6D6;

// The stick's line, from its butt end to where the shaft meets the blade; the blade's tip.
constexpr Pt StickButt{31.5f, 34.0f}, StickHeel{22.8f, 8.2f}, BladeTip{14.0f, 5.6f};
constexpr Pt TopHand{24.6f, 17.5f}, LowHand{28.0f, 27.0f};

// Stride s in [-1, 1]: frame 0 has the left leg pushed out, frame 4 the right one, frame 2 stands.
float stride_of(int frame)
{
    return (frame - 2) / 2.0f;
}

struct Foot {
    Pt hip, foot;
    float toe_out; // radians, outward
};

Foot foot_of(int side, float s)
{
    float out = side == 0 ? std::max(0.0f, -s) : std::max(0.0f, s);
    float in = side == 0 ? std::max(0.0f, s) : std::max(0.0f, -s);
    float sign = side == 0 ? -1.0f : 1.0f;
    Pt hip{Cx + sign * 6, 36};
    Pt rest{Cx + sign * 6.5f, 42};
    Pt pushed{Cx + sign * 17, 50};
    Pt tucked{Cx + sign * 4, 39};
    Pt f{rest.x + (pushed.x - rest.x) * out + (tucked.x - rest.x) * in,
         rest.y + (pushed.y - rest.y) * out + (tucked.y - rest.y) * in};
    return {hip, f, sign * (0.15f + 0.55f * out)};
}

Rgb lit(Rgb c, float x, float y, float cx, float cy, float r)
{
    // Light from the upper left: a little brighter there, darker toward the lower right.
    float t = ((x - cx) * 0.6f + (y - cy) * 0.8f) / r;
    return rgb_scale(c, std::clamp(1.0f - 0.28f * t, 0.6f, 1.3f));
}

void paint_ellipse_lit(Paint& p, float cx, float cy, float rx, float ry, Rgb c)
{
    paint_shape(
        p, box_around(cx, cy, rx, ry), [=](float x, float y) { return sd_ellipse(x, y, cx, cy, rx, ry); },
        [=](float x, float y) { return lit(c, x, y, cx, cy, std::max(rx, ry)); });
}

void paint_capsule(Paint& p, Pt a, Pt b, float ra, float rb, Rgb c)
{
    paint_fill(
        p, box_capsule(a.x, a.y, b.x, b.y, std::max(ra, rb)),
        [=](float x, float y) { return sd_capsule(x, y, a.x, a.y, b.x, b.y, ra, rb); }, c);
}

void paint_skate(Paint& p, const Foot& f, float length, float width)
{
    float dx = std::sin(f.toe_out), dy = -std::cos(f.toe_out);
    Pt toe{f.foot.x + dx * length * 0.55f, f.foot.y + dy * length * 0.55f};
    Pt heel{f.foot.x - dx * length * 0.45f, f.foot.y - dy * length * 0.45f};
    paint_capsule(p, heel, toe, width, width * 0.9f, Boot);
    paint_capsule(p, {heel.x - dx, heel.y - dy}, {toe.x + dx * 1.5f, toe.y + dy * 1.5f}, 0.6f, 0.6f, Blade);
}

void paint_stick(Paint& p, bool keeper)
{
    paint_capsule(p, StickButt, StickHeel, 1.3f, 1.2f, StickShaft);
    if (keeper) {
        // The keeper's wide paddle above the blade.
        Pt a{StickHeel.x + (StickButt.x - StickHeel.x) * 0.42f, StickHeel.y + (StickButt.y - StickHeel.y) * 0.42f};
        paint_capsule(p, a, StickHeel, 2.3f, 2.3f, StickShaft);
    }
    float w = keeper ? 2.4f : 1.7f;
    paint_capsule(p, {StickHeel.x + 1.2f, StickHeel.y + 0.6f}, BladeTip, w, w * 0.85f, StickTape);
}

void paint_helmet(Paint& p, const Team& t, bool keeper)
{
    constexpr float Hx = Cx, Hy = 29, R = 7.2f;
    Rgb shell = keeper ? PadWhite : t.helmet;
    paint_fill(
        p, box_around(Hx, Hy, R + 1, R + 1), [=](float x, float y) { return sd_circle(x, y, Hx, Hy, R + 0.9f); },
        rgb_hex(Outline));
    paint_shape(
        p, box_around(Hx, Hy, R, R), [=](float x, float y) { return sd_circle(x, y, Hx, Hy, R); },
        [=](float x, float y) {
            float d = std::hypot(x - (Hx - 2.2f), y - (Hy - 2.5f)) / (R * 1.6f);
            return rgb_mix(rgb_mix(shell, rgb_hex(0xFFFFFF), 0.45f), rgb_scale(shell, 0.62f), std::min(1.0f, d));
        });
    if (keeper) {
        // The cage over the face, at the front.
        paint_fill(
            p, box_around(Hx, Hy - 5, 6, 4),
            [=](float x, float y) {
                float cage = std::max(sd_circle(x, y, Hx, Hy, R - 0.2f), y - (Hy - 3.2f));
                float bars = std::min(std::fabs(std::remainder(x - Hx, 2.4f)), std::fabs(y - (Hy - 5.2f))) - 0.45f;
                return std::max(cage, bars);
            },
            rgb_hex(0x3A3E48));
        paint_fill(
            p, box_around(Hx, Hy + 3, 7, 3),
            [=](float x, float y) { return std::max(std::fabs(sd_circle(x, y, Hx, Hy, R - 1.6f)) - 0.9f, Hy + 2 - y); },
            t.jersey);
    } else {
        // The visor's dark edge at the front, and a team stripe over the crown.
        paint_fill(
            p, box_around(Hx, Hy - 5.5f, 6, 3),
            [=](float x, float y) {
                return std::max(std::fabs(sd_circle(x, y, Hx, Hy, R - 1.0f)) - 1.0f, y - (Hy - 3.5f));
            },
            rgb_hex(0x101418));
        paint_fill(
            p, box_around(Hx, Hy, 1.2f, R),
            [=](float x, float y) { return std::max(std::fabs(x - Hx) - 0.9f, sd_circle(x, y, Hx, Hy, R - 1.2f)); },
            t.trim, 0.8f);
    }
}

void paint_player(Paint& p, int team, bool keeper, int frame)
{
    const Team& t = Teams[team];
    float s = stride_of(frame) * (keeper ? 0.7f : 1.0f);

    // Legs and skates, under everything else.
    for (int side = 0; side < 2; side++) {
        Foot f = foot_of(side, s);
        if (keeper) {
            // Leg pads: wide white blocks with two team stripes, the skate's toe peeking out in front.
            float dx = std::sin(f.toe_out), dy = -std::cos(f.toe_out);
            Pt a{f.hip.x - dx * 1.0f, f.hip.y - dy * 1.0f}, b{f.foot.x + dx * 3.0f, f.foot.y + dy * 3.0f};
            paint_skate(p, f, 12, 2.8f);
            paint_shape(
                p, box_capsule(a.x, a.y, b.x, b.y, 5.8f),
                [=](float x, float y) { return sd_capsule(x, y, a.x, a.y, b.x, b.y, 5.2f, 5.6f); },
                [=](float x, float y) {
                    float along = ((x - a.x) * (b.x - a.x) + (y - a.y) * (b.y - a.y)) /
                                  ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
                    bool stripe = std::fabs(along - 0.45f) < 0.09f || std::fabs(along - 0.8f) < 0.07f;
                    return lit(stripe ? t.jersey : PadWhite, x, y, (a.x + b.x) / 2, (a.y + b.y) / 2, 8);
                });
        } else {
            paint_capsule(p, f.hip, f.foot, 4.4f, 3.2f, t.pants);
            paint_skate(p, f, 11, 2.3f);
        }
    }

    paint_stick(p, keeper);

    // Body: shoulders and back in the jersey, shoulder pads a shade lighter, trim across the back.
    float rx = keeper ? 16.5f : 15.5f, ry = keeper ? 10.5f : 9.5f;
    constexpr float By = 31;
    paint_ellipse_lit(p, Cx, By, rx, ry, t.jersey);
    paint_fill(
        p, box_around(Cx, By + 4, rx, ry),
        [=](float x, float y) {
            return std::max(std::fabs(sd_ellipse(x, y, Cx, By - 1, rx - 2.5f, ry - 1.5f)) - 1.1f, (By + 2.5f) - y);
        },
        t.trim);
    for (float side : {-1.0f, 1.0f}) {
        float sx = Cx + side * (rx - 6.5f);
        paint_ellipse_lit(p, sx, By - 1, 6.2f, 6.6f, rgb_mix(t.jersey, rgb_hex(0xFFFFFF), 0.18f));
    }

    // Arms reaching to the stick; gloves on the shaft.
    Pt left_shoulder{Cx - rx + 4, By - 3}, right_shoulder{Cx + rx - 4, By - 2};
    paint_capsule(p, left_shoulder, TopHand, 3.4f, 3.0f, rgb_scale(t.jersey, 0.92f));
    paint_capsule(p, right_shoulder, LowHand, 3.4f, 3.0f, rgb_scale(t.jersey, 0.86f));
    if (keeper) {
        // Blocker on the stick hand, the catching glove out to the right.
        Pt g{Cx + 12.5f, By - 7};
        paint_capsule(p, {Cx + rx - 3, By - 2}, g, 3.6f, 3.2f, rgb_scale(t.jersey, 0.86f));
        paint_ellipse_lit(p, g.x, g.y, 5.4f, 5.8f, PadWhite);
        paint_fill(
            p, box_around(g.x, g.y, 6, 6),
            [=](float x, float y) { return std::fabs(sd_ellipse(x, y, g.x, g.y, 3.0f, 3.3f)) - 0.8f; }, t.jersey);
        paint_fill(
            p, box_around(TopHand.x, TopHand.y, 5, 5),
            [](float x, float y) { return sd_box(x, y, TopHand.x, TopHand.y, 3.8f, 4.4f, 1.2f); }, PadWhite);
        paint_fill(
            p, box_around(TopHand.x, TopHand.y, 5, 5),
            [](float x, float y) { return sd_box(x, y, TopHand.x, TopHand.y, 3.8f, 1.0f, 0.5f); }, t.jersey);
        paint_capsule(p, LowHand, LowHand, 3.0f, 3.0f, t.helmet);
    } else {
        paint_capsule(p, TopHand, TopHand, 2.9f, 2.9f, t.helmet);
        paint_capsule(p, LowHand, LowHand, 2.9f, 2.9f, t.helmet);
    }
    paint_helmet(p, t, keeper);
}

} // namespace

void players_paint(uint32_t* frames)
{
    constexpr int MaskBase = 10, KeeperBase = 15, TeamStep = 5;
    for (int f = 0; f < StrideFrames; f++) {
        std::vector<uint32_t> pictures[4];
        std::vector<uint32_t> mask(Size * Size, 0);
        for (int k = 0; k < 4; k++) {
            Paint p = paint_new(Size, Size);
            paint_player(p, k % 2, k >= 2, f);
            pictures[k] = sprite_finish(p, Outline);
            for (int i = 0; i < Size * Size; i++)
                if (pictures[k][i]) mask[i] = 1;
        }
        // Every picture fills the whole shared mask, so no cut-out shows the background.
        for (int k = 0; k < 4; k++) {
            for (int i = 0; i < Size * Size; i++)
                if (mask[i] && !pictures[k][i]) pictures[k][i] = Shadow;
            int slot = (k >= 2 ? KeeperBase : 0) + (k % 2) * TeamStep + f;
            sprite_store(pictures[k], Size, Size, frames + (size_t)slot * Size * Size);
        }
        mask_store(mask, Size, Size, frames + (size_t)(MaskBase + f) * Size * Size);
    }
}
