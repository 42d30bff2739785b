// Game controllers: the map from buttons and sticks to input bits, and controllers driving the real program.
#include <gtest/gtest.h>

#include <vector>

#include "match/match.h"
#include "net/host.h"
#include "shell/gamepad.h"
#include "shell/platform_headless.h"
#include "support/headless_program.h"
#include "world/world.h"

namespace {

struct Held {
    std::vector<int> buttons = {};
    std::vector<std::pair<int, int>> axes = {}; // axis, value
};

struct MapCase {
    Held held;
    PadCommand want;
};

PadState state_of(const Held& held)
{
    PadState s{};
    for (int b : held.buttons) s.buttons[b] = true;
    for (auto [axis, value] : held.axes) s.axes[axis] = (int16_t)value;
    return s;
}

TEST(Gamepad, ButtonsAndSticksGiveTheBitsTheKeysGive)
{
    const MapCase cases[] = {
        {{}, {0, false, false, false, false}},
        {{{PadDpadLeft}}, {InputLeft, false, false, false, false}},
        {{{PadDpadRight}}, {InputRight, false, false, false, false}},
        {{{PadDpadUp}}, {InputUp, false, false, false, false}},
        {{{PadDpadDown}}, {InputDown, false, false, false, false}},
        {{{PadA}}, {InputShoot, false, false, false, false}},
        {{{PadB}}, {InputSoftShot, false, false, false, false}},
        {{{PadX}}, {InputSwing, false, false, false, false}},
        {{{PadY}}, {0, true, false, false, false}},
        {{{PadStart}}, {0, false, true, true, false}},
        {{{PadBack}}, {0, false, false, false, true}},
        // Buttons the game gives no meaning.
        {{{PadGuide, PadLeftStick, PadRightStick, PadLeftShoulder, PadRightShoulder}}, {0, false, false, false, false}},
        // The left stick, y growing downwards; just past the dead zone counts, its edge does not.
        {{{}, {{PadLeftX, -32768}}}, {InputLeft, false, false, false, false}},
        {{{}, {{PadLeftX, 32767}}}, {InputRight, false, false, false, false}},
        {{{}, {{PadLeftY, -PadDeadZone - 1}}}, {InputUp, false, false, false, false}},
        {{{}, {{PadLeftY, PadDeadZone + 1}}}, {InputDown, false, false, false, false}},
        {{{}, {{PadLeftX, PadDeadZone}, {PadLeftY, -PadDeadZone}}}, {0, false, false, false, false}},
        // A diagonal gives two directions; the stick and the d-pad together give one.
        {{{}, {{PadLeftX, 30000}, {PadLeftY, -30000}}}, {InputRight | InputUp, false, false, false, false}},
        {{{PadDpadRight}, {{PadLeftX, 30000}}}, {InputRight, false, false, false, false}},
        // The right stick and triggers steer nothing.
        {{{}, {{PadRightX, -32768}, {PadRightY, 32767}, {PadLeftTrigger, 32767}, {PadRightTrigger, 32767}}},
         {0, false, false, false, false}},
        {{{PadA, PadX, PadY, PadStart, PadDpadLeft}}, {InputShoot | InputSwing | InputLeft, true, true, true, false}},
    };
    for (const MapCase& c : cases) {
        PadCommand got = pad_command(state_of(c.held), bindings_default());
        SCOPED_TRACE(testing::Message() << "buttons " << c.held.buttons.size() << " axes " << c.held.axes.size()
                                        << " want bits " << c.want.bits);
        EXPECT_EQ(got.bits, c.want.bits);
        EXPECT_EQ(got.taunt, c.want.taunt);
        EXPECT_EQ(got.start, c.want.start);
        EXPECT_EQ(got.cont, c.want.cont);
        EXPECT_EQ(got.back, c.want.back);
    }
}

class PadDriver : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(start_headless_program(1)); }
    void TearDown() override
    {
        if (headless_window_is_open()) on_destroy();
    }
    static void feed(WindowEventType type, int pad, int key = 0, int value = 0)
    {
        WindowEvent e{type, key, 0, 0, pad, value};
        headless_push_event(e);
    }
    // One frame of the real loop: the window's events, then the paint.
    static void frame()
    {
        headless_advance_ms(5);
        ASSERT_TRUE(dispatch_window_events());
        ASSERT_TRUE(on_paint());
    }
    void start_match_with_start_button()
    {
        host_choose_position(4);
        frame(); // every slot placed: the lobby is ready
        feed(WindowEventType::PadButton, 7, PadStart, 1);
        frame();
        frame();
        feed(WindowEventType::PadButton, 7, PadStart, 0);
        frame();
    }
};

