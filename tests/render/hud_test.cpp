// The font walk and clipping, labels, scoreboard cells and clamps, the minimap and the message list.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/hud.h"
#include "render/raster.h"
#include "render/text_probe.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

constexpr uint32_t Background = 0x123456;
constexpr uint32_t Ink = 0xABCDEF;

// A frame of the smallest window size over a plain background, with the fonts and map table restored after.
class Hud : public testing::Test {
  protected:
    void SetUp() override
    {
        std::copy(std::begin(TextFont), std::end(TextFont), saved_text_.begin());
        std::copy(std::begin(DigitFont), std::end(DigitFont), saved_digits_.begin());
        std::copy(std::begin(MinimapMask), std::end(MinimapMask), saved_map_.begin());
        pixels_.assign((size_t)W * H, Background);
        g_fb = {pixels_.data(), W, H};
    }
    void TearDown() override
    {
        std::copy(saved_text_.begin(), saved_text_.end(), TextFont);
        std::copy(saved_digits_.begin(), saved_digits_.end(), DigitFont);
        std::copy(saved_map_.begin(), saved_map_.end(), MinimapMask);
        messages_reset();
        world_reset();
    }
    uint32_t at(int x, int y) const { return pixels_[(size_t)y * W + x]; }
    bool row_untouched(int y) const
    {
        return std::all_of(pixels_.begin() + (size_t)y * W, pixels_.begin() + (size_t)(y + 1) * W,
                           [](uint32_t p) { return p == Background; });
    }
    bool shows(int x, int y, const char* text, uint32_t colour) const
    {
        return probe::shows_text(pixels_.data(), W, H, x, y, text, colour);
    }
    static constexpr int W = 634;
    static constexpr int H = 436;
    std::vector<uint32_t> pixels_;
    std::vector<uint32_t> saved_text_ = std::vector<uint32_t>(TextFontWidth * TextFontHeight);
    std::vector<uint32_t> saved_digits_ = std::vector<uint32_t>(DigitFontWidth * DigitFontHeight);
    std::vector<uint8_t> saved_map_ = std::vector<uint8_t>(MinimapCols * MinimapRows);
};

struct GlyphCase {
    std::vector<int> markers; // marked columns of row 0
    int code;
    int width;
};

TEST_F(Hud, GlyphWidthsFollowTheMarkerRowAndStayInsideTheStrip)
{
    const std::vector<int> sparse = {3, 7, 8, 20};
    std::vector<int> every;
    for (int c = 1; c < TextFontWidth; c++) every.push_back(c);
    const std::vector<int> edge = {5, 1022, 1023};
    const GlyphCase cases[] = {
        {sparse, 0, 3},   {sparse, 1, 4},   {sparse, 2, 1}, {sparse, 3, 12}, {sparse, 4, 1003}, // the last marker's
                                                                                                // glyph runs to where
                                                                                                // the search gives up
        {sparse, 5, 1},                     // past the last marker: one column at the strip's end
        {sparse, 127, 1}, {sparse, 200, 3}, // bytes 128-255 select glyph 0
        {sparse, 255, 3}, {every, 1, 1},    {every, 17, 1}, {every, 127, 1}, {edge, 1, 1017},   {edge, 2, 1},
        {edge, 3, 1},     {edge, 100, 1},
    };
    for (const GlyphCase& c : cases) {
        std::fill(std::begin(TextFont), std::end(TextFont), 0u);
        for (int column : c.markers) TextFont[column] = 0x010000;
        EXPECT_EQ(draw_glyph(-5000, 0, c.code, Ink), -5000 + c.width)
            << "code " << c.code << " with " << c.markers.size() << " markers";
    }
    // Where each glyph starts shows in its ink: glyph 40 of the every-column row is column 40.
    for (int column : every) TextFont[column] = 1;
    TextFont[1 * TextFontWidth + 40] = 1;
    draw_glyph(10, 10, 40, Ink);
    EXPECT_EQ(at(10, 11), Ink);
}

