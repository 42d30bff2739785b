// The tick's vector lanes against the plain code: the same records, bit for bit, from the same start, over worlds
// built to reach the rare paths (boards, goal boxes, downed carriers, wild headings, NaNs, extreme timers).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "match/match.h"
#include "match/powerups.h"
#include "physics/contact.h"
#include "physics/lanes.h"
#include "physics/skater.h"
#include "physics/stick.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/outbox.h"
#include "world/world.h"

namespace {

// Everything the tick writes, as bytes and texts.
struct Picture {
    std::vector<unsigned char> bytes;
    std::vector<std::string> texts;
};

template <typename T> void add(std::vector<unsigned char>& out, const T& v)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

Picture picture()
{
    Picture p;
    add(p.bytes, g_world.players);
    add(p.bytes, g_world.pucks);
    add(p.bytes, g_world.match);
    add(p.bytes, g_world.extras);
    add(p.bytes, g_world.rand_state);
    add(p.bytes, g_world.spawner.countdown_ms);
    add(p.bytes, g_world.spawner.list.count);
    // Field by field: a power-up's padding is whatever its allocation held.
    for (int k = 0; k < g_world.spawner.list.count; k++) {
        const PowerUp& item = g_world.spawner.list.items[k];
        add(p.bytes, item.x);
        add(p.bytes, item.y);
        add(p.bytes, item.kind);
    }
    p.texts = g_world.outbox.texts;
    return p;
}

// A world snapshot that can be put back exactly, spawner items included.
struct TickStart {
    Player players[MaxPlayers];
    Puck pucks[MaxPucks];
    MatchState match;
    uint32_t rand_state;
    int32_t countdown;
    std::vector<PowerUp> items;

    static TickStart take()
    {
        TickStart w;
        memcpy(w.players, g_world.players, sizeof g_world.players);
        memcpy(w.pucks, g_world.pucks, sizeof g_world.pucks);
        w.match = g_world.match;
        w.rand_state = g_world.rand_state;
        w.countdown = g_world.spawner.countdown_ms;
        for (int k = 0; k < g_world.spawner.list.count; k++) w.items.push_back(g_world.spawner.list.items[k]);
        return w;
    }
    void put() const
    {
        memcpy(g_world.players, players, sizeof g_world.players);
        memcpy(g_world.pucks, pucks, sizeof g_world.pucks);
        g_world.match = match;
        g_world.rand_state = rand_state;
        g_world.spawner.countdown_ms = countdown;
        g_world.spawner.list = PowerUpList{};
        g_world.spawner.list.count = (int32_t)items.size();
        for (size_t k = 0; k < items.size(); k++) g_world.spawner.list.items[k] = items[k];
        g_world.outbox.texts.clear();
        messages_reset();
    }
};

// Values chosen to sit on and around the edges the step tests, with plain random ones between.
class WildWorld {
  public:
    explicit WildWorld(uint32_t seed) : rng_(seed) {}

    void build()
    {
        world_reset();
        config_defaults();
        messages_reset();
        g_world.outbox.texts.clear();
        g_world.mode.is_host = 1;
        match_init();
        g_world.match.player_count = (int)pick(0, 16);
        g_world.match.phase_timer = 0;
        g_world.match.gravity_left_ms = chance(0.3) ? 5 : 0;
        g_world.match.gravity_right_ms = chance(0.3) ? 5 : 0;
        g_world.config.clock_step = (int)pick(0, 3);
        for (int i = 0; i < MaxPlayers; i++) player(g_world.players[i], i);
        g_world.pucks[0].x = g_world.players[pick(0, 15)].x + uniform(-40, 40);
        g_world.pucks[0].y = g_world.players[pick(0, 15)].y + uniform(-40, 40);
        g_world.pucks[0].vx = uniform(-0.6, 0.6);
        g_world.pucks[0].vy = uniform(-0.6, 0.6);
        g_world.spawner.list = PowerUpList{};
        g_world.spawner.list.count = (int32_t)pick(0, MaxPowerUps);
        for (int k = 0; k < g_world.spawner.list.count; k++) {
            const Player& near = g_world.players[pick(0, 15)];
            g_world.spawner.list.items[k] =
                PowerUp{(int32_t)std::lround(std::isfinite(near.x) && std::fabs(near.x) < 1e6 ? near.x : 500) +
                            (int32_t)pick(-40, 40),
                        (int32_t)std::lround(std::isfinite(near.y) && std::fabs(near.y) < 1e6 ? near.y : 500) +
                            (int32_t)pick(-40, 40),
                        (uint8_t)pick(0, PowerUpKindCount)};
        }
    }

    int bits() { return (int)pick(0, 127); }

