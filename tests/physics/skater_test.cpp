// Skater step: speed limits, friction, turning, boards and goal boxes, the downed carrier, swings and timers.
#include <cmath>

#include "physics/skater.h"
#include "physics_fixture.h"
#include "world/world.h"

namespace {

// Runs skater_step on a player from a known place and speed, once or for thousands of steps, and
// compares the outcome with worked numbers. Together the cases fix the order inside a step:
// regeneration, impact damage, keys if the player is not down, then the move with the new speed.
// Skater friction of 0.0001 per step enters most expected speeds, so changing it shifts many
// tables. Table tests reset the world for each case, while others build on the state their earlier
// steps left.
class SkaterStep : public PhysicsTest {
  protected:
    // A fresh world for each case of a table, with slot 0 already moving.
    Player& fresh_moving(int code, double x, double y, double vx, double vy)
    {
        SetUp();
        Player& p = place(0, code, x, y);
        p.vx = vx;
        p.vy = vy;
        return p;
    }
};

struct ZeroCase {
    int keys;
    double vx, vy;              // before the step, moving along y only
    double end_vx, end_vx_sign; // after it; the sign tells −0.0 from +0.0
};

// A key that does not act leaves the other component's bits alone, the sign of a zero included.
TEST_F(SkaterStep, KeysThatDoNotActKeepTheSignOfAZeroComponent)
{
    // Adding +0.0 to -0.0 gives +0.0, so a step that added a zero change for idle keys would fail
    // the first and third rows.
    const ZeroCase cases[] = {
        {0, -0.0, 0.1, 0, -1},
        {0, 0.0, 0.1, 0, 1},
        {InputUp, -0.0, 0.1, 0, -1},
        {InputRight, -0.0, 0.1, 0.0002, 1},
        {InputLeft, 0.0, 0.1, -0.0002, -1},
    };
    for (const ZeroCase& c : cases) {
        Player& p = fresh_moving(BlueAttack, 1000, 500, c.vx, c.vy);
        p.input_bits = c.keys;
        skater_step(p);
        SCOPED_TRACE(testing::Message() << "keys " << c.keys << " vx " << c.vx);
        EXPECT_EQ(p.vx, c.end_vx);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(p.vx), c.end_vx_sign < 0);
    }
}

struct SpeedCase {
    int code;
    double limit;
    int reach_from, reach_to; // the step in which vx first reaches the limit
    int rest_by;              // steps after releasing until vx is 0
};

TEST_F(SkaterStep, HoldingRightSettlesJustAboveTheLimitAndReleaseStops)
{
    // A skater gains 0.0002 from the key and loses 0.0001 to friction, so 0.2 takes about 2000
    // steps and so does stopping. A keeper gains 0.001 and loses 0.0005, which makes about 300
    // steps for 0.15.
    const SpeedCase cases[] = {
        {BlueAttack, 0.2, 1990, 2010, 2010},
        {BlueKeeper, 0.15, 295, 305, 305},
    };
    for (const SpeedCase& c : cases) {
        SetUp();
        // Speeding up and stopping take a skater about 200 pixels each, so from x 1000 he stays
        // clear of boards and goal boxes.
        Player& p = place(0, c.code, 1000, 500);
        p.input_bits = InputRight;
        int reached = 0;
        for (int i = 1; i <= 2100 && !reached; i++) {
            skater_step(p);
            if (p.vx >= c.limit) reached = i;
        }
        SCOPED_TRACE(c.code);
        EXPECT_GE(reached, c.reach_from);
        EXPECT_LE(reached, c.reach_to);
        // Friction then one key step: the speed alternates between the limit and one friction step above it.
        double top = 0;
        for (int i = 0; i < 20; i++) {
            skater_step(p);
            EXPECT_GE(p.vx, c.limit - 1e-12);
            EXPECT_LE(p.vx, c.limit + 0.5 * (c.code == BlueKeeper ? 0.001 : 0.0002) + 1e-12);
            top = std::max(top, p.vx);
        }
        if (c.code == BlueAttack) {
            // The key acts only below the limit: 0.2 drops to 0.1999 by friction, then the key
            // lifts it to 0.2001.
            EXPECT_NEAR(top, 0.2001, 1e-9);
        }
        EXPECT_EQ(p.vy, 0);
        EXPECT_NEAR(p.heading, 1.5708, 1e-12);

        p.input_bits = 0;
        int rest = 0;
        for (int i = 1; i <= 3000 && !rest; i++) {
            skater_step(p);
            if (p.vx == 0) rest = i;
        }
        EXPECT_GT(rest, c.rest_by - 20);
        EXPECT_LE(rest, c.rest_by);
        // Holding the key moved the stride on, so 2.0 here means that the step put it back once no
        // key was down.
        EXPECT_EQ(p.stride_phase, 2.0);
    }
}

