// Choosing the frame's sound and playing it.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "match/sound.h"
#include "shell/driver.h"
#include "shell/platform_headless.h"

namespace {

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
    g_match.player_count = 4;
    for (int i = 0; i < 4; i++) g_players[i].sound_event = c.player_sounds[i];
    g_players[4].sound_event = SoundSmash; // beyond player_count: not looked at
    g_pucks[0].sound_event = c.puck;
    g_match.sound_event = c.match;
    sound_collect();
    EXPECT_EQ(g_frame_sound, c.expected);
    for (int i = 0; i < 4; i++) EXPECT_EQ(g_players[i].sound_event, 0);
    EXPECT_EQ(g_pucks[0].sound_event, 0);
    EXPECT_EQ(g_match.sound_event, 0);
}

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
        {1, SoundPuckBounce, "sounds/bounce4.wav"},
        {1, SoundSmash, "sounds/smash.wav"},
        {1, SoundLaugh, "sounds/laugh.wav"},
        {1, 0, nullptr},
        {1, 21, nullptr},
        {1, -1, nullptr},
        {0, SoundFight, nullptr},
    };
    for (const auto& row : table) {
        g_config.sound_on = row.sound_on;
        g_frame_sound = row.code;
        size_t before = headless_sounds().size();
        sound_play();
        EXPECT_EQ(g_frame_sound, row.code); // playing does not clear it
        if (row.file) {
            ASSERT_EQ(headless_sounds().size(), before + 1) << row.code;
            EXPECT_EQ(headless_sounds().back(), row.file);
        } else {
            EXPECT_EQ(headless_sounds().size(), before) << row.code;
        }
    }
}

} // namespace