    // Every player's keys for a number of steps, drawn now; apply(step) hands them out.
    struct Keys {
        std::vector<int> bits;
        void apply(int step) const
        {
            for (int i = 0; i < MaxPlayers; i++) g_world.players[i].input_bits = bits[step * MaxPlayers + i];
        }
    };
    Keys keys(int steps)
    {
        Keys k;
        for (int n = 0; n < steps * MaxPlayers; n++) k.bits.push_back(bits());
        return k;
    }

  private:
    std::mt19937 rng_;

    int64_t pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    bool chance(double p) { return uniform(0, 1) < p; }
    template <typename T, size_t N> T one_of(const T (&values)[N]) { return values[pick(0, N - 1)]; }

    double coordinate(bool along_x)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double edges_x[] = {19.9, 20, 20.1, 2027.9, 2028, 2028.1, 30, 35, 115, 120, 1928, 1933, 2013, 2018};
        const double edges_y[] = {19.9, 20, 20.1, 1003.9, 1004, 1004.1, 405, 410, 615, 620, 512};
        const double wild[] = {nan, -0.0, 0.0, 1e300, -1e300, 1e9};
        const double r = uniform(0, 1);
        if (r < 0.02) return one_of(wild);
        if (r < 0.25) return (along_x ? one_of(edges_x) : one_of(edges_y)) + uniform(-2, 2);
        return along_x ? uniform(0, 2048) : uniform(0, 1024);
    }

    double speed()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double special[] = {0.0, -0.0, nan, 0.2, -0.2, 0.15, 0.2001, 1e300, -1e-300};
        return chance(0.2) ? one_of(special) : uniform(-0.35, 0.35);
    }

    void player(Player& p, int slot)
    {
        const int32_t int_edges[] = {INT32_MIN, -1, 0, 1, 549, 550, 551, 599, 600, 601, INT32_MAX};
        const int32_t healths[] = {INT32_MIN, -30000, -2, -1, 0, 1, 1999, 2000, 2001, INT32_MAX};
        const int16_t controls[] = {INT16_MIN, -500, -250, -1, 0, 1, 2, 250, INT16_MAX};
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Far off but inside the turn's offset limit, the wrap loops run some ten thousand times; beyond it, none.
        const double headings[] = {0.0, -0.0, nan, 3.1416, -3.1416, 6.283, 12.6, -12.6, 6e4, 2e9, -1e300};
        p.position_code = chance(0.1) ? (int32_t)pick(-20, 20) : (int32_t)((slot + pick(0, 1) * 2) % 16);
        p.x = coordinate(true);
        p.y = coordinate(false);
        if (slot > 0 && chance(0.25)) {
            // Close to the last one, for body contacts.
            p.x = g_world.players[slot - 1].x + uniform(-50, 50);
            p.y = g_world.players[slot - 1].y + uniform(-50, 50);
        }
        p.vx = speed();
        p.vy = speed();
        p.heading = chance(0.15) ? one_of(headings) : uniform(-7, 7);
        p.stride_phase = chance(0.1) ? one_of(headings) : uniform(0, 9);
        p.input_bits = bits();
        p.health = chance(0.4) ? one_of(healths) : (int32_t)pick(-3000, 2000);
        p.puck_control = chance(0.5) ? one_of(controls) : (int16_t)pick(-500, 250);
        p.sound_event = (int32_t)pick(0, 25);
        int32_t* timers[] = {&p.baseball_ms,       &p.axe_ms,      &p.mirror_ms, &p.network_ms, &p.invisibility_ms,
                             &p.baseball_swing_ms, &p.axe_swing_ms};
        for (int32_t* t : timers) *t = chance(0.5) ? one_of(int_edges) : (int32_t)pick(0, 20000);
    }
};

class TickLanes : public ::testing::Test {
  protected:
    void SetUp() override
    {
#ifdef SKARVEL_TICK_LANES
        // Every x86-64 machine we build for has AVX2; without it the lanes would never be checked here.
        ASSERT_TRUE(lanes_available()) << "this processor has no AVX2, so the lanes cannot be compared";
#else
        GTEST_SKIP() << "no vector lanes on this architecture: the plain code is all there is";
#endif
    }
    void TearDown() override
    {
        lanes_enable(true);
    }

    // Runs `pass` from the same start with the lanes off and on; returns the first difference, or "".
    template <typename Pass> static std::string compare(const TickStart& start, Pass pass)
    {
        start.put();
        lanes_enable(false);
        pass();
        const Picture plain = picture();
        start.put();
        lanes_enable(true);
        pass();
        const Picture lanes = picture();
        if (plain.texts != lanes.texts) return "announcements differ";
        if (plain.bytes.size() != lanes.bytes.size()) return "record sizes differ";
        for (size_t k = 0; k < plain.bytes.size(); k++)
            if (plain.bytes[k] != lanes.bytes[k]) return "byte " + std::to_string(k) + " of the records differs";
        return "";
    }
};