TEST_F(PadDriver, ControllersSteerTheLocalPlayerBesideTheKeysUntilUnplugged)
{
    feed(WindowEventType::PadAdded, 3);
    feed(WindowEventType::PadAxis, 3, PadLeftX, 32767);
    frame();
    EXPECT_EQ(g_world.players[0].input_bits, InputRight);

    // A second controller and a key add to it; the keyboard's bits are untouched by the pads.
    feed(WindowEventType::PadAdded, 9);
    feed(WindowEventType::PadButton, 9, PadA, 1);
    on_key(KeyUp, true);
    frame();
    EXPECT_EQ(g_world.players[0].input_bits, InputRight | InputShoot | InputUp);

    // Unplugged while held: nothing of it stays pressed.
    feed(WindowEventType::PadRemoved, 3);
    frame();
    EXPECT_EQ(g_world.players[0].input_bits, InputShoot | InputUp);
    feed(WindowEventType::PadButton, 9, PadA, 0);
    on_key(KeyUp, false);
    frame();
    EXPECT_EQ(g_world.players[0].input_bits, 0);
}

TEST_F(PadDriver, YTauntsOnTheHost)
{
    feed(WindowEventType::PadAdded, 1);
    feed(WindowEventType::PadButton, 1, PadY, 1);
    frame();
    // The laugh goes out with the frame's sound, and the frame's own code is cleared by then.
    g_world.match.sound_event = 0;
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_world.match.sound_event, SoundLaugh);
}

TEST_F(PadDriver, StartIsSInTheLobbyOnlyOnceEveryPositionIsTaken)
{
    feed(WindowEventType::PadAdded, 7);
    feed(WindowEventType::PadButton, 7, PadStart, 1);
    frame();
    frame();
    EXPECT_EQ(g_world.link.lobby_state, LobbyWaiting); // no position yet: Start does nothing
    EXPECT_EQ(g_world.link.host_in_game, 0);
    feed(WindowEventType::PadButton, 7, PadStart, 0);
    start_match_with_start_button();
    EXPECT_EQ(g_world.link.lobby_state, LobbyStarted);
    EXPECT_EQ(g_world.link.host_in_game, 1);
}

TEST_F(PadDriver, StartIsSpaceInABreakAndLeavesTheKeyboardsSpaceAlone)
{
    feed(WindowEventType::PadAdded, 7);
    start_match_with_start_button();
    ASSERT_EQ(g_world.link.host_in_game, 1);

    g_world.match.phase_timer = PhaseHold + 1;
    frame();
    frame();
    EXPECT_EQ(g_world.match.phase_timer, PhaseHold + 1); // the break waits
    EXPECT_EQ(g_world.match.period, 1);

    feed(WindowEventType::PadButton, 7, PadStart, 1);
    frame();
    EXPECT_EQ(g_world.match.period, 2);
    EXPECT_NE(g_world.match.phase_timer, PhaseHold + 1);
    EXPECT_EQ(g_input.key_down[KeySpace], 0) << "the keyboard's SPACE was never pressed";

    // The keyboard's own SPACE stays held through frames with and without Start.
    feed(WindowEventType::PadButton, 7, PadStart, 0);
    on_key(KeySpace, true);
    frame();
    EXPECT_EQ(g_input.key_down[KeySpace], 1);
}

} // namespace
