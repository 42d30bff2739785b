// The rink picture: textured ice, boards, lines, circles and dots, creases, goal frames and nets.
#include <cmath>

#include "assets.h"
#include "physics/geometry.h"

namespace {

constexpr float RinkW = RinkWidth, RinkH = RinkHeight;
constexpr float MidX = RinkW / 2, MidY = RinkH / 2;
// The open ice inside the boards; the puck is held inside it (its bottom edge keeps the puck's drawn square
// off the boards as it is at the other three).
constexpr Box IceArea{5, 5, 2043, 1016};
constexpr float CornerRadius = 72;
constexpr float KickplateWidth = 2;

constexpr float BlueLineX = 700; // and its mirror image; clear of every faceoff spot
constexpr float LineWidth = 14;
constexpr float GoalLineWidth = 4;
constexpr float CentreCircleRadius = 150;
constexpr float CentreDotRadius = 9; // holds both the drop point and the puck's drawn square
constexpr float FaceoffCircleRadius = 150;
constexpr float RingWidth = 4;
constexpr float FaceoffDotRadius = 12;
constexpr float NeutralDotRadius = 10;
constexpr Pt EndZoneDots[4] = {{320, 262}, {320, 762}, {RinkW - 320, 262}, {RinkW - 320, 762}};
constexpr Pt NeutralDots[4] = {{784, 262}, {784, 762}, {RinkW - 784, 262}, {RinkW - 784, 762}};

constexpr Rgb IceColour = rgb_hex(0xE8F1FA);
constexpr Rgb ScratchColour = rgb_hex(0xBFD0E2);
constexpr Rgb SnowColour = rgb_hex(0xFBFDFF);
constexpr Rgb RedLine = rgb_hex(0xB0162A);
constexpr Rgb BlueLine = rgb_hex(0x3068DA);
constexpr Rgb CreaseFill = rgb_hex(0x86B8EC);
constexpr Rgb CreaseBand = rgb_hex(0xC41E30);
constexpr Rgb Surround = rgb_hex(0x141922);
constexpr Rgb BoardRail = rgb_hex(0x2A3448);
constexpr Rgb BoardHighlight = rgb_hex(0x56627C);
constexpr Rgb Kickplate = rgb_hex(0xE2A72E);
constexpr Rgb FrameRed = rgb_hex(0xD41A1A);
constexpr Rgb FrameDark = rgb_hex(0x6E0C0C);
constexpr Rgb NetShade = rgb_hex(0xB6BFCC);
constexpr Rgb NetCord = rgb_hex(0x7E8898);
// Open ice never falls below this green, so the minimap shows it as ice.
constexpr float IceGreenFloor = 0xC8;

float sd_rink(float x, float y, Box b, float radius)
{
    return sd_box(x, y, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.x1 - b.x0) / 2, (b.y1 - b.y0) / 2, radius);
}

Box rect_box(const RinkRect& r)
{
    return {(float)r.x0, (float)r.y0, (float)r.x1, (float)r.y1};
}

float sd_rect(float x, float y, Box b)
{
    return sd_box(x, y, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.x1 - b.x0) / 2, (b.y1 - b.y0) / 2);
}

void ice_base(Paint& p)
{
    for (int y = 0; y < p.h; y++) {
        for (int x = 0; x < p.w; x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float cloud = noise_fractal(fx / 140.0f, fy / 140.0f, 11, 4);
            float grain = noise_hash(x, y, 12);
            // The ice near the boards is a little greyer, as where it is scraped and shaded.
            float edge = -sd_rink(fx, fy, IceArea, CornerRadius - 5);
            float shade = edge < 40 ? (40 - edge) / 40 : 0;
            Rgb c = IceColour;
            float k = cloud * 5.0f + grain * 1.4f - shade * shade * 14.0f;
            c = {c.r + k * 1.1f, c.g + k, c.b + k * 0.6f};
            size_t i = (size_t)y * p.w + x;
            p.r[i] = c.r;
            p.g[i] = c.g;
            p.b[i] = c.b;
            p.a[i] = 1;
        }
    }
}

