// Computer players in small set pieces: what they touch, and what their keys make happen on the ice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bots/bots.h"
#include "match/match.h"
#include "physics/stick.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Places players and a puck on a fresh world by hand, lets the computer players choose keys, and
// checks either those keys or what the ice shows after some frames. The fixture resets the global
// world that all the tests share, so the order is place(), then give_puck(), then bots_step()
// alone or play(). The two headings are radians: a quarter turn (pi / 2) and three quarters (3 pi
// / 2).
constexpr double East = 1.5708, West = 4.7124;

class BotPlay : public ::testing::Test {
  protected:
    void SetUp() override
    {
        world_reset();
        bots_reset();
        config_defaults();
        messages_reset();
        g_world.mode.is_host = 1;
        match_init();
        // Set after match_init(), so these values have the last word over whatever it puts in the
        // match.
        g_world.match.phase_timer = 0; // live play
        g_world.match.frame_ms = 16;
        g_world.match.player_count = 0;
        // Far from the rink's middle so the drop of the puck plays no part.
        g_world.pucks[0].x = 1028;
        g_world.pucks[0].y = 60;
        g_world.pucks[0].vx = g_world.pucks[0].vy = 0;
    }
    // Seats live in a global, so they are cleared here as well, lest a later test inherit them.
    void TearDown() override { bots_reset(); }

    // A player standing at (x, y); a computer player when level is not BotOff.
    static Player& place(int slot, int code, double x, double y, double heading, int32_t level)
    {
        // The count covers the highest slot used: placing slot 4 first makes it 5, with slots 0 to
        // 3 counted too.
        if (g_world.match.player_count <= slot) g_world.match.player_count = slot + 1;
        Player& p = g_world.players[slot];
        p.position_code = code;
        text_copy(p.nick, "P");
        p.x = x;
        p.y = y;
        p.vx = p.vy = 0;
        p.heading = heading;
        p.health = role(code) == RoleKeeper ? 0 : 2000;
        // BotOff does not unseat a slot; it relies on the reset in SetUp(). The fixed seed 77
        // keeps runs repeatable.
        if (level != BotOff) bot_seat(slot, level, 77);
        return p;
    }
    // The blade's place follows from the player's position and heading, so place() must come
    // first.
    static void give_puck(int slot)
    {
        BladePoint b = blade_point(g_world.players[slot]);
        g_world.pucks[0].x = b.x;
        g_world.pucks[0].y = b.y;
        g_world.players[slot].puck_control = 250;
    }
    // Frames of 16 ms as the host runs them: the computer players' keys, then the tick.
    static void play(int ms)
    {
        // The step must equal the frame_ms from SetUp(). A part frame is rounded up: play(1500)
        // runs 94 frames, 1504 ms.
        for (int t = 0; t < ms; t += 16) {
            bots_step();
            match_tick();
        }
    }
};

TEST_F(BotPlay, TouchesNothingButItsOwnSlotsKeys)
{
    for (int i = 0; i < MaxPlayers; i++) {
        place(i, i, 300 + 90 * i, 200 + 40 * (i % 8), i * 0.7, i % 3 == 0 ? BotOff : BotHard);
        g_world.players[i].input_bits = 5;
        g_world.players[i].vx = 0.01 * (i % 5);
        g_world.players[i].baseball_ms = i % 4 == 0 ? 3000 : 0;
    }
    // Slot 4 is a computer player (4 % 3 is 1) and has a bat, so a carrier's choices are covered
    // too.
    give_puck(4);
    Player players[MaxPlayers];
    memcpy(players, g_world.players, sizeof players);
    Puck puck = g_world.pucks[0];
    MatchState match = g_world.match;
    uint32_t random = g_world.rand_state;
    // No match_tick() here: a tick would move things itself and hide who changed them.
    for (int frame = 0; frame < 5; frame++) bots_step();
    EXPECT_EQ(g_world.rand_state, random);
    EXPECT_EQ(memcmp(&g_world.pucks[0], &puck, sizeof puck), 0);
    EXPECT_EQ(memcmp(&g_world.match, &match, sizeof match), 0);
    for (int i = 0; i < MaxPlayers; i++) {
        Player p = g_world.players[i];
        EXPECT_TRUE(p.input_bits >= 0 && p.input_bits < 128) << i;
        if (!bot_plays(i)) {
            EXPECT_EQ(p.input_bits, 5) << "a person's keys were changed in slot " << i;
        }
        // With the old keys put back into the copy, the comparison covers the rest of the record.
        p.input_bits = players[i].input_bits;
        EXPECT_EQ(memcmp(&p, &players[i], sizeof p), 0) << "slot " << i << " changed beyond its keys";
    }
}

