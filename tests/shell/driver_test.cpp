// The frame driver on the headless platform: keys to input bits, taunt and start keys, mode and quit.
#include <gtest/gtest.h>

#include "net/client.h"
#include "net/host.h"
#include "shell/driver.h"
#include "shell/platform_headless.h"
#include "support/headless_program.h"
#include "world/config.h"
#include "world/world.h"

namespace {

class Driver : public testing::Test {
  protected:
    void start(int max_players) { ASSERT_TRUE(start_headless_program(max_players)); }
    void TearDown() override
    {
        if (headless_window_is_open()) on_destroy();
    }
};

struct KeyCase {
    std::vector<int> keys;
    int bits;
};

TEST_F(Driver, KeysBecomeTheLocalPlayersInputBits)
{
    const KeyCase cases[] = {
        {{KeyLeft}, 1},        {{KeyRight}, 2},
        {{KeyUp}, 4},          {{KeyDown}, 8},
        {{KeyZ}, 16},          {{KeyX}, 32},
        {{KeyC}, 64},          {{KeyLeft, KeyRight}, 3},
        {{KeySpace, KeyD}, 0}, {{KeyUp, KeyZ, KeyC}, 84},
    };
    start(1);
    for (const KeyCase& c : cases) {
        for (int k : c.keys) on_key(k, true);
        ASSERT_TRUE(on_paint());
        EXPECT_EQ(g_players[0].input_bits, c.bits);
        for (int k : c.keys) on_key(k, false);
    }
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_players[0].input_bits, 0);
}

TEST_F(Driver, KeyStateIsLevelAndMaskedToOneByte)
{
    start(1);
    on_key(KeyLeft, true);
    on_key(KeyLeft, true); // auto-repeat
    EXPECT_EQ(g_input.key_down[KeyLeft], 1);
    on_key(KeyLeft + 256, false);
    EXPECT_EQ(g_input.key_down[KeyLeft], 0);
}

TEST_F(Driver, TauntOnTheHostRaisesTheLaughInEveryFrame)
{
    start(1);
    on_key(KeyD, true);
    for (int i = 0; i < 3; i++) {
        g_match.sound_event = 0;
        ASSERT_TRUE(on_paint());
        EXPECT_EQ(g_match.sound_event, 12);
    }
}

TEST_F(Driver, OnePlayerHostStartsWithSOnceItHasAPosition)
{
    start(1);
    EXPECT_EQ(g_mode.is_host, 1);
    EXPECT_EQ(g_match.player_count, 1);
    on_key(KeyS, true);
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_link.lobby_state, 0); // no position yet: S does nothing
    host_choose_position(4);
    ASSERT_TRUE(on_paint()); // the lobby step sees every slot placed
    EXPECT_EQ(g_link.lobby_state, 1);
    ASSERT_TRUE(on_paint()); // S turns ready into a start request, the lobby step starts
    EXPECT_EQ(g_link.lobby_state, 3);
    EXPECT_EQ(g_link.host_in_game, 1);
}

TEST_F(Driver, NoPositivePlayerCountMeansAClient)
{
    start(0);
    EXPECT_EQ(g_mode.is_host, 0);
    EXPECT_EQ(g_match.player_count, 0);
    EXPECT_FALSE(headless_cursor_visible());
}

TEST_F(Driver, StopTellsPeersOnceAndTheNextPaintDestroysTheWindow)
{
    start(1);
    g_link.host_in_game = 1;
    g_mode.quit_requested = 1;
    mode_stop(); // already quitting: nothing more is sent
    EXPECT_EQ(g_link.host_in_game, 1);
    g_link.host_in_game = 0;
    EXPECT_FALSE(on_paint());
    EXPECT_FALSE(headless_window_is_open());
    EXPECT_TRUE(headless_cursor_visible());
}

TEST_F(Driver, ClickKeepsTheLow16BitsOfEachCoordinate)
{
    start(1);
    on_click(70000, 300);
    EXPECT_EQ(g_input.click_pending, 1);
    EXPECT_EQ(g_input.click_x, 70000 & 0xFFFF);
    EXPECT_EQ(g_input.click_y, 300);
}

} // namespace
