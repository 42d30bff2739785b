// The overlay's large font as the generator writes it: a strip of 128 glyphs, upright, larger than the text font.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "render/bitmaps.h"
#include "render/overlay.h"

namespace {

class BigFontFile : public testing::Test {
  protected:
    void SetUp() override
    {
        saved_.assign(std::begin(BigFont), std::end(BigFont));
        saved_text_.assign(std::begin(TextFont), std::end(TextFont));
        path_ = std::string(SKARVEL_RUN_DIR "/") + BigFontPath;
        load_bitmap(path_.c_str(), BigFont, (size_t)BigFontWidth * BigFontHeight);
        load_bitmap(SKARVEL_RUN_DIR "/bitmaps/font12.bmp", TextFont, (size_t)TextFontWidth * TextFontHeight);
    }
    void TearDown() override
    {
        std::copy(saved_.begin(), saved_.end(), BigFont);
        std::copy(saved_text_.begin(), saved_text_.end(), TextFont);
    }

    // Glyph c runs from the c-th marker of row 0 to the next.
    std::vector<std::pair<int, int>> spans() const
    {
        std::vector<std::pair<int, int>> s;
        int start = 0;
        for (int x = 1; x < BigFontWidth; x++)
            if (BigFont[x]) {
                s.emplace_back(start, x);
                start = x;
            }
        return s;
    }
    int lowest_ink(std::pair<int, int> g) const
    {
        int row = 0;
        for (int r = 1; r < BigFontHeight; r++)
            for (int x = g.first; x < g.second; x++)
                if (BigFont[r * BigFontWidth + x]) row = r;
        return row;
    }
    int highest_ink(std::pair<int, int> g) const
    {
        for (int r = 1; r < BigFontHeight; r++)
            for (int x = g.first; x < g.second; x++)
                if (BigFont[r * BigFontWidth + x]) return r;
        return BigFontHeight;
    }

    std::vector<uint32_t> saved_, saved_text_;
    std::string path_;
};

TEST_F(BigFontFile, HoldsEveryCodeUprightOnOneBaseline)
{
    ASSERT_EQ(std::filesystem::file_size(path_), 54u + 3u * BigFontWidth * BigFontHeight);
    std::vector<std::pair<int, int>> g = spans();
    ASSERT_GE(g.size(), 128u); // glyph 0 and one per code 1..127, each closed by the next marker
    for (int c = 33; c <= 126; c++) {
        EXPECT_GE(g[c].second - g[c].first, 4) << (char)c;
        EXPECT_GT(lowest_ink(g[c]), 0) << (char)c;
    }
    for (char c : {'A', 'H', 'x', '0', '3'}) EXPECT_EQ(lowest_ink(g[c]), lowest_ink(g['E'])) << c;
    for (char c : {'g', 'p', 'y'}) EXPECT_GT(lowest_ink(g[c]), lowest_ink(g['E'])) << c;
    EXPECT_LT(highest_ink(g['E']), highest_ink(g['x'])); // row 1 is the top
    // Capitals stand at least 15 pixels tall: larger than anything the 12-pixel font can show.
    EXPECT_GE(lowest_ink(g['E']) - highest_ink(g['E']) + 1, 15);
    EXPECT_GT(g['W'].second - g['W'].first, g['i'].second - g['i'].first);
}

TEST_F(BigFontFile, LargeTextIsWiderAndTallerThanTheSmall)
{
    for (const char* text : {"GOAL!", "Press S to start", "3"}) {
        EXPECT_GT(hint_text_width(text, HintFont::Big), hint_text_width(text, HintFont::Small)) << text;
        EXPECT_EQ(hint_text_width(text, HintFont::Huge), 2 * hint_text_width(text, HintFont::Big)) << text;
    }
    EXPECT_GT(hint_text_height(HintFont::Big), 2 * hint_text_height(HintFont::Small) - 4);
}

} // namespace
