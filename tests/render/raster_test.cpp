// The span rasteriser: coverage, orientation, clipping, mask and blend, texel bounds, and the line drawer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "render/framebuffer.h"
#include "render/raster.h"

namespace {

// Frames are cleared to this value and drawn() counts the pixels that differ from it. The tagged
// texels run from 0x100000 to 0x100FFF, so none of them can pass for an untouched pixel.
constexpr uint32_t Background = 0xABCDEF;
constexpr int Side = 64;
constexpr int Texels = Side * Side;
// Every texel names its own index, so a drawn pixel tells which texel was sampled.
constexpr uint32_t TexelTag = 0x100000;

// The largest index is 63 * 64 + 63 = 4095, well below the tag bit, so the OR joins both without
// loss and p & ~TexelTag gives the index back.
uint32_t texel_at(int row, int col)
{
    return TexelTag | (uint32_t)(row * Side + col);
}

struct Vertex {
    float x, y, u, v;
};

// Fills the global polygon from slot 0. The vertex count is not kept here, so the caller passes it
// to fill_polygon() or blend_polygon(). With y growing downward, the order that draws is bottom
// left, bottom right, top right, top left.
void set_polygon(std::initializer_list<Vertex> vertices)
{
    int i = 0;
    for (const Vertex& p : vertices) {
        g_polygon.x[i] = p.x;
        g_polygon.y[i] = p.y;
        g_polygon.u[i] = p.u;
        g_polygon.v[i] = p.v;
        i++;
    }
}

// An upright sprite-like quad: the picture's last row at the top, one texel inside the image.
void set_sprite_quad(float x0, float y0, float x1, float y1)
{
    set_polygon({{x0, y1, 1, 1}, {x1, y1, 63, 1}, {x1, y0, 63, 63}, {x0, y0, 1, 63}});
}

// Owns the pixels that g_fb points at, so what the rasteriser draws can be read back. texture_
// tells the texels apart, while white_ is a mask that lets all of them through.
class RasterFixture : public testing::Test {
  protected:
    void SetUp() override
    {
        texture_.resize(Texels);
        for (int t = 0; t < Texels; t++) texture_[t] = TexelTag | (uint32_t)t;
        white_.assign(Texels, 0xFFFFFF);
        use(100, 100);
    }
    // The vector dies with the fixture, so the global must not go on pointing into it.
    void TearDown() override { g_fb = {}; }

    void use(int width, int height)
    {
        // assign() may move the storage, so g_fb takes its pointer only afterwards. A second call
        // within a test starts a fresh frame.
        pixels_.assign((size_t)width * height, Background);
        g_fb = {pixels_.data(), width, height};
    }
    uint32_t at(int x, int y) const { return pixels_[(size_t)y * g_fb.width + x]; }
    int drawn() const
    {
        return (int)std::count_if(pixels_.begin(), pixels_.end(), [](uint32_t p) { return p != Background; });
    }
    // Draws whatever set_polygon() last left in g_polygon, so one outline can be filled again with
    // another mask. The 6 is a shift: the picture is 1 << 6 = 64 texels wide.
    void fill(const std::vector<uint32_t>& mask) { fill_polygon(4, texture_.data(), mask.data(), 6); }

