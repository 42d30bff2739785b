// The frame driver on the headless platform: keys to input bits, taunt and start keys, mode and quit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/client.h"
#include "net/discovery.h"
#include "net/host.h"
#include "render/lobby.h"
#include "render/match_menu.h"
#include "render/framebuffer.h"
#include "shell/driver.h"
#include "shell/platform_headless.h"
#include "support/headless_program.h"
#include "world/config.h"
#include "world/match_menu.h"
#include "world/start_screen.h"
#include "world/world.h"

namespace {

// Runs the game's frame loop inside the test process on a platform without a real window, feeding
// it keys, clicks and controller events and reading the results from global state. Events only
// record input; on_paint then advances one frame and acts on it, so most tests send input, paint,
// and look at g_world, g_start or g_menu. A false result from on_paint means the window has been
// destroyed. Since that state outlives a test, each fixture closes a window that is still open
// when its test ends. Later fixtures add the start screen and a running match.
class Driver : public testing::Test {
  protected:
    void start(int max_players) { ASSERT_TRUE(start_headless_program(max_players)); }
    void TearDown() override
    {
        if (headless_window_is_open()) on_destroy();
    }
};

// The keys are held together during one frame, and bits is the sum of their values.
struct KeyCase {
    std::vector<int> keys;
    int bits;
};

TEST_F(Driver, KeysBecomeTheLocalPlayersInputBits)
{
    // Up, Z and C give 4 + 16 + 64 = 84. Left and right together give 3, so opposite directions
    // don't cancel out here, and space and D add no bits.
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
        EXPECT_EQ(g_world.players[0].input_bits, c.bits);
        // Released only after the check, because the bits follow the keys held at paint time; a
        // key left down would add its bit to the next case.
        for (int k : c.keys) on_key(k, false);
    }
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_world.players[0].input_bits, 0);
}

TEST_F(Driver, KeyStateIsLevelAndMaskedToOneByte)
{
    start(1);
    on_key(KeyLeft, true);
    on_key(KeyLeft, true); // auto-repeat
    EXPECT_EQ(g_input.key_down[KeyLeft], 1);
    // The code is cut to its low eight bits, so KeyLeft + 256 releases KeyLeft. One release is
    // enough although two key-downs came before it.
    on_key(KeyLeft + 256, false);
    EXPECT_EQ(g_input.key_down[KeyLeft], 0);
}

TEST_F(Driver, TauntOnTheHostRaisesTheLaughInEveryFrame)
{
    start(1);
    on_key(KeyD, true);
    for (int i = 0; i < 3; i++) {
        // Cleared before each frame, so the 12 must be raised again every time and can't be left
        // over from the last one.
        g_world.match.sound_event = 0;
        ASSERT_TRUE(on_paint());
        EXPECT_EQ(g_world.match.sound_event, 12);
    }
}

TEST_F(Driver, OnePlayerHostStartsWithSOnceItHasAPosition)
{
    start(1);
    EXPECT_EQ(g_world.mode.is_host, 1);
    EXPECT_EQ(g_world.match.player_count, 1);
    // S is pressed once and stays down for the whole test, so the later frames react to the held
    // key.
    on_key(KeyS, true);
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_world.link.lobby_state, 0); // no position yet: S does nothing
    // With one player this fills the only slot, which moves the lobby from 0 to 1 on the next
    // frame and to 3 on the one after.
    host_choose_position(4);
    ASSERT_TRUE(on_paint()); // the lobby step sees every slot placed
    EXPECT_EQ(g_world.link.lobby_state, 1);
    ASSERT_TRUE(on_paint()); // S turns ready into a start request, the lobby step starts
    EXPECT_EQ(g_world.link.lobby_state, 3);
    EXPECT_EQ(g_world.link.host_in_game, 1);
}

TEST_F(Driver, NoPositivePlayerCountMeansAClient)
{
    start(0);
    EXPECT_EQ(g_world.mode.is_host, 0);
    EXPECT_EQ(g_world.match.player_count, 0);
    EXPECT_FALSE(headless_cursor_visible());
}

TEST_F(Driver, StopTellsPeersOnceAndTheNextPaintDestroysTheWindow)
{
    start(1);
    g_world.link.host_in_game = 1;
    // Set by hand before the call, so that mode_stop finds a quit already under way and must leave
    // host_in_game alone.
    g_world.mode.quit_requested = 1;
    mode_stop(); // already quitting: nothing more is sent
    EXPECT_EQ(g_world.link.host_in_game, 1);
    g_world.link.host_in_game = 0;
    EXPECT_FALSE(on_paint());
    EXPECT_FALSE(headless_window_is_open());
    EXPECT_TRUE(headless_cursor_visible());
}

TEST_F(Driver, ClickKeepsTheLow16BitsOfEachCoordinate)
{
    start(1);
    on_click(70000, 300);
    EXPECT_EQ(g_input.click_pending, 1);
    // 70000 is 65536 + 4464, so 4464 is kept; 300 fits in 16 bits and passes unchanged.
    EXPECT_EQ(g_input.click_x, 70000 & 0xFFFF);
    EXPECT_EQ(g_input.click_y, 300);
}

} // namespace

