// A copy of the world is a keyframe: put back, it plays the same frames to the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "match/commands.h"
#include "match/match.h"
#include "render/bitmaps.h"
#include "render/scene.h"
#include "shell/driver.h"
#include "shell/platform.h"
#include "shell/platform_headless.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

constexpr int Players = 6;

struct Frame {
    int ms;
    Command commands[Players];
};

// Frames of a busy match: keys held for a while and changed, taunts, and SPACE now and then.
std::vector<Frame> script(uint32_t seed, int count)
{
    uint32_t r = seed;
    auto next = [&r](uint32_t below) {
        r = r * 1664525u + 1013904223u;
        return (r >> 8) % below;
    };
    std::vector<Frame> frames(count);
    Command held[Players] = {};
    for (Frame& f : frames) {
        f.ms = 1 + (int)next(33);
        for (int i = 0; i < Players; i++) {
            if (next(10) == 0) held[i].bits = (uint8_t)next(128);
            f.commands[i] = held[i];
            f.commands[i].taunt = next(200) == 0 ? SoundLaugh : 0;
            f.commands[i].cont = i == 0 && next(30) == 0;
        }
    }
    return frames;
}

class Keyframe : public testing::Test {
  protected:
    void SetUp() override
    {
        headless_reset();
        world_reset();
        config_defaults();
        g_world.config.max_players = Players;
        g_world.config.sound_on = 0;
        g_world.config.classic = 1;
        // A fast clock, so periods end, breaks hold and SPACE continues within the script.
        g_world.config.clock_step = 400;
        load_assets();
        messages_reset();
        window_open(g_world.config.width, g_world.config.height, "Skarvel");
        frame_surface_create(false);
        mode_start_host_offline();
        const int codes[Players] = {0, 1, 6, 7, 3, 2};
        for (int i = 0; i < Players; i++) {
            g_world.players[i].position_code = codes[i];
            text_format(g_world.players[i].nick, sizeof g_world.players[i].nick, "P%d", i);
        }
        g_world.link.host_in_game = 1;
        g_world.link.lobby_state = LobbyStarted;
        g_draw_picture = false;
    }
    void TearDown() override
    {
        g_draw_picture = true;
        surface_destroy();
        window_close();
    }

    // One frame as the driver runs it once the timer has given its length.
    static void play(const Frame& f)
    {
        for (int i = 0; i < Players; i++) command_submit(i, f.commands[i]);
        g_world.match.frame_ms = f.ms;
        compose_frame();
    }
};

TEST_F(Keyframe, ARestoredCopyPlaysTheSameFramesToTheSameRecords)
{
    const std::vector<Frame> warm_up = script(7, 400), frames = script(11, 500);
    for (const Frame& f : warm_up) play(f);
    const World key = g_world;
    ASSERT_TRUE(key == g_world);
    const uint64_t key_hash = world_hash(g_world);

    for (const Frame& f : frames) play(f);
    const World first = g_world;
    const uint64_t first_hash = world_hash(g_world);
    ASSERT_FALSE(first == key) << "the frames changed nothing";
    ASSERT_NE(first_hash, key_hash);
    ASSERT_GT(first.match.period + first.match.blue_goals + first.match.red_goals, 1) << "too quiet a match";

    g_world = key;
    EXPECT_EQ(world_hash(g_world), key_hash);
    for (const Frame& f : frames) play(f);
    EXPECT_TRUE(g_world == first);
    EXPECT_EQ(world_hash(g_world), first_hash);
    EXPECT_EQ(memcmp(g_world.players, first.players, sizeof first.players), 0);
    EXPECT_EQ(memcmp(&g_world.match, &first.match, sizeof first.match), 0);
}

// The hash sees one ulp of a skater, a message letter and a waiting announcement, and ignores what is only this
// machine's: its counter, its lobby note, its overlay facts and its view.
TEST_F(Keyframe, TheHashSeesTheMatchAndNotTheMachine)
{
    for (const Frame& f : script(3, 50)) play(f);
    message_add("Someone scores!!!");
    g_world.messages.life_ms[g_world.messages.next] = 0; // the slot a new message would take is spent
    const World base = g_world;
    const uint64_t h = world_hash(base);
    struct Change {
        const char* what;
        void (*apply)(World&);
        bool seen;
    };
    const Change changes[] = {
        {"skater x one ulp", [](World& w) { w.players[3].x = std::nextafter(w.players[3].x, 1e9); }, true},
        {"puck owner", [](World& w) { w.pucks[0].last_toucher ^= 1; }, true},
        {"random state", [](World& w) { w.rand_state++; }, true},
        {"message letter", [](World& w) { w.messages.text[w.messages.next == 0 ? 7 : w.messages.next - 1][3] ^= 1; },
         true},
        {"spent or left-over text",
         [](World& w) {
             w.messages.text[w.messages.next][0] ^= 1;
             w.messages.text[w.messages.next == 0 ? 7 : w.messages.next - 1][MessageTextSize - 1] ^= 1;
         },
         false},
        {"announcement", [](World& w) { w.outbox.texts.push_back("x"); }, true},
        {"command", [](World& w) { w.commands[2].bits ^= InputSwing; }, true},
        {"power-up", [](World& w) { w.spawner.list.items[3].kind ^= 1; }, true},
        {"counter reading", [](World& w) { w.match.last_count += 12345; }, false},
        {"lobby note", [](World& w) { w.lobby_status.note = LobbyNote::NoAnswer; }, false},
        {"overlay facts", [](World& w) { w.facts.go_ms += 5; }, false},
        {"view", [](World& w) { w.view.flipped ^= 1; }, false},
        {"window size", [](World& w) { w.config.width += 2; }, false},
    };
    for (const Change& c : changes) {
        World w = base;
        c.apply(w);
        EXPECT_EQ(world_hash(w) != h, c.seen) << c.what;
    }
}

// The hash is a value every build must agree on, whatever its compiler, drawing path or padding: a fresh world's,
// and the world's after a scripted stretch of play.
TEST_F(Keyframe, TheHashHasItsRecordedValues)
{
    EXPECT_EQ(world_hash(World{}), 11611905898326683173ull);
    for (const Frame& f : script(5, 300)) play(f);
    EXPECT_EQ(world_hash(g_world), 4744515854102709807ull);
}

} // namespace