TEST_F(Hud, GlyphRowsOneToTwelveAreDrawnBelowTheTextY)
{
    std::fill(std::begin(TextFont), std::end(TextFont), 0u);
    for (int column : {3, 7}) TextFont[column] = 1;
    TextFont[1 * TextFontWidth + 3] = 0xFF;  // glyph 1, its first column, top row
    TextFont[12 * TextFontWidth + 6] = 0xFF; // its last column, bottom row
    EXPECT_EQ(draw_glyph(100, 50, 1, Ink), 104);
    EXPECT_EQ(at(100, 51), Ink);
    EXPECT_EQ(at(103, 62), Ink);
    EXPECT_EQ(at(101, 51), Background);
    EXPECT_TRUE(row_untouched(50)); // the marker row is never ink
    EXPECT_TRUE(row_untouched(63));
}

TEST_F(Hud, TextIsClippedPerPixelAtEveryEdge)
{
    probe::install_font();
    draw_text(-20, 100, "abc", Ink); // 24 columns from x = -20: only the third glyph's last 4 show
    std::vector<int> ink = probe::ink_of(W + 40, H, 20, 100, "abc");
    int shown = 0;
    for (int i : ink) {
        int x = i % (W + 40) - 40, y = i / (W + 40);
        if (x >= 0) {
            EXPECT_EQ(at(x, y), Ink);
            shown++;
        }
    }
    EXPECT_GT(shown, 0);
    for (int y = 100; y < 114; y++) {
        for (int x = 4; x < 40; x++) EXPECT_EQ(at(x, y), Background) << x << "," << y;
    }
    // Right and bottom edges: nothing written outside the frame, the last pixels still inked.
    draw_text(W - 3, H - 12, "\x7F\x7F", Ink);
    EXPECT_EQ(at(W - 3, H - 11), Ink);
    EXPECT_EQ(at(W - 3, H - 5), Ink);
}

// Every width up to the widest the glyph rows hold and one past it, each drawn half off every edge: the pixels
// are the font's ink cell by cell, as a plain walk of the strip finds it.
TEST_F(Hud, GlyphsOfEveryWidthShowTheirInkExactlyWhereverTheyAreCut)
{
    std::fill(std::begin(TextFont), std::end(TextFont), 0u);
    const int widths[] = {1, 2, 7, 10, 31, 32, 33, 63, 64, 65, 90};
    std::vector<int> starts;
    int column = 1;
    for (int w : widths) {
        starts.push_back(column);
        TextFont[column] = 1;
        column += w;
    }
    TextFont[column] = 1; // closes the last glyph
    uint32_t seed = 12345;
    for (int r = 1; r < TextFontHeight; r++)
        for (int c = 1; c < column; c++) {
            seed = seed * 1103515245u + 12345u;
            // Every value a picture may hold counts as ink unless it is zero.
            TextFont[r * TextFontWidth + c] = (seed >> 16) % 3 == 0 ? 0u : (seed >> 8);
        }
    for (int g = 0; g < (int)std::size(widths); g++) {
        const int w = widths[g], code = g + 1;
        const int places[][2] = {{-w / 2, 40}, {W - w / 2, 40}, {100, -6}, {100, H - 6}, {-w + 1, H - 2}, {200, 200}};
        for (const auto& at_xy : places) {
            const int x = at_xy[0], y = at_xy[1];
            pixels_.assign((size_t)W * H, Background);
            EXPECT_EQ(draw_glyph(x, y, code, Ink), x + w);
            std::vector<uint32_t> expected((size_t)W * H, Background);
            for (int r = 1; r <= 12; r++)
                for (int k = 0; k < w; k++) {
                    const int X = x + k, Y = y + r;
                    if (X >= 0 && X < W && Y >= 0 && Y < H && TextFont[r * TextFontWidth + starts[g] + k] != 0)
                        expected[(size_t)Y * W + X] = Ink;
                }
            EXPECT_TRUE(pixels_ == expected) << "width " << w << " at " << x << "," << y;
        }
    }
}

