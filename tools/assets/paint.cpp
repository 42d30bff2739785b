// The painter's canvas, polygon distance and the noise used for textures and sounds.
#include "paint.h"

// Backs the float canvas and the repeatable noise used on it. Colours are stored multiplied by
// coverage, so paint_colour divides that out before rgb_pack makes a pixel. Noise depends only on
// position and seed, and random numbers only on the caller's Rng, so equal seeds repeat the same
// output.
Paint paint_new(int w, int h)
{
    Paint p;
    p.w = w;
    p.h = h;
    size_t n = (size_t)w * h;
    p.r.assign(n, 0);
    p.g.assign(n, 0);
    p.b.assign(n, 0);
    p.a.assign(n, 0);
    return p;
}

uint32_t rgb_pack(Rgb c)
{
    auto byte = [](float v) { return (uint32_t)std::clamp((int)std::lround(v), 0, 255); };
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

Rgb paint_colour(const Paint& p, int x, int y)
{
    size_t i = (size_t)y * p.w + x;
    float a = p.a[i];
    if (a <= 0) return {0, 0, 0};
    // Red 200 painted once at half coverage is stored as 100 with a = 0.5, and 100 / 0.5 restores
    // 200.
    return {p.r[i] / a, p.g[i] / a, p.b[i] / a};
}

float sd_polygon(float x, float y, const Pt* pts, int n)
{
    float d = INFINITY;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        float ex = pts[i].x - pts[j].x, ey = pts[i].y - pts[j].y;
        float wx = x - pts[j].x, wy = y - pts[j].y;
        float len2 = ex * ex + ey * ey;
        float t = len2 > 0 ? std::clamp((wx * ex + wy * ey) / len2, 0.0f, 1.0f) : 0.0f;
        d = std::min(d, std::hypot(wx - ex * t, wy - ey * t));
        // Each edge crossed to the right of the point flips inside. Comparing both ends with the
        // same strict test skips level edges, so ey is not zero in the division.
        if ((pts[i].y > y) != (pts[j].y > y) && x < pts[j].x + ex * (y - pts[j].y) / ey) inside = !inside;
    }
    return inside ? -d : d;
}

Box box_points(const Pt* pts, int n)
{
    // Starts from the first point, so n must be at least 1.
    Box b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int i = 1; i < n; i++) {
        b.x0 = std::min(b.x0, pts[i].x);
        b.y0 = std::min(b.y0, pts[i].y);
        b.x1 = std::max(b.x1, pts[i].x);
        b.y1 = std::max(b.y1, pts[i].y);
    }
    return b;
}

float noise_hash(int x, int y, uint32_t seed)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (float)(h & 0xFFFF) / 32767.5f - 1.0f;
}

float noise_value(float x, float y, uint32_t seed)
{
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    float fx = x - ix, fy = y - iy;
    // Eases the blend to zero slope at lattice points, hiding cell edges: 0.25 becomes 0.15625.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = noise_hash(ix, iy, seed), b = noise_hash(ix + 1, iy, seed);
    float c = noise_hash(ix, iy + 1, seed), d = noise_hash(ix + 1, iy + 1, seed);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

float noise_fractal(float x, float y, uint32_t seed, int octaves)
{
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; o++) {
        sum += noise_value(x, y, seed + (uint32_t)o * 101u) * amp;
        norm += amp;
        amp *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    // Dividing by the summed weights, 1.875 for four octaves, keeps the range; octaves must be at
    // least 1.
    return sum / norm;
}

uint32_t rng_next(Rng& r)
{
    r.state = r.state * 1664525u + 1013904223u;
    uint32_t x = r.state;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}

float rng_unit(Rng& r)
{
    // A float holds 24 bits exactly, so the largest result, 16777215 / 16777216, stays below 1.
    return (float)(rng_next(r) >> 8) / 16777216.0f;
}
