// Weapons and power-up badges, the puck and the blood splash, each with its mask.
#include <cmath>

#include "assets.h"
#include "world/world.h"

namespace {

constexpr int Size = 64;
constexpr float C = Size / 2.0f;
constexpr uint32_t Outline = 0x12141A;

// A weapon is gripped at the picture's centre, where the game puts the player's hand, and its head lies where
// the game tests a hit: up and to the left, 0.6 radians from straight up.
constexpr float HeadAngle = 0.6f;
const Pt HeadDir{-std::sin(HeadAngle), -std::cos(HeadAngle)};
// Perpendicular, toward the side that leads in a swing.
const Pt LeadDir{HeadDir.y, -HeadDir.x};

Pt along(float t)
{
    return {C + HeadDir.x * t, C + HeadDir.y * t};
}

void capsule(Paint& p, Pt a, Pt b, float ra, float rb, Rgb c)
{
    paint_fill(
        p, box_capsule(a.x, a.y, b.x, b.y, std::max(ra, rb)),
        [=](float x, float y) { return sd_capsule(x, y, a.x, a.y, b.x, b.y, ra, rb); }, c);
}

// Wood lit along its length: brighter toward the lit edge of the handle.
Rgb wood(float x, float y, Rgb base)
{
    float across = (x - C) * LeadDir.x + (y - C) * LeadDir.y;
    float grain = noise_value((x - C) * HeadDir.x * 0.4f + (y - C) * HeadDir.y * 0.4f, across * 2.0f, 7) * 0.08f;
    return rgb_scale(base, 1.0f + grain - across * 0.05f);
}

void paint_bat(Paint& p)
{
    constexpr Rgb Wood = rgb_hex(0xD9A45E);
    Pt knob = along(-7), grip = along(5), neck = along(10), end = along(26);
    auto bat = [=](float x, float y) {
        float handle = sd_capsule(x, y, knob.x, knob.y, neck.x, neck.y, 1.7f, 1.9f);
        float barrel = sd_capsule(x, y, neck.x, neck.y, end.x, end.y, 1.9f, 4.2f);
        return std::min(handle, barrel);
    };
    paint_shape(p, {0, 0, (float)Size, (float)Size}, bat, [=](float x, float y) { return wood(x, y, Wood); });
    // Grip tape and the knob.
    capsule(p, knob, grip, 1.9f, 1.9f, rgb_hex(0x1E1E24));
    capsule(p, knob, knob, 2.8f, 2.8f, rgb_hex(0x2A2A30));
    // A highlight along the barrel.
    Pt h0 = along(12), h1 = along(25);
    capsule(p, {h0.x - LeadDir.x * 1.2f, h0.y - LeadDir.y * 1.2f}, {h1.x - LeadDir.x * 2.2f, h1.y - LeadDir.y * 2.2f},
            0.5f, 0.8f, rgb_hex(0xF6DDB0));
}

void paint_axe(Paint& p)
{
    constexpr Rgb Wood = rgb_hex(0xB07840);
    Pt butt = along(-8), top = along(24);
    paint_shape(
        p, {0, 0, (float)Size, (float)Size},
        [=](float x, float y) { return sd_capsule(x, y, butt.x, butt.y, top.x, top.y, 1.8f, 1.6f); },
        [=](float x, float y) { return wood(x, y, Wood); });
    capsule(p, butt, along(-3), 2.0f, 1.9f, rgb_hex(0x3A2410));
    // The head: a cheek on the handle, a flaring blade toward the leading side and a short poll behind.
    Pt h = along(19);
    auto at = [=](float a, float l) {
        return Pt{h.x + HeadDir.x * a + LeadDir.x * l, h.y + HeadDir.y * a + LeadDir.y * l};
    };
    const Pt blade[6] = {at(-2.6f, -3), at(2.8f, -3), at(3.2f, 3.5f), at(7.0f, 9), at(-7.0f, 9), at(-3.2f, 3.5f)};
    const Pt poll[4] = {at(-2.2f, -2.5f), at(2.2f, -2.5f), at(1.8f, -6), at(-1.8f, -6)};
    Pt mid = at(0, 9);
    paint_shape(
        p, box_points(blade, 6), [&](float x, float y) { return sd_polygon(x, y, blade, 6); },
        [=](float x, float y) {
            float d = std::hypot(x - mid.x, y - mid.y);
            return rgb_mix(rgb_hex(0xF0F4FA), rgb_hex(0x7C8694), std::min(1.0f, d / 9.0f));
        });
    paint_fill(
        p, box_points(poll, 4), [&](float x, float y) { return sd_polygon(x, y, poll, 4); }, rgb_hex(0x5C6470));
    // The honed edge.
    capsule(p, at(-6.6f, 8.4f), at(6.6f, 8.4f), 0.6f, 0.6f, rgb_hex(0xFFFFFF));
}

// The power-ups that only lie on the ice are tokens about a skater's size: a coloured disc with a raised rim
// and a white sign, small in the picture so that the game's 120-pixel item square shows them about 56 pixels
// across, the width of a skater.
constexpr float TokenRadius = 14.5f;
// The signs are drawn in units of this many picture pixels about the token's centre.
constexpr float SignScale = 0.52f;

Pt sign_at(float x, float y)
{
    return {C + x * SignScale, C + y * SignScale};
}

void paint_token(Paint& p, Rgb colour)
{
    constexpr float Rim = 2.4f;
    paint_fill(
        p, box_around(C, C, TokenRadius, TokenRadius),
        [](float x, float y) { return sd_circle(x, y, C, C, TokenRadius); }, rgb_scale(colour, 0.55f));
    // The rim is lit from the lower right and the face from the upper left, so the face reads as raised.
    paint_shape(
        p, box_around(C, C, TokenRadius, TokenRadius),
        [](float x, float y) { return sd_circle(x, y, C, C, TokenRadius - 1.0f); },
        [colour](float x, float y) {
            float t = std::clamp(((x - C) + (y - C)) / (4 * TokenRadius) + 0.5f, 0.0f, 1.0f);
            return rgb_mix(rgb_scale(colour, 0.7f), rgb_mix(colour, rgb_hex(0xFFFFFF), 0.45f), t);
        });
    paint_shape(
        p, box_around(C, C, TokenRadius, TokenRadius),
        [](float x, float y) { return sd_circle(x, y, C, C, TokenRadius - 1.0f - Rim); },
        [colour](float x, float y) {
            float t = std::clamp(((x - C) + (y - C)) / (3 * TokenRadius) + 0.5f, 0.0f, 1.0f);
            return rgb_mix(rgb_mix(colour, rgb_hex(0xFFFFFF), 0.3f), rgb_scale(colour, 0.85f), t);
        });
}

constexpr Rgb Icon = rgb_hex(0xFFFFFF);
constexpr Rgb IconShade = rgb_hex(0x202430);

void sign_capsule(Paint& p, Pt a, Pt b, float ra, float rb, Rgb c)
{
    capsule(p, sign_at(a.x, a.y), sign_at(b.x, b.y), ra * SignScale, rb * SignScale, c);
}

void paint_mirror(Paint& p)
{
    paint_token(p, rgb_hex(0x8A3FD0));
    constexpr float K = SignScale;
    const Pt glass = sign_at(0, -5);
    sign_capsule(p, {0, 8}, {0, 19}, 2.8f, 3.2f, rgb_hex(0xF2C440));
    paint_fill(
        p, box_around(glass.x, glass.y, 13 * K + 1, 16 * K + 1),
        [=](float x, float y) { return sd_ellipse(x, y, glass.x, glass.y, 12 * K, 15 * K); }, rgb_hex(0xF2C440));
    paint_shape(
        p, box_around(glass.x, glass.y, 10 * K + 1, 13 * K + 1),
        [=](float x, float y) { return sd_ellipse(x, y, glass.x, glass.y, 9 * K, 12 * K); },
        [=](float x, float y) {
            float t = ((x - glass.x) + (y - glass.y)) / (24 * K) + 0.5f;
            return rgb_mix(rgb_hex(0xF4FBFF), rgb_hex(0x6CA8E0), std::clamp(t, 0.0f, 1.0f));
        });
    sign_capsule(p, {-5, -7}, {-1, -12}, 1.4f, 1.4f, Icon);
}

void paint_arrow(Paint& p, float dir)
{
    paint_token(p, rgb_hex(0x1E9A3C));
    auto at = [dir](float ax, float ay) { return sign_at(dir * ax, ay); };
    const Pt arrow[7] = {at(17, 0), at(1, -15), at(1, -6), at(-15, -6), at(-15, 6), at(1, 6), at(1, 15)};
    Pt shadow[7];
    for (int i = 0; i < 7; i++) shadow[i] = {arrow[i].x + 0.8f, arrow[i].y + 1.0f};
    paint_fill(
        p, box_points(shadow, 7), [&](float x, float y) { return sd_polygon(x, y, shadow, 7) - 0.3f; }, IconShade,
        0.5f);
    paint_fill(
        p, box_points(arrow, 7), [&](float x, float y) { return sd_polygon(x, y, arrow, 7) - 0.3f; }, Icon);
}

void paint_network(Paint& p)
{
    paint_token(p, rgb_hex(0x13858F));
    const Pt nodes[3] = {sign_at(0, -12), sign_at(-13, 9), sign_at(13, 9)};
    for (int i = 0; i < 3; i++) capsule(p, nodes[i], nodes[(i + 1) % 3], 0.9f, 0.9f, rgb_hex(0xD8F4F4));
    for (const Pt& n : nodes) {
        capsule(p, n, n, 3.3f, 3.3f, IconShade);
        capsule(p, n, n, 2.5f, 2.5f, Icon);
    }
}

void paint_ghost(Paint& p)
{
    paint_token(p, rgb_hex(0x3E4C72));
    constexpr float K = SignScale;
    auto ghost = [](float x, float y) {
        float head = sd_circle(x, y, C, C - 4 * K, 12 * K);
        float body = sd_box(x, y, C, C + 5 * K, 12 * K, 9 * K);
        // A wavy hem: three scallops cut from the bottom.
        float cut = 1e9f;
        for (float s : {-8.0f, 0.0f, 8.0f}) cut = std::min(cut, sd_circle(x, y, C + s * K, C + 15 * K, 4.2f * K));
        return std::max(std::min(head, body), -cut);
    };
    paint_shape(p, box_around(C, C, 14 * K, 20 * K), ghost, [](float x, float y) {
        float t = std::hypot(x - C + 5 * K, y - C + 10 * K) / (30 * K);
        return rgb_mix(rgb_hex(0xFFFFFF), rgb_hex(0xB8C4E0), std::min(1.0f, t));
    });
    for (float ex : {-4.5f, 4.5f})
        paint_fill(
            p, box_around(C + ex * K, C - 4 * K, 2, 3),
            [=](float x, float y) { return sd_ellipse(x, y, C + ex * K, C - 4 * K, 1.3f, 2.0f); }, IconShade);
}

// The game shows the 16 × 16 puck picture on 8 × 8 screen pixels and samples only these picture columns (left
// to right) and rows (top down). The puck is therefore drawn as 8 × 8 pixel art, each art pixel filling the
// picture pixels nearest to the one sampled for it, so that the picture also looks right on its own.
constexpr int PuckColumns[8] = {2, 4, 6, 8, 9, 11, 13, 15};
constexpr int PuckRows[8] = {0, 2, 4, 6, 7, 9, 11, 13};

int puck_art_index(const int (&sampled)[8], int texel)
{
    int best = 0;
    for (int k = 1; k < 8; k++)
        if (std::abs(sampled[k] - texel) < std::abs(sampled[best] - texel)) best = k;
    return best;
}

// Black, ringed light except on its lower right, so it stands out on the red and blue lines, and grey there,
// the shadow that lays it on white ice: '#' body, '+' its lit edge, 'o' light rim, 's' shadow.
constexpr const char* PuckArt[8] = {
    "..oooo..", //
    ".o#+##o.", //
    "o#+####o", //
    "o######o", //
    "o######s", //
    "o######s", //
    ".o####s.", //
    "..osss..",
};

std::vector<uint32_t> puck_picture()
{
    std::vector<uint32_t> px(16 * 16, 0);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            char a = PuckArt[puck_art_index(PuckRows, y)][puck_art_index(PuckColumns, x)];
            px[(size_t)y * 16 + x] = a == '#'   ? 0x101114
                                     : a == '+' ? 0x50545E
                                     : a == 'o' ? 0xF2F4F6
                                     : a == 's' ? 0x8C9AAE
                                                : 0;
        }
    }
    return px;
}

