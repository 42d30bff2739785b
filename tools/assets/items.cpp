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

// The power-ups that only lie on the ice sit on a coloured badge so that they read on white ice.
void paint_badge(Paint& p, Rgb colour)
{
    constexpr float Half = 27, Round = 12;
    paint_fill(
        p, box_around(C, C, Half, Half), [](float x, float y) { return sd_box(x, y, C, C, Half, Half, Round); },
        rgb_scale(colour, 0.55f));
    paint_shape(
        p, box_around(C, C, Half, Half),
        [](float x, float y) { return sd_box(x, y, C, C, Half - 2, Half - 2, Round - 2); },
        [colour](float x, float y) {
            float t = (y - (C - Half)) / (2 * Half) * 0.8f + (x - (C - Half)) / (2 * Half) * 0.2f;
            return rgb_mix(rgb_mix(colour, rgb_hex(0xFFFFFF), 0.35f), rgb_scale(colour, 0.8f), t);
        });
}

constexpr Rgb Icon = rgb_hex(0xFFFFFF);
constexpr Rgb IconShade = rgb_hex(0x202430);

void paint_mirror(Paint& p)
{
    paint_badge(p, rgb_hex(0x8A3FD0));
    constexpr float Gx = C, Gy = C - 5;
    capsule(p, {C, C + 8}, {C, C + 21}, 2.6f, 3.0f, rgb_hex(0xE8B838));
    paint_fill(
        p, box_around(Gx, Gy, 14, 17), [](float x, float y) { return sd_ellipse(x, y, Gx, Gy, 13, 16); },
        rgb_hex(0xF2C440));
    paint_shape(
        p, box_around(Gx, Gy, 12, 14), [](float x, float y) { return sd_ellipse(x, y, Gx, Gy, 10, 13); },
        [](float x, float y) {
            float t = ((x - Gx) + (y - Gy)) / 26.0f + 0.5f;
            return rgb_mix(rgb_hex(0xE8F6FF), rgb_hex(0x6CA8E0), std::clamp(t, 0.0f, 1.0f));
        });
    // Glints across the glass.
    capsule(p, {Gx - 6, Gy - 3}, {Gx - 1, Gy - 9}, 1.2f, 1.2f, Icon);
    capsule(p, {Gx - 5, Gy + 3}, {Gx + 3, Gy - 7}, 0.8f, 0.8f, Icon);
}

void paint_arrow(Paint& p, float dir)
{
    paint_badge(p, rgb_hex(0x1E9A3C));
    auto at = [dir](float ax, float ay) { return Pt{C + dir * ax, C + ay}; };
    const Pt arrow[7] = {at(18, 0), at(2, -15), at(2, -6), at(-14, -6), at(-14, 6), at(2, 6), at(2, 15)};
    // A drop shadow, the arrow, and speed lines trailing behind it.
    Pt shadow[7];
    for (int i = 0; i < 7; i++) shadow[i] = {arrow[i].x + 1.5f, arrow[i].y + 2.0f};
    paint_fill(
        p, box_points(shadow, 7), [&](float x, float y) { return sd_polygon(x, y, shadow, 7) - 0.5f; }, IconShade,
        0.45f);
    paint_fill(
        p, box_points(arrow, 7), [&](float x, float y) { return sd_polygon(x, y, arrow, 7) - 0.5f; }, Icon);
    for (float y : {-10.0f, 0.0f, 10.0f}) {
        float len = y == 0 ? 5 : 3;
        capsule(p, at(-17, y), at(-17 - len, y), 1.3f, 1.3f, Icon);
    }
}

void paint_network(Paint& p)
{
    paint_badge(p, rgb_hex(0x13858F));
    const Pt nodes[4] = {{C, C - 14}, {C - 15, C + 11}, {C + 15, C + 11}, {C, C + 2}};
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++) capsule(p, nodes[i], nodes[j], 1.3f, 1.3f, rgb_hex(0xD8F4F4));
    for (const Pt& n : nodes) {
        capsule(p, n, n, 5.4f, 5.4f, IconShade);
        capsule(p, n, n, 4.2f, 4.2f, Icon);
    }
}

void paint_ghost(Paint& p)
{
    paint_badge(p, rgb_hex(0x3E4C72));
    auto ghost = [](float x, float y) {
        float head = sd_circle(x, y, C, C - 5, 14);
        float body = sd_box(x, y, C, C + 5, 14, 10);
        // A wavy hem: three scallops cut from the bottom.
        float cut = 1e9f;
        for (float k : {-9.3f, 0.0f, 9.3f}) cut = std::min(cut, sd_circle(x, y, C + k, C + 17, 4.8f));
        return std::max(std::min(head, body), -cut);
    };
    paint_shape(
        p, box_around(C, C, 16, 24), ghost,
        [](float x, float y) {
            float t = (std::hypot(x - C + 5, y - C + 10)) / 30.0f;
            return rgb_mix(rgb_hex(0xFFFFFF), rgb_hex(0xB8C4E0), std::min(1.0f, t));
        },
        0.92f);
    for (float ex : {-5.0f, 5.0f})
        paint_fill(
            p, box_around(C + ex, C - 5, 3, 4),
            [ex](float x, float y) { return sd_ellipse(x, y, C + ex, C - 5, 2.4f, 3.4f); }, IconShade);
}

void paint_puck(Paint& p)
{
    constexpr float Pc = 8;
    paint_shape(
        p, box_around(Pc, Pc, 8, 8), [](float x, float y) { return sd_circle(x, y, Pc, Pc, 7.4f); },
        [](float x, float y) {
            float rim = std::hypot(x - Pc, y - Pc);
            bool lit_rim = rim > 5.4f && (x + y) < 2 * Pc;
            return lit_rim ? rgb_hex(0x5A5E68) : rgb_hex(0x17181C);
        });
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

void store_item(Paint& p, uint32_t outline, uint32_t* picture, uint32_t* mask)
{
    std::vector<uint32_t> px = sprite_finish(p, outline);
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
        store_item(p, Outline, items + (size_t)(2 * k) * Size * Size, items + (size_t)(2 * k + 1) * Size * Size);
    }
    Paint pk = paint_new(16, 16);
    paint_puck(pk);
    store_item(pk, 0, puck, puck_mask);
    Paint bl = paint_new(Size, Size);
    paint_blood(bl);
    store_item(bl, 0, blood, blood_mask);
}
