// The span loops against one plain row-by-row stepper on random polygons and sprites: every path, vector or
// portable, and the closed forms and run writers inside them must give exactly its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/raster.h"
#include "render/sprites.h"

namespace {

constexpr uint32_t HalfChannels = 0x7F7F7F;

// The pixels as one row at a time, each sample stepped from the last: the definition every path must meet.
void reference_polygon(uint32_t* pixels, int width, int rows, int n, const uint32_t* texture, const uint32_t* mask,
                       int shift, bool blend)
{
    const float w = (float)width;
    g_spans.span_top = rows;
    g_spans.span_bottom = 0;
    for (int r = 0; r < rows; r++) {
        g_spans.left_x[r] = w;
        g_spans.right_x[r] = 0.0f;
    }
    // The edges stepped by the plain code, whatever path is chosen.
    const RasterPath chosen = raster_path();
    raster_set_path(RasterPath::Portable);
    for (int i = 0; i < n; i++) {
        int j = (i + 1) % n;
        walk_edge({g_polygon.x[i], g_polygon.y[i], g_polygon.u[i], g_polygon.v[i]},
                  {g_polygon.x[j], g_polygon.y[j], g_polygon.u[j], g_polygon.v[j]}, (float)rows);
    }
    raster_set_path(chosen);
    const int top = std::max(g_spans.span_top, 0), bottom = std::min(g_spans.span_bottom, rows);
    const int last = (1 << shift) - 1;
    auto texel = [&](double a) { return !(a >= 0.0) ? 0 : a >= last ? last : (int)a; };
    for (int r = top; r < bottom; r++) {
        float L = g_spans.left_x[r], uL = g_spans.left_u[r], vL = g_spans.left_v[r];
        float R = g_spans.right_x[r], uR = g_spans.right_u[r], vR = g_spans.right_v[r];
        if (!(R > L)) continue;
        if (L < 0.0f) {
            float f = -L / (R - L);
            uL += (uR - uL) * f;
            vL += (vR - vL) * f;
            L = 0.0f;
        }
        if (!(R > L)) continue;
        if (R > w) {
            float f = (R - w) / (R - L);
            uR -= (uR - uL) * f;
            vR -= (vR - vL) * f;
            R = w;
        }
        if (!(R > L)) continue;
        float du = (uR - uL) / (R - L), dv = (vR - vL) / (R - L);
        double u = uL, v = vL;
        uint32_t* row = pixels + (size_t)r * width;
        for (int c = (int)L; c < (int)R; c++) {
            u += du;
            v += dv;
            // Clamping changes nothing where the sample is inside, so one rule serves every row.
            int t = (texel(v) << shift) + texel(u);
            if (!(mask[t] & 1)) continue;
            row[c] = blend ? ((row[c] >> 1) & HalfChannels) + ((texture[t] >> 1) & HalfChannels) : texture[t];
        }
    }
}

std::vector<RasterPath> available_paths()
{
    std::vector<RasterPath> paths = {RasterPath::Portable};
    for (RasterPath p : {RasterPath::Sse2, RasterPath::Avx2}) {
        RasterPath before = raster_path();
        if (raster_set_path(p)) paths.push_back(p);
        raster_set_path(before);
    }
    return paths;
}

class RasterPaths : public testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = raster_path();
        paths_ = available_paths();
#if defined(__x86_64__)
        // The vector paths are the point here: a CI machine without them has not run this test.
        if (paths_.size() < 3) {
            if (std::getenv("CI"))
                FAIL() << "this processor lacks AVX2, so the vector path went untested";
            else
                GTEST_SKIP() << "no AVX2 here";
        }
#endif
    }
    void TearDown() override
    {
        raster_set_path(saved_);
        g_fb = {};
    }

    // A random texture, and a mask of the given kind: 0 scattered, 1 a small opaque patch, 2 all opaque,
    // 3 all transparent, 4 and 5 a thin band along one diagonal or the other (as a bat or an axe lies),
    // 6 one opaque texel.
    void make_images(std::mt19937& rng, int shift, int kind)
    {
        const int size = 1 << shift;
        texture_.resize((size_t)size * size);
        mask_.assign((size_t)size * size, 0);
        for (uint32_t& t : texture_) t = rng();
        // Now and then texels hold 0xFF000000, a word the pictures never do, which one writer keeps for
        // transparency: such textures must still be drawn exactly.
        if (rng() % 5 == 0)
            for (uint32_t& t : texture_)
                if (rng() % 4 == 0) t = 0xFF000000u;
        std::uniform_int_distribution<int> pos(0, size - 1);
        int r0 = pos(rng), c0 = pos(rng);
        int r1 = std::min(size - 1, r0 + size / 4), c1 = std::min(size - 1, c0 + size / 3);
        const int band = (int)(rng() % 3), across = pos(rng) - size / 2;
        for (int r = 0; r < size; r++) {
            for (int c = 0; c < size; c++) {
                uint32_t& m = mask_[(size_t)r * size + c];
                uint32_t noise = rng() & ~1u; // only bit 0 counts
                if (kind == 0) m = noise | (rng() % 3 == 0);
                if (kind == 1) m = noise | (r >= r0 && r <= r1 && c >= c0 && c <= c1 && (rng() & 3) != 0);
                if (kind == 2) m = noise | 1u;
                if (kind == 3) m = noise;
                if (kind == 4) m = noise | (std::abs(c - r - across) <= band && r >= r0 / 2);
                if (kind == 5) m = noise | (std::abs(c + r - size + 1 - across) <= band && c <= c1);
                if (kind == 6) m = noise | (r == r0 && c == c0);
            }
        }
    }

    // A quad rotated and scaled about a point, its texture corners near or at the image's edges, sometimes
    // off the frame and sometimes nearly flat in u or v so that steps become tiny.
    void make_quad(std::mt19937& rng, int width, int height, int shift)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const float size = (float)(1 << shift);
        const float cx = -60.0f + unit(rng) * (width + 120.0f), cy = -60.0f + unit(rng) * (height + 120.0f);
        const float half_w = 1.0f + unit(rng) * (unit(rng) < 0.3f ? 400.0f : 60.0f);
        const float half_h = 1.0f + unit(rng) * (unit(rng) < 0.3f ? 300.0f : 60.0f);
        const float angle = unit(rng) * 6.2831853f;
        const float inset = unit(rng) < 0.25f ? 0.0f : 1.0f; // 0 reaches the border: the clamped rows
        float u0 = inset, u1 = size - inset, v0 = inset, v1 = size - inset;
        if (unit(rng) < 0.15f) u1 = u0 + 1e-5f * unit(rng); // u nearly constant: steps far below an ulp of u
        if (unit(rng) < 0.15f) v1 = v0 + 1e-5f * unit(rng);
        const float lx[4] = {-half_w, half_w, half_w, -half_w}, ly[4] = {half_h, half_h, -half_h, -half_h};
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        const float c = std::cos(angle), s = std::sin(angle);
        for (int i = 0; i < 4; i++) {
            g_polygon.x[i] = cx + lx[i] * c - ly[i] * s;
            g_polygon.y[i] = cy + lx[i] * s + ly[i] * c;
            g_polygon.u[i] = us[i];
            g_polygon.v[i] = vs[i];
        }
    }

    RasterPath saved_ = RasterPath::Portable;
    std::vector<RasterPath> paths_;
    std::vector<uint32_t> texture_, mask_;
};