void paint_blood(Paint& p)
{
    Rng rng{77};
    constexpr Rgb Dark = rgb_hex(0x7A0608), Bright = rgb_hex(0xB8141A);
    auto shade = [=](float x, float y) {
        float n = noise_fractal(x / 6.0f, y / 6.0f, 5, 3) * 0.5f + 0.5f;
        return rgb_mix(Dark, Bright, std::clamp(n, 0.0f, 1.0f));
    };
    // A lumpy pool in the middle and drops thrown outward.
    paint_shape(
        p, box_around(C, C, 22, 22),
        [](float x, float y) { return sd_circle(x, y, C, C, 13) + noise_fractal(x / 7.0f, y / 7.0f, 3, 3) * 7.0f; },
        shade);
    for (int i = 0; i < 22; i++) {
        float a = rng_unit(rng) * 6.2832f, d = 12 + rng_unit(rng) * 16, r = 1.0f + rng_unit(rng) * 2.6f;
        float x = C + std::cos(a) * d, y = C + std::sin(a) * d;
        Pt from{C + std::cos(a) * (d - 6), C + std::sin(a) * (d - 6)};
        if (i % 3 == 0)
            paint_shape(
                p, box_capsule(from.x, from.y, x, y, r),
                [=](float px, float py) { return sd_capsule(px, py, from.x, from.y, x, y, r * 0.4f, r); }, shade);
        else
            paint_shape(
                p, box_around(x, y, r, r), [=](float px, float py) { return sd_circle(px, py, x, y, r); }, shade);
    }
}

