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
#include "world/text.h"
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
        h.with_peer(k, [&] { in_game = g_world.link.client_in_game == 1; });
        ASSERT_TRUE(in_game) << "client " << k << " never entered the match";
    }
}

// Keys that carry the host's skater to the puck, then to the middle of the right goal and shoot, as the scenario
// generator's autopilot does.
std::vector<int> attack_keys(LinkHarness& h)
{
    std::vector<int> keys;
    h.with_peer(0, [&] {
        const Player& p = g_world.players[0];
        const Puck& puck = g_world.pucks[0];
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
    h.with_peer(peer, [&] { goals = g_world.match.blue_goals; });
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
        h.with_peer(0, [&] { left = strcmp(g_world.players[1].nick, InactivePlayerName) == 0; });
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
        EXPECT_EQ(count_sent(h, WireLeave, true), 3 * HostShutdownCopies) << "the shutdown notice thrice to each client";
        for (int k = 0; k < 4; k++) EXPECT_FALSE(h.running(k)) << "peer " << k << " outlived the host";
    });
}

TEST(LinkGolden, PeriodEndsAndSpaceContinues)
{
    check_twice("period_end", 2, 1, [](LinkHarness& h) {
        h.with_peer(0, [] { g_world.config.clock_step = 1000; }); // 1.2 s of play a period
        seat_and_start(h, {0, 1});
        h.frames(70, 100);
        int period = 0;
        h.with_peer(1, [&] { period = g_world.match.period; });
        EXPECT_EQ(period, 1);
        h.hold(0, {KeySpace});
        h.frames(2, 100);
        h.hold(0, {});
        h.frames(60, 100);
        h.with_peer(1, [&] { period = g_world.match.period; });
        EXPECT_EQ(period, 2) << "the client never saw the second period";
    });
}

using Bytes = std::vector<uint8_t>;

template <typename Encode> Bytes encoded(Encode encode)
{
    uint8_t buf[HostBufferSize];
    int len = encode(buf, (int)sizeof buf);
    return Bytes(buf, buf + len);
}

int count_of(const std::vector<LinkDatagram>& got, uint8_t type)
{
    int n = 0;
    for (const LinkDatagram& d : got) n += !d.bytes.empty() && d.bytes[0] == type;
    return n;
}

// True when no datagram of the log starts with one of our own first bytes.
bool only_plain_messages(const LinkHarness& h)
{
    for (const LinkDatagram& d : h.log()) {
        if (d.bytes.empty()) continue;
        uint8_t t = d.bytes[0];
        if (t == WireSeat || t == WireRefusal || t == WireKeepAlive) return false;
    }
    return true;
}

// A client that knows only the plain messages, scripted datagram by datagram, joins our host, takes a
// position, plays and leaves. Our host gives it nothing of ours, and it still gets into a match whose start it
// missed.
TEST(LinkGolden, PlainClientJoinsOurHostPlaysAndLeaves)
{
    auto script = [](LinkHarness& h) {
        int c = h.add_scripted_client();
        NetAddress host = h.host_address();
        h.frame(20);
        h.send(c, host, encoded([](uint8_t* b, int cap) { return join_encode(b, cap, "Plain", "Client", "Plain"); }));
        h.frame(20);
        std::vector<LinkDatagram> got = h.take(c);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes[0], WireLobbyList);
        EXPECT_EQ(got[0].bytes[1], 2);
        h.click_position(0, 0);
        h.frames(2, 20);
        h.send(c, host, encoded([](uint8_t* b, int cap) { return position_choice_encode(b, cap, 1, 13); }));
        h.frame(20);
        got = h.take(c);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().bytes[3 + 1], 13);
        h.hold(0, {KeyS});
        h.frames(2, 20);
        h.hold(0, {});
        bool started = false;
        h.with_peer(0, [&] { started = g_world.link.host_in_game == 1; });
        ASSERT_TRUE(started);
        // The start lists came, and come again while it has not played; no snapshot comes before its input.
        h.frames(6, 20);
        got = h.take(c);
        EXPECT_GE(count_of(got, WireSlotList), 2);
        EXPECT_GE(count_of(got, WirePositionList), 2);
        EXPECT_EQ(count_of(got, WireSnapshot), 0);
        for (int f = 0; f < 60; f++) {
            int bits = f < 30 ? InputLeft : InputUp;
            h.send(c, host, encoded([&](uint8_t* b, int cap) { return input_encode(b, cap, 1, bits); }));
            h.frame(20);
        }
        got = h.take(c);
        EXPECT_GE(count_of(got, WireSnapshot), 58);
        h.frames(5, 20);
        h.take(c);
        h.send(c, host, encoded([](uint8_t* b, int cap) { return leave_encode(b, cap, 1); }));
        h.frame(20);
        bool left = false;
        h.with_peer(0, [&] { left = strcmp(g_world.players[1].nick, InactivePlayerName) == 0; });
        EXPECT_TRUE(left);
        EXPECT_TRUE(only_plain_messages(h));
        h.close(0);
        h.frame(20);
        got = h.take(c);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().bytes, (Bytes{'q'}));
    };
    check_twice("plain_client", 2, 0, script);
}

