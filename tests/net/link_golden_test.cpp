// Scripted matches over the in-process link: the same script gives the same datagrams on every run, and their
// hashes match the golden ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "golden/golden.h"
#include "net/client.h"
#include "net/host.h"
#include "net/link_harness.h"
#include "net/wire.h"
#include "world/config.h"
#include "world/world.h"

namespace {

struct WireHashes {
    uint64_t host_to_clients, clients_to_host;
    size_t datagrams;
};

using Script = std::function<void(LinkHarness&)>;

WireHashes play(int max_players, int clients, const Script& script)
{
    LinkHarness h(max_players, clients);
    script(h);
    return {h.hash_host_to_clients(), h.hash_clients_to_host(), h.log().size()};
}

// Runs the script twice, each time on fresh peers, and checks both runs and the golden hashes.
void check_twice(const std::string& name, int max_players, int clients, const Script& script)
{
    WireHashes a = play(max_players, clients, script);
    WireHashes b = play(max_players, clients, script);
    EXPECT_EQ(a.host_to_clients, b.host_to_clients) << name << ": the host's datagrams differ between two runs";
    EXPECT_EQ(a.clients_to_host, b.clients_to_host) << name << ": the clients' datagrams differ between two runs";
    EXPECT_EQ(a.datagrams, b.datagrams);
    golden_check("wire.txt", {{name + ".host_to_clients", golden_hex(a.host_to_clients)},
                              {name + ".clients_to_host", golden_hex(a.clients_to_host)}});
}

// Lobby: everybody takes the given position, the host presses S; frames until every client is in the match.
void seat_and_start(LinkHarness& h, const std::vector<int>& codes)
{
    h.frames(3, 20); // the joins arrive, one a frame
    for (int k = 0; k < h.peers(); k++) {
        h.click_position(k, codes[k]);
        h.frames(2, 20);
    }
    h.frames(h.peers() + 2, 20); // the host's lobby takes one datagram a frame
    h.hold(0, {KeyS});
    h.frames(2, 20);
    h.hold(0, {});
    h.frames(2, 20);
    for (int k = 1; k < h.peers(); k++) {
        bool in_game = false;
        h.with_peer(k, [&] { in_game = g_link.client_in_game == 1; });
        ASSERT_TRUE(in_game) << "client " << k << " never entered the match";
    }
}

// Keys that carry the host's skater to the puck, then to the middle of the right goal and shoot, as the scenario
// generator's autopilot does.
std::vector<int> attack_keys(LinkHarness& h)
{
    std::vector<int> keys;
    h.with_peer(0, [&] {
        const Player& p = g_players[0];
        const Puck& puck = g_pucks[0];
        if (p.puck_control > 0) {
            double target = 515 - puck.y;
            keys.push_back(KeyRight);
            if (target > 20) keys.push_back(KeyDown);
            if (target < -20) keys.push_back(KeyUp);
            if (std::abs(target) <= 20 && std::abs(p.heading - 1.5708) < 1e-9 && puck.x > 900) keys.push_back(KeyZ);
        } else {
            double s = std::sin(p.heading), c = std::cos(p.heading);
            double bx = p.x + (28 * s - 12 * c) * 1.28 + 3, by = p.y - 35.84 * c - 15.36 * s + 3;
            double dx = puck.x - bx, dy = puck.y - by;
            if (dx > 4) keys.push_back(KeyRight);
            if (dx < -4) keys.push_back(KeyLeft);
            if (dy > 4) keys.push_back(KeyDown);
            if (dy < -4) keys.push_back(KeyUp);
        }
    });
    return keys;
}

// Datagrams of one type, from the host (true) or from the clients.
int count_sent(const LinkHarness& h, uint8_t type, bool from_host)
{
    int n = 0;
    for (const LinkDatagram& d : h.log()) {
        if ((d.from_peer == 0) == from_host && !d.bytes.empty() && d.bytes[0] == type && d.to_peer >= 0) n++;
    }
    return n;
}

int blue_goals(LinkHarness& h, int peer)
{
    int goals = 0;
    h.with_peer(peer, [&] { goals = g_match.blue_goals; });
    return goals;
}

TEST(LinkGolden, TwoPlayersJoinSkateScoreAndLeave)
{
    check_twice("two_players", 2, 1, [](LinkHarness& h) {
        seat_and_start(h, {0, 13});
        h.frames(50, 100); // the faceoff countdown and the drop
        h.hold(1, {KeyLeft, KeyUp});
        int frames = 0;
        while (blue_goals(h, 0) == 0 && frames < 3000) {
            h.hold(0, attack_keys(h));
            h.frame(20);
            frames++;
        }
        ASSERT_EQ(blue_goals(h, 0), 1) << "the host's attack never scored";
        EXPECT_GT(count_sent(h, WireInput, false), 100);
        h.hold(0, {});
        h.frames(40, 100); // the goal's hold and the message
        EXPECT_EQ(blue_goals(h, 1), 1) << "the client never saw the goal";
        h.close(1);
        h.frames(3, 20);
        EXPECT_FALSE(h.running(1));
        EXPECT_TRUE(h.running(0));
        bool left = false;
        h.with_peer(0, [&] { left = strcmp(g_players[1].nick, InactivePlayerName) == 0; });
        EXPECT_TRUE(left) << "the host never heard the leave";
    });
}

TEST(LinkGolden, FourPlayersTauntSkateAndTheHostShutsDown)
{
    check_twice("four_players", 4, 3, [](LinkHarness& h) {
        seat_and_start(h, {0, 1, 6, 9});
        h.frames(50, 100);
        const std::vector<std::vector<int>> keys = {
            {KeyRight, KeyZ}, {KeyLeft}, {KeyUp, KeyRight, KeyC}, {KeyDown, KeyX}};
        for (int round = 0; round < 6; round++) {
            for (int k = 0; k < 4; k++) h.hold(k, keys[(k + round) % 4]);
            h.frames(10, 16);
            // A taunt from one peer a round, the host's own among them.
            h.hold(round % 4, {KeyD});
            h.frame(16);
        }
        EXPECT_EQ(count_sent(h, WireTaunt, false), 4); // rounds 1, 2, 3 and 5
        h.close(0);
        h.frames(3, 20);
        EXPECT_EQ(count_sent(h, WireLeave, true), 3) << "a shutdown notice to each client";
        for (int k = 0; k < 4; k++) EXPECT_FALSE(h.running(k)) << "peer " << k << " outlived the host";
    });
}

TEST(LinkGolden, PeriodEndsAndSpaceContinues)
{
    check_twice("period_end", 2, 1, [](LinkHarness& h) {
        h.with_peer(0, [] { g_config.clock_step = 1000; }); // 1.2 s of play a period
        seat_and_start(h, {0, 1});
        h.frames(70, 100);
        int period = 0;
        h.with_peer(1, [&] { period = g_match.period; });
        EXPECT_EQ(period, 1);
        h.hold(0, {KeySpace});
        h.frames(2, 100);
        h.hold(0, {});
        h.frames(60, 100);
        h.with_peer(1, [&] { period = g_match.period; });
        EXPECT_EQ(period, 2) << "the client never saw the second period";
    });
}

} // namespace
