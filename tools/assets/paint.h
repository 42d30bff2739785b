// The generator's painter: a float colour-and-coverage canvas, distance-field shapes and deterministic noise.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct Rgb {
    float r, g, b;
};

constexpr Rgb rgb_hex(uint32_t c)
{
    return {(float)(c >> 16 & 0xFF), (float)(c >> 8 & 0xFF), (float)(c & 0xFF)};
}

inline Rgb rgb_mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline Rgb rgb_scale(Rgb a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}

// Colour premultiplied by coverage; a is the coverage 0..1.
struct Paint {
    int w = 0, h = 0;
    std::vector<float> r, g, b, a;
};

Paint paint_new(int w, int h);
// Packs a colour to 0x00RRGGBB with rounding and clamping.
uint32_t rgb_pack(Rgb c);
// The colour under full coverage, or black where nothing was painted.
Rgb paint_colour(const Paint& p, int x, int y);

struct Box {
    float x0, y0, x1, y1;
};

// Paints a shape given by its signed distance (pixels, negative inside), evaluated at pixel centres over the box.
// The edge is anti-aliased over one pixel; shade gives the colour at a point, opacity scales the coverage.
template <class Sdf, class Shade> void paint_shape(Paint& p, Box box, Sdf sdf, Shade shade, float opacity = 1.0f)
{
    int x0 = std::max(0, (int)std::floor(box.x0) - 1), x1 = std::min(p.w, (int)std::ceil(box.x1) + 1);
    int y0 = std::max(0, (int)std::floor(box.y0) - 1), y1 = std::min(p.h, (int)std::ceil(box.y1) + 1);
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            float k = std::clamp(0.5f - sdf(px, py), 0.0f, 1.0f) * opacity;
            if (k <= 0) continue;
            Rgb c = shade(px, py);
            size_t i = (size_t)y * p.w + x;
            p.r[i] += (c.r - p.r[i]) * k;
            p.g[i] += (c.g - p.g[i]) * k;
            p.b[i] += (c.b - p.b[i]) * k;
            p.a[i] += (1.0f - p.a[i]) * k;
        }
    }
}

template <class Sdf> void paint_fill(Paint& p, Box box, Sdf sdf, Rgb c, float opacity = 1.0f)
{
    paint_shape(
        p, box, sdf, [c](float, float) { return c; }, opacity);
}

// Signed distances.
inline float sd_circle(float x, float y, float cx, float cy, float r)
{
    return std::hypot(x - cx, y - cy) - r;
}

// Close to the true distance for moderate aspect ratios, exact on the axes.
inline float sd_ellipse(float x, float y, float cx, float cy, float rx, float ry)
{
    float dx = (x - cx) / rx, dy = (y - cy) / ry;
    float k = std::hypot(dx, dy);
    if (k < 1e-6f) return -std::min(rx, ry);
    float grad = std::hypot(dx / rx, dy / ry);
    return (k - 1.0f) * k / grad;
}

// A capsule from (ax, ay) to (bx, by) whose radius runs from ra to rb.
inline float sd_capsule(float x, float y, float ax, float ay, float bx, float by, float ra, float rb)
{
    float ux = bx - ax, uy = by - ay;
    float len2 = ux * ux + uy * uy;
    float t = len2 > 0 ? std::clamp(((x - ax) * ux + (y - ay) * uy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(x - (ax + ux * t), y - (ay + uy * t)) - (ra + (rb - ra) * t);
}

inline float sd_box(float x, float y, float cx, float cy, float hx, float hy, float round = 0)
{
    float qx = std::fabs(x - cx) - hx + round, qy = std::fabs(y - cy) - hy + round;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - round;
}

struct Pt {
    float x, y;
};

// Any simple polygon, either winding.
float sd_polygon(float x, float y, const Pt* pts, int n);

inline Box box_around(float cx, float cy, float rx, float ry)
{
    return {cx - rx, cy - ry, cx + rx, cy + ry};
}

inline Box box_capsule(float ax, float ay, float bx, float by, float r)
{
    return {std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r};
}

Box box_points(const Pt* pts, int n);

// Deterministic noise from integer lattice hashing: values in [-1, 1].
float noise_hash(int x, int y, uint32_t seed);
float noise_value(float x, float y, uint32_t seed);
// Several octaves of value noise, about [-1, 1].
float noise_fractal(float x, float y, uint32_t seed, int octaves);

// A small deterministic generator for the sounds and scattered decorations.
struct Rng {
    uint32_t state;
};
uint32_t rng_next(Rng& r);
// Uniform in [0, 1).
float rng_unit(Rng& r);
