// The real frame driver on the headless platform, as host or client, over a plain rink and the probe font.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "net/client.h"
#include "net/host.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/scene.h"
#include "render/text_probe.h"
#include "shell/driver.h"
#include "shell/platform_headless.h"
#include "support/headless_program.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/world.h"

constexpr uint32_t RinkColour = 0x336633;

class FrameTest : public testing::Test {
  protected:
    void SetUp() override
    {
        saved_font_.assign(std::begin(TextFont), std::end(TextFont));
        saved_canvas_.assign(std::begin(g_field_canvas), std::end(g_field_canvas));
        probe::install_font();
        std::fill(std::begin(g_field_canvas), std::end(g_field_canvas), RinkColour);
    }
    void TearDown() override
    {
        if (headless_window_is_open()) on_destroy();
        std::copy(saved_font_.begin(), saved_font_.end(), TextFont);
        std::copy(saved_canvas_.begin(), saved_canvas_.end(), g_field_canvas);
        messages_reset();
    }
    void start(int max_players)
    {
        g_world.view.flipped = false;
        ASSERT_TRUE(start_headless_program(max_players));
        W = g_fb.width;
        H = g_fb.height;
    }
    // A one-player host that has taken a position and pressed S; the frames after run the match. The clock
    // is never advanced, so every tick simulates 0 ms and nothing moves unless a test moves it.
    void start_match(int code)
    {
        start(1);
        host_choose_position(code);
        ASSERT_TRUE(on_paint());
        on_key(KeyS, true);
        ASSERT_TRUE(on_paint());
        on_key(KeyS, false);
        ASSERT_EQ(g_world.link.host_in_game, 1);
    }
    bool shown(int x, int y, const char* text, uint32_t colour) const
    {
        return probe::shows_text(headless_shown().data(), W, H, x, y, text, colour);
    }
    bool drawn(int x, int y, const char* text, uint32_t colour) const
    {
        return probe::shows_text(g_fb.pixels, W, H, x, y, text, colour);
    }
    uint32_t at(int x, int y) const { return g_fb.pixels[y * W + x]; }

    int W = 0;
    int H = 0;
    std::vector<uint32_t> saved_font_;
    std::vector<uint32_t> saved_canvas_;
};