TEST_F(SkaterStep, DiagonalKeysLimitEachComponent)
{
    Player& p = place(0, BlueAttack, 1000, 500);
    p.input_bits = InputRight | InputDown;
    for (int i = 0; i < 2500; i++) skater_step(p);
    EXPECT_NEAR(p.vx, p.vy, 1e-15);
    EXPECT_GT(p.vx, 0.2);
    // The limit holds for each component, not for the length, so diagonal speed reaches about 0.2
    // * √2 = 0.283.
    EXPECT_NEAR(std::sqrt(p.vx * p.vx + p.vy * p.vy), 0.283, 0.0005);
}

TEST_F(SkaterStep, OppositeKeysCancelButStillStride)
{
    Player& p = place(0, BlueAttack, 1000, 500, 0.5);
    p.vx = 0.1;
    p.input_bits = InputLeft | InputRight;
    skater_step(p);
    EXPECT_NEAR(p.vx, 0.1 - 0.0001, 1e-15);
    EXPECT_EQ(p.heading, 0.5);
    // A key that is down advances the stride by 0.015 even when its opposite cancels the push and
    // the turn.
    EXPECT_NEAR(p.stride_phase, 2.015, 1e-15);
}

struct TurnCase {
    int keys;
    int snap_step;
    double target;
};

TEST_F(SkaterStep, TurnsAtTheFixedRateAndSnapsOntoTheTableAngle)
{
    // The heading starts at 0 and turns by 0.01 a step, snapping once less than that is left. For
    // 3.1416, 314 steps leave 0.0016 and step 315 lands on the target; 1.5708 takes 158 steps.
    const TurnCase cases[] = {
        {InputDown, 315, 3.1416},         // d = 3.1416 exactly is not wrapped: clockwise
        {InputLeft, 158, 4.7124 - 6.283}, // the short way round, with the 6.283 wrap
        {InputRight, 158, 1.5708},
        {InputUp | InputLeft, 79, 7 * 0.7854 - 6.283},
        {InputLeft | InputRight | InputDown, 315, 3.1416},
    };
    for (const TurnCase& c : cases) {
        SetUp();
        Player& p = place(0, BlueAttack, 1000, 500);
        p.input_bits = c.keys;
        for (int i = 1; i < c.snap_step; i++) skater_step(p);
        SCOPED_TRACE(c.keys);
        EXPECT_GT(std::fabs(c.target - p.heading), 1e-6);
        EXPECT_LE(std::fabs(c.target - p.heading), 0.01);
        skater_step(p);
        EXPECT_NEAR(p.heading, c.target, 1e-12);
        double settled = p.heading;
        skater_step(p);
        // Exact equality shows that a player on his target angle stays there instead of swinging
        // by 0.01 around it.
        EXPECT_EQ(p.heading, settled);
    }
}

