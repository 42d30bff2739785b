// Puck step: goals at the zone edges, frame and limit bounces, damping, gravity and the faceoff drop.
#include <cmath>

#include "physics/puck.h"
#include "physics_fixture.h"
#include "world/world.h"

namespace {

// Puts the first puck at an edge or gives it a chosen speed, runs puck_step and compares position,
// speed, goals and phase timer with worked numbers. The expected values fix the order inside a
// step: goal test, bounce, damping, then the move with the new speed. Goals and timers stay in the
// shared world, so table tests that read them call SetUp before each case.
class PuckStep : public PhysicsTest {};

struct ZoneCase {
    double x, y;
    bool red_scores, blue_scores;
};

TEST_F(PuckStep, ScoringZonesAreOpenRectangles)
{
    // The puck has no speed, so its place alone decides. The left zone spans x 50 to 90 and y 432
    // to 598, the right one x 1960 to 1996, and a puck exactly on an edge is outside: 50 is no
    // goal, 50.0001 is one.
    const ZoneCase cases[] = {
        {50, 500, false, false},     {50.0001, 500, true, false},      {70, 432, false, false},
        {70, 432.0001, true, false}, {89.9999, 597.9999, true, false}, {90, 500, false, false},
        {1960, 500, false, false},   {1960.0001, 500, false, true},    {1995.9999, 500, false, true},
        {1996, 500, false, false},   {1980, 598, false, false},
    };
    for (const ZoneCase& c : cases) {
        SetUp();
        puck_at(c.x, c.y);
        puck_step(g_world.pucks[0]);
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " y=" << c.y);
        EXPECT_EQ(g_world.match.red_goals, c.red_scores ? 1 : 0);
        EXPECT_EQ(g_world.match.blue_goals, c.blue_scores ? 1 : 0);
        EXPECT_EQ(g_world.match.phase_timer, c.red_scores || c.blue_scores ? 8000 : 0);
    }
}

TEST_F(PuckStep, GoalTestComesBeforeTheBackBar)
{
    Puck& puck = puck_at(52, 500, -0.3, 0);
    puck_step(puck);
    EXPECT_EQ(g_world.match.red_goals, 1);
    EXPECT_EQ(g_world.match.phase_timer, 8000);
    // Back by one step to 52.3, reversed, then moved on by the damped speed.
    EXPECT_NEAR(puck.vx, (0.3 - 0.000001) * 0.9996, 1e-15);
    // 0.2998790004 is the damped speed, (0.3 - 0.000001) * 0.9996.
    EXPECT_NEAR(puck.x, 52.3 + 0.2998790004, 1e-12);
    EXPECT_EQ(puck.sound_event, 1);

    // A bar that throws the puck back out of the zone comes too late to stop the goal.
    SetUp();
    // At 50.2 the puck is inside the zone. The step back takes it to 49.9 and the reversed move to
    // about 49.6, yet the goal already counts.
    Puck& out = puck_at(50.2, 500, 0.3, 0);
    puck_step(out);
    EXPECT_EQ(g_world.match.red_goals, 1);
    EXPECT_LT(out.x, 50);
}

TEST_F(PuckStep, CarriedPuckDoesNotScoreAndStaysSilent)
{
    place(0, BlueAttack, 500, 500);
    // A positive puck_control marks a holder. He stands in slot 1, so looking at slot 0 alone
    // would wrongly count the goal.
    place(1, RedAttack, 600, 500).puck_control = 7;
    Puck& puck = puck_at(1980, 500, 0.1, 0);
    puck_step(puck);
    EXPECT_EQ(g_world.match.blue_goals, 0);
    EXPECT_EQ(g_world.match.phase_timer, 0);
    EXPECT_EQ(puck.sound_event, 0);

    // The holder is still set, so the limit turns the puck round without the sound a free puck
    // makes.
    Puck& bounced = puck_at(4, 500, -0.1, 0);
    puck_step(bounced);
    EXPECT_GT(bounced.vx, 0);
    EXPECT_EQ(bounced.sound_event, 0);
}