// A host that knows only the plain messages, scripted, accepts our client: it reads our join up to its NUL,
// and our client uses nothing of ours with it beyond the join's resends and a choice's.
TEST(LinkGolden, PlainHostAcceptsOurClient)
{
    auto script = [](LinkHarness& h) {
        // The plain host's world: slot 0 its own, slot 1 the joiner.
        static Player players[MaxPlayers];
        for (Player& p : players) p = Player{};
        text_copy(players[0].nick, "Plainhost");
        text_copy(players[1].nick, "Guest1");
        for (int i = 0; i < 2; i++) players[i].position_code = -1;
        auto lobby_list = [&] {
            return encoded([&](uint8_t* b, int cap) { return lobby_list_encode(b, cap, 2, 2, players); });
        };
        h.frame(20);
        std::vector<LinkDatagram> got = h.take(0);
        ASSERT_EQ(got.size(), 1u);
        NetAddress client = got[0].from;
        Bytes plain = encoded([](uint8_t* b, int cap) { return join_encode(b, cap, "Player", "One", "Guest1"); });
        ASSERT_GT(got[0].bytes.size(), plain.size());
        EXPECT_EQ(Bytes(got[0].bytes.begin(), got[0].bytes.begin() + (long)plain.size()), plain)
            << "up to its NUL, our join is the plain one";
        // The first list was lost: the join comes again.
        h.frames(13, 20);
        EXPECT_EQ(count_of(h.take(0), WireJoin), 1);
        h.send(0, client, lobby_list());
        h.frames(40, 20);
        EXPECT_TRUE(h.take(0).empty()) << "answered: no more joins, and no keep-alive to a plain host";
        int slot = 0, max = 0;
        h.with_peer(1, [&] {
            slot = g_world.match.local_player;
            max = g_world.match.host_max_players;
        });
        EXPECT_EQ(slot, 1);
        EXPECT_EQ(max, 2);

        // A choice whose list is lost goes again, plain, until a list comes.
        h.click_position(1, 13);
        h.frame(20);
        EXPECT_EQ(h.take(0).back().bytes, (Bytes{'i', 1, 13}));
        h.frames(13, 20);
        EXPECT_EQ(h.take(0).back().bytes, (Bytes{'i', 1, 13}));
        players[1].position_code = 13;
        players[0].position_code = 0;
        h.send(0, client, lobby_list());
        h.frames(20, 20);
        EXPECT_TRUE(h.take(0).empty());

        // The start, and the match: inputs go, snapshots are applied.
        h.send(0, client, encoded([&](uint8_t* b, int cap) { return slot_list_encode(b, cap, 2, 1, players); }));
        h.send(0, client, encoded([&](uint8_t* b, int cap) { return position_list_encode(b, cap, 2, players); }));
        h.frames(2, 20);
        bool in_game = false;
        h.with_peer(1, [&] { in_game = g_world.link.client_in_game == 1; });
        ASSERT_TRUE(in_game);
        h.hold(1, {KeyRight});
        for (int f = 0; f < 20; f++) {
            static Puck puck;
            static MatchState match;
            static PowerUpList power_ups;
            players[1].x = 300 + f;
            match.clock_ms = 1200000 - 1000 * f;
            h.send(0, client, encoded([&](uint8_t* b, int cap) {
                       return snapshot_encode(b, cap, players, 2, puck, 0, match, power_ups);
                   }));
            h.frame(20);
        }
        got = h.take(0);
        EXPECT_GE(count_of(got, WireInput), 20);
        for (const LinkDatagram& d : got) {
            if (d.bytes[0] == WireInput) {
                EXPECT_EQ(d.bytes, (Bytes{'k', 1, InputRight}));
            }
        }
        double x = 0;
        h.with_peer(1, [&] { x = g_world.players[1].x; });
        EXPECT_EQ(x, 319);
        h.send(0, client, Bytes{'q'});
        h.frames(2, 20);
        EXPECT_FALSE(h.running(1));
        got = h.take(0);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().bytes, (Bytes{'q', 1}));
        EXPECT_TRUE(only_plain_messages(h));
    };
    WireHashes a, b;
    {
        LinkHarness h(0, 1, true);
        script(h);
        a = {h.hash_host_to_clients(), h.hash_clients_to_host(), h.log().size()};
    }
    {
        LinkHarness h(0, 1, true);
        script(h);
        b = {h.hash_host_to_clients(), h.hash_clients_to_host(), h.log().size()};
    }
    EXPECT_EQ(a.host_to_clients, b.host_to_clients);
    EXPECT_EQ(a.clients_to_host, b.clients_to_host);
    golden_check("wire.txt", {{"plain_host.host_to_clients", golden_hex(a.host_to_clients)},
                              {"plain_host.clients_to_host", golden_hex(a.clients_to_host)}});
}

} // namespace