// Esc in the lobby, a start from the screen at another window size, and Esc on the screen, on one program.
class StartScreenDriver : public testing::Test {
  protected:
    std::string settings_path_;
    // Discovery is limited to the loopback interface, and the settings go to a temporary file,
    // since a start from the screen saves them. The file is removed first so that one from an
    // earlier run can't satisfy the test.
    void SetUp() override
    {
#ifdef _WIN32
        _putenv_s("SKARVEL_DISCOVERY", "loopback");
#else
        setenv("SKARVEL_DISCOVERY", "loopback", 1);
#endif
        settings_path_ = testing::TempDir() + "skarvel-start-driver.cfg";
        std::remove(settings_path_.c_str());
        program_set_settings_path(settings_path_.c_str());
    }
    // The settings path and the join flag are global to the process, so they are reset for the
    // tests that follow.
    void TearDown() override
    {
        if (headless_window_is_open()) on_destroy();
        program_set_settings_path("");
        mode_set_join_lan(false);
        std::remove(settings_path_.c_str());
    }
};

TEST_F(StartScreenDriver, EscLeavesTheLobbyAndAStartComesBackAtTheChosenSize)
{
    ASSERT_TRUE(start_headless_program(2));
    ASSERT_GE(g_host.sock, 0);
    // Repeating the trip shows that the sockets are closed and opened again each time, and that
    // the window can change size in both directions.
    for (int round = 0; round < 3; round++) {
        on_key(KeyEscape, true);
        on_key(KeyEscape, false);
        ASSERT_TRUE(on_paint());
        ASSERT_EQ(g_start.open, 1) << "round " << round;
        EXPECT_EQ(g_host.sock, -1) << "the host's link is shut";
        EXPECT_GE(g_finder.sock, 0) << "the screen looks for hosts";
        EXPECT_TRUE(headless_cursor_visible());

        // Focus is put on the window row directly, so the Left or Right below changes the size.
        g_start.focus = StartRowWindow;
        on_key(round % 2 ? KeyRight : KeyLeft, true);
        on_key(13, true); // Enter
        ASSERT_TRUE(on_paint());
        EXPECT_EQ(g_start.open, 0);
        // Rounds 0, 1 and 2 press Left, Right and Left, which selects sizes 0, 1 and 0.
        int resolution = round % 2; // 794 x 556 to 634 x 436 and back
        EXPECT_EQ(headless_width(), Resolutions[resolution].width);
        EXPECT_EQ(headless_height(), Resolutions[resolution].height);
        EXPECT_EQ(g_world.mode.is_host, 1);
        EXPECT_GE(g_host.sock, 0) << "hosting again";
        EXPECT_EQ(g_finder.sock, -1);
        // The one joined player is the host itself.
        EXPECT_EQ(g_world.link.joined_count, 1);
        ASSERT_TRUE(on_paint());
    }
    std::FILE* f = std::fopen(settings_path_.c_str(), "r");
    ASSERT_NE(f, nullptr) << "the start wrote the settings";
    char text[256] = {};
    // One byte is left unread, so the zeroed buffer always ends in a terminator.
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_GT(n, 0u);
    EXPECT_NE(std::string(text).find("\n2\n0\n"), std::string::npos) << text; // players 2, sound off

    // Esc on the screen quits.
    on_key(KeyEscape, true);
    ASSERT_TRUE(on_paint());
    ASSERT_EQ(g_start.open, 1);
    // Esc was not released after the first press, yet this second key-down counts as a new one and
    // closes the program.
    on_key(KeyEscape, true);
    EXPECT_FALSE(on_paint());
    EXPECT_FALSE(headless_window_is_open());
    EXPECT_EQ(g_finder.sock, -1);
}

TEST_F(StartScreenDriver, JoinWithoutAHostSaysItIsLookingAndJoinsNobodyMeanwhile)
{
    // Set before the program starts, so the first frame already looks for a host instead of using
    // a configured one.
    mode_set_join_lan(true);
    ASSERT_TRUE(start_headless_program(0));
    for (int frame = 0; frame < 3; frame++) ASSERT_TRUE(on_paint());
    char status[192];
    lobby_status_text(status, sizeof status);
    EXPECT_STREQ(status, "Looking for a game on the LAN...");
    EXPECT_TRUE(mode_looking_for_host());
    EXPECT_GE(g_finder.sock, 0);
    EXPECT_EQ(g_client.sock, -1) << "no join goes out before a host has answered";
}