TEST_F(PuckStep, FreePuckScoresWithPlayersOnTheIce)
{
    place(0, BlueAttack, 500, 500);
    // A negative puck_control does not hold the puck, so testing for nonzero would lose this goal.
    place(1, RedAttack, 600, 500).puck_control = -100;
    puck_step(puck_at(1980, 500));
    EXPECT_EQ(g_world.match.blue_goals, 1);
    EXPECT_EQ(g_world.match.phase_timer, 8000);
}

TEST_F(PuckStep, BackAndTopOverlapReflectsBothComponents)
{
    // This point lies in the back and the top band at once. The puck returns by one step to (49.9,
    // 429.9) before it moves on, and y 430 is still above the scoring zone.
    Puck& puck = puck_at(50, 430, 0.1, 0.1);
    puck_step(puck);
    EXPECT_LT(puck.vx, 0);
    EXPECT_LT(puck.vy, 0);
    EXPECT_NEAR(puck.x, 49.9 - 0.1 * 0.99959586, 1e-6);
    EXPECT_NEAR(puck.y, 429.9 - 0.1 * 0.99959586, 1e-6);
    EXPECT_EQ(puck.sound_event, 1);
    EXPECT_EQ(g_world.match.red_goals, 0);
}

struct LimitCase {
    double x, y, vx, vy;
    double end_x, end_y;
};

TEST_F(PuckStep, LimitsPutThePuckOnTheLimitBeforeTheMove)
{
    const double v = (0.1 - 0.000001) * 0.9996; // 0.0999590004
    // The puck is set onto the limit, not stepped back: from x 4 it goes to 5 and then on by v to
    // 5.0999590004, where a step back would have started from 4.1.
    const LimitCase cases[] = {
        {4, 500, -0.1, 0, 5 + v, 500},
        {2045, 500, 0.1, 0, 2044 - v, 500},
        {300, 4, 0, -0.1, 300, 5 + v},
        {300, 1017, 0, 0.1, 300, 1016 - v},
    };
    for (const LimitCase& c : cases) {
        SetUp();
        Puck& puck = puck_at(c.x, c.y, c.vx, c.vy);
        puck_step(puck);
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " y=" << c.y);
        EXPECT_NEAR(puck.x, c.end_x, 1e-12);
        EXPECT_NEAR(puck.y, c.end_y, 1e-12);
        // One component is zero in each case, so the absolute sum is the speed.
        EXPECT_NEAR(std::fabs(puck.vx + puck.vy), v, 1e-15);
        EXPECT_EQ(puck.sound_event, 1);
    }
    SetUp();
    Puck& puck = puck_at(4, 500, -0.1, 0);
    puck_step(puck);
    EXPECT_NEAR(puck.x, 5.099959, 1e-6);
    EXPECT_NEAR(puck.vx, 0.099959, 1e-6);
}

TEST_F(PuckStep, DampingOver1000Steps)
{
    // The puck travels about 535 pixels along y 300 and meets no bar or limit, which the silent
    // sound_event confirms; a bounce would flip the sign of vx.
    Puck& puck = puck_at(200, 300, 0.65, 0);
    for (int i = 0; i < 1000; i++) puck_step(puck);
    EXPECT_NEAR(puck.vx, 0.4348, 0.0001);
    EXPECT_EQ(puck.vy, 0);
    EXPECT_EQ(puck.sound_event, 0);
}

TEST_F(PuckStep, DampingKeepsTheDirection)
{
    // The components give a speed of exactly 0.5. Damping shortens that length and scales both by
    // the same factor, so their ratio stays -0.75.
    Puck& puck = puck_at(1000, 500, 0.3, -0.4);
    puck_step(puck);
    EXPECT_NEAR(puck.vx / puck.vy, -0.75, 1e-15);
    EXPECT_NEAR(std::sqrt(puck.vx * puck.vx + puck.vy * puck.vy), (0.5 - 0.000001) * 0.9996, 1e-15);
}

