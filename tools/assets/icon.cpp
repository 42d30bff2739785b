// The desktop icon: a puck and two crossed sticks on a rounded square of ice, written as an RGBA PNG.
#include <cmath>

#include "assets.h"
#include "files.h"

namespace {

constexpr int Size = IconSize;
constexpr float S = Size / 128.0f; // the design is drawn on a 128-pixel grid

void stick(Paint& p, Pt grip, Pt heel, Pt toe, Rgb shaft, Rgb blade)
{
    paint_fill(
        p, box_capsule(grip.x, grip.y, heel.x, heel.y, 5 * S),
        [=](float x, float y) { return sd_capsule(x, y, grip.x, grip.y, heel.x, heel.y, 4.2f * S, 3.6f * S); }, shaft);
    paint_fill(
        p, box_capsule(heel.x, heel.y, toe.x, toe.y, 6 * S),
        [=](float x, float y) { return sd_capsule(x, y, heel.x, heel.y, toe.x, toe.y, 4.6f * S, 5.2f * S); }, blade);
    // Tape near the top of the shaft.
    Pt t0{grip.x + (heel.x - grip.x) * 0.04f, grip.y + (heel.y - grip.y) * 0.04f};
    Pt t1{grip.x + (heel.x - grip.x) * 0.16f, grip.y + (heel.y - grip.y) * 0.16f};
    paint_fill(
        p, box_capsule(t0.x, t0.y, t1.x, t1.y, 5 * S),
        [=](float x, float y) { return sd_capsule(x, y, t0.x, t0.y, t1.x, t1.y, 4.4f * S, 4.4f * S); },
        rgb_hex(0x202228));
}

} // namespace

Paint icon_paint()
{
    Paint p = paint_new(Size, Size);
    const float c = Size / 2.0f;
    // Ice, lighter toward the top, inside a dark rim.
    paint_fill(
        p, {0, 0, (float)Size, (float)Size},
        [=](float x, float y) { return sd_box(x, y, c, c, 62 * S, 62 * S, 22 * S); }, rgb_hex(0x1C2E4A));
    paint_shape(
        p, {0, 0, (float)Size, (float)Size},
        [=](float x, float y) { return sd_box(x, y, c, c, 57 * S, 57 * S, 18 * S); },
        [=](float, float y) { return rgb_mix(rgb_hex(0xF4FAFF), rgb_hex(0xC6DDF0), y / Size); });
    // The red centre line and a blue faceoff circle.
    paint_fill(
        p, {0, 0, (float)Size, (float)Size}, [=](float x, float y) { return sd_box(x, y, c, c, 2.2f * S, 55 * S); },
        rgb_hex(0xD23A2A));
    paint_fill(
        p, {0, 0, (float)Size, (float)Size},
        [=](float x, float y) { return std::fabs(sd_circle(x, y, c, c, 30 * S)) - 2.0f * S; }, rgb_hex(0x2F62C8));
    stick(p, {24 * S, 20 * S}, {88 * S, 96 * S}, {108 * S, 96 * S}, rgb_hex(0xB9803F), rgb_hex(0x6B4423));
    stick(p, {104 * S, 20 * S}, {40 * S, 96 * S}, {20 * S, 96 * S}, rgb_hex(0xC98E4B), rgb_hex(0x7A4D28));
    // The puck, with a lit rim.
    paint_fill(
        p, box_around(c, 100 * S, 16 * S, 9 * S),
        [=](float x, float y) { return sd_ellipse(x, y, c, 102 * S, 15 * S, 7 * S); }, rgb_hex(0x0C0C10));
    paint_fill(
        p, box_around(c, 98 * S, 16 * S, 9 * S),
        [=](float x, float y) { return sd_ellipse(x, y, c, 97 * S, 15 * S, 6.5f * S); }, rgb_hex(0x3A3C44));
    return p;
}

bool icon_write(const std::string& path)
{
    Paint p = icon_paint();
    std::vector<uint32_t> rgba((size_t)Size * Size);
    for (int y = 0; y < Size; y++) {
        for (int x = 0; x < Size; x++) {
            float a = std::clamp(p.a[(size_t)y * Size + x], 0.0f, 1.0f);
            rgba[(size_t)y * Size + x] = (uint32_t)std::lround(a * 255.0f) << 24 | rgb_pack(paint_colour(p, x, y));
        }
    }
    return png_write(path, rgba.data(), Size, Size);
}