// A shadowed text and a label are drawn glyph by glyph, shadow and colour together: the pixels must be those of
// the shadow's whole pass followed by the colour's, on every path, for glyphs of every width (the widest drawn
// from the strip), over a busy background, cut at every edge.
TEST_F(Hud, ShadowedTextLeavesThePixelsOfAShadowPassAndAColourPass)
{
    std::fill(std::begin(TextFont), std::end(TextFont), 0u);
    const int widths[] = {1, 2, 5, 7, 8, 9, 10, 15, 16, 31, 62, 63, 64, 70};
    int column = 1;
    for (int w : widths) {
        TextFont[column] = 1;
        column += w;
    }
    TextFont[column] = 1;
    std::mt19937 rng(77);
    for (int r = 1; r < TextFontHeight; r++)
        for (int c = 1; c < column; c++) TextFont[r * TextFontWidth + c] = rng() % 3 == 0 ? 0u : rng() | 1u;
    std::vector<uint32_t> background((size_t)W * H);
    for (uint32_t& p : background) p = rng();
    const RasterPath chosen = raster_path();
    for (int round = 0; round < 400; round++) {
        char text[12];
        const int n = 1 + (int)(rng() % 10);
        for (int i = 0; i < n; i++) text[i] = (char)(1 + rng() % std::size(widths));
        text[n] = '\0';
        if (round % 9 == 0) text[0] = (char)0xC8; // glyph 0
        const int x = (int)(rng() % (W + 200)) - 100, y = (int)(rng() % (H + 40)) - 20, dy = round % 2 ? 1 : -1;
        const bool label = round % 5 == 0;
        // The reference: the two passes, one after the other.
        std::vector<uint32_t> expected = background;
        pixels_ = expected;
        g_fb = {pixels_.data(), W, H};
        const int lx = x - 5 * n, ly = y - 32;
        draw_text(label ? lx : x, label ? ly : y, text, ShadowColour);
        draw_text(label ? lx - 1 : x - 1, label ? ly - 1 : y + dy, text, Ink);
        expected = pixels_;
        for (RasterPath path : {RasterPath::Portable, RasterPath::Sse2, RasterPath::Avx2}) {
            if (!raster_set_path(path)) continue;
            pixels_ = background;
            g_fb = {pixels_.data(), W, H};
            if (label)
                draw_label(x, y, text, Ink);
            else
                draw_shadowed_text(x, y, text, Ink, dy);
            ASSERT_TRUE(pixels_ == expected) << "round " << round << ", path " << (int)path;
        }
        raster_set_path(chosen);
    }
}

TEST_F(Hud, AByteAbove127DrawsGlyphZero)
{
    probe::install_font();
    std::vector<int> glyph0 = probe::ink_of(W, H, 50, 50, "\x80");
    draw_text(50, 50, "\xC8", Ink); // 200
    int inked = 0;
    for (size_t i = 0; i < pixels_.size(); i++) inked += pixels_[i] == Ink;
    EXPECT_EQ(inked, (int)glyph0.size());
    for (int i : glyph0) EXPECT_EQ(pixels_[i], Ink);
}

TEST_F(Hud, LabelIsCentredTenPixelsACharacterAndThirtyTwoAbove)
{
    probe::install_font();
    draw_label(300, 200, "Skater", Ink);
    EXPECT_TRUE(shows(270, 168, "Skater", ShadowColour));
    EXPECT_TRUE(shows(269, 167, "Skater", Ink));
}

// Digit cell k of the test font holds the value k + 1 in every channel, k + 17 on its top file row, and
// nothing in its first column.
void install_digit_font()
{
    for (int r = 0; r < DigitFontHeight; r++) {
        for (int x = 0; x < DigitFontWidth; x++) {
            int cell = x / 32;
            uint32_t v = (uint32_t)(cell + 1 + (r == 31 ? 16 : 0));
            DigitFont[r * DigitFontWidth + x] = x % 32 == 0 ? 0 : v * 0x010101;
        }
    }
}