TEST_F(RasterPaths, RandomQuadsFillExactlyAsTheRowStepperOnEveryPath)
{
    constexpr int Width = 331, Height = 207;
    std::mt19937 rng(20261221);
    std::vector<uint32_t> background(Width * Height), expected, got;
    for (uint32_t& p : background) p = rng();
    for (int round = 0; round < 1400; round++) {
        constexpr int Shifts[4] = {4, 6, 6, 8};
        // Now and then a large image, where the float bounds' rounding is largest.
        const int shift = round % 100 == 99 ? 10 : Shifts[round % 4];
        make_images(rng, shift, (round / 4) % 7);
        make_quad(rng, Width, Height, shift);
        const PolygonVertices quad = g_polygon;
        const int n = round % 7 == 0 ? 3 : 4; // triangles too
        expected = background;
        reference_polygon(expected.data(), Width, Height, n, texture_.data(), mask_.data(), shift, false);
        for (RasterPath path : paths_) {
            ASSERT_TRUE(raster_set_path(path));
            got = background;
            g_fb = {got.data(), Width, Height};
            g_polygon = quad;
            fill_polygon(n, texture_.data(), mask_.data(), shift);
            ASSERT_TRUE(got == expected) << "round " << round << ", path " << (int)path;
        }
    }
}

