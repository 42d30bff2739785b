// The start screen's picture and its click map: a click on a row's drawn text picks that row, nothing else does.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/framebuffer.h"
#include "render/start_screen.h"
#include "render/text_probe.h"
#include "world/config.h"
#include "world/start_screen.h"
#include "world/text.h"

namespace {

// Draws the start screen into a buffer the fixture owns, finds the drawn rows by their colour, and
// checks them against start_screen_row_at. SetUp saves the global font and framebuffer, swaps in
// its own, then opens the screen and adds three hosts; TearDown puts the globals back. The click
// test moves the focus one row at a time, so the pixels in FocusColour tell where that row was
// drawn.
constexpr uint32_t FocusColour = 0xFFD040;
constexpr uint32_t NoteColour = 0xFF6040;

struct StartScreenPicture : ::testing::Test {
    std::vector<uint32_t> saved_font, pixels;
    Framebuffer saved_fb;
    void SetUp() override
    {
        saved_font.assign(std::begin(TextFont), std::end(TextFont));
        probe::install_font();
        saved_fb = g_fb;
        pixels.assign(794 * 556, 0);
        // g_fb points into pixels, so the vector must not be resized while a test draws.
        g_fb = {pixels.data(), 794, 556};
        config_defaults();
        start_screen_open("");
        for (int i = 0; i < 3; i++) {
            // Each pass takes the next slot and raises host_count; name and port differ by i, the
            // address does not.
            StartHostRow& h = g_start.hosts[g_start.host_count++];
            text_format(h.nick, sizeof h.nick, "Host%d", i);
            text_copy(h.address, "10.0.0.9");
            h.port = 27960 + i;
            h.joined = 1;
            h.max_players = 4;
        }
    }
    void TearDown() override
    {
        std::copy(saved_font.begin(), saved_font.end(), TextFont);
        g_fb = saved_fb;
        g_start = StartScreen{};
    }
    // The rows holding a pixel of colour.
    std::vector<int> rows_with(uint32_t colour) const
    {
        std::vector<int> ys;
        for (int y = 0; y < g_fb.height; y++) {
            for (int x = 0; x < g_fb.width; x++) {
                if (pixels[(size_t)y * g_fb.width + x] == colour) {
                    // One hit is enough: each y goes in once, in rising order, so front and back
                    // are the top and bottom of the ink.
                    ys.push_back(y);
                    break;
                }
            }
        }
        return ys;
    }
};

TEST_F(StartScreenPicture, AClickOnEachRowsTextPicksThatRow)
{
    int rows = StartRowFirstHost + g_start.host_count;
    for (int row = 0; row < rows; row++) {
        g_start.focus = row;
        draw_start_screen();
        std::vector<int> ys = rows_with(FocusColour);
        ASSERT_FALSE(ys.empty()) << "row " << row << " is drawn in the focus colour";
        EXPECT_LE(ys.back() - ys.front(), 14) << "only the focused row";
        // Top, middle and bottom of the ink: for 100 to 111 the clicks land at 100, 105 and 111.
        for (int y : {ys.front(), (ys.front() + ys.back()) / 2, ys.back()}) {
            EXPECT_EQ(start_screen_row_at(60, y), row) << "y " << y;
        }
        EXPECT_EQ(start_screen_row_at(g_fb.width - 5, ys.front()), -1) << "right of every row";
    }
    EXPECT_EQ(start_screen_row_at(60, 5), -1) << "the title";
    EXPECT_EQ(start_screen_row_at(60, g_fb.height - 30), -1) << "the help";
}

TEST_F(StartScreenPicture, TheNoteShowsOnlyWhenThereIsOne)
{
    draw_start_screen();
    EXPECT_TRUE(rows_with(NoteColour).empty());
    text_copy(g_start.note, "The host left");
    draw_start_screen();
    EXPECT_FALSE(rows_with(NoteColour).empty());
}

} // namespace