struct ScoreCase {
    int blue, red, clock_ms;
    int score_cells[5];
    int clock_cells[5];
};

const ScoreCase ScoreCases[] = {
    {0, 0, 1200000, {0, 0, 10, 0, 0}, {2, 0, 10, 0, 0}},    {0, 0, 59999, {0, 0, 10, 0, 0}, {0, 0, 10, 5, 9}},
    {0, 0, 999, {0, 0, 10, 0, 0}, {0, 0, 10, 0, 0}},        {7, 12, 754321, {0, 7, 10, 1, 2}, {1, 2, 10, 3, 4}},
    {150, 100, -1, {9, 9, 10, 9, 9}, {0, 0, 10, 0, 0}}, // shown as 99 and 00:00
    {-4, 99, -1200000, {0, 0, 10, 9, 9}, {0, 0, 10, 0, 0}},
};

class Scoreboard : public Hud, public testing::WithParamInterface<ScoreCase> {};

TEST_P(Scoreboard, CellsShowScoresAndClockInTheirChannels)
{
    const ScoreCase& c = GetParam();
    install_digit_font();
    g_world.match.blue_goals = c.blue;
    g_world.match.red_goals = c.red;
    g_world.match.clock_ms = c.clock_ms;
    draw_scoreboard();
    const uint32_t score_shift[5] = {0, 0, 0, 16, 16};
    for (int k = 0; k < 5; k++) {
        int x = W / 2 - 173 + 32 * k;
        uint32_t expect = k == 2 ? 11u * 0x010101 : (uint32_t)(c.score_cells[k] + 1) << score_shift[k];
        EXPECT_EQ(at(x + 5, 20), expect) << "score cell " << k;
        if (k != 2) {
            EXPECT_EQ(at(x + 5, 2) & 0xFF00, 0u) << "score digits carry no green";
        }
        EXPECT_EQ(at(x, 20), Background) << "ink 0 leaves the pixel";
        int cx = W / 2 + 7 + 32 * k;
        EXPECT_EQ(at(cx + 5, 20), (uint32_t)(c.clock_cells[k] + 1) << 8) << "clock cell " << k;
        EXPECT_EQ(at(cx + 5, 2), (uint32_t)(c.clock_cells[k] + 17) << 8) << "the last file row is on top";
    }
    EXPECT_TRUE(row_untouched(1));
    EXPECT_TRUE(row_untouched(34));
}

INSTANTIATE_TEST_SUITE_P(Hud, Scoreboard, testing::ValuesIn(ScoreCases));