namespace {

// A one-player host in its match, the classic picture on.
class MatchMenuDriver : public Driver {
  protected:
    // Takes the lobby to a running match: a position first, then S held while up to three frames
    // pass, as the start needs more than one. S is released before the test's own input begins.
    void SetUp() override
    {
        start(1);
        g_world.config.classic = 1;
        host_choose_position(4);
        on_key(KeyS, true);
        for (int i = 0; i < 3 && !match_running(); i++) ASSERT_TRUE(on_paint());
        on_key(KeyS, false);
        ASSERT_TRUE(match_running());
    }
    // Down and up arrive with no frame between them, and the press still counts at the next paint.
    void press(int code)
    {
        on_key(code, true);
        on_key(code, false);
    }
};

} // namespace

TEST_F(MatchMenuDriver, EscOpensItKeysThenMoveOnlyTheMenuAndEscResumes)
{
    press(KeyEscape);
    ASSERT_TRUE(on_paint());
    ASSERT_EQ(g_menu.open, 1);
    EXPECT_EQ(g_menu.focus, MenuResume);
    // The steering keys move through the menu; none reaches the skater, held or pressed.
    on_key(KeyDown, true);
    on_key(KeyZ, true);
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_world.players[0].input_bits, 0);
    EXPECT_EQ(g_menu.focus, MenuLeave) << "Options does not exist yet: it is passed over";
    // Z stays down while Down is released, so the check after closing the menu sees that key
    // alone.
    on_key(KeyDown, false);
    press(KeyEscape);
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_menu.open, 0);
    EXPECT_EQ(g_world.players[0].input_bits, InputShoot) << "the held key acts again once the menu is closed";
    on_key(KeyZ, false);
}

TEST_F(MatchMenuDriver, TheHostsLeaveAsksThenEndsTheMatchWithTheShutdown)
{
    press(KeyEscape);
    ASSERT_TRUE(on_paint());
    // Both presses are handled in order within one frame: Down moves from Resume to Leave, then
    // Enter chooses it.
    press(KeyDown);
    press(13);
    ASSERT_TRUE(on_paint());
    ASSERT_EQ(g_menu.confirm, 1);
    EXPECT_EQ(g_menu.focus, ConfirmNo) << "the safe answer first";
    EXPECT_TRUE(match_running());
    // Up moves from No to the confirming answer, so leaving takes a deliberate second choice.
    press(KeyUp);
    press(13);
    ASSERT_TRUE(on_paint());
    EXPECT_FALSE(match_running());
    EXPECT_EQ(g_start.open, 1) << "the host's Leave goes to the start screen";
    EXPECT_EQ(g_menu.open, 0);
}

TEST_F(MatchMenuDriver, AControllersBackOpensItAndAPressesItsItem)
{
    // The controller is announced before its first button event. Each button is then sent twice,
    // the last field 1 for down and 0 for up.
    headless_push_event(WindowEvent{WindowEventType::PadAdded, 0, 0, 0, 7, 0});
    headless_push_event(WindowEvent{WindowEventType::PadButton, PadBack, 0, 0, 7, 1});
    headless_push_event(WindowEvent{WindowEventType::PadButton, PadBack, 0, 0, 7, 0});
    // Dispatching only moves the queued events into the input state; the menu opens in the paint
    // that follows.
    ASSERT_TRUE(dispatch_window_events());
    ASSERT_TRUE(on_paint());
    ASSERT_EQ(g_menu.open, 1);
    headless_push_event(WindowEvent{WindowEventType::PadButton, PadA, 0, 0, 7, 1});
    headless_push_event(WindowEvent{WindowEventType::PadButton, PadA, 0, 0, 7, 0});
    ASSERT_TRUE(dispatch_window_events());
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_menu.open, 0) << "A on Resume closes it";
}

// The menu is drawn under the classic setting, over the frame; closed, it leaves the core's picture as it was.
TEST_F(MatchMenuDriver, ClosedItDrawsNothingOpenItShowsUnderClassic)
{
    // A uniform, bright picture makes any pixel the menu touches show up as a change.
    for (int i = 0; i < g_fb.width * g_fb.height; i++) g_fb.pixels[i] = 0xE0F0FF;
    std::vector<uint32_t> before(g_fb.pixels, g_fb.pixels + (size_t)g_fb.width * g_fb.height);
    draw_match_menu();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), g_fb.pixels));
    match_menu_open();
    draw_match_menu();
    int changed = 0;
    for (size_t i = 0; i < before.size(); i++) changed += before[i] != g_fb.pixels[i];
    EXPECT_GT(changed, (int)before.size() / 2) << "the match is dimmed behind the menu";
    const ScreenBox resume = match_menu_item_box(MenuResume);
    // The centre of the item's box must map back to the same item, which ties the drawn position
    // to the one used for clicks.
    EXPECT_EQ(match_menu_item_at(resume.x + resume.w / 2, resume.y + resume.h / 2), MenuResume);
    on_click(resume.x + resume.w / 2, resume.y + resume.h / 2);
    EXPECT_EQ(g_menu.open, 0) << "a click on Resume";
    EXPECT_EQ(g_input.click_pending, 0) << "no click reaches the match under the menu";
}