// Faint arcs cut by skates, most of them where play gathers.
void skate_marks(Paint& p)
{
    Rng rng{2024};
    for (int n = 0; n < 900; n++) {
        float cx, cy;
        if (n % 3 == 0) {
            const Pt& c = EndZoneDots[rng_next(rng) % 4];
            cx = c.x + (rng_unit(rng) - 0.5f) * 300;
            cy = c.y + (rng_unit(rng) - 0.5f) * 300;
        } else {
            cx = 20 + rng_unit(rng) * (RinkW - 40);
            cy = 20 + rng_unit(rng) * (RinkH - 40);
        }
        float radius = 150 + rng_unit(rng) * 700;
        float start = rng_unit(rng) * 6.2832f;
        float span = (60 + rng_unit(rng) * 260) / radius;
        float width = 0.35f + rng_unit(rng) * 0.6f;
        float opacity = 0.12f + rng_unit(rng) * 0.2f;
        // Centre of the turning circle, so the arc passes through (cx, cy).
        float ox = cx - std::cos(start) * radius, oy = cy - std::sin(start) * radius;
        float mid = start + span / 2;
        float half = span * radius / 2 + 4;
        Box box = box_around(ox + std::cos(mid) * radius, oy + std::sin(mid) * radius, half, half);
        auto sdf = [=](float x, float y) {
            float ring = std::fabs(std::hypot(x - ox, y - oy) - radius) - width;
            if (ring > 1) return ring;
            float a = std::atan2(y - oy, x - ox);
            float d = std::remainder(a - mid, 6.2831853f);
            float over = (std::fabs(d) - span / 2) * radius;
            return std::max(ring, over);
        };
        paint_fill(p, box, sdf, n % 5 == 0 ? SnowColour : ScratchColour, opacity);
    }
    // Snow scraped up in front of each crease.
    for (float side : {0.0f, 1.0f}) {
        float gx = side == 0 ? 150 : RinkW - 150;
        for (int y = (int)MidY - 160; y < (int)MidY + 160; y++) {
            for (int x = (int)gx - 120; x < (int)gx + 120; x++) {
                float fall = -sd_ellipse(x + 0.5f, y + 0.5f, gx, MidY, 110, 150) / 60.0f;
                if (fall <= 0) continue;
                float k = std::min(fall, 1.0f) * std::max(0.0f, noise_fractal(x / 9.0f, y / 9.0f, 31, 3)) * 0.8f;
                size_t i = (size_t)y * p.w + x;
                p.r[i] += (SnowColour.r - p.r[i]) * k;
                p.g[i] += (SnowColour.g - p.g[i]) * k;
                p.b[i] += (SnowColour.b - p.b[i]) * k;
            }
        }
    }
}

void ice_floor(Paint& p)
{
    for (size_t i = 0; i < p.g.size(); i++) p.g[i] = std::max(p.g[i], IceGreenFloor);
}

// Paints a line with a hint of the ice showing through, as painted ice does.
void paint_marking(Paint& p, Box box, auto sdf, Rgb c)
{
    paint_shape(
        p, box, sdf,
        [c](float x, float y) {
            float k = noise_fractal(x / 6.0f, y / 6.0f, 41, 2) * 10.0f;
            return Rgb{c.r + k, c.g + k, c.b + k};
        },
        0.94f);
}

