// Body contact and health: the contact distance, step back and exchange, push apart, damage and the fall message.
#include <climits>
#include <cmath>
#include <cstring>

#include "physics/contact.h"
#include "physics_fixture.h"
#include "world/world.h"

namespace {

class Contact : public PhysicsTest {};

struct DamageCase {
    int32_t health, amount, end_health;
    bool announced;
};

TEST_F(Contact, ApplyDamageCountsTheMagnitudeAndAnnouncesOncePerFall)
{
    const DamageCase cases[] = {
        {2000, 300, 1700, false},
        {2000, -300, 1700, false},
        {100, 150, -50, true},
        {-50, 150, -200, false},
        {0, 0, 0, false},
        {0, 1, -1, true},
        {-4000, 10000, -5000, false},
        {2000, INT32_MIN, -5000, true},
        {2000, INT32_MAX, -5000, true},
    };
    for (const DamageCase& c : cases) {
        SetUp();
        Player& p = place(0, BlueAttack, 500, 500, 0, "Bjorn");
        p.health = c.health;
        apply_damage(p, c.amount);
        SCOPED_TRACE(testing::Message() << c.health << " - " << c.amount);
        EXPECT_EQ(p.health, c.end_health);
        if (c.announced) {
            ASSERT_EQ(g_announced.size(), 1u);
            EXPECT_EQ(g_announced[0], "Man down!   Bjorn is down!");
            EXPECT_STREQ(g_world.messages.text[0], "Man down!   Bjorn is down!");
        } else {
            EXPECT_TRUE(g_announced.empty());
        }
    }
}

TEST_F(Contact, SecondHitWhileDownIsSilent)
{
    Player& p = place(0, BlueAttack, 500, 500, 0, "Bjorn");
    p.health = 100;
    apply_damage(p, 150);
    apply_damage(p, 150);
    EXPECT_EQ(p.health, -200);
    EXPECT_EQ(g_announced.size(), 1u);
}

TEST_F(Contact, KeepersTakeNoDamage)
{
    for (int code : {BlueKeeper, RedKeeper}) {
        SetUp();
        Player& k = place(0, code, 500, 500);
        apply_damage(k, 10000);
        EXPECT_EQ(k.health, 0);
        EXPECT_TRUE(g_announced.empty());
    }
}

TEST_F(Contact, FullNickIsAnnouncedWithoutOverrun)
{
    Player& p = place(0, BlueAttack, 500, 500);
    memset(p.nick, 'N', sizeof p.nick); // no terminator at all
    p.health = 0;
    apply_damage(p, 5);
    ASSERT_EQ(g_announced.size(), 1u);
    EXPECT_EQ(g_announced[0], "Man down!   " + std::string(15, 'N') + " is down!");
}

struct DistanceCase {
    double gap;
    bool touch;
};

TEST_F(Contact, PlayersTouchBelow45Pixels)
{
    const DistanceCase cases[] = {{44.9, true}, {45, false}, {40, true}, {0.5, true}};
    for (const DistanceCase& c : cases) {
        SetUp();
        Player& a = place(0, BlueAttack, 500, 500);
        Player& b = place(1, RedAttack, 500 + c.gap, 500);
        body_contact_step();
        SCOPED_TRACE(c.gap);
        // Standing players: no step back or exchange in effect, 5 pixels each, no damage.
        EXPECT_NEAR(a.x, c.touch ? 495 : 500, 1e-12);
        EXPECT_NEAR(b.x, c.touch ? 505 + c.gap : 500 + c.gap, 1e-12);
        EXPECT_EQ(a.y, 500);
        EXPECT_EQ(a.sound_event, c.touch ? 3 : 0);
        EXPECT_EQ(b.sound_event, 0);
        EXPECT_EQ(a.health, 2000);
        EXPECT_EQ(b.health, 2000);
    }
}

struct BoundaryCase {
    const char* name;
    double dx, dy;  // from player 0 at the origin to player 1
    double squared; // dx² + dy² as the doubles give it
    bool touch;
};

// Whatever form the pair test takes, it must agree with √(dx² + dy²) < 45 on the doubles around 2025: the one just
// below 2025 has the root 45 and does not touch.
TEST_F(Contact, SquaredDistancesAround2025TouchExactlyWhenTheRootIsBelow45)
{
    const double below = std::nextafter(2025.0, 0.0);
    const BoundaryCase cases[] = {
        {"two below 2025", 0x1.67fffffffffffp+5, 0x1.ffffffffffffdp-22, std::nextafter(below, 0.0), true},
        {"one below 2025", 0x1.67fffffffffffp+5, 0x1.6a09e667f3bcap-21, below, false},
        {"2025", 45, 0, 2025, false},
        {"one above 2025", 45, 0x1.ffffffffffffdp-22, std::nextafter(2025.0, 4096.0), false},
    };
    for (const BoundaryCase& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.dx * c.dx + c.dy * c.dy, c.squared);
        ASSERT_EQ(std::sqrt(c.squared) < 45, c.touch);
        Player& a = place(0, BlueAttack, 0, 0);
        place(1, RedAttack, c.dx, c.dy);
        body_contact_step();
        EXPECT_EQ(a.sound_event, c.touch ? 3 : 0);
    }
}

struct SlotPairCase {
    int count;  // players counted in
    int a, b;   // the slots put 44.9 apart, a < b
    bool touch; // false when b is not counted in
};

