// The spawner, placement, pickups, effects, gravity timers, the network pull and the team flags.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "match/powerups.h"
#include "world/world.h"

namespace {

// Checks power-ups from spawning to their effect on skaters, mostly by calling one step of the
// tick directly on the global world, so that nothing else moves in between. Tests lay items in the
// spawner's list, stand players on or near them, run the step and compare timers, list contents
// and announcements exactly. The later tests set timers or flags by hand to check the countdown,
// the network pull and the team flags.
PowerUpList& list()
{
    return g_world.spawner.list;
}

// Appends at count without a bounds check, so a test may lay at most MaxPowerUps items.
void lay(int x, int y, uint8_t kind)
{
    list().items[list().count] = PowerUp{x, y, kind};
    list().count++;
}

// Sets the position alone; velocity, heading and health keep their values, which matters to tests
// that run a whole millisecond.
void stand(int slot, double x, double y)
{
    g_world.players[slot].x = x;
    g_world.players[slot].y = y;
}

TEST_F(HostMatch, SpawnerPlacesFromThreeRandomValuesAfter1000ms)
{
    g_world.rand_state = 1;
    for (int i = 0; i < 999; i++) spawner_step(g_world.spawner);
    EXPECT_EQ(list().count, 0);
    spawner_step(g_world.spawner);
    ASSERT_EQ(list().count, 1);
    // 41, 18467, 6334
    EXPECT_EQ(list().items[0].x, 41 % 1048 + 500);
    // The draws go x, y, kind: 41 gives 541, 18467 leaves 339 and gives 439, and 6334 leaves 6,
    // the invisibility.
    EXPECT_EQ(list().items[0].y, 18467 % 824 + 100);
    EXPECT_EQ(list().items[0].kind, 6334 % 7);
    EXPECT_EQ(g_world.spawner.countdown_ms, 10000);
}

TEST_F(HostMatch, FullListSpawnsNothingAndRestartsTheCountdown)
{
    for (int k = 0; k < MaxPowerUps; k++) lay(510, 110, PowerUpAxe);
    g_world.spawner.countdown_ms = 1;
    // A full list must be noticed before any draw: the random state is part of the match, and a
    // wasted draw would shift every later random result.
    uint32_t state = g_world.rand_state;
    spawner_step(g_world.spawner);
    EXPECT_EQ(list().count, 4);
    EXPECT_EQ(g_world.spawner.countdown_ms, 10000);
    EXPECT_EQ(g_world.rand_state, state);
}

TEST_F(HostMatch, PowerUpSpawningUnderAPlayerIsTakenInTheSameMillisecond)
{
    seat(0, 0, "Ada");
    g_world.players[0].health = 2000;
    g_world.match.phase_timer = 0;
    g_world.rand_state = 1; // places an invisibility at (541, 439)
    // With 1 ms left the item appears within this very millisecond, so the test passes only if
    // spawning runs before the pickups.
    g_world.spawner.countdown_ms = 1;
    stand(0, 541.0, 439.0);
    g_world.players[0].vx = 0.0;
    match_millisecond();
    EXPECT_EQ(list().count, 0);
    // The full 15000 shows that nothing is counted off the new timer in the millisecond of the
    // pickup.
    EXPECT_EQ(g_world.players[0].invisibility_ms, 15000);
    ASSERT_EQ(announced().size(), 1u);
    EXPECT_EQ(announced()[0], "Ada got the invisibility.");
}

struct ReachCase {
    double dx, dy;
    bool taken;
};

class PickupReach : public HostMatch, public ::testing::WithParamInterface<ReachCase> {};

// An item is taken when both |dx| and |dy| are below 35. Exactly 35.0 on one axis misses even if
// the other fits, as in (34.9, 35.0), while the corner (34.9, -34.9) is taken, so the reach is a
// square and not a circle.
TEST_P(PickupReach, StrictOnBothAxes)
{
    seat(0, 0, "Ada");
    lay(700, 400, PowerUpMirror);
    stand(0, 700 + GetParam().dx, 400 + GetParam().dy);
    powerup_pickups();
    EXPECT_EQ(list().count, GetParam().taken ? 0 : 1);
    EXPECT_EQ(g_world.players[0].mirror_ms, GetParam().taken ? 10000 : 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, PickupReach,
                         ::testing::Values(ReachCase{-35.0, 0, false}, ReachCase{-34.9, 0, true},
                                           ReachCase{35.0, 0, false}, ReachCase{34.9, 0, true},
                                           ReachCase{0, -35.0, false}, ReachCase{0, 34.9, true},
                                           ReachCase{34.9, -34.9, true}, ReachCase{34.9, 35.0, false}));

// Slot 0 stands right on the item and slot 1 is 10 pixels off on each axis, yet slot 1 takes it:
// the slot number decides, not the distance. Slot 2 is 500 pixels away, which shows that a higher
// slot out of reach does not block the others.
TEST_F(HostMatch, HighestSlotInReachTakesIt)
{
    seat(0, 0, "Ada");
    seat(1, 2, "Bo");
    seat(2, 1, "Rex");
    lay(700, 400, PowerUpAxe);
    stand(0, 700, 400);
    stand(1, 710, 410);
    stand(2, 1200, 400);
    powerup_pickups();
    EXPECT_EQ(g_world.players[1].axe_ms, 15000);
    EXPECT_EQ(g_world.players[0].axe_ms, 0);
    EXPECT_EQ(announced()[0], "Bo goes mad with his axe!");
}

TEST_F(HostMatch, ItemSwappedIntoATakenSlotWaitsForTheNextMillisecond)
{
    seat(0, 0, "Ada");
    stand(0, 700, 400);
    lay(700, 400, PowerUpBaseball); // taken
    lay(1200, 800, PowerUpMirror);  // nobody near
    lay(700, 400, PowerUpNetwork);  // moves to position 0
    // Taking the baseball moves the last item, the network, into position 0, and the pass does not
    // look at that position again. Ada stands on the network too but gets it only in the second
    // call.
    powerup_pickups();
    ASSERT_EQ(list().count, 2);
    EXPECT_EQ(list().items[0].kind, PowerUpNetwork);
    EXPECT_EQ(list().items[1].kind, PowerUpMirror);
    // The position given up by the moved item is cleared, not just left beyond the count.
    EXPECT_EQ(list().items[2], PowerUp{});
    EXPECT_EQ(g_world.players[0].network_ms, 0);
    powerup_pickups();
    EXPECT_EQ(list().count, 1);
    EXPECT_EQ(list().items[0].kind, PowerUpMirror);
    EXPECT_EQ(list().items[1], PowerUp{});
    EXPECT_EQ(g_world.players[0].network_ms, 20000);
}

struct EffectCase {
    uint8_t kind;
    int32_t add_ms;
    const char* text;
};

class PickupEffect : public HostMatch, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(PickupEffect, AddsItsTimeTwiceWhenTakenTwice)
{
    seat(0, 1, "Rex");
    stand(0, 700, 400);
    // The order must follow the kind numbers, because the loop below compares the index k with the
    // kind.
    int32_t* timers[] = {&g_world.players[0].baseball_ms,    &g_world.players[0].axe_ms,      &g_world.players[0].mirror_ms,
                         &g_world.match.gravity_left_ms,     &g_world.match.gravity_right_ms, &g_world.players[0].network_ms,
                         &g_world.players[0].invisibility_ms};
    for (int round = 1; round <= 2; round++) {
        lay(700, 400, GetParam().kind);
        powerup_pickups();
        // Checking all the timers each round proves two things: the time is added, not set (the
        // axe gives 15000, then 30000), and no other timer is touched.
        for (int k = 0; k < PowerUpKindCount; k++)
            EXPECT_EQ(*timers[k], k == GetParam().kind ? round * GetParam().add_ms : 0) << "timer " << k;
    }
    ASSERT_EQ(announced().size(), 2u);
    EXPECT_EQ(announced()[0], GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PickupEffect,
                         ::testing::Values(EffectCase{PowerUpBaseball, 20000, "Rex got the baseball."},
                                           EffectCase{PowerUpAxe, 15000, "Rex goes mad with his axe!"},
                                           EffectCase{PowerUpMirror, 10000, "Rex activated the mirror."},
                                           EffectCase{PowerUpGravityLeft, 20000,
                                                      "Rex makes the gravity a little bit tricky."},
                                           EffectCase{PowerUpGravityRight, 20000, "gravity set to the right by Rex ."},
                                           EffectCase{PowerUpNetwork, 20000, "Rex activated the network."},
                                           EffectCase{PowerUpInvisibility, 15000, "Rex got the invisibility."}));

TEST_F(HostMatch, GravityTimersCountDownInEveryPhaseAndStopAtZero)
{
    g_world.match.phase_timer = PhaseHold + 1; // not live play
    g_world.match.gravity_left_ms = 3;
    g_world.match.gravity_right_ms = 1;
    // Five milliseconds outlast both timers; without a stop at zero they would end at -2 and -4.
    run_ms(5);
    EXPECT_EQ(g_world.match.gravity_left_ms, 0);
    EXPECT_EQ(g_world.match.gravity_right_ms, 0);
}

// Applies one pull of i and prev in the order the network does.
void expect_pull(Player (&p)[MaxPlayers], int i, int prev)
{
    constexpr double k = 1.25e-7;
    // Only velocities change, never positions, so the two players get equal and opposite pulls.
    // The tests compare doubles exactly, so the additions must come in the same order as in the
    // network to round alike.
    p[i].vx += (p[prev].x - p[i].x) * k;
    p[i].vy += (p[prev].y - p[i].y) * k;
    p[prev].vx += (p[i].x - p[prev].x) * k;
    p[prev].vy += (p[i].y - p[prev].y) * k;
}

// Each netted player is paired with the one before him in slot order, and the first with the last.
// BLUE sits in slots 1, 4 and 9, so the pairs are 1 with 9, 4 with 1 and 9 with 4.
TEST_F(HostMatch, NetworkPullsTheNettedTeamAlongARingInSlotOrder)
{
    for (int i = 0; i < 10; i++) {
        seat(i, i == 1 || i == 4 || i == 9 ? 0 : 1, "P");
        stand(i, 300.0 + 37.0 * i, 200.0 + 53.0 * (i % 4));
        // Different starting velocities would expose a pull that overwrites the velocity instead
        // of adding to it.
        g_world.players[i].vx = 0.001 * i;
        g_world.players[i].vy = -0.002 * i;
    }
    Player expected[MaxPlayers];
    // The whole array is copied so that the RED slots, which get no pull, are checked for staying
    // unchanged.
    for (int i = 0; i < MaxPlayers; i++) expected[i] = g_world.players[i];
    expect_pull(expected, 1, 9);
    expect_pull(expected, 4, 1);
    expect_pull(expected, 9, 4);
    g_world.match.network_flags = FlagRedRuns; // a RED network nets BLUE
    network_pull();
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(g_world.players[i].vx, expected[i].vx) << "slot " << i;
        EXPECT_EQ(g_world.players[i].vy, expected[i].vy) << "slot " << i;
        EXPECT_EQ(g_world.players[i].x, expected[i].x) << "slot " << i;
    }
}

// In a ring of two each player is the other's predecessor, so the pair is pulled once from each
// side. Slots 0 and 2 are 400 pixels apart in x: one pull changes vx by 400 * 1.25e-7 = 0.00005,
// both by 0.0001.
TEST_F(HostMatch, NetworkPullsTwoTwiceAndOneNotAtAll)
{
    seat(0, 0, "A");
    seat(1, 1, "B");
    seat(2, 2, "C");
    stand(0, 100, 100);
    stand(1, 900, 900);
    stand(2, 500, 100);
    for (int i = 0; i < 3; i++) g_world.players[i].vx = g_world.players[i].vy = 0.0;
    Player expected[MaxPlayers];
    for (int i = 0; i < MaxPlayers; i++) expected[i] = g_world.players[i];
    expect_pull(expected, 0, 2);
    expect_pull(expected, 2, 0);
    g_world.match.network_flags = FlagRedRuns | FlagBlueRuns;
    network_pull();
    EXPECT_EQ(g_world.players[0].vx, expected[0].vx);
    EXPECT_EQ(g_world.players[2].vx, expected[2].vx);
    EXPECT_EQ(g_world.players[1].vx, 0.0); // the lone RED
    EXPECT_EQ(g_world.players[1].vy, 0.0);
}

TEST_F(HostMatch, TeamFlagsFollowRunningTimers)
{
    seat(0, 0, "A");
    seat(1, 1, "B");
    seat(2, 2, "C");
    // A single millisecond left still counts as running.
    g_world.players[2].mirror_ms = 1;
    g_world.players[1].network_ms = 7;
    g_world.players[MaxPlayers - 1].mirror_ms = 5; // beyond player_count: ignored
    team_flags_update();
    EXPECT_EQ(g_world.match.mirror_flags, FlagBlueRuns);
    EXPECT_EQ(g_world.match.network_flags, FlagRedRuns);
    // In C++ -1 % 2 is -1, so a parity check that compares the remainder with 1 would miss this
    // player.
    g_world.players[1].position_code = -1; // counts as RED
    g_world.players[1].mirror_ms = 3;
    team_flags_update();
    EXPECT_EQ(g_world.match.mirror_flags, FlagBlueRuns | FlagRedRuns);
}

} // namespace
