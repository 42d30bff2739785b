// Choosing the frame's sound and playing it.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "match/sound.h"
#include "shell/driver.h"
#include "shell/platform_headless.h"
#include "world/world.h"

namespace {

// Checks how the frame's one sound is picked and then started. Each CollectCase row loads event
// codes into four players, the first puck and the match, and sound_collect must leave the winner
// in g_world.frame_sound and zero those sources. The later table test writes frame_sound itself,
// so sound_play is judged apart from the picking, through the list of files the headless platform
// records.
struct CollectCase {
    int player_sounds[4]; // slots 0 … 3
    int puck;
    int match;
    int expected;
};

class SoundCollect : public HostMatch, public ::testing::WithParamInterface<CollectCase> {};

TEST_P(SoundCollect, MatchOverPuckOverHighestSlot)
{
    const CollectCase& c = GetParam();
    g_world.match.player_count = 4;
    for (int i = 0; i < 4; i++) g_world.players[i].sound_event = c.player_sounds[i];
    // The scan favours higher slots, so a read past player_count would let this code win; the
    // all-zero row, which expects 0, would then fail.
    g_world.players[4].sound_event = SoundSmash; // beyond player_count: not looked at
    g_world.pucks[0].sound_event = c.puck;
    g_world.match.sound_event = c.match;
    sound_collect();
    EXPECT_EQ(g_world.frame_sound, c.expected);
    // A source left set would be collected again on the next call, so losing events must be
    // cleared as well as the winner.
    for (int i = 0; i < 4; i++) EXPECT_EQ(g_world.players[i].sound_event, 0);
    EXPECT_EQ(g_world.pucks[0].sound_event, 0);
    EXPECT_EQ(g_world.match.sound_event, 0);
}

// In the last row slot 3's code 3 beats slot 1's code 20, which shows that slot order decides and
// not the size of the code.
INSTANTIATE_TEST_SUITE_P(Priorities, SoundCollect,
                         ::testing::Values(CollectCase{{0, 0, 0, 0}, 0, 0, 0},
                                           CollectCase{{2, 0, 0, 0}, 1, 0, 1},   // puck bounce over boards
                                           CollectCase{{3, 0, 0, 0}, 0, 6, 6},   // countdown over collision
                                           CollectCase{{3, 0, 19, 0}, 0, 0, 19}, // higher slot wins
                                           CollectCase{{4, 2, 0, 0}, 0, 12, 12}, // taunt over all
                                           CollectCase{{0, 20, 0, 3}, 0, 0, 3}));

TEST_F(HostMatch, SoundPlaysOnlyKnownCodesAndOnlyWhenOn)
{
    headless_reset();
    struct {
        int sound_on;
        int code;
        const char* file; // null: nothing starts
    } table[] = {
        {1, 1, "sounds/bounce4.wav"},
        {1, 2, "sounds/bounce2.wav"},
        {1, 3, "sounds/bounce1.wav"},
        {1, 4, "sounds/bounce3.wav"},
        {1, 5, "sounds/prepare.wav"},
        {1, 6, "sounds/three.wav"},
        {1, 7, "sounds/two.wav"},
        {1, 8, "sounds/one.wav"},
        {1, 9, "sounds/fight.wav"},
        {1, 10, "sounds/buzzer.wav"},
        {1, 11, "sounds/score.wav"},
        {1, 12, "sounds/laugh.wav"},
        {1, 13, "sounds/lostlead.wav"},
        {1, 14, "sounds/tiedlead.wav"},
        {1, 15, "sounds/takenlead.wav"},
        {1, 16, "sounds/blueleads.wav"},
        {1, 17, "sounds/redleads.wav"},
        {1, 18, "sounds/teamstied.wav"},
        {1, 19, "sounds/air1.wav"},
        {1, 20, "sounds/smash.wav"},
        {1, 0, nullptr},
        {1, 21, nullptr},
        {1, -1, nullptr},
        {0, 9, nullptr},
    };
    for (const auto& row : table) {
        g_world.config.sound_on = row.sound_on;
        g_world.frame_sound = row.code;
        // The list grows from row to row, so each row is measured against its own starting length.
        size_t before = headless_sounds().size();
        sound_play();
        EXPECT_EQ(g_world.frame_sound, row.code); // playing does not clear it
        if (row.file) {
            // This has to stop the test on failure, because back() on an empty list is undefined.
            ASSERT_EQ(headless_sounds().size(), before + 1) << row.code;
            EXPECT_EQ(headless_sounds().back(), row.file);
        } else {
            EXPECT_EQ(headless_sounds().size(), before) << row.code;
        }
    }
}

} // namespace
