// The overlay's facts: what the host reads off its phase timer, and what a client can count from its snapshots.
#include <gtest/gtest.h>

#include "match/facts.h"
#include "match/match.h"
#include "match/powerups.h"
#include "world/world.h"

namespace {

class FactsTest : public testing::Test {
  protected:
    void SetUp() override
    {
        world_reset();
        g_world.match.player_count = 2;
        g_world.match.clock_ms = PeriodClockMs;
        g_world.match.period = 1;
    }
    // One client frame: the snapshot's sound and clock, then the fill.
    void client_frame(int ms, int sound, int clock_ms)
    {
        g_world.mode.is_host = 0;
        g_world.match.frame_ms = ms;
        g_world.frame_sound = sound;
        g_world.match.clock_ms = clock_ms;
        facts_update();
    }
    const OverlayFacts& f = g_world.facts;
};

TEST_F(FactsTest, HostReadsCountdownGoalAndBreakOffThePhase)
{
    struct Case {
        int32_t phase;
        int32_t countdown_ms, goal_ms, on_break;
    } cases[] = {
        {4500, 0, 0, 0},    // a match starts: the countdown has not begun
        {3001, 0, 0, 0},    //
        {3000, 3000, 0, 0}, // the spoken "three"
        {1, 1, 0, 0},       //
        {8000, 0, 2000, 0}, // a goal
        {7999, 0, 1999, 0}, //
        {6001, 0, 1, 0},    //
        {6000, 0, 0, 0},    // two seconds on, the banner is gone
        {5700, 0, 0, 0},    //
        {10000, 0, 0, 1},   // the period is over
        {9001, 0, 0, 1},    //
        {8998, 0, 0, 1},    // the hold
        {8997, 0, 0, 1},    //
        {0, 0, 0, 0},       // live play
    };
    g_world.mode.is_host = 1;
    for (const Case& c : cases) {
        overlay_facts_reset();
        g_world.match.phase_timer = c.phase;
        facts_update();
        EXPECT_EQ(f.countdown_ms, c.countdown_ms) << c.phase;
        EXPECT_EQ(f.goal_ms, c.goal_ms) << c.phase;
        EXPECT_EQ(f.on_break, c.on_break) << c.phase;
    }
}

TEST_F(FactsTest, HostShowsGoForASecondAfterTheDropAndNamesTheScorer)
{
    g_world.mode.is_host = 1;
    g_world.match.frame_ms = 16;
    g_world.match.phase_timer = 1;
    facts_update();
    EXPECT_EQ(f.go_ms, 0);
    g_world.match.phase_timer = 0;
    facts_update();
    EXPECT_EQ(f.go_ms, GoShowMs);
    g_world.match.frame_ms = 600;
    facts_update();
    EXPECT_EQ(f.go_ms, GoShowMs - 600);
    facts_update();
    EXPECT_EQ(f.go_ms, 0);

    // The announcement's scorer is the last toucher, once somebody held the puck; nobody: unknown.
    g_world.pucks[0].last_holder = 0;
    g_world.pucks[0].last_toucher = 1;
    g_world.match.phase_timer = 7999;
    facts_update();
    EXPECT_EQ(f.scorer, 1);
    g_world.pucks[0].last_holder = -1;
    facts_update();
    EXPECT_EQ(f.scorer, -1);
}

TEST_F(FactsTest, HostCopiesTheLocalPlayersTimersAndBothGravities)
{
    g_world.mode.is_host = 1;
    g_world.match.local_player = 1;
    g_world.players[1].axe_ms = 1234;
    g_world.players[1].mirror_ms = 99;
    g_world.players[0].baseball_ms = 5000; // not ours
    g_world.match.gravity_right_ms = 777;
    facts_update();
    EXPECT_EQ(f.axe_ms, 1234);
    EXPECT_EQ(f.mirror_ms, 99);
    EXPECT_EQ(f.baseball_ms, 0);
    EXPECT_EQ(f.gravity_known, 1);
    EXPECT_EQ(f.gravity_right_ms, 777);
}

TEST_F(FactsTest, ClientCountsDownFromTheSpokenWordsAndResyncsOnEach)
{
    client_frame(16, SoundThree, PeriodClockMs);
    EXPECT_EQ(f.countdown_ms, CountdownFromMs);
    client_frame(500, SoundNone, PeriodClockMs);
    EXPECT_EQ(f.countdown_ms, 2500);
    // A late "two" sets the count to what the host's timer says.
    client_frame(700, SoundNone, PeriodClockMs);
    client_frame(16, SoundTwo, PeriodClockMs);
    EXPECT_EQ(f.countdown_ms, 2000);
    client_frame(16, SoundOne, PeriodClockMs);
    EXPECT_EQ(f.countdown_ms, 1000);
    client_frame(16, SoundFight, PeriodClockMs);
    EXPECT_EQ(f.countdown_ms, 0);
    EXPECT_EQ(f.go_ms, GoShowMs);
    client_frame(1000, SoundNone, PeriodClockMs - 100);
    EXPECT_EQ(f.go_ms, 0);
    // Without a word nothing counts: a lost "three" shows no number.
    overlay_facts_reset();
    client_frame(16, SoundNone, PeriodClockMs);
    EXPECT_EQ(f.countdown_ms, 0);
}

TEST_F(FactsTest, ClientSeesAGoalInTheScoreAndABreakInTheStoppedClock)
{
    client_frame(16, SoundNone, 500000);
    EXPECT_EQ(f.goal_ms, 0);
    g_world.match.red_goals = 1;
    client_frame(16, SoundScore, 500000);
    EXPECT_EQ(f.goal_ms, GoalShowMs);
    EXPECT_EQ(f.scorer, -1); // the snapshot does not say who
    client_frame(1500, SoundNone, 500000);
    EXPECT_EQ(f.goal_ms, 500);
    client_frame(600, SoundNone, 500000);
    EXPECT_EQ(f.goal_ms, 0);
    // A new match sets the scores back to 0: no banner for that.
    g_world.match.red_goals = 0;
    client_frame(16, SoundNone, PeriodClockMs);
    EXPECT_EQ(f.goal_ms, 0);

    EXPECT_EQ(f.on_break, 0);
    client_frame(16, SoundBuzzer, 0);
    EXPECT_EQ(f.on_break, 1);
    client_frame(5000, SoundNone, 0);
    EXPECT_EQ(f.on_break, 1);
    client_frame(16, SoundNone, PeriodClockMs);
    EXPECT_EQ(f.on_break, 0);
}

TEST_F(FactsTest, ClientCountsItsWeaponOnlyWhileTheClockRuns)
{
    g_world.match.local_player = 1;
    const int32_t bat = PowerUpKinds[PowerUpBaseball].add_ms;
    client_frame(16, SoundNone, 600000);
    g_world.players[1].baseball_ms = 100; // the snapshot's sign
    client_frame(16, SoundNone, 599000);
    EXPECT_EQ(f.baseball_ms, bat);
    client_frame(100, SoundNone, 598000);
    EXPECT_EQ(f.baseball_ms, bat - 100);
    // A goal stops the clock and the players' timers with it.
    client_frame(100, SoundNone, 598000);
    EXPECT_EQ(f.baseball_ms, bat - 100);
    // Outlasting the count means a second pickup extended it: running, for a time not known.
    client_frame(100, SoundNone, 597000);
    g_world.match.frame_ms = bat;
    g_world.match.clock_ms = 500000;
    facts_update();
    EXPECT_EQ(f.baseball_ms, -1);
    g_world.players[1].baseball_ms = 0;
    client_frame(16, SoundNone, 490000);
    EXPECT_EQ(f.baseball_ms, 0);
    // Others' signs, and what the snapshot never carries, stay unknown.
    g_world.players[0].axe_ms = 100;
    client_frame(16, SoundNone, 480000);
    EXPECT_EQ(f.axe_ms, 0);
    EXPECT_EQ(f.gravity_known, 0);
    EXPECT_EQ(f.mirror_ms, 0);
}

} // namespace