TEST_F(PuckStep, SlowPuckStopsDead)
{
    // At or below the constant loss of 0.000001 the subtraction would give zero or a reversed
    // speed, so the puck must stop instead. The factors 0.6 and 0.8 split the speed without
    // changing its length.
    for (double speed : {0.000001, 0.0000005, 1e-9}) {
        SetUp();
        Puck& puck = puck_at(1000, 500, speed * 0.6, speed * 0.8);
        puck_step(puck);
        EXPECT_EQ(puck.vx, 0) << speed;
        EXPECT_EQ(puck.vy, 0) << speed;
        EXPECT_EQ(puck.x, 1000);
    }
}

struct GravityCase {
    int left_ms, right_ms;
    double vx, end_vx;
};

TEST_F(PuckStep, GravityDriftsAndBothCancel)
{
    const double damped = (0.6 - 0.000001) * 0.9996;
    // The pull of 0.0001 is added after damping: a standing puck ends at exactly -0.0001, while
    // damping it afterwards would leave 0.0000989604.
    const GravityCase cases[] = {
        {5, 0, 0, -0.0001},
        {0, 5, 0, 0.0001},
        {5, 5, 0, 0},
        {5, 5, 0.3, (0.3 - 0.000001) * 0.9996},
        {5, 5, -0.3, -(0.3 - 0.000001) * 0.9996},
        {5, 0, -0.6, -damped}, // already faster than the drift limit
        {0, 5, 0.6, damped},
        {5, 5, 0.6, damped - 0.0001}, // right cannot push past 0.5, left still pulls
    };
    for (const GravityCase& c : cases) {
        SetUp();
        g_world.match.gravity_left_ms = c.left_ms;
        g_world.match.gravity_right_ms = c.right_ms;
        Puck& puck = puck_at(1000, 500, c.vx, 0);
        puck_step(puck);
        EXPECT_NEAR(puck.vx, c.end_vx, 1e-15) << c.left_ms << " " << c.right_ms << " " << c.vx;
    }
}

// The generator state whose next value is r, by inverting the generator's multiply-add.
uint32_t state_before(int r)
{
    uint32_t a = 214013u, inv = a;
    // An odd number is its own inverse modulo 8, so the start value is right in 3 bits. Each round
    // doubles that to 6, 12, 24 and 48, so five rounds more than cover 32 bits.
    for (int i = 0; i < 5; i++) inv *= 2u - a * inv;
    // Puts r into bits 16 to 30, then undoes the addition before the multiplication; unsigned
    // arithmetic wraps modulo 2^32 as the inverse needs.
    return (((uint32_t)r << 16) - 2531011u) * inv;
}

TEST_F(PuckStep, DropSpreadsVerticalSpeedOverTheRandomRange)
{
    const struct {
        int r;
        double vy;
    } cases[] = {{0, -0.2}, {32767, 0.2}, {41, (41.0 / 32767 - 0.5) * 0.4}};
    for (const auto& c : cases) {
        // The fields start with values the drop must replace, except sound_event, which it must
        // leave at 1.
        Puck& puck = puck_at(5, 5, 1, 1);
        puck.last_holder = 3;
        puck.last_toucher = 4;
        puck.sound_event = 1;
        g_world.rand_state = state_before(c.r);
        puck_drop(puck);
        EXPECT_EQ(puck.x, 1028.0);
        EXPECT_EQ(puck.y, 512.0);
        EXPECT_EQ(puck.vx, 0);
        EXPECT_NEAR(puck.vy, c.vy, 1e-15) << c.r;
        EXPECT_EQ(puck.last_holder, -1);
        EXPECT_EQ(puck.last_toucher, -1);
        EXPECT_EQ(puck.sound_event, 1);
    }
}

} // namespace