    std::vector<uint32_t> pixels_, texture_, white_;
};

TEST_F(RasterFixture, SquareCoversItsRowsAndColumnsSteppingBeforeSampling)
{
    // u follows x and v follows y, so each pixel shows which coordinates it sampled.
    set_polygon({{10, 20, 0, 10}, {20, 20, 10, 10}, {20, 10, 10, 0}, {10, 10, 0, 0}});
    fill(white_);
    // The edges at x = 20 and y = 20 are left out, which gives 10 columns by 10 rows.
    EXPECT_EQ(drawn(), 100);
    for (int r = 10; r < 20; r++)
        for (int c = 10; c < 20; c++)
            // Rows take the edge at y = r; the first column samples u = uL + du, not uL.
            ASSERT_EQ(at(c, r), texel_at(r - 10, c - 9)) << c << "," << r;
}

TEST_F(RasterFixture, ClockwiseOrderDrawsNothing)
{
    // The same square in the opposite order. Its right side now runs downward and fills the left
    // tables with 20, its left side runs upward and fills the right tables with 10, so each span
    // ends before it begins.
    set_polygon({{10, 10, 0, 0}, {20, 10, 10, 0}, {20, 20, 10, 10}, {10, 20, 0, 10}});
    fill(white_);
    EXPECT_EQ(drawn(), 0);
}

TEST_F(RasterFixture, WalkEdgeStoresRowsAtWholeStepsFromTheStartAndTruncatesTowardZero)
{
    // The extents start inverted, so that the first edge walked sets both of them.
    g_spans.span_top = 100;
    g_spans.span_bottom = 0;
    // Downward: left tables, rows reached by 2.5, 3.5 and 4.5.
    walk_edge({0, 2.5f, 0, 0}, {30, 5.5f, 3, 6}, 100);
    EXPECT_EQ(g_spans.span_top, 2);
    EXPECT_EQ(g_spans.span_bottom, 5);
    // x gains 30 / 3 = 10 and v gains 6 / 3 = 2 a row, counted from the upper end itself. Row 2
    // therefore keeps the start's x = 0, and row 4, two steps on, holds x = 20 and v = 4.
    EXPECT_FLOAT_EQ(g_spans.left_x[2], 0);
    EXPECT_FLOAT_EQ(g_spans.left_x[3], 10);
    EXPECT_FLOAT_EQ(g_spans.left_x[4], 20);
    EXPECT_FLOAT_EQ(g_spans.left_v[4], 4);
    // Upward, starting above the top: −2.5 and −1.5 are skipped, −0.5 and 0.5 both land on row 0.
    walk_edge({7, 1.5f, 0, 0}, {3, -2.5f, 0, 0}, 100);
    // From the upper end at y = −2.5, x goes 3, 4, 5, 6. The last two both fall on row 0 and the
    // later write stands.
    EXPECT_FLOAT_EQ(g_spans.right_x[0], 6);
    // The extent keeps the truncated −2.5 although no negative row was stored, so it is no table
    // index until it has been cut at 0.
    EXPECT_EQ(g_spans.span_top, -2);
    // The bottom end is cut at the row limit.
    walk_edge({0, 90, 0, 0}, {0, 300, 0, 0}, 100);
    EXPECT_EQ(g_spans.span_bottom, 100);
}

struct Shift {
    int dx, dy;
};

class ClippedQuad : public RasterFixture, public testing::WithParamInterface<Shift> {};

TEST_P(ClippedQuad, TextureContinuesFromTheCut)
{
    set_sprite_quad(18, 18, 82, 82);
    fill(white_);
    // A copy, because use() below clears pixels_ for the shifted drawing.
    std::vector<uint32_t> reference = pixels_;

    const Shift s = GetParam();
    use(100, 100);
    set_sprite_quad(18 + s.dx, 18 + s.dy, 82 + s.dx, 82 + s.dy);
    fill(white_);
    EXPECT_GT(drawn(), 0);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            // Looks up where this pixel lay before the shift. With dx = −50, column 0 must show
            // what column 50 of the whole quad showed, not the start of the picture. Whole-pixel
            // shifts keep the sampling positions comparable.
            int rx = x - s.dx, ry = y - s.dy;
            uint32_t want = rx >= 0 && rx < 100 && ry >= 0 && ry < 100 ? reference[ry * 100 + rx] : Background;
            ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
}

// The quad is cut at the left, right, top and bottom in turn. The last shift cuts two sides at
// once: columns −23 to 41 and rows 61 to 125.
INSTANTIATE_TEST_SUITE_P(EachEdge, ClippedQuad,
                         testing::Values(Shift{-50, 0}, Shift{-45, 0}, Shift{50, 0}, Shift{37, 0}, Shift{0, -50},
                                         Shift{0, -29}, Shift{0, 50}, Shift{-41, 43}));

TEST_F(RasterFixture, QuadEntirelyOutsideDrawsNothing)
{
    // The 82s are the tightest cases: 82 − 82 = 0 puts the excluded far edge on the first column
    // or row, and 18 + 82 = 100 puts the near edge just past the last one.
    const Shift outside[] = {{-82, 0}, {-200, 0}, {82, 0}, {0, -82}, {0, -1000}, {0, 82}, {0, 5000}, {500, 500}};
    for (const Shift& s : outside) {
        set_sprite_quad(18 + s.dx, 18 + s.dy, 82 + s.dx, 82 + s.dy);
        fill(white_);
        ASSERT_EQ(drawn(), 0) << s.dx << "," << s.dy;
    }
}

TEST_F(RasterFixture, MaskPassesOnlyPixelsWithTheLowBlueBit)
{
    std::vector<uint32_t> mask(Texels, 0xFFFFFE); // bright, but bit 0 of blue clear
    set_sprite_quad(10, 10, 30, 30);
    fill(mask);
    EXPECT_EQ(drawn(), 0);
    mask.assign(Texels, 0);
    fill(mask);
    EXPECT_EQ(drawn(), 0);
    // Only the left half of the picture is opaque.
    for (int t = 0; t < Texels; t++) mask[t] = (t % Side) < 32 ? 0x000001 : 0;
    fill(mask);
    for (int y = 10; y < 30; y++) {
        // u steps by 62 / 20 = 3.1. Column 10 samples 1 + 3.1 = 4.1, in the opaque half, and
        // column 29 samples 1 + 20 * 3.1 = 63, in the masked one.
        EXPECT_NE(at(10, y), Background);
        EXPECT_EQ(at(29, y), Background);
    }
    // No clearing is needed: the half drawn above lies within the same 20 by 20 square.
    fill(white_);
    EXPECT_EQ(drawn(), 400);
}

// Thin spans step well past the last texel; the sample is held at the image border.
struct Sliver {
    const char* name;
    Vertex corners[4];
    int shift;
};

// The spans are a fraction of a pixel wide, which makes the step in u huge. The puck-sized one
// goes 14 / 0.2 = 70 texels a pixel in a picture 16 wide.
const Sliver Slivers[] = {
    {"narrow column", {{10.9f, 30, 1, 1}, {11.1f, 30, 63, 1}, {11.1f, 20, 63, 63}, {10.9f, 20, 1, 63}}, 6},
    {"narrow column at the image end",
     {{10.9f, 30, 62, 62}, {11.1f, 30, 63.9f, 63.9f}, {11.1f, 20, 63.9f, 63.9f}, {10.9f, 20, 62, 63.9f}},
     6},
    {"steep diagonal", {{40, 70, 1, 1}, {40.5f, 70, 63, 63}, {60.5f, 10, 63, 63}, {60, 10, 1, 63}}, 6},
    {"puck-sized", {{10.9f, 30, 1, 1}, {11.1f, 30, 15, 1}, {11.1f, 20, 15, 15}, {10.9f, 20, 1, 15}}, 4},
};

class SliverQuad : public RasterFixture, public testing::WithParamInterface<Sliver> {};

TEST_P(SliverQuad, NeverSamplesOutsideTheImage)
{
    const Sliver& s = GetParam();
    const int size = 1 << s.shift;
    // Exactly sized, so a read past the end is caught by the address sanitizer.
    std::vector<uint32_t> texture(size * size), mask(size * size, 0xFFFFFF);
    for (int t = 0; t < size * size; t++) texture[t] = TexelTag | (uint32_t)t;
    set_polygon({s.corners[0], s.corners[1], s.corners[2], s.corners[3]});
    fill_polygon(4, texture.data(), mask.data(), s.shift);
    // Without a drawn pixel the loop below would pass with nothing checked.
    ASSERT_GT(drawn(), 0);
    for (uint32_t p : pixels_)
        if (p != Background) {
            ASSERT_LT(p & ~TexelTag, (uint32_t)(size * size));
        }
}

// Test names may hold only letters, digits and underscores, so "puck-sized" becomes puck_sized.
INSTANTIATE_TEST_SUITE_P(Thin, SliverQuad, testing::ValuesIn(Slivers), [](const testing::TestParamInfo<Sliver>& i) {
    std::string n = i.param.name;
    for (char& c : n)
        if (c == ' ' || c == '-') c = '_';
    return n;
});

TEST_F(RasterFixture, SliverSampleIsHeldAtTheLastTexel)
{
    // One pixel wide with du = 310: unheld it would read row 63, column 311.
    set_polygon({Slivers[0].corners[0], Slivers[0].corners[1], Slivers[0].corners[2], Slivers[0].corners[3]});
    fill(white_);
    EXPECT_EQ(at(10, 20), texel_at(63, 63));
    EXPECT_EQ(drawn(), 10);
}

TEST_F(RasterFixture, FrameTallerThanTheTablesStopsAtTheirLastRow)
{
    use(8, 5000);
    set_sprite_quad(0, 4090, 8, 4200);
    fill(white_);
    EXPECT_NE(at(3, 4095), Background);
    EXPECT_EQ(at(3, 4096), Background);
    // Rows 4090 to 4095 are six, each eight columns wide.
    EXPECT_EQ(drawn(), 6 * 8);
}

TEST_F(RasterFixture, WildVerticesFinishAndStayInside)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Stepping row by row from −1e30 would not end, since adding 1 to such a float leaves it
    // unchanged, and converting NaN, infinity or 1e30 to int is undefined. The fill has to bound
    // these before it loops or indexes.
    const Vertex wild[][4] = {
        {{10, 30, 1, 1}, {30, 30, 63, 1}, {30, -1e30f, 63, 63}, {10, 20, 1, 63}},
        {{-1e30f, 30, 1, 1}, {1e30f, 30, 63, 1}, {30, 20, 63, 63}, {10, 20, 1, 63}},
        {{10, 30, 1, 1}, {30, 30, 63, 1}, {30, 20, nan, 63}, {10, 20, 1, 63}},
        {{10, inf, 1, 1}, {30, 30, 63, 1}, {30, 20, 63, 63}, {nan, 20, 1, 63}},
        {{10, 30, 1, 1}, {30, 30, 1e30f, 1}, {30, 20, 63, -1e30f}, {10, 20, 1, 63}},
    };
    for (const auto& q : wild) {
        set_polygon({q[0], q[1], q[2], q[3]});
        fill(white_);
    }
    for (uint32_t p : pixels_)
        if (p != Background) {
            ASSERT_LT(p & ~TexelTag, (uint32_t)Texels);
        }
}

