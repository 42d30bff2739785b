// The frame timer, the phase sequence, goals, lead sounds, the period end and the hold.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "match/powerups.h"
#include "match/sound.h"
#include "physics/geometry.h"
#include "shell/platform_headless.h"
#include "world/world.h"

namespace {

// Steps the match through chosen milliseconds and checks the timer, sounds, texts and scores they
// leave. A phase timer above 0 counts a pause down, and at 0 play is live and the clock runs.
// Tests therefore set the timer one above the value they are after and run a single millisecond.
// The table-driven suites add their rows to the HostMatch fixture, while the frame timer test
// needs only the headless counter.
struct TimerStep {
    int64_t advance_us;
    int frame_ms;
    int fps;
};

TEST(FrameTimer, TurnsCounterTimeIntoWholeMilliseconds)
{
    const TimerStep steps[] = {
        {5000, 1, 1000},  // the first frame counts 1 ms whatever the time
        {0, 0, 1000},     // same millisecond: nothing to simulate, fps kept
        {1500, 1, 1000},  // the half millisecond carries over...
        {1500, 2, 500},   // ...into the next frame
        {250000, 100, 4}, // capped after fps; the other 150 ms are lost
        {16000, 16, 62},
    };
    world_reset();
    for (const TimerStep& s : steps) {
        headless_advance_us(s.advance_us);
        frame_timer_update(counter_now(), counter_frequency());
        EXPECT_EQ(g_world.match.frame_ms, s.frame_ms) << "after " << s.advance_us << " us";
        EXPECT_EQ(g_world.match.fps, s.fps) << "after " << s.advance_us << " us";
    }
}

TEST_F(HostMatch, FrameWithoutMillisecondsStillRecomputesTeamFlags)
{
    seat(0, 1, "Rex");
    g_world.players[0].mirror_ms = 50;
    g_world.players[0].network_ms = 50;
    g_world.match.frame_ms = 0;
    int32_t phase = g_world.match.phase_timer;
    match_tick();
    EXPECT_EQ(g_world.match.phase_timer, phase);
    EXPECT_EQ(g_world.match.mirror_flags, FlagRedRuns);
    EXPECT_EQ(g_world.match.network_flags, FlagRedRuns);
}

TEST_F(HostMatch, MatchStartCountdownPlacesSoundsAndDrops)
{
    seat(0, 0, "Ada");
    seat(1, 7, "Kip");
    struct Expect {
        int elapsed; // ms since match_init
        int32_t phase;
        int32_t sound;
    };
    const Expect table[] = {
        {1000, 3500, 0},        {1500, 3000, SoundThree}, {2500, 2000, SoundTwo},
        {3500, 1000, SoundOne}, {4499, 1, SoundFight},    {4500, 0, 0},
    };
    int elapsed = 0;
    for (const Expect& e : table) {
        run_ms(e.elapsed - elapsed - 1);
        g_world.match.sound_event = 0;
        run_ms(1);
        elapsed = e.elapsed;
        EXPECT_EQ(g_world.match.phase_timer, e.phase) << "at " << e.elapsed;
        EXPECT_EQ(g_world.match.sound_event, e.sound) << "at " << e.elapsed;
        if (e.elapsed == 1000) {
            EXPECT_EQ(g_world.players[0].x, 768.0);
            EXPECT_EQ(g_world.players[1].x, 1898.0);
            EXPECT_EQ(g_world.players[0].health, 2000);
            EXPECT_EQ(g_world.players[1].health, 0); // keeper
        }
    }
    EXPECT_EQ(g_world.pucks[0].x, 1028.0);
    EXPECT_EQ(g_world.pucks[0].y, 512.0);
}

// A free puck resting in BLUE's scoring zone scores in the next live millisecond.
void puck_in_right_zone()
{
    Puck& puck = g_world.pucks[0];
    puck.x = 1970.0;
    puck.y = 500.0;
    puck.vx = 0.0;
    puck.vy = 0.0;
}

TEST_F(HostMatch, GoalInTheMillisecondTheClockRunsOutEndsThePeriodWithoutMorePlay)
{
    g_world.match.phase_timer = 0;
    g_world.config.clock_step = 10;
    g_world.match.clock_ms = 10;
    puck_in_right_zone();
    run_ms(1);
    EXPECT_EQ(g_world.match.blue_goals, 1);
    EXPECT_EQ(g_world.match.phase_timer, 7999);
    EXPECT_EQ(g_world.match.sound_event, 11);
    EXPECT_EQ(g_world.match.clock_ms, 0);
    run_ms(2299);
    EXPECT_EQ(g_world.match.phase_timer, 5700);
    ASSERT_EQ(announced().size(), 1u);
    EXPECT_EQ(announced()[0], "Who did this?");
    EXPECT_EQ(g_world.match.sound_event, 15);
    // Drop at phase 1; in the next millisecond the timer reaches 0 and the period ends at once.
    run_ms(5699);
    EXPECT_EQ(g_world.match.phase_timer, 1);
    run_ms(1);
    EXPECT_EQ(g_world.match.phase_timer, PeriodEndPhaseMs);
    EXPECT_EQ(g_world.match.clock_ms, 0);
    EXPECT_EQ(g_world.pucks[0].x, 1028.0); // no live millisecond moved the dropped puck
    EXPECT_EQ(g_world.pucks[0].y, 512.0);
}

TEST_F(HostMatch, ClockStepZeroNeverEndsAPeriod)
{
    g_world.match.phase_timer = 0;
    g_world.config.clock_step = 0;
    run_ms(5000);
    EXPECT_EQ(g_world.match.clock_ms, PeriodClockMs);
    EXPECT_EQ(g_world.match.phase_timer, 0);
}

TEST_F(HostMatch, ExtremeClockStepDoesNotOverflowTheClock)
{
    g_world.match.phase_timer = 0;
    g_world.config.clock_step = INT32_MAX;
    g_world.match.clock_ms = INT32_MIN + 5;
    puck_in_right_zone(); // a goal keeps the clock below 0 for one more step
    run_ms(1);
    EXPECT_EQ(g_world.match.clock_ms, INT32_MIN);
}

// A score as it stands when the goal message is due, with the sound it must give. was_tied tells
// whether the score was level before the goal, and afterwards it must be 1 exactly when the score
// is level now.
struct LeadCase {
    int blue, red; // already counting the new goal
    int was_tied;
    bool odd_random;
    int32_t sound;
    int was_tied_after;
};

class LeadSound : public HostMatch, public ::testing::WithParamInterface<LeadCase> {};

TEST_P(LeadSound, FollowsTheScore)
{
    const LeadCase& c = GetParam();
    g_world.match.blue_goals = c.blue;
    g_world.match.red_goals = c.red;
    g_world.match.was_tied = c.was_tied;
    // From state 1 the next value is 41 (odd); two values later it is 6334 (even).
    g_world.rand_state = 1;
    if (!c.odd_random) {
        random15();
        random15();
    }
    uint32_t before = g_world.rand_state;
    g_world.match.phase_timer = PhaseGoalMessage + 1;
    run_ms(1);
    EXPECT_EQ(g_world.match.sound_event, c.sound);
    EXPECT_EQ(g_world.match.was_tied, c.was_tied_after);
    // Only a level score draws a random value.
    EXPECT_EQ(g_world.rand_state != before, c.blue == c.red);
}

// A level score picks its sound by the random value's parity. Blue going ahead from a tie gives
// SoundTakenLead, but blue adding to a lead, as in 3 to 1, gives SoundBlueLeads. Red in front
// gives SoundRedLeads even straight from a tie.
INSTANTIATE_TEST_SUITE_P(
    Goals, LeadSound,
    ::testing::Values(LeadCase{1, 1, 0, false, SoundTeamsTied, 1}, LeadCase{1, 1, 0, true, SoundTiedLead, 1},
                      LeadCase{1, 0, 1, false, SoundTakenLead, 0}, LeadCase{0, 1, 1, false, SoundRedLeads, 0},
                      LeadCase{3, 1, 0, false, SoundBlueLeads, 0}, LeadCase{2, 1, 1, false, SoundTakenLead, 0},
                      LeadCase{1, 2, 1, false, SoundRedLeads, 0}));

// The slots of the puck's last holder and last toucher, and the text they must give; -1 stands for
// nobody.
struct GoalTextCase {
    int holder, toucher;
    const char* text;
};

class GoalText : public HostMatch, public ::testing::WithParamInterface<GoalTextCase> {};

TEST_P(GoalText, NamesHolderAndToucher)
{
    seat(0, 0, "Ada");
    seat(1, 2, "Bo");
    g_world.match.blue_goals = 1;
    g_world.pucks[0].last_holder = GetParam().holder;
    g_world.pucks[0].last_toucher = GetParam().toucher;
    g_world.match.phase_timer = PhaseGoalMessage + 1;
    run_ms(1);
    ASSERT_EQ(announced().size(), 1u);
    EXPECT_EQ(announced()[0], GetParam().text);
    EXPECT_EQ(g_world.messages.text[0], std::string(GetParam().text));
}

// Without a valid holder nobody is named, even if the toucher is known. With one, both names
// appear only when the toucher is another valid player.
INSTANTIATE_TEST_SUITE_P(Goals, GoalText,
                         ::testing::Values(GoalTextCase{-1, -1, "Who did this?"}, GoalTextCase{-1, 1, "Who did this?"},
                                           GoalTextCase{1, 1, "Bo scores!!!"},
                                           GoalTextCase{0, 1, "Ada goes for it and Bo scores!"},
                                           // Slots outside the records name nobody rather than read past them.
                                           GoalTextCase{1, -1, "Bo scores!!!"},
                                           GoalTextCase{MaxPlayers, 0, "Who did this?"}));

// The period that ends, then the phase, the period number and the text expected from it.
struct HoldCase {
    int period;
    int32_t phase_after;
    int period_after;
    const char* text;
};

class PeriodEnd : public HostMatch, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(PeriodEnd, SpaceHeldPassesTheHoldInThe1003rdMillisecond)
{
    const HoldCase& c = GetParam();
    g_world.match.period = c.period;
    g_world.match.blue_goals = 2;
    g_world.match.was_tied = 0;
    g_world.match.phase_timer = 0;
    g_world.config.clock_step = 10;
    g_world.match.clock_ms = 10;
    g_world.commands[g_world.match.local_player].cont = 1;
    run_ms(1);
    EXPECT_EQ(g_world.match.phase_timer, PeriodEndPhaseMs);
    run_ms(1);
    EXPECT_EQ(g_world.match.sound_event, 10);
    ASSERT_EQ(announced().size(), 1u);
    EXPECT_EQ(announced()[0], c.text);
    g_world.match.sound_event = 0;
    run_ms(1001);
    EXPECT_EQ(g_world.match.phase_timer, 8998);
    run_ms(1);
    EXPECT_EQ(g_world.match.phase_timer, c.phase_after);
    EXPECT_EQ(g_world.match.period, c.period_after);
    EXPECT_EQ(g_world.match.clock_ms, PeriodClockMs);
    bool restart = c.period >= LastPeriod;
    EXPECT_EQ(g_world.match.blue_goals, restart ? 0 : 2);
    EXPECT_EQ(g_world.match.was_tied, restart ? 1 : 0);
    EXPECT_EQ(g_world.match.sound_event, restart ? 5 : 0);
    EXPECT_EQ(g_world.pucks[0].x, 1028.0);
}

INSTANTIATE_TEST_SUITE_P(Periods, PeriodEnd,
                         ::testing::Values(HoldCase{1, PeriodStartPhaseMs, 2, "Period over."},
                                           HoldCase{2, PeriodStartPhaseMs, 3, "Period over."},
                                           HoldCase{3, MatchStartPhaseMs, 1, "Match over."}));

// A faceoff starts everyone afresh. After a goal the scorer is still in his shot's cooldown, and a period may end
// with the puck carried and everybody skating with keys held: at the drop each player stands still on his spot,
// striding from its start, with no keys and no control of the puck, and the first live millisecond finds the puck
// where it was dropped (a control left over would let a holder carry it off at once, or keep the scorer from it).
struct FaceoffCase {
    const char* name;
    void (*play)(); // the live millisecond that ends in the pause, from a live match of Ada (BLUE) and Bo (RED)
};

void PrintTo(const FaceoffCase& c, std::ostream* os)
{
    *os << c.name;
}

class Faceoff : public HostMatch, public ::testing::WithParamInterface<FaceoffCase> {};

TEST_P(Faceoff, LeavesEveryoneStillOnTheirSpotsWithNoKeysAndNobodyControllingThePuck)
{
    seat(0, 0, "Ada");
    seat(1, 1, "Bo");
    g_world.match.phase_timer = 0;
    g_world.commands[g_world.match.local_player].cont = 1; // the host continues at once after a period
    for (int i = 0; i < 2; i++) {
        Player& p = g_world.players[i];
        p.x = 600.0 + 400.0 * i;
        p.y = 300.0;
        p.vx = 0.05;
        p.vy = -0.05;
        p.heading = 1.5708;
        p.stride_phase = 5.0;
        p.health = 2000;
        p.input_bits = InputRight | InputDown;
    }
    GetParam().play();
    ASSERT_NE(g_world.match.phase_timer, 0) << "the play ends in a pause";
    for (int ms = 0; ms < 20000 && g_world.match.phase_timer != PhaseDrop; ms++) run_ms(1);
    ASSERT_EQ(g_world.match.phase_timer, PhaseDrop) << "no drop";
    for (int i = 0; i < 2; i++) {
        const Player& p = g_world.players[i];
        SCOPED_TRACE("slot " + std::to_string(i) + " at the drop");
        EXPECT_EQ(p.x, FaceoffSpots[p.position_code].x);
        EXPECT_EQ(p.y, FaceoffSpots[p.position_code].y);
        EXPECT_EQ(p.vx, 0.0);
        EXPECT_EQ(p.vy, 0.0);
        EXPECT_EQ(p.stride_phase, 2.0);
        EXPECT_EQ(p.input_bits, 0) << "the keys are let go until the next command";
        EXPECT_EQ(p.puck_control, 0);
    }
    EXPECT_EQ(g_world.pucks[0].x, 1028.0);
    EXPECT_EQ(g_world.pucks[0].y, 512.0);
    EXPECT_EQ(g_world.pucks[0].vx, 0.0);

    run_ms(2); // the pause's last millisecond, then the first live one
    ASSERT_EQ(g_world.match.phase_timer, 0);
    for (int i = 0; i < 2; i++) EXPECT_EQ(g_world.players[i].puck_control, 0) << "slot " << i << " in live play";
    EXPECT_EQ(g_world.pucks[0].x, 1028.0) << "the dropped puck was carried off";
    EXPECT_NEAR(g_world.pucks[0].y, 512.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, Faceoff,
    ::testing::Values(FaceoffCase{"AfterAGoal",
                                  [] {
                                      puck_in_right_zone();
                                      g_world.players[0].puck_control = -500; // Ada has just shot
                                      match_millisecond();
                                      EXPECT_EQ(g_world.match.blue_goals, 1);
                                  }},
                      FaceoffCase{"AfterAPeriodEndedWithThePuckCarried",
                                  [] {
                                      g_world.config.clock_step = 10;
                                      g_world.match.clock_ms = 10;
                                      g_world.players[1].puck_control = 5; // Bo carries it
                                      match_millisecond();
                                      EXPECT_GT(g_world.players[1].puck_control, 0);
                                      EXPECT_EQ(g_world.match.phase_timer, PeriodEndPhaseMs);
                                  }}),
    [](const ::testing::TestParamInfo<FaceoffCase>& info) { return std::string(info.param.name); });

TEST_F(HostMatch, HoldWaitsForSpace)
{
    g_world.match.phase_timer = PhaseHold + 1;
    run_ms(5000);
    EXPECT_EQ(g_world.match.phase_timer, 8998);
    EXPECT_EQ(g_world.match.period, 1);
    g_world.commands[g_world.match.local_player].cont = 1;
    run_ms(1);
    EXPECT_EQ(g_world.match.phase_timer, PeriodStartPhaseMs);
}

TEST_F(HostMatch, GoalMessageComesBeforeAPickupInTheSameMillisecond)
{
    seat(0, 0, "Ada");
    g_world.match.blue_goals = 1;
    g_world.match.phase_timer = PhaseGoalMessage + 1;
    g_world.players[0].x = 600.0;
    g_world.players[0].y = 300.0;
    PowerUpList& list = g_world.spawner.list;
    list.items[0] = PowerUp{600, 300, PowerUpBaseball};
    list.count = 1;
    run_ms(1);
    ASSERT_EQ(announced().size(), 2u);
    EXPECT_EQ(announced()[0], "Who did this?");
    EXPECT_EQ(announced()[1], "Ada got the baseball.");
    EXPECT_EQ(g_world.messages.next, 2);
    EXPECT_STREQ(g_world.messages.text[1], "Ada got the baseball.");
}

TEST_F(HostMatch, PuckCarriedPastTheLeftEdgeIsClampedToZero)
{
    seat(0, 0, "Ada");
    g_world.match.phase_timer = 0;
    Player& p = g_world.players[0];
    p.x = 25.0;
    p.y = 300.0;
    p.vx = 0.0;
    p.heading = -1.5708; // facing left: the blade lies about 33 pixels further left
    p.health = 2000;
    p.puck_control = 5;
    run_ms(1);
    EXPECT_EQ(g_world.pucks[0].x, 0.0);
    EXPECT_GT(g_world.pucks[0].y, 300.0);
}

} // namespace