TEST_F(BotPlay, RestsBetweenGoalAndDrop)
{
    place(0, 0, 900, 500, East, BotHard);
    g_world.pucks[0].x = 1000;
    g_world.pucks[0].y = 500;
    g_world.match.phase_timer = 3000;
    bots_step();
    EXPECT_EQ(g_world.players[0].input_bits, 0);
}

TEST_F(BotPlay, SourceIsItsOwnPerMatchAndSlot)
{
    bot_seat(0, BotNormal, 1);
    bot_seat(1, BotNormal, 1);
    bot_seat(2, BotNormal, 2);
    EXPECT_NE(g_bots[0].random_state, g_bots[1].random_state);
    EXPECT_NE(g_bots[0].random_state, g_bots[2].random_state);
    uint32_t first = g_bots[0].random_state;
    bot_seat(0, BotNormal, 1);
    EXPECT_EQ(g_bots[0].random_state, first);
    EXPECT_NE(first, 0u);
    // A level out of range seats a normal player; unseating gives the slot back to a person.
    bot_seat(3, 9, 1);
    EXPECT_EQ(g_bots[3].level, BotNormal);
    bot_unseat(3);
    EXPECT_FALSE(bot_plays(3));
    EXPECT_EQ(bot_level_from_name("hard"), BotHard);
    EXPECT_EQ(bot_level_from_name("off"), BotOff);
    // An unknown name gives -1, distinct from BotOff; case counts.
    EXPECT_EQ(bot_level_from_name("Hard"), -1);
}

TEST_F(BotPlay, ChasesAFreePuckAndTakesIt)
{
    for (int32_t level : {BotEasy, BotNormal, BotHard}) {
        // A fresh world for each level; otherwise last_holder from the level before could pass
        // this one.
        SetUp();
        place(0, 0, 700, 600, West, level);
        g_world.pucks[0].x = 1100;
        g_world.pucks[0].y = 420;
        g_world.pucks[0].vy = 0.05;
        play(4000);
        EXPECT_EQ(g_world.pucks[0].last_holder, 0) << "level " << level;
    }
}

TEST_F(BotPlay, CarrierScoresPastAStandingKeeper)
{
    for (int32_t level : {BotEasy, BotNormal, BotHard}) {
        SetUp();
        place(0, 0, 1450, 600, East, level);
        place(1, 7, 1924, 515, West, BotOff);
        give_puck(0);
        play(5000);
        EXPECT_EQ(g_world.match.blue_goals, 1) << "level " << level;
    }
}

TEST_F(BotPlay, KeeperStopsAShotHeadingForTheCorner)
{
    // The same shot scores past a keeper who stands still and is kept out by one who plays.
    for (int32_t level : {BotOff, BotNormal, BotHard}) {
        SetUp();
        place(0, 7, 1924, 515, West, level);
        g_world.pucks[0].x = 1500;
        g_world.pucks[0].y = 545;
        // Unslowed, the shot covers the 424 px to the keeper's x in about 655 ms and drops 36 px
        // on the way, to y 581, which is 66 px from where he stands.
        g_world.pucks[0].vx = 0.65 * std::cos(0.085);
        g_world.pucks[0].vy = 0.65 * std::sin(0.085);
        play(1500);
        EXPECT_EQ(g_world.match.blue_goals, level == BotOff ? 1 : 0) << "level " << level;
    }
}

TEST_F(BotPlay, SwingsAtAnOpposingCarrierInReachButNotOverATeamMate)
{
    struct Case {
        bool mate_in_reach;
        bool carrier;
        bool swings;
    };
    for (Case c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
        SetUp();
        Player& me = place(0, 2, 1000, 500, East, BotHard);
        me.baseball_ms = 5000;
        // The head of the swing lies 50 ahead and 12 to the right: (1050, 512) facing east.
        place(1, 3, 1052, 514, West, BotOff);
        if (c.carrier) give_puck(1);
        // Even codes play with slot 0, odd ones against it. This mate is about 30 px from the
        // swing's head, the opponent about 3.
        if (c.mate_in_reach) place(2, 4, 1040, 540, East, BotOff);
        bots_step();
        // Only the swing bit is tested, since the player may skate or turn in the same frame.
        EXPECT_EQ((g_world.players[0].input_bits & InputSwing) != 0, c.swings)
            << "mate " << c.mate_in_reach << " carrier " << c.carrier;
    }
}

} // namespace