TEST_F(SkaterStep, NoTurnForCancellingKeys)
{
    for (int keys : {0, InputUp | InputDown, InputLeft | InputRight, InputLeft | InputRight | InputUp | InputDown}) {
        SetUp();
        // Heading 1.0 is not a multiple of 0.7854, so a turn towards any table angle would show.
        Player& p = place(0, BlueAttack, 1000, 500, 1.0);
        p.input_bits = keys;
        skater_step(p);
        EXPECT_EQ(p.heading, 1.0) << keys;
    }
}

struct BoardCase {
    double x, y, vx, vy;
    double end_x, end_y, end_vx, end_vy;
};

TEST_F(SkaterStep, BoardsMirrorTheOvershootAndHurt)
{
    // Limits are 20 and 2028 across, 20 and 1004 down. In the first row x 18 is 2 past the limit
    // and mirrors to 22, friction makes the speed 0.1999, and the reversed move ends at 22.1999.
    const BoardCase cases[] = {
        {18, 300, -0.2, 0, 22.1999, 300, 0.1999, 0},
        {2030, 300, 0.2, 0, 2025.8001, 300, -0.1999, 0},
        {300, 18, 0, -0.2, 300, 22.1999, 0, 0.1999},
        {300, 1006, 0, 0.2, 300, 1001.8001, 0, -0.1999},
    };
    for (const BoardCase& c : cases) {
        Player& p = fresh_moving(BlueAttack, c.x, c.y, c.vx, c.vy);
        skater_step(p);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_NEAR(p.x, c.end_x, 1e-9);
        EXPECT_NEAR(p.y, c.end_y, 1e-9);
        EXPECT_NEAR(p.vx, c.end_vx, 1e-12);
        EXPECT_NEAR(p.vy, c.end_vy, 1e-12);
        EXPECT_EQ(p.sound_event, 2);
        // Damage is 5000 times the impact speed, so 0.2 costs 1000.
        EXPECT_EQ(p.health, 1000);
    }
}

TEST_F(SkaterStep, KeeperBouncesWithoutDamage)
{
    // Only 0.1 past the limit of 2028 is enough for a bounce; health stays 0 because keepers take
    // no damage.
    Player& p = place(0, RedKeeper, 2028.1, 300);
    p.vx = 0.15;
    skater_step(p);
    EXPECT_LT(p.vx, 0);
    EXPECT_EQ(p.sound_event, 2);
    EXPECT_EQ(p.health, 0);
}

struct BoxCase {
    double x, y, vx, vy;
    double edge_x, edge_y; // where the band snaps the player before he moves on
    int damage;
};

TEST_F(SkaterStep, GoalBoxBandsSnapToTheOuterEdge)
{
    // Unlike the boards, a band does not mirror the overshoot: from x 116 the player is set to
    // 120, not 124, and then moves on.
    const BoxCase cases[] = {
        {116, 500, -0.1, 0, 120, 500, 500},   // left front
        {32, 500, 0.1, 0, 30, 500, 500},      // left back
        {70, 408, 0, 0.06, 70, 405, 300},     // left top
        {70, 617, 0, -0.06, 70, 620, 300},    // left bottom
        {1930, 500, 0.1, 0, 1928, 500, 500},  // right front
        {2016, 500, -0.1, 0, 2018, 500, 500}, // right back
        {1970, 407, 0, 0.1, 1970, 405, 500},  // right top
        {1970, 619, 0, -0.1, 1970, 620, 500}, // right bottom
    };
    for (const BoxCase& c : cases) {
        Player& p = fresh_moving(BlueAttack, c.x, c.y, c.vx, c.vy);
        skater_step(p);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // One component is zero, so the absolute sum is the incoming speed; 0.0001 is the friction
        // of this step.
        double speed = std::fabs(c.vx + c.vy) - 0.0001;
        EXPECT_NEAR(p.vx, -c.vx / std::fabs(c.vx + c.vy) * speed, 1e-12);
        EXPECT_NEAR(p.vy, -c.vy / std::fabs(c.vx + c.vy) * speed, 1e-12);
        EXPECT_NEAR(p.x, c.edge_x + p.vx, 1e-9);
        EXPECT_NEAR(p.y, c.edge_y + p.vy, 1e-9);
        // Regeneration is capped at 2000 and comes before the impact, otherwise the result would
        // be one higher.
        EXPECT_EQ(p.health, 2000 - c.damage);
        EXPECT_EQ(p.sound_event, 2);
    }
}