// Edges on their own: every path stores the same rows, bit for bit, and the same first and last row, for edges
// starting above, on and below row 0, steep and nearly flat, long and a fraction of a row, ending past the
// tables or the caller's limit, and with coordinates whose running sums round.
TEST_F(RasterPaths, RandomEdgesStoreTheSameRowsOnEveryPath)
{
    std::mt19937 rng(314);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto pick = [&](float lo, float hi) { return lo + (hi - lo) * unit(rng); };
    const std::vector<float> untouched(SpanRows, -7.5f);
    for (int round = 0; round < 3000; round++) {
        EdgeEnd a{pick(-300.0f, 1300.0f), pick(-40.0f, 900.0f), pick(0.0f, 64.0f), pick(0.0f, 64.0f)};
        EdgeEnd b{pick(-300.0f, 1300.0f), a.y + pick(-600.0f, 600.0f), pick(0.0f, 64.0f), pick(0.0f, 64.0f)};
        switch (round % 6) {
        case 0: b.y = a.y + pick(0.0f, 0.9f); break; // within one row
        case 1: // whole rows
            a.y = (float)(int)a.y;
            b.y = a.y + (float)(rng() % 90);
            break;
        case 2: // x one ulp apart over many rows: a step so fine that the running sums round
            b.x = std::nextafter(a.x, 1e9f);
            b.y = a.y + pick(200.0f, 800.0f);
            break;
        case 3: b.y = pick(3900.0f, 5000.0f); break; // past the tables
        case 4: // the same for u
            a.u = pick(8.0f, 64.0f);
            b.u = std::nextafter(a.u, 0.0f);
            b.y = a.y + pick(200.0f, 800.0f);
            break;
        default: break;
        }
        const float limit = round % 5 == 0 ? pick(10.0f, 800.0f) : 724.0f;
        std::vector<float> expected[6];
        int expected_top = 0, expected_bottom = 0;
        bool first = true;
        for (RasterPath path : paths_) {
            ASSERT_TRUE(raster_set_path(path));
            float* tables[6] = {g_spans.left_x, g_spans.left_u, g_spans.left_v,
                                g_spans.right_x, g_spans.right_u, g_spans.right_v};
            for (float* t : tables) std::copy(untouched.begin(), untouched.end(), t);
            g_spans.span_top = SpanRows;
            g_spans.span_bottom = 0;
            walk_edge(a, b, limit);
            if (first) {
                for (int i = 0; i < 6; i++) expected[i].assign(tables[i], tables[i] + SpanRows);
                expected_top = g_spans.span_top;
                expected_bottom = g_spans.span_bottom;
                first = false;
                continue;
            }
            for (int i = 0; i < 6; i++)
                ASSERT_EQ(0, memcmp(tables[i], expected[i].data(), SpanRows * sizeof(float)))
                    << "round " << round << ", path " << (int)path << ", table " << i;
            ASSERT_EQ(expected_top, g_spans.span_top) << "round " << round;
            ASSERT_EQ(expected_bottom, g_spans.span_bottom) << "round " << round;
        }
    }
}

