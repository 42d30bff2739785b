// What the drawing works out from the pictures (glyph ink, a mask's opaque rectangle) is kept only within one
// frame: a picture painted anew between frames, or between two draws outside a frame, shows at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/hud.h"
#include "render/sprites.h"

namespace {

constexpr uint32_t Background = 0x123456;
constexpr uint32_t Ink = 0xABCDEF;
constexpr int W = 320, H = 240;

class PictureEpoch : public testing::Test {
  protected:
    void SetUp() override
    {
        saved_font_.assign(std::begin(TextFont), std::end(TextFont));
        saved_items_.assign(std::begin(ItemImages), std::end(ItemImages));
        saved_frames_.assign(std::begin(PlayerFrames), std::end(PlayerFrames));
        std::fill(std::begin(TextFont), std::end(TextFont), 0u);
        TextFont[1] = TextFont[9] = 1; // glyph 1: columns 1 ... 8
        std::fill(std::begin(ItemImages), std::end(ItemImages), 0u);
        for (int i = 0; i < ImagePixels; i++) ItemImages[i] = 0x00FF00;
        clear();
    }
    void TearDown() override
    {
        picture_frame_end();
        std::copy(saved_font_.begin(), saved_font_.end(), TextFont);
        std::copy(saved_items_.begin(), saved_items_.end(), ItemImages);
        std::copy(saved_frames_.begin(), saved_frames_.end(), PlayerFrames);
        g_fb = {};
    }
    void clear()
    {
        pixels_.assign((size_t)W * H, Background);
        g_fb = {pixels_.data(), W, H};
    }
    uint32_t at(int x, int y) const { return pixels_[(size_t)y * W + x]; }
    // Only texel (c, r) of item 0's mask is opaque.
    static void one_opaque_texel(int c, int r)
    {
        std::fill(ItemImages + ImagePixels, ItemImages + 2 * ImagePixels, 0u);
        ItemImages[ImagePixels + r * 64 + c] = 1;
    }
    int drawn() const { return (int)(pixels_.size() - std::count(pixels_.begin(), pixels_.end(), Background)); }
    std::vector<uint32_t> pixels_, saved_font_, saved_items_, saved_frames_;
};

TEST_F(PictureEpoch, AGlyphRepaintedBetweenFramesOrBetweenDrawsOutsideAFrameShowsItsNewInk)
{
    for (bool in_frames : {true, false}) {
        clear();
        TextFont[1 * TextFontWidth + 2] = 1; // ink at the glyph's second column
        if (in_frames) picture_frame_begin();
        draw_glyph(10, 10, 1, Ink);
        if (in_frames) picture_frame_end();
        EXPECT_EQ(at(11, 11), Ink);
        TextFont[1 * TextFontWidth + 2] = 0;
        TextFont[1 * TextFontWidth + 5] = 1; // now at its fifth
        clear();
        if (in_frames) picture_frame_begin();
        draw_glyph(10, 10, 1, Ink);
        if (in_frames) picture_frame_end();
        EXPECT_EQ(at(11, 11), Background) << (in_frames ? "in frames" : "outside frames");
        EXPECT_EQ(at(14, 11), Ink) << (in_frames ? "in frames" : "outside frames");
        TextFont[1 * TextFontWidth + 5] = 0;
    }
}

TEST_F(PictureEpoch, AMaskRepaintedBetweenFramesIsScannedAgain)
{
    for (bool in_frames : {true, false}) {
        // The opaque rectangle of the first mask is one corner texel; the second mask's is the opposite one,
        // which a rectangle kept from the first would cut away.
        one_opaque_texel(5, 5);
        clear();
        if (in_frames) picture_frame_begin();
        draw_item_sprite(W / 2, H / 2, 0.0, 1.0, 0);
        if (in_frames) picture_frame_end();
        const int first = drawn();
        EXPECT_GT(first, 0);
        one_opaque_texel(58, 58);
        clear();
        if (in_frames) picture_frame_begin();
        draw_item_sprite(W / 2, H / 2, 0.0, 1.0, 0);
        if (in_frames) picture_frame_end();
        EXPECT_EQ(drawn(), first) << (in_frames ? "in frames" : "outside frames");
    }
}

TEST_F(PictureEpoch, TwoPicturesSharingAMaskInOneFrameEachShowTheirOwnTexels)
{
    // Frames 0 and 5 (the two teams' first stride) share mask frame 10; the second is drawn after the first
    // has had its texels kept, and the first again after that.
    std::fill(std::begin(PlayerFrames), std::end(PlayerFrames), 0u);
    std::fill_n(PlayerFrames + 0 * ImagePixels, ImagePixels, 0x0000FFu);
    std::fill_n(PlayerFrames + 5 * ImagePixels, ImagePixels, 0x00FF00u);
    std::fill_n(PlayerFrames + 10 * ImagePixels, ImagePixels, 1u);
    picture_frame_begin();
    draw_player_sprite(60, 60, 0.3, 1.0, 0, 0);
    draw_player_sprite(200, 120, 0.3, 1.0, 5, 0);
    draw_player_sprite(60, 180, 0.3, 1.0, 0, 0);
    picture_frame_end();
    EXPECT_EQ(at(60, 60), 0x0000FFu);
    EXPECT_EQ(at(200, 120), 0x00FF00u);
    EXPECT_EQ(at(60, 180), 0x0000FFu);
}

} // namespace