TEST_F(SkaterStep, ImpactThatDownsThePlayerRemovesControlAtOnce)
{
    Player& p = place(0, BlueAttack, 18, 300);
    p.vx = -0.2;
    // He regains 1, then loses 1000 for the speed of 0.2, which gives -499. Being below 0 he loses
    // his keys within the same step, so neither InputUp nor InputLeft changes speed, heading or
    // stride.
    p.health = 500;
    p.input_bits = InputLeft | InputUp;
    skater_step(p);
    EXPECT_EQ(p.health, -499);
    EXPECT_NEAR(p.vx, 0.1999, 1e-12);
    EXPECT_EQ(p.vy, 0);
    EXPECT_EQ(p.heading, 0);
    EXPECT_EQ(p.stride_phase, 2.0);
    ASSERT_EQ(g_announced.size(), 1u);
    EXPECT_EQ(g_announced[0], "Man down!   P is down!");
}

TEST_F(SkaterStep, DownedPlayerStillDriftsWithGravityAndRegains)
{
    Player& p = place(0, BlueAttack, 1000, 500);
    // Two steps lead from -2 to 0. A player is down only below 0, so the key is ignored in the
    // first step and counts in the second.
    p.health = -2;
    p.input_bits = InputRight;
    g_world.match.gravity_left_ms = 10;
    skater_step(p);
    EXPECT_NEAR(p.vx, -0.00007, 1e-15);
    EXPECT_EQ(p.health, -1);
    EXPECT_EQ(p.stride_phase, 2.0);
    // Regeneration comes first, so at 0 he is up again in the same step: friction stops him, the key counts.
    skater_step(p);
    EXPECT_EQ(p.health, 0);
    // The drift of 0.00007 is less than one friction step, so it becomes 0 rather than changing
    // direction; the key and gravity are added after that.
    EXPECT_NEAR(p.vx, 0.0002 - 0.00007, 1e-15);
    EXPECT_NEAR(p.stride_phase, 2.015, 1e-15);
}

TEST_F(SkaterStep, CarrierMovesShorterSteps)
{
    Player& p = place(0, BlueAttack, 1000, 500);
    // Friction takes this to a round 0.1. Carrying then shortens the move to 0.85 of the speed,
    // while vx itself stays 0.1.
    p.vx = 0.1001;
    p.puck_control = 1;
    skater_step(p);
    EXPECT_NEAR(p.vx, 0.1, 1e-15);
    EXPECT_NEAR(p.x, 1000 + 0.085, 1e-12);
}

struct DownedCarrierCase {
    double puck_x, puck_y;
    bool keeps;
};

TEST_F(SkaterStep, DownedCarrierDropsThePuckOutsideTheGoalAreas)
{
    // Where the puck lies decides, not the player, who is at (1000, 700) in each case. It stays
    // held at x 70 and 1970, inside the goal areas, but not at 40 or 105.
    const DownedCarrierCase cases[] = {
        {70, 500, true}, {1970, 500, true}, {40, 500, false}, {105, 500, false}, {1000, 500, false},
    };
    for (const DownedCarrierCase& c : cases) {
        SetUp();
        Player& p = place(0, BlueAttack, 1000, 700);
        p.health = -300;
        p.vx = 0.1001;
        p.vy = 0;
        p.puck_control = 1;
        Puck& puck = puck_at(c.puck_x, c.puck_y, -0.05, 0.02);
        skater_step(p);
        SCOPED_TRACE(c.puck_x);
        EXPECT_EQ(p.puck_control, c.keeps ? 1 : 0);
        EXPECT_EQ(puck.x, c.puck_x);
        // A dropped puck takes over the player's speed after friction, 0.1 and 0, without being
        // moved; a kept one is left untouched.
        EXPECT_EQ(puck.vx, c.keeps ? -0.05 : p.vx);
        EXPECT_EQ(puck.vy, c.keeps ? 0.02 : p.vy);
        // The carry factor applied to this step's move.
        EXPECT_NEAR(p.x, 1000 + 0.85 * 0.1, 1e-12);
    }
}