void lines(Paint& p)
{
    // A pale emblem at centre ice, the same every way round, light enough to stay ice on the minimap.
    constexpr float Emblem = 62;
    paint_fill(
        p, box_around(MidX, MidY, Emblem, Emblem), [](float x, float y) { return sd_circle(x, y, MidX, MidY, Emblem); },
        rgb_hex(0xD6E4F6), 0.8f);
    paint_fill(
        p, box_around(MidX, MidY, Emblem, Emblem),
        [](float x, float y) { return std::fabs(sd_circle(x, y, MidX, MidY, Emblem - 6)) - 1.5f; }, rgb_hex(0xB4CCEE));
    paint_fill(
        p, box_around(MidX, MidY, Emblem, Emblem),
        [](float x, float y) {
            // An eight-pointed star: the radius swings with the angle.
            float a = std::atan2(y - MidY, x - MidX);
            float r = std::hypot(x - MidX, y - MidY);
            float reach = 18 + 26 * std::pow(std::fabs(std::cos(a * 4)), 3.0f);
            return (r - reach) * 0.6f;
        },
        rgb_hex(0xC2D6F2));
    Box full{0, 0, RinkW, RinkH};
    paint_marking(
        p, full, [](float x, float) { return std::fabs(x - MidX) - LineWidth / 2; }, RedLine);
    for (float bx : {BlueLineX, RinkW - BlueLineX})
        paint_marking(
            p, full, [bx](float x, float) { return std::fabs(x - bx) - LineWidth / 2; }, BlueLine);
    // Goal lines through the posts at the goal mouths.
    float lx = (float)(LeftFrame[3].rect.x0 + LeftFrame[3].rect.x1) / 2;
    float rx = (float)(RightFrame[3].rect.x0 + RightFrame[3].rect.x1) / 2;
    for (float gx : {lx, rx})
        paint_marking(
            p, full, [gx](float x, float) { return std::fabs(x - gx) - GoalLineWidth / 2; }, RedLine);

    auto ring = [](float cx, float cy, float r) {
        return [=](float x, float y) { return std::fabs(sd_circle(x, y, cx, cy, r)) - RingWidth / 2; };
    };
    float cr = CentreCircleRadius + RingWidth;
    paint_marking(p, box_around(MidX, MidY, cr, cr), ring(MidX, MidY, CentreCircleRadius), BlueLine);
    paint_marking(
        p, box_around(MidX, MidY, CentreDotRadius, CentreDotRadius),
        [](float x, float y) { return sd_circle(x, y, MidX, MidY, CentreDotRadius); }, BlueLine);

    float fr = FaceoffCircleRadius + RingWidth;
    for (const Pt& d : EndZoneDots) {
        paint_marking(p, box_around(d.x, d.y, fr + 24, fr + 24), ring(d.x, d.y, FaceoffCircleRadius), RedLine);
        // Hash marks above and below the circle, where the wingers line up.
        for (float sx : {-22.0f, 22.0f}) {
            for (float sy : {-1.0f, 1.0f}) {
                float hx = d.x + sx, hy = d.y + sy * (FaceoffCircleRadius + 10);
                paint_marking(
                    p, box_around(hx, hy, 4, 14),
                    [=](float x, float y) { return sd_box(x, y, hx, hy, RingWidth / 2, 11); }, RedLine);
            }
        }
        float dr = FaceoffDotRadius;
        paint_marking(
            p, box_around(d.x, d.y, dr, dr), [=](float x, float y) { return sd_circle(x, y, d.x, d.y, dr); }, RedLine);
        // The lighter band across the dot.
        paint_fill(
            p, box_around(d.x, d.y, dr, dr),
            [=](float x, float y) { return std::max(sd_circle(x, y, d.x, d.y, dr - 3), std::fabs(y - d.y) - 2.5f); },
            rgb_hex(0xE07070));
    }
    for (const Pt& d : NeutralDots) {
        float dr = NeutralDotRadius;
        paint_marking(
            p, box_around(d.x, d.y, dr, dr), [=](float x, float y) { return sd_circle(x, y, d.x, d.y, dr); }, RedLine);
    }
}

void creases(Paint& p)
{
    // Each goal box is four bands; its inside is the painted crease.
    for (int side = 0; side < 2; side++) {
        Box outer{1e9f, 1e9f, -1e9f, -1e9f};
        for (int k = 0; k < 4; k++) {
            Box b = rect_box(GoalBoxBands[side * 4 + k].rect);
            outer = {std::min(outer.x0, b.x0), std::min(outer.y0, b.y0), std::max(outer.x1, b.x1),
                     std::max(outer.y1, b.y1)};
        }
        constexpr float Band = 5;
        Box inner{outer.x0 + Band, outer.y0 + Band, outer.x1 - Band, outer.y1 - Band};
        paint_fill(
            p, inner, [inner](float x, float y) { return sd_rect(x, y, inner); }, CreaseFill, 0.9f);
        for (int k = 0; k < 4; k++) {
            Box b = rect_box(GoalBoxBands[side * 4 + k].rect);
            paint_marking(
                p, b, [b](float x, float y) { return sd_rect(x, y, b); }, CreaseBand);
        }
    }
}