// Lying on the ice, an item casts the same light shadow to the lower right as the players do.
constexpr uint32_t Shadow = 0xB8C6D6;
constexpr int ShadowX = 2, ShadowY = 2;

void store_item(Paint& p, uint32_t outline, bool shadow, uint32_t* picture, uint32_t* mask)
{
    std::vector<uint32_t> px = sprite_finish(p, outline);
    if (shadow) {
        std::vector<uint32_t> cast = px;
        for (int y = ShadowY; y < p.h; y++)
            for (int x = ShadowX; x < p.w; x++) {
                size_t i = (size_t)y * p.w + x;
                if (!px[i] && px[i - (size_t)ShadowY * p.w - ShadowX]) cast[i] = Shadow;
            }
        px = cast;
    }
    sprite_store(px, p.w, p.h, picture);
    mask_store(px, p.w, p.h, mask);
}

} // namespace

void items_paint(uint32_t* items, uint32_t* puck, uint32_t* puck_mask, uint32_t* blood, uint32_t* blood_mask)
{
    void (*const painters[PowerUpKindCount])(Paint&) = {
        paint_bat,
        paint_axe,
        paint_mirror,
        [](Paint& p) { paint_arrow(p, -1); },
        [](Paint& p) { paint_arrow(p, 1); },
        paint_network,
        paint_ghost,
    };
    for (int k = 0; k < PowerUpKindCount; k++) {
        Paint p = paint_new(Size, Size);
        painters[k](p);
        store_item(p, Outline, true, items + (size_t)(2 * k) * Size * Size, items + (size_t)(2 * k + 1) * Size * Size);
    }
    std::vector<uint32_t> pk = puck_picture();
    sprite_store(pk, 16, 16, puck);
    mask_store(pk, 16, 16, puck_mask);
    Paint bl = paint_new(Size, Size);
    paint_blood(bl);
    store_item(bl, 0, false, blood, blood_mask);
}