struct BlendCase {
    uint32_t texel, canvas, result;
};

class BlendArithmetic : public testing::TestWithParam<BlendCase> {};

// Each channel is halved before the sum, so it cannot carry into its neighbour: 0x7F + 0x7F = 0xFE
// at most. 0xFF0000 over 0x808080 gives 0x7F + 0x40 = 0xBF in red and 0x40 elsewhere. Two channels
// of 1 give 0, as both low bits are lost first.
TEST_P(BlendArithmetic, AddsTheHalvedChannels)
{
    const BlendCase& c = GetParam();
    std::vector<uint32_t> texture(Texels, c.texel), mask(Texels, 0xFFFFFF);
    // Covers canvas columns 2040 … 2047 and rows 1016 … 1023, cut at both far edges.
    for (int y = 1000; y < FieldHeight; y++)
        for (int x = 2000; x < FieldWidth; x++) g_field_canvas[y * FieldWidth + x] = c.canvas;
    set_sprite_quad(2040, 1016, 2100, 1100);
    blend_polygon(4, texture.data(), mask.data(), 6);
    EXPECT_EQ(g_field_canvas[1016 * FieldWidth + 2040], c.result);
    EXPECT_EQ(g_field_canvas[1023 * FieldWidth + 2047], c.result);
    // The pixels just above and just left of the quad keep the canvas colour.
    EXPECT_EQ(g_field_canvas[1015 * FieldWidth + 2040], c.canvas);
    EXPECT_EQ(g_field_canvas[1016 * FieldWidth + 2039], c.canvas);
}