void goals(Paint& p)
{
    for (int side = 0; side < 2; side++) {
        const FrameBar* frame = side == 0 ? LeftFrame : RightFrame;
        Box back = rect_box(frame[0].rect), top = rect_box(frame[1].rect), bottom = rect_box(frame[2].rect);
        // The net fills the frame's inside and bulges a little out behind the back bar.
        Box inside{side == 0 ? back.x1 : top.x0, top.y1, side == 0 ? top.x1 : back.x0, bottom.y0};
        float bulge = 7;
        Box net{side == 0 ? back.x0 - bulge : inside.x0, inside.y0 + 6, side == 0 ? inside.x1 : back.x1 + bulge,
                inside.y1 - 6};
        Box cover{std::min(net.x0, inside.x0), inside.y0, std::max(net.x1, inside.x1), inside.y1};
        auto net_sdf = [=](float x, float y) { return std::min(sd_rect(x, y, inside), sd_rect(x, y, net)); };
        paint_fill(p, cover, net_sdf, NetShade, 0.55f);
        paint_shape(
            p, cover,
            [=](float x, float y) {
                float u = std::fabs(std::remainder(x + y, 7.0f)), v = std::fabs(std::remainder(x - y, 7.0f));
                return std::max(net_sdf(x, y), std::min(u, v) - 0.45f);
            },
            [](float, float) { return NetCord; }, 0.75f);
        // A soft shadow of the frame toward the lower right, then the bars with a highlight along them.
        for (const Box& b : {back, top, bottom}) {
            Box s{b.x0 + 2, b.y0 + 2, b.x1 + 2, b.y1 + 2};
            paint_fill(
                p, s, [s](float x, float y) { return sd_rect(x, y, s); }, rgb_hex(0x8894A8), 0.45f);
        }
        for (const Box& b : {back, top, bottom}) {
            paint_fill(
                p, b, [b](float x, float y) { return sd_rect(x, y, b); }, FrameDark);
            Box in{b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y1 - 1};
            paint_shape(
                p, in, [in](float x, float y) { return sd_rect(x, y, in); },
                [in](float x, float y) {
                    // Lit from the upper left: brighter toward the bar's upper left edge.
                    float t = std::min((x - in.x0) / (in.x1 - in.x0), (y - in.y0) / (in.y1 - in.y0));
                    return rgb_mix(rgb_hex(0xFF6A5A), FrameRed, std::min(1.0f, t * 2.5f));
                });
        }
    }
}

void boards(Paint& p)
{
    Box outer{0, 0, RinkW, RinkH};
    for (int y = 0; y < p.h; y++) {
        for (int x = 0; x < p.w; x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float in = sd_rink(fx, fy, IceArea, CornerRadius - 5); // grows outward from the ice
            if (in < -0.5f) continue;
            float out = sd_rink(fx, fy, outer, CornerRadius);
            Rgb c = in < KickplateWidth ? Kickplate : (in < KickplateWidth + 1.2f ? BoardHighlight : BoardRail);
            float k = std::clamp(in + 0.5f, 0.0f, 1.0f);
            size_t i = (size_t)y * p.w + x;
            p.r[i] += (c.r - p.r[i]) * k;
            p.g[i] += (c.g - p.g[i]) * k;
            p.b[i] += (c.b - p.b[i]) * k;
            float s = std::clamp(out + 0.5f, 0.0f, 1.0f);
            p.r[i] += (Surround.r - p.r[i]) * s;
            p.g[i] += (Surround.g - p.g[i]) * s;
            p.b[i] += (Surround.b - p.b[i]) * s;
        }
    }
}

} // namespace

void rink_paint(uint32_t* field)
{
    Paint p = paint_new(RinkWidth, RinkHeight);
    ice_base(p);
    skate_marks(p);
    ice_floor(p);
    lines(p);
    creases(p);
    goals(p);
    boards(p);
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) field[(size_t)y * p.w + x] = rgb_pack(paint_colour(p, x, y));
}