TEST_F(Hud, MinimapDarkensByCellAndDrawsDots)
{
    std::fill(std::begin(MinimapMask), std::end(MinimapMask), (uint8_t)1);
    MinimapMask[50 * MinimapCols + 60] = 0;
    std::fill(pixels_.begin(), pixels_.end(), 0x808080u);
    g_world.match.player_count = 3;
    g_world.match.local_player = 1;
    g_world.players[0].x = 0.0;
    g_world.players[0].y = 0.0;
    g_world.players[0].position_code = 0;
    g_world.players[1].x = 1000.9;
    g_world.players[1].y = 500.0;
    g_world.players[1].position_code = 3;
    g_world.players[2].x = 1500.0;
    g_world.players[2].y = 200.0;
    g_world.players[2].position_code = -1; // no position shows as RED
    g_world.players[2].invisibility_ms = 5000;
    g_world.pucks[0].x = 2047.9;
    g_world.pucks[0].y = 1023.9;
    draw_minimap();

    EXPECT_EQ(at(62, H - 105 + 50), 0x404040u);  // dark cell: half
    EXPECT_EQ(at(100, H - 105 + 20), 0x606060u); // ice: three quarters
    EXPECT_EQ(at(1, H - 50), 0x808080u);
    EXPECT_EQ(at(207, H - 50), 0x808080u);
    EXPECT_EQ(at(100, H - 106 - 1), 0x808080u);
    EXPECT_EQ(at(100, H - 2), 0x808080u);

    // A BLUE player at (0, 0): 2 x 2 on columns 2, 3 of rows height - 106 and - 105.
    for (int x : {2, 3}) {
        for (int y : {H - 106, H - 105}) EXPECT_EQ(at(x, y), 0x6060FFu);
    }
    EXPECT_EQ(at(4, H - 105), 0x606060u);
    EXPECT_EQ(at(2, H - 104), 0x606060u);
    // The local RED player: 3 x 3 with its bottom-left at (102, 50 + height - 105).
    int my = 50 + H - 105;
    for (int x = 102; x <= 104; x++) {
        for (int y = my - 2; y <= my; y++) EXPECT_EQ(at(x, y), 0xFF6060u);
    }
    EXPECT_EQ(at(152, 20 + H - 105), 0xFF6060u);  // invisible players are on the map
    EXPECT_EQ(at(207, 102 + H - 105), 0xFFFF80u); // the puck
    EXPECT_EQ(at(206, 101 + H - 105), 0xFFFF80u);
}

struct MessageCase {
    int next;
    int alive;
    int line;
};

TEST_F(Hud, MessageLinesKeepTheirPlacesOldestOnTop)
{
    const MessageCase cases[] = {{3, 2, 7}, {3, 3, 0}, {0, 7, 7}, {5, 0, 3}};
    probe::install_font();
    // The core's places in the classic picture; outside it the list sits two rows higher, so that the newest
    // line's coloured copy ends inside the frame.
    for (int classic : {1, 0})
    for (const MessageCase& c : cases) {
        g_world.config.classic = classic;
        std::fill(pixels_.begin(), pixels_.end(), Background);
        messages_reset();
        g_world.messages.next = c.next;
        text_copy(g_world.messages.text[c.alive], "goal");
        g_world.messages.life_ms[c.alive] = 30;
        draw_message_list();
        int y = H - 96 - (classic ? 0 : 2) + 12 * c.line;
        if (!classic) {
            EXPECT_LE(y + 1 + 12, H - 1) << "the newest line's last row lies inside the frame";
        }
        EXPECT_TRUE(shows(216, y, "goal", ShadowColour)) << "next " << c.next << " slot " << c.alive << " classic "
                                                          << classic;
        EXPECT_TRUE(shows(215, y + 1, "goal", 0xA060A0));
        int inked = 0;
        for (uint32_t p : pixels_) inked += p != Background;
        EXPECT_EQ(inked, 2 * (int)probe::ink_of(W, H, 216, y, "goal").size()) << "one line only";
    }
}

TEST_F(Hud, AMessageOutlivedByTheFrameDisappears)
{
    probe::install_font();
    messages_reset();
    message_add("gone");
    g_world.messages.life_ms[0] = 30;
    messages_age(100);
    EXPECT_EQ(g_world.messages.life_ms[0], 0);
    draw_message_list();
    EXPECT_TRUE(std::all_of(pixels_.begin(), pixels_.end(), [](uint32_t p) { return p == Background; }));
}

TEST_F(Hud, PeriodAndFrameRateTextsAreFormattedInTheirCorners)
{
    probe::install_font();
    g_world.match.period = 2;
    g_world.match.fps = 437;
    draw_period_text();
    draw_fps_text();
    EXPECT_TRUE(probe::shows_text(pixels_.data(), W, H, W - 81, 2, "period: 2", 0x2050C0));
    EXPECT_TRUE(probe::shows_text(pixels_.data(), W, H, 3, 2, "437 fps", 0x00C000));
    EXPECT_EQ(at(4 + 8 * 3 + 7, 3 + 12), ShadowColour); // the shadow's row-12 pixel of the space
}

} // namespace