// One pass at a time, so a difference names the pass that made it.
TEST_F(TickLanes, EachPassGivesThePlainBitsOnWildWorlds)
{
    struct Pass {
        const char* name;
        void (*run)();
    };
    const Pass passes[] = {
        {"skaters", [] { skaters_step(g_world.match.player_count); }},
        // The skaters' word that everyone is apart decides whether the contact pass runs at all.
        {"skaters and contact",
         [] {
             bool apart = false;
             skaters_step(g_world.match.player_count, &apart);
             body_contact_step(apart);
         }},
        {"body contact", [] { body_contact_step(); }},
        {"sticks", [] { stick_step(); }},
        {"pickups", [] { powerup_pickups(); }},
    };
    for (uint32_t seed = 1; seed <= 3000; seed++) {
        WildWorld wild(seed);
        wild.build();
        const TickStart start = TickStart::take();
        for (const Pass& pass : passes) {
            const std::string diff = compare(start, pass.run);
            ASSERT_EQ(diff, "") << pass.name << ", seed " << seed;
        }
    }
}

// Whole milliseconds in sequence, keys changing every few, so what one pass leaves feeds the next.
TEST_F(TickLanes, MillisecondsInSequenceGiveThePlainBits)
{
    for (uint32_t seed = 1; seed <= 300; seed++) {
        WildWorld wild(seed * 7919);
        wild.build();
        const TickStart start = TickStart::take();
        const WildWorld::Keys keys = wild.keys(40);
        const std::string diff = compare(start, [&keys] {
            for (int ms = 0; ms < 200; ms++) {
                if (ms % 5 == 0) keys.apply(ms / 5);
                match_millisecond();
            }
        });
        ASSERT_EQ(diff, "") << "seed " << seed * 7919;
    }
}

// Whole ticks of random length: the lanes keep their own copies of the players across milliseconds and hand back to
// the records whenever anything but motion happens, so the records must match after every frame and, through the
// observer, after every millisecond.
TEST_F(TickLanes, TicksGiveThePlainBitsAfterEveryMillisecond)
{
    static std::vector<Picture>* seen = nullptr;
    match_observe_milliseconds([] { seen->push_back(picture()); });
    for (uint32_t seed = 1; seed <= 200; seed++) {
        WildWorld wild(seed * 104729);
        wild.build();
        const TickStart start = TickStart::take();
        const WildWorld::Keys keys = wild.keys(30);
        std::vector<int> lengths;
        std::mt19937 rng(seed);
        for (int f = 0; f < 30; f++) lengths.push_back(std::uniform_int_distribution<int>(0, 100)(rng));
        std::vector<Picture> runs[2];
        for (int lanes = 0; lanes < 2; lanes++) {
            start.put();
            lanes_enable(lanes == 1);
            seen = &runs[lanes];
            for (int f = 0; f < 30; f++) {
                keys.apply(f);
                g_world.match.frame_ms = lengths[f];
                match_tick();
                seen->push_back(picture());
                g_world.outbox.texts.clear();
            }
        }
        ASSERT_EQ(runs[0].size(), runs[1].size()) << "seed " << seed * 104729;
        for (size_t k = 0; k < runs[0].size(); k++) {
            ASSERT_EQ(runs[0][k].texts, runs[1][k].texts) << "seed " << seed * 104729 << ", picture " << k;
            if (runs[0][k].bytes != runs[1][k].bytes) {
                size_t b = 0;
                while (runs[0][k].bytes[b] == runs[1][k].bytes[b]) b++;
                FAIL() << "seed " << seed * 104729 << ", picture " << k << ", byte " << b;
            }
        }
    }
    match_observe_milliseconds(nullptr);
}

// Without an observer the records are written back only at the tick's end: the same records must come out.
TEST_F(TickLanes, TicksWithoutAnObserverGiveThePlainBits)
{
    for (uint32_t seed = 1; seed <= 300; seed++) {
        WildWorld wild(seed * 15485863);
        wild.build();
        const TickStart start = TickStart::take();
        const WildWorld::Keys keys = wild.keys(20);
        const std::string diff = compare(start, [&keys] {
            for (int f = 0; f < 20; f++) {
                keys.apply(f);
                g_world.match.frame_ms = 100;
                match_tick();
            }
        });
        ASSERT_EQ(diff, "") << "seed " << seed * 15485863;
    }
}

} // namespace