TEST_F(RasterPaths, RandomDecalsBlendExactlyAsTheRowStepperOnEveryPath)
{
    std::mt19937 rng(7);
    std::vector<uint32_t> start(g_field_canvas, g_field_canvas + FieldWidth * FieldHeight), expected;
    for (int round = 0; round < 42; round++) {
        make_images(rng, 6, round % 7);
        make_quad(rng, FieldWidth, FieldHeight, 6);
        const PolygonVertices quad = g_polygon;
        expected.assign(g_field_canvas, g_field_canvas + FieldWidth * FieldHeight);
        reference_polygon(expected.data(), FieldWidth, FieldHeight, 4, texture_.data(), mask_.data(), 6, true);
        const std::vector<uint32_t> before(g_field_canvas, g_field_canvas + FieldWidth * FieldHeight);
        for (RasterPath path : paths_) {
            ASSERT_TRUE(raster_set_path(path));
            std::copy(before.begin(), before.end(), g_field_canvas);
            g_polygon = quad;
            blend_polygon(4, texture_.data(), mask_.data(), 6);
            ASSERT_EQ(0, memcmp(g_field_canvas, expected.data(), expected.size() * 4))
                << "round " << round << ", path " << (int)path;
        }
    }
    std::copy(start.begin(), start.end(), g_field_canvas);
}

// The sprite builders on random pictures: rotation, scale and position as the game gives them, off the frame
// included, through every path, against the row stepper on the same corners.
TEST_F(RasterPaths, RandomSpritesMatchTheRowStepperOnEveryPath)
{
    constexpr int Width = 400, Height = 300;
    std::mt19937 rng(99);
    const std::vector<uint32_t> players(std::begin(PlayerFrames), std::end(PlayerFrames));
    const std::vector<uint32_t> items(std::begin(ItemImages), std::end(ItemImages));
    for (uint32_t& p : PlayerFrames) p = rng() | ((rng() % 4 == 0) ? 0u : 1u);
    for (uint32_t& p : ItemImages) p = rng() & (rng() % 5 == 0 ? ~0u : ~1u);
    std::vector<uint32_t> background(Width * Height), expected, got;
    for (uint32_t& p : background) p = rng();
    std::uniform_int_distribution<int> x(-120, Width + 120), y(-120, Height + 120);
    std::uniform_real_distribution<double> angle(-10.0, 10.0), scale(0.3, 3.0);
    for (int round = 0; round < 300; round++) {
        const int cx = x(rng), cy = y(rng), frame = (int)(rng() % PlayerFrameCount), item = 2 * (int)(rng() % 7);
        const double a = angle(rng), k = scale(rng);
        const bool player = round % 2 == 0;
        // Every other pair of rounds inside a frame, where what is worked out from a picture is kept from one
        // path's draw to the next.
        const bool in_frame = round % 4 >= 2;
        if (in_frame) picture_frame_begin();
        bool first = true;
        for (RasterPath path : paths_) {
            ASSERT_TRUE(raster_set_path(path));
            got = background;
            g_fb = {got.data(), Width, Height};
            if (player)
                draw_player_sprite(cx, cy, a, k, frame, 0);
            else
                draw_item_sprite(cx, cy, a, k, item);
            if (first) {
                // The corners the builder placed, drawn by the row stepper.
                expected = background;
                const uint32_t* tex = player ? PlayerFrames + frame * ImagePixels : ItemImages + item * ImagePixels;
                const uint32_t* msk = player ? PlayerFrames + player_mask_frame(frame) * ImagePixels
                                             : ItemImages + (item + 1) * ImagePixels;
                reference_polygon(expected.data(), Width, Height, 4, tex, msk, 6, false);
                first = false;
            }
            ASSERT_TRUE(got == expected) << "round " << round << ", path " << (int)path;
        }
        if (in_frame) picture_frame_end();
    }
    std::copy(players.begin(), players.end(), PlayerFrames);
    std::copy(items.begin(), items.end(), ItemImages);
}

} // namespace