TEST_F(SkaterStep, SwingNeedsAWeaponAndIsCancelledWhenItRunsOut)
{
    Player& p = place(0, BlueAttack, 1000, 500);
    p.input_bits = InputSwing;
    skater_step(p);
    EXPECT_EQ(p.baseball_swing_ms, 0);
    EXPECT_EQ(p.axe_swing_ms, 0);
    EXPECT_EQ(p.sound_event, 0);

    // One millisecond is enough to start a swing. It is set to 600 and counted down to 599 in the
    // same step, while the weapon's time runs out; the next step cancels the swing although the
    // key is still held.
    p.baseball_ms = 1;
    skater_step(p);
    EXPECT_EQ(p.baseball_swing_ms, 599);
    EXPECT_EQ(p.baseball_ms, 0);
    EXPECT_EQ(p.sound_event, 19);
    EXPECT_EQ(p.axe_swing_ms, 0);
    skater_step(p);
    EXPECT_EQ(p.baseball_swing_ms, 0);
}

TEST_F(SkaterStep, SwingReads550AfterItsFiftiethStepAndRepeatsWhileHeld)
{
    Player& p = place(0, BlueAttack, 1000, 500);
    p.baseball_ms = 5000;
    p.axe_ms = 5000;
    p.input_bits = InputSwing;
    // The first step already counts, going from 600 to 599, so step 50 reads 550 and step 600
    // reads 0. Both weapons swing together.
    for (int i = 1; i <= 50; i++) skater_step(p);
    EXPECT_EQ(p.baseball_swing_ms, 550);
    EXPECT_EQ(p.axe_swing_ms, 550);
    for (int i = 51; i <= 600; i++) skater_step(p);
    EXPECT_EQ(p.baseball_swing_ms, 0);
    skater_step(p);
    EXPECT_EQ(p.baseball_swing_ms, 599);
    // Weapon time falls by 1 in each of the 601 steps, swinging or not, and a new swing costs
    // nothing extra.
    EXPECT_EQ(p.baseball_ms, 5000 - 601);
}

TEST_F(SkaterStep, RegenerationAndPowerUpTimers)
{
    Player& p = place(0, BlueAttack, 1000, 500);
    // One below the cap, so the first step reaches 2000 and the second must not pass it.
    p.health = 1999;
    p.mirror_ms = 2;
    p.network_ms = 1;
    // A timer at 0 must stay there and not count on to -1.
    p.invisibility_ms = 0;
    skater_step(p);
    EXPECT_EQ(p.health, 2000);
    skater_step(p);
    EXPECT_EQ(p.health, 2000);
    EXPECT_EQ(p.mirror_ms, 0);
    EXPECT_EQ(p.network_ms, 0);
    EXPECT_EQ(p.invisibility_ms, 0);

    Player& k = place(1, BlueKeeper, 1000, 800);
    skater_step(k);
    // Regeneration leaves keepers out, so their health remains 0.
    EXPECT_EQ(k.health, 0);
}

TEST_F(SkaterStep, StrideWrapsBelowEight)
{
    Player& p = place(0, BlueAttack, 1000, 500);
    p.stride_phase = 7.99;
    p.input_bits = InputUp;
    skater_step(p);
    // 7.99 + 0.015 is 8.005, and wrapping takes off 8 and keeps the remainder instead of
    // restarting at 0.
    EXPECT_NEAR(p.stride_phase, 0.005, 1e-12);
}

} // namespace