// Any two slots of a line-up can touch, whatever their distance in slot order, and a slot past the count never does.
TEST_F(Contact, EveryPairOfSlotsIsTestedAndOnlyCountedSlots)
{
    const SlotPairCase cases[] = {
        {16, 0, 1, true},  {16, 0, 15, true}, {16, 3, 11, true}, {16, 7, 8, true},  {16, 14, 15, true},
        {16, 5, 12, true}, {16, 1, 14, true}, {3, 0, 2, true},   {6, 4, 5, true},   {2, 0, 1, true},
        {5, 4, 6, false},  {1, 0, 1, false},  {9, 2, 13, false}, {16, 6, 14, true}, {15, 13, 14, true},
    };
    for (const SlotPairCase& c : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << c.count << ": " << c.a << ", " << c.b);
        // Everyone 120 pixels from the next, the pair 44.9 apart in the middle of the rink.
        for (int k = 0; k < MaxPlayers; k++) place(k, k % 2 == 0 ? BlueAttack : RedAttack, 100 + 120 * k, 100);
        g_world.players[c.a].x = 1000;
        g_world.players[c.a].y = 600;
        g_world.players[c.b].x = 1044.9;
        g_world.players[c.b].y = 600;
        g_world.match.player_count = c.count;
        body_contact_step();
        for (int k = 0; k < MaxPlayers; k++) EXPECT_EQ(g_world.players[k].sound_event, c.touch && k == c.a ? 3 : 0) << k;
        EXPECT_NEAR(g_world.players[c.a].x, c.touch ? 995 : 1000, 1e-9);
        EXPECT_NEAR(g_world.players[c.b].x, c.touch ? 1049.9 : 1044.9, 1e-9);
    }
}

TEST_F(Contact, StandingAt40ArePushedTo50AndThenApart)
{
    Player& a = place(0, BlueAttack, 500, 500);
    Player& b = place(1, RedAttack, 500, 540);
    body_contact_step();
    EXPECT_EQ(a.y, 495);
    EXPECT_EQ(b.y, 545);
    a.sound_event = 0;
    body_contact_step();
    EXPECT_EQ(a.y, 495);
    EXPECT_EQ(a.sound_event, 0);
}

TEST_F(Contact, MovingPairStepsBackExchangesAndBothLoseHealth)
{
    Player& a = place(0, BlueAttack, 500, 500, 0, "Ann");
    Player& b = place(1, RedAttack, 540, 500, 0, "Bo");
    a.vx = 0.2;
    b.vx = -0.2;
    a.health = 1500;
    b.health = 1500;
    body_contact_step();
    EXPECT_EQ(a.vx, -0.2);
    EXPECT_EQ(b.vx, 0.2);
    // Stepped back to 499.7 and 540.3, then 5 pixels apart each.
    EXPECT_NEAR(a.x, 494.7, 1e-12);
    EXPECT_NEAR(b.x, 545.3, 1e-12);
    EXPECT_EQ(a.health, -500);
    EXPECT_EQ(b.health, -500);
    EXPECT_EQ(g_announced, (std::vector<std::string>{"Man down!   Ann is down!", "Man down!   Bo is down!"}));
}

TEST_F(Contact, KeeperAndSkaterExchangeButOnlyTheSkaterIsHurt)
{
    Player& k = place(0, BlueKeeper, 500, 500);
    Player& s = place(1, RedAttack, 530, 500);
    k.vx = 0.2;
    body_contact_step();
    EXPECT_EQ(k.vx, 0);
    EXPECT_EQ(s.vx, 0.2);
    EXPECT_NEAR(k.x, 500 - 0.3 - 5, 1e-12);
    EXPECT_NEAR(s.x, 535, 1e-12);
    EXPECT_EQ(k.health, 0);
    EXPECT_EQ(s.health, 1000);
    EXPECT_EQ(k.sound_event, 3);
}

TEST_F(Contact, CoincidingCentresStayFinite)
{
    Player& a = place(0, BlueAttack, 500, 500);
    Player& b = place(1, RedAttack, 500.15, 500);
    b.vx = 0.1; // steps back onto a's centre
    body_contact_step();
    EXPECT_EQ(a.x, 500);
    EXPECT_EQ(b.x, 500);
    EXPECT_EQ(a.vx, 0.1);
    EXPECT_EQ(b.vx, 0);
    EXPECT_EQ(a.sound_event, 3);
    EXPECT_EQ(a.health, 1500);
    EXPECT_EQ(b.health, 1500);
}

TEST_F(Contact, LaterPairsSeeEarlierPushes)
{
    // 1 is pushed away from 0 towards 2, whom it then touches.
    Player& p0 = place(0, BlueAttack, 500, 500);
    Player& p1 = place(1, BlueAttack, 540, 500);
    Player& p2 = place(2, RedAttack, 589, 500);
    body_contact_step();
    EXPECT_EQ(p0.x, 495);
    EXPECT_EQ(p1.x, 540);
    EXPECT_EQ(p2.x, 594);
    EXPECT_EQ(p1.sound_event, 3);
}

TEST_F(Contact, OnlyCountedSlotsTakePart)
{
    for (int count : {0, 1}) {
        SetUp();
        Player& a = place(0, BlueAttack, 500, 500);
        Player& b = place(1, RedAttack, 510, 500);
        g_world.match.player_count = count;
        body_contact_step();
        EXPECT_EQ(a.x, 500);
        EXPECT_EQ(b.x, 510);
        EXPECT_EQ(a.sound_event, 0);
    }
}

} // namespace