INSTANTIATE_TEST_SUITE_P(Channels, BlendArithmetic,
                         testing::Values(BlendCase{0xFFFFFF, 0x000000, 0x7F7F7F},
                                         BlendCase{0x010101, 0x010101, 0x000000},
                                         BlendCase{0xFF0000, 0x808080, 0xBF4040},
                                         BlendCase{0x030507, 0xFDFBF9, 0x7F7F7F}));

struct LineCase {
    float x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;
};

class Lines : public RasterFixture, public testing::WithParamInterface<LineCase> {};

TEST_P(Lines, SetExactlyTheseBlackPixels)
{
    const LineCase& c = GetParam();
    use(20, 20);
    draw_line(c.x0, c.y0, c.x1, c.y1);
    // The count together with the lookups makes the match exact: a stray pixel fails the first, a
    // missing one both.
    EXPECT_EQ(drawn(), (int)c.pixels.size());
    for (auto [x, y] : c.pixels) EXPECT_EQ(at(x, y), 0u) << x << "," << y;
}

// The line as a stepper of running sums, pixel after pixel.
void stepped_line(float x0, float y0, float x1, float y1)
{
    float dx = x1 - x0, dy = y1 - y0;
    float n = std::max(std::fabs(dx), std::fabs(dy));
    // A point has length 0; raising it to 1 avoids the division by zero and still sets one pixel.
    if (n < 1.0f) n = 1.0f;
    // Written as a negation so that a NaN length returns too, as well as one too long to step.
    if (!(n <= 65536.0f)) return;
    float sx = dx / n, sy = dy / n;
    double x = x0, y = y0, left = n;
    // Converting an out-of-range double to int is undefined, so far values are pinned well outside
    // the frame, NaN among them. The cast truncates toward zero, so −0.5 lands on pixel 0.
    auto clamped = [](double v) { return !(v > -1e9) ? -1000000000 : v > 1e9 ? 1000000000 : (int)v; };
    // Runs once for each started unit of length: n = 2.5 leaves 2.5, 1.5 and 0.5, three pixels.
    while (left > 0.0) {
        put_pixel(clamped(x), clamped(y), 0x000000);
        x += sx;
        y += sy;
        left -= 1.0;
    }
}

