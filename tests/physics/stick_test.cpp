// Stick pass: taking at the blade, shots and where they are blocked, cooldowns, keeper kicks, bat and axe hits.
#include <cmath>

#include "physics/skater.h"
#include "physics/stick.h"
#include "physics_fixture.h"
#include "world/world.h"

namespace {

// Drives single millisecond passes of stick_step over a hand-built world and checks what each one
// leaves in the global players, puck, match and announcements. A test places players by slot,
// overwrites the fields it cares about, runs the pass, then compares against blade_point or worked
// numbers. puck_control is the thread through the cases: positive while a player carries the puck,
// negative while he may not take it, zero when he is free to. Table-driven tests call SetUp again
// for each row, because the pass changes the world they share.
class Stick : public PhysicsTest {};

TEST_F(Stick, BladePointOfAPlayerFacingUp)
{
    // Heading 0 looks towards smaller y, so the blade lies 12.36 left of the player and 32.84
    // above him.
    BladePoint b = blade_point(place(0, BlueAttack, 1000, 500));
    EXPECT_NEAR(b.x, 987.64, 1e-12);
    EXPECT_NEAR(b.y, 467.16, 1e-12);
}

struct TakeCase {
    double puck_x, puck_y;
    int32_t health;
    bool taken;
};

TEST_F(Stick, TakesThePuckOnlyInsideTheBladeSquareWithHealth)
{
    // The blade is at 987.64, 467.16 and catches less than 9 away on each axis: 978 is 9.64 off
    // and missed, 996.6 is 8.96 off and taken. Health of zero or below stops a take that the
    // distance would allow.
    const TakeCase cases[] = {
        {980, 470, 2000, true}, {978, 467, 2000, false}, {996.6, 475, 2000, true},
        {980, 470, 0, false},   {980, 470, -10, false},
    };
    for (const TakeCase& c : cases) {
        SetUp();
        Player& p = place(0, BlueAttack, 1000, 500);
        p.health = c.health;
        Puck& puck = puck_at(c.puck_x, c.puck_y, 0.2, 0.1);
        stick_step();
        SCOPED_TRACE(testing::Message() << c.puck_x << "," << c.puck_y << " health " << c.health);
        EXPECT_EQ(p.puck_control, c.taken ? 250 : 0);
        // Slot 0 is a real player, so "nobody" has to be -1.
        EXPECT_EQ(puck.last_holder, c.taken ? 0 : -1);
        EXPECT_EQ(puck.last_toucher, c.taken ? 0 : -1);
        // Taken: moved onto the blade, speed kept for the next puck step.
        EXPECT_NEAR(puck.x, c.taken ? 987.64 : c.puck_x, 1e-12);
        EXPECT_NEAR(puck.y, c.taken ? 467.16 : c.puck_y, 1e-12);
        EXPECT_EQ(puck.vx, 0.2);
    }
}

struct CornerCase {
    double ox, oy; // from the blade point, just inside a corner of its catch square
};

// At every heading around the circle, a puck in any corner of the catch square is taken, wherever the blade swings.
TEST_F(Stick, PuckInTheCornersOfTheBladeSquareIsTakenAtEveryHeading)
{
    // 8.99 on both axes is about 12.7 in a straight line, so a round catch area of radius 9 would
    // fail here.
    const CornerCase corners[] = {{8.99, 8.99}, {-8.99, 8.99}, {8.99, -8.99}, {-8.99, -8.99}};
    for (int k = 0; k < 64; k++) {
        for (const CornerCase& c : corners) {
            SetUp();
            // The 64 headings start at -3 and end near 3.18, almost a full turn, crossing zero on
            // the way.
            double heading = k * (6.283 / 64) - 3;
            Player& p = place(0, BlueAttack, 1000, 500, heading);
            BladePoint b = blade_point(p);
            puck_at(b.x + c.ox, b.y + c.oy);
            stick_step();
            SCOPED_TRACE(testing::Message() << "heading " << heading << " corner " << c.ox << "," << c.oy);
            EXPECT_EQ(p.puck_control, 250);
        }
    }
}

struct TurnCase {
    double heading;
};

// A heading written between passes moves the carried puck to the new blade point, in every slot on its own.
TEST_F(Stick, CarriedPuckFollowsEveryNewHeading)
{
    // Repeated headings, negative zero and a value many turns round catch a blade point that is
    // remembered from an earlier heading or from another slot.
    const TurnCase turns[] = {{0}, {1.5708}, {-0.0}, {-2.5}, {1.5708}, {3.1416}, {1e6}, {0}};
    Player& p = place(0, BlueAttack, 1000, 500);
    Player& q = place(1, RedAttack, 600, 300, 1.5708);
    // A hold value of 1 is the floor of the countdown, so p still carries the puck through all
    // eight passes.
    p.puck_control = 1;
    for (const TurnCase& t : turns) {
        p.heading = t.heading;
        stick_step();
        SCOPED_TRACE(t.heading);
        BladePoint b = blade_point(p);
        // Compared exactly: the pass must put the puck on the very numbers blade_point returns.
        EXPECT_EQ(g_world.pucks[0].x, b.x);
        EXPECT_EQ(g_world.pucks[0].y, b.y);
        EXPECT_EQ(q.heading, 1.5708);
    }
}

TEST_F(Stick, SeveralBladesInOnePassLeaveTheHighestSlotHolding)
{
    // Same spot and same heading give all three the same blade point, so each of them reaches the
    // puck in this one pass.
    for (int i = 0; i < 3; i++) place(i, i & 1, 1000, 500);
    Puck& puck = puck_at(987.64, 467.16);
    stick_step();
    // A player who loses the puck to another blade goes straight from holding to the 250 ms
    // cooldown.
    EXPECT_EQ(g_world.players[0].puck_control, -250);
    EXPECT_EQ(g_world.players[1].puck_control, -250);
    EXPECT_EQ(g_world.players[2].puck_control, 250);
    EXPECT_EQ(puck.last_holder, 2);
    EXPECT_EQ(puck.last_toucher, 2);
}

struct ShotCase {
    int keys;
    double speed;
};

TEST_F(Stick, ShotsGoWhereTheShooterFaces)
{
    // With both keys down the soft shot wins: 0.39, not 0.65.
    const ShotCase cases[] = {{InputShoot, 0.65}, {InputSoftShot, 0.39}, {InputShoot | InputSoftShot, 0.39}};
    for (const ShotCase& c : cases) {
        SetUp();
        Player& p = place(0, BlueAttack, 1000, 500, 1.5708);
        p.puck_control = 30;
        p.input_bits = c.keys;
        // The puck starts far from the blade with a speed of its own; the shot must replace both,
        // leaving from the blade at exactly the shot speed.
        Puck& puck = puck_at(0, 0, -0.1, 0.1);
        // Slots 4 and 5 are markers that differ from the shooter's slot 0, so they show that a
        // shot rewrites neither field.
        puck.last_holder = 4;
        puck.last_toucher = 5;
        stick_step();
        SCOPED_TRACE(c.keys);
        EXPECT_NEAR(puck.vx, c.speed, 1e-9);
        // 1.5708 is slightly more than a quarter turn, which leaves a sideways speed of about 0.65
        // * 3.7e-6 = 2.4e-6, hence the wider tolerance.
        EXPECT_NEAR(puck.vy, 0, 1e-5);
        // A shot costs twice the cooldown of losing the puck to another blade.
        EXPECT_EQ(p.puck_control, -500);
        EXPECT_EQ(p.sound_event, 4);
        EXPECT_EQ(puck.last_holder, 4);
        EXPECT_EQ(puck.last_toucher, 5);
        BladePoint b = blade_point(p);
        EXPECT_EQ(puck.x, b.x);
        EXPECT_EQ(puck.y, b.y);
    }
}

struct NoShotCase {
    double x, y;
    int32_t health;
};

TEST_F(Stick, NoShotFromAGoalAreaOrWithoutHealth)
{
    // Facing right, the blade is 38.84 ahead and 12.36 up.
    const NoShotCase cases[] = {{40, 512, 2000}, {1920, 512, 2000}, {1000, 512, 0}, {1000, 512, -100}};
    // At x 40 the blade is at 78.84 and at x 1920 it is at 1958.84, one case for each end of the
    // rink. The other two rows stand mid-rink, where only the missing health can stop the shot.
    for (const NoShotCase& c : cases) {
        SetUp();
        Player& p = place(0, BlueAttack, c.x, c.y, 1.5708);
        p.health = c.health;
        p.puck_control = 250;
        p.input_bits = InputShoot;
        Puck& puck = puck_at(0, 0, -0.1, 0.1);
        stick_step();
        SCOPED_TRACE(c.x);
        // A refused shot is an ordinary carrying pass: the hold value drops by one, the puck stays
        // on the blade and its stored speed is untouched, even for a carrier without health.
        EXPECT_EQ(p.puck_control, 249);
        EXPECT_EQ(p.sound_event, 0);
        EXPECT_EQ(puck.vx, -0.1);
        EXPECT_EQ(puck.vy, 0.1);
        EXPECT_EQ(puck.x, blade_point(p).x);
    }
}

TEST_F(Stick, HoldValueRunsDownToOne)
{
    // Holding has no time limit: the value stops at 1, since 0 would mean that he no longer
    // carries the puck.
    Player& p = place(0, BlueAttack, 1000, 500);
    p.puck_control = 2;
    stick_step();
    EXPECT_EQ(p.puck_control, 1);
    stick_step();
    EXPECT_EQ(p.puck_control, 1);
}

TEST_F(Stick, CooldownsEndIn250thAnd500thMillisecond)
{
    const struct {
        int16_t cooldown;
        int first_take;
    } cases[] = {{-250, 250}, {-500, 500}};
    for (const auto& c : cases) {
        SetUp();
        Player& p = place(0, BlueAttack, 1000, 500);
        p.puck_control = c.cooldown;
        int taken = 0;
        // Passes count from 1, so 0 still means "not taken" if the loop runs out at 600.
        for (int ms = 1; ms <= 600 && !taken; ms++) {
            BladePoint b = blade_point(p);
            // The puck is put back on the blade before each pass, so only the cooldown can delay
            // the take.
            puck_at(b.x, b.y);
            stick_step();
            if (p.puck_control > 0) taken = ms;
        }
        // The pass that brings the cooldown to zero also takes the puck: -250 gives pass 250, not
        // 251.
        EXPECT_EQ(taken, c.first_take);
    }
}

TEST_F(Stick, KeeperKicksThePuckOutOfHisSquare)
{
    Player& k = place(0, BlueKeeper, 150, 512);
    Puck& puck = puck_at(160, 512, -0.5, 0);
    puck.last_holder = 3;
    stick_step();
    // The kick points from the keeper's centre through the puck, here 10 to the right, and
    // replaces the incoming speed with 1/3.
    EXPECT_NEAR(puck.vx, 1.0 / 3, 1e-15);
    EXPECT_EQ(puck.vy, 0);
    EXPECT_FALSE(puck.x < k.x + 31);
    // The puck is moved out in steps of its new speed and stops at the first one outside: from 160
    // to 181 is 21, about 63 steps of 1/3. One step back must still be inside.
    EXPECT_LT(puck.x - puck.vx, k.x + 31);
    EXPECT_EQ(puck.last_toucher, 0);
    // A kick counts as a touch but never as holding, so slot 3 stays the last holder.
    EXPECT_EQ(puck.last_holder, 3);
    EXPECT_EQ(k.puck_control, 0);
}

TEST_F(Stick, KeeperReachIsOpen)
{
    place(0, BlueKeeper, 150, 512);
    // Exactly 30 from the centre is already out of reach, while a kicked puck is carried on to 31,
    // so a keeper who stands still does not kick it again.
    Puck& puck = puck_at(180, 512, -0.5, 0);
    stick_step();
    EXPECT_EQ(puck.vx, -0.5);
    EXPECT_EQ(puck.last_toucher, -1);
}

TEST_F(Stick, PuckOnTheKeepersCentreGoesTheWayHeFaces)
{
    const double headings[] = {0, 1.5708, -1.5708, 3.1416};
    for (double h : headings) {
        SetUp();
        Player& k = place(0, RedKeeper, 1898, 512, h);
        Puck& puck = puck_at(1898, 512);
        stick_step();
        SCOPED_TRACE(h);
        // With the puck on the centre there is no direction from keeper to puck, so the heading
        // supplies one: heading 0 gives (0, -1/3), straight up.
        EXPECT_NEAR(puck.vx, std::sin(h) / 3, 1e-15);
        EXPECT_NEAR(puck.vy, -std::cos(h) / 3, 1e-15);
        EXPECT_FALSE(std::fabs(puck.x - k.x) < 31 && std::fabs(puck.y - k.y) < 31);
        EXPECT_EQ(puck.last_toucher, 0);
    }
}

TEST_F(Stick, CarrierPastTheKeeperKeepsThePuck)
{
    place(0, BlueKeeper, 150, 512);
    Player& s = place(1, RedAttack, 120, 530, 1.5708);
    s.puck_control = 100;
    // The blade is at 158.84, 517.64, only 8.84 and 5.64 from the keeper's centre, so his kick
    // does reach the carried puck.
    BladePoint b = blade_point(s);
    Puck& puck = puck_at(b.x, b.y, 0.05, 0);
    puck.last_holder = 1;
    puck.last_toucher = 1;
    stick_step();
    // The kick leaves its speed and its touch behind, but the carrier's hold puts the puck back on
    // his blade, and he stays the holder.
    EXPECT_EQ(puck.x, b.x);
    EXPECT_EQ(puck.y, b.y);
    EXPECT_NEAR(std::sqrt(puck.vx * puck.vx + puck.vy * puck.vy), 1.0 / 3, 1e-15);
    EXPECT_GT(puck.vx, 0);
    EXPECT_EQ(puck.last_toucher, 0);
    EXPECT_EQ(puck.last_holder, 1);
    EXPECT_EQ(s.puck_control, 99);
}

// Runs whole milliseconds of the skaters and the stick pass, as the tick does.
int run_until_announced(int max_ms)
{
    // Returns the pass, counted from 1, that made the first announcement, or 0 if none came.
    // g_announced must be empty on entry, or the first pass is reported whatever it did.
    for (int ms = 1; ms <= max_ms; ms++) {
        for (int i = 0; i < g_world.match.player_count; i++) skater_step(g_world.players[i]);
        stick_step();
        if (!g_announced.empty()) return ms;
    }
    return 0;
}

struct BatCase {
    double victim_x, victim_y;
    bool hit;
};

TEST_F(Stick, BatHitsInTheFiftiethMillisecondOfTheSwing)
{
    // Facing up, the bat's head is at 512, 450. The reach is open at 40: a victim at 410 is
    // exactly 40 away and missed, one at 410.0001 is hit.
    const BatCase cases[] = {{512, 450, true}, {512, 410, false}, {512, 410.0001, true}};
    for (const BatCase& c : cases) {
        SetUp();
        Player& a = place(0, BlueAttack, 500, 500, 0, "Ari");
        a.baseball_ms = 5000;
        a.input_bits = InputSwing;
        Player& v = place(1, RedAttack, c.victim_x, c.victim_y, 0, "Vic");
        int ms = run_until_announced(600);
        SCOPED_TRACE(c.victim_y);
        if (!c.hit) {
            EXPECT_EQ(ms, 0);
            EXPECT_EQ(v.health, 2000);
            continue;
        }
        EXPECT_EQ(ms, 50);
        EXPECT_EQ(v.vx, 0);
        EXPECT_EQ(v.vy, -0.3);
        // The bat costs 1500 of the 2000 health and, unlike the axe, leaves no blood mark.
        EXPECT_EQ(v.health, 500);
        EXPECT_EQ(v.sound_event, 20);
        EXPECT_EQ(g_announced, std::vector<std::string>{"Vic got the message..."});
        EXPECT_EQ(g_world.match.blood_pending, 0);
        // One hit per swing.
        g_announced.clear();
        // The swing key is still down, so this also shows that holding it brings no second hit
        // within the next 540 ms.
        EXPECT_EQ(run_until_announced(540), 0);
    }
}

TEST_F(Stick, AxeOnAKeeperPushesMarksAndAnnouncesButDoesNotHurt)
{
    Player& a = place(0, BlueAttack, 500, 500, 0, "Ari");
    a.axe_ms = 100;
    // 550 is the swing value at which the hit falls, so setting it by hand replaces the run-up and
    // needs just one pass.
    a.axe_swing_ms = 550;
    Player& k = place(1, RedKeeper, 512.7, 450.9, 0, "Kip");
    k.vx = 0.05;
    stick_step();
    EXPECT_EQ(k.vx, 0.05);
    // The axe adds 0.1 along the attacker's heading and keeps the keeper's sideways 0.05; the bat
    // would have overwritten it.
    EXPECT_NEAR(k.vy, -0.1, 1e-15);
    EXPECT_EQ(k.health, 0);
    EXPECT_EQ(k.sound_event, 20);
    EXPECT_EQ(g_world.match.blood_pending, 1);
    // The mark lies on whole coordinates; rounding the keeper's 512.7, 450.9 would give 513, 451
    // instead.
    EXPECT_EQ(g_world.match.blood_x, 512);
    EXPECT_EQ(g_world.match.blood_y, 450);
    EXPECT_EQ(g_world.match.blood_angle, 0);
    EXPECT_EQ(g_announced, std::vector<std::string>{"Ari has smashed Kip with his axe."});
}

TEST_F(Stick, VictimGoingDownIsAnnouncedBeforeTheHits)
{
    Player& a = place(0, BlueAttack, 500, 500, 1.5708, "Ari");
    a.baseball_ms = 100;
    a.baseball_swing_ms = 550;
    a.axe_ms = 100;
    a.axe_swing_ms = 550;
    // Facing right the head is 50 ahead and 12 below.
    Player& v = place(1, RedAttack, 550, 512, 0, "Vic");
    // The bat's 1500 exceeds this 1000, so the victim goes down in the same pass, and a downed
    // player's health ends at -5000 rather than at the plain difference.
    v.health = 1000;
    v.vx = 0.2;
    stick_step();
    EXPECT_EQ(g_announced, (std::vector<std::string>{"Man down!   Vic is down!", "Vic got the message...",
                                                     "Ari has smashed Vic with his axe."}));
    EXPECT_EQ(v.health, -5000);
    // The bat sets the speed, the axe adds to it.
    EXPECT_NEAR(v.vx, 0.4, 1e-4);
    EXPECT_NEAR(v.vy, 0, 1e-4);
}

TEST_F(Stick, WeaponTimerMustRunForTheHit)
{
    // Both swings stand at the moment of the hit and the victim is right at the head, so only the
    // weapon timers, which are not set here, can prevent it.
    Player& a = place(0, BlueAttack, 500, 500, 0, "Ari");
    a.baseball_swing_ms = 550;
    a.axe_swing_ms = 550;
    Player& v = place(1, RedAttack, 512, 450);
    stick_step();
    EXPECT_TRUE(g_announced.empty());
    EXPECT_EQ(v.health, 2000);
}

} // namespace