// Ends anywhere (inside, beyond every edge, fractional, far away, coarse floats, and tiny ones whose running sums
// round, so the stepper's own way is taken), against the stepper.
TEST_F(RasterFixture, LinesSetThePixelsOfTheStepper)
{
    // A fixed seed gives the same ends on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    auto coordinate = [&rng]() -> float {
        switch (rng() % 7) {
        case 6: return std::ldexp((float)(1 + rng() % 255), -(int)(30 + rng() % 90)) * (rng() % 2 ? 1.0f : -1.0f);
        case 0: return (float)(rng() % 140) - 20.0f;
        case 1: return (float)(rng() % 1400) / 10.0f - 20.0f;
        case 2: return std::ldexp((float)(rng() % 4096) - 2048.0f, -(int)(rng() % 12));
        case 3: return (float)((int)(rng() % 200000) - 100000);
        case 4: return (float)(rng() % 100) + 0x1p-20f * (float)(rng() % 64);
        default: return std::ldexp((float)(rng() % 0x1000000), (int)(rng() % 10)) * (rng() % 2 ? 1.0f : -1.0f);
        }
    };
    for (int round = 0; round < 3000; round++) {
        const float x0 = coordinate(), y0 = coordinate(), x1 = coordinate(), y1 = coordinate();
        use(100, 80);
        stepped_line(x0, y0, x1, y1);
        const std::vector<uint32_t> expected = pixels_;
        use(100, 80);
        draw_line(x0, y0, x1, y1);
        // The buffers are compared as one condition, so a failure prints the ends and not 8000
        // pixels.
        ASSERT_TRUE(pixels_ == expected) << x0 << "," << y0 << " to " << x1 << "," << y1;
    }
}

// The end point is left out: ten steps from x = 0 stop at 9, and the line from (3, 3) to (0, 0)
// stops at (1, 1).
INSTANTIATE_TEST_SUITE_P(
    Ends, Lines,
    testing::Values(
        LineCase{0, 0, 10, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
        LineCase{0, 0, 2.5f, 0, {{0, 0}, {1, 0}, {2, 0}}}, // n = 2.5: three pixels
        LineCase{5, 5, 5, 5, {{5, 5}}}, LineCase{3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}}},
        LineCase{-1, 17, 3, 21, {{0, 18}, {1, 19}}}, // cut by the frame's edges
        LineCase{-1e30f, 5, 1e30f, 5, {}},           // corrupt ends draw nothing and return
        LineCase{std::numeric_limits<float>::quiet_NaN(), 0, 3, 3, {}}));

} // namespace
