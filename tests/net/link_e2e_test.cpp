// The link with real processes on loopback: one slot per client, a full lobby's refusal, a join under a
// lobby flood, matches that start through a lossy relay, and a client that starts before its host.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "match/match.h"
#include "net/e2e_harness.h"
#include "net/host.h"
#include "net/peer.h"
#include "net/relay_harness.h"
#include "net/wire.h"

namespace {

constexpr int WindowHeight = 436; // resolution 0

using Bytes = std::vector<uint8_t>;

std::string click_row(int at_ms, int code)
{
    return "at " + std::to_string(at_ms) + " click 10 " + std::to_string(e2e_lobby_row_y(WindowHeight, code)) + "\n";
}

E2eSettings settings(const std::string& nick, int max_players, int port = 0)
{
    E2eSettings s;
    s.name_a = nick + "A";
    s.name_b = nick + "B";
    s.nick = nick;
    s.max_players = max_players;
    s.sound_on = 0;
    s.port = port;
    return s;
}

std::string tail(const E2eLan& lan, int index, size_t bytes = 1500)
{
    std::string text = lan.output_text(index);
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

// The first dump at which a field has a value; null when none.
const E2eDump* first_dump_with(const E2eOutput& out, const std::string& key, int64_t value)
{
    for (const E2eDump& d : out.dumps) {
        if (d.get(key) == value) return &d;
    }
    return nullptr;
}

#define REQUIRE_PROGRAMS()                                                                                             \
    do {                                                                                                               \
        if (E2eLan::program().empty() || E2eRelay::program().empty()) GTEST_SKIP() << "programs not built";            \
    } while (0)

// What a peer receives, datagram by datagram, until `enough` says so (then a short grace for more) or
// the time is up; a slow host (a sanitizer build) only makes it wait longer.
std::vector<Bytes> collect(const Peer& peer, int ms, const std::function<bool(const std::vector<Bytes>&)>& enough)
{
    std::vector<Bytes> got;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until && !enough(got)) {
        bool ok = false;
        Bytes b = peer.receive(&ok, 20);
        if (ok) got.push_back(b);
    }
    for (bool ok = true; ok;) {
        Bytes b = peer.receive(&ok, 50);
        if (ok) got.push_back(b);
    }
    return got;
}

int count_type(const std::vector<Bytes>& got, uint8_t type)
{
    int n = 0;
    for (const Bytes& b : got) n += !b.empty() && b[0] == type;
    return n;
}

TEST(LinkLobby, OneSlotPerSocketAndAFullLobbyRefusesTheNext)
{
    REQUIRE_PROGRAMS();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    int host = lan.add("host", settings("Hosty", 16), "limit 20000\nfps 100\nevery 100 dump\n");
    ASSERT_TRUE(lan.start_all()) << tail(lan, host);

    // Fifteen joins from one socket: one slot, and every one of them is answered with it; the lobby list, 717
    // bytes for a join of 20, only within the budget of an address that has not shown it receives.
    Peer same;
    for (int i = 0; i < 15; i++) {
        ASSERT_TRUE(same.send((uint16_t)lan.port, marked_join_bytes("Same", "Socket", "Same")));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<Bytes> answers =
        collect(same, 3000, [](const std::vector<Bytes>& got) { return count_type(got, WireSeat) >= 15; });
    int seats = 0, lists = 0;
    for (const Bytes& b : answers) {
        ASSERT_FALSE(b.empty());
        if (b[0] == WireSeat) {
            seats++;
            ASSERT_GE(b.size(), 2u);
            EXPECT_EQ(b[1], 1) << "a repeated join names the same slot";
        } else if (b[0] == WireLobbyList) {
            lists++;
            EXPECT_EQ(b[1], 2) << "a repeated join takes no slot";
        }
    }
    EXPECT_GE(seats, 15);
    EXPECT_GE(lists, 1);
    EXPECT_LE(lists, HostListBurst + 2);

    // Fourteen more sockets fill the sixteen slots; each learns its own slot.
    std::vector<std::unique_ptr<Peer>> others;
    std::vector<int> slot_of;
    for (int i = 0; i < 14; i++) {
        others.push_back(std::make_unique<Peer>());
        std::string nick = "P" + std::to_string(i + 2);
        ASSERT_TRUE(others.back()->send((uint16_t)lan.port, marked_join_bytes("A", "B", nick.c_str())));
        int slot = -1;
        auto seated = [](const std::vector<Bytes>& got) { return count_type(got, WireSeat) >= 1; };
        for (const Bytes& b : collect(*others.back(), 2000, seated)) {
            if (!b.empty() && b[0] == WireSeat && b.size() >= 2) slot = b[1];
        }
        slot_of.push_back(slot);
    }
    for (int i = 0; i < 14; i++) EXPECT_EQ(slot_of[i], i + 2);
    // Everybody keeps their slot, however slowly this went: our clients send keep-alives too.
    same.send((uint16_t)lan.port, Bytes{WireKeepAlive, 1});
    for (int i = 0; i < 14; i++) others[i]->send((uint16_t)lan.port, Bytes{WireKeepAlive, (uint8_t)slot_of[i]});

    Peer sixteenth;
    ASSERT_TRUE(sixteenth.send((uint16_t)lan.port, marked_join_bytes("Late", "Comer", "Late")));
    std::vector<Bytes> refused = collect(sixteenth, 2000, [](const std::vector<Bytes>& got) { return !got.empty(); });
    ASSERT_EQ(refused.size(), 1u) << "one refusal and nothing else";
    EXPECT_EQ(refused[0], refusal_bytes(RefusalLobbyFull));
    // The host's own view, before anybody's five silent seconds are up.
    ASSERT_TRUE(lan.wait_for_dump(host, [](const E2eDump& d) { return d.get("joined_count") == 16; }, 2000));
    E2eOutput h = lan.output(host);
    ASSERT_FALSE(h.dumps.empty());
    const E2eDump& full = h.dumps.back();
    EXPECT_EQ(full.get("joined_count"), 16);
    ASSERT_EQ(full.players.size(), 16u);
    EXPECT_EQ(full.players[1].nick, "Same");
    EXPECT_EQ(full.players[15].nick, "P15");

    // A real client is told so, and stops asking.
    int late = lan.add("late", settings("Later", 0), "limit 1500\nevery 100 dump\n");
    lan.start(late);
    ASSERT_TRUE(lan.wait(late, 10000));
    E2eOutput l = lan.output(late);
    ASSERT_FALSE(l.dumps.empty());
    EXPECT_EQ(l.dumps.back().get("refusal"), RefusalLobbyFull);
    EXPECT_EQ(l.dumps.back().get("host_max_players"), 0);
    lan.kill_hard(host);
}

// A sender of lobby junk that never makes a join of its own: a join from a flooding socket would
// rightly take a slot.
struct Flood {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> sent{0};
    std::thread thread;

    void start(int port, int per_second)
    {
        thread = std::thread([this, port, per_second] {
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons((uint16_t)port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            std::mt19937 rng(4242);
            const std::vector<std::string> crafted = {
                std::string("A\x01", 2), std::string("A"),       std::string("i\x01\x02"), std::string("k\x01\x7f"),
                std::string("q\x01"),    std::string("q"),       std::string("Y\x01"),     std::string("p\x02\x02"),
                std::string(1, '\0'),    std::string(3000, 'A'),
            };
            char junk[1500];
            auto begin = std::chrono::steady_clock::now();
            int64_t n = 0;
            while (!stop) {
                // Paced in one-millisecond bursts.
                int64_t due =
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin)
                        .count() *
                    per_second / 1000000;
                for (; n < due; n++) {
                    if (n % 2 == 0) {
                        size_t len = 1 + rng() % 200;
                        for (size_t i = 0; i < len; i++) junk[i] = (char)rng();
                        if (junk[0] == (char)WireJoin) junk[0] = 'x';
                        sent += sendto(fd, junk, len, MSG_DONTWAIT, (sockaddr*)&to, sizeof to) > 0;
                    } else {
                        const std::string& m = crafted[rng() % crafted.size()];
                        sent += sendto(fd, m.data(), m.size(), MSG_DONTWAIT, (sockaddr*)&to, sizeof to) > 0;
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            close(fd);
        });
    }
    ~Flood()
    {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

TEST(LinkLobby, JoinIsAnsweredWithinASecondUnderAFlood)
{
    REQUIRE_PROGRAMS();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    int host = lan.add("host", settings("Hosty", 2), "limit 20000\nevery 100 dump\n");
    int client = lan.add("client", settings("Real", 0), "limit 20000\nevery 20 dump\n");
    lan.start(host);
    ASSERT_TRUE(lan.wait_for_line(host, "start", 10000)) << tail(lan, host);
    Flood flood;
    flood.start(lan.port, 50000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    int64_t sent_before = flood.sent;
    auto t0 = std::chrono::steady_clock::now();
    lan.start(client);
    ASSERT_TRUE(lan.wait_for_line(client, "start", 5000));
    // Until the client is answered and the host's own view has it (any failure shows below).
    lan.wait_for_dump(client, [](const E2eDump& d) { return d.get("host_max_players") == 2; }, 3000);
    lan.wait_for_dump(host, [](const E2eDump& d) { return d.get("joined_count") >= 2; }, 3000);
    int64_t flood_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    int64_t rate = (flood.sent - sent_before) * 1000 / flood_ms;
    flood.stop = true;
    flood.thread.join();
    lan.kill_hard(client);
    lan.kill_hard(host);
    RecordProperty("flood_per_second", std::to_string(rate));
    EXPECT_GE(rate, 45000) << "the flood fell short of its rate";

    E2eOutput c = lan.output(client);
    const E2eDump* in = first_dump_with(c, "host_max_players", 2);
    ASSERT_NE(in, nullptr) << "never answered\n" << tail(lan, client);
    RecordProperty("join_answered_ms", std::to_string(in->get("t")));
    EXPECT_LE(in->get("t"), 1000);
    EXPECT_EQ(in->get("local_player"), 1);
    // The host kept its frames going in the flood.
    E2eOutput h = lan.output(host);
    ASSERT_GE(h.dumps.size(), 10u);
    const E2eDump& last = h.dumps.back();
    EXPECT_EQ(last.get("joined_count"), 2) << "no junk took a slot";
}

// The host at 60 frames a second under 50,000 datagrams a second: ten joins one after another, each resent
// every 250 ms as our client does, are each seated within a second.
TEST(LinkLobby, TenJoinsAreSeatedWithinASecondUnderAFloodAtSixtyFrames)
{
    REQUIRE_PROGRAMS();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    int host = lan.add("host", settings("Hosty", 16), "limit 30000\nfps 60\nevery 100 dump\n");
    lan.start(host);
    ASSERT_TRUE(lan.wait_for_line(host, "start", 10000)) << tail(lan, host);
    Flood flood;
    flood.start(lan.port, 50000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int64_t sent_before = flood.sent;
    auto t_flood = std::chrono::steady_clock::now();
    std::vector<int64_t> answered_ms;
    std::vector<std::unique_ptr<Peer>> joiners;
    for (int run = 0; run < 10; run++) {
        joiners.push_back(std::make_unique<Peer>());
        const Peer& p = *joiners.back();
        std::string nick = "J" + std::to_string(run);
        const Bytes join = marked_join_bytes("a", "b", nick.c_str(), 0x1000u + (uint32_t)run);
        auto t0 = std::chrono::steady_clock::now();
        auto next = t0;
        int64_t ms = -1;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(2000) && ms < 0) {
            if (std::chrono::steady_clock::now() >= next) {
                p.send((uint16_t)lan.port, join);
                next += std::chrono::milliseconds(250);
            }
            bool ok = false;
            Bytes b = p.receive(&ok, 10);
            if (ok && b.size() >= 11 && b[0] == WireSeat && get_u32(b.data() + 7) == 0x1000u + (uint32_t)run) {
                ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                         .count();
            }
        }
        answered_ms.push_back(ms);
    }
    int64_t flood_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t_flood).count();
    int64_t rate = (flood.sent - sent_before) * 1000 / std::max<int64_t>(flood_ms, 1);
    flood.stop = true;
    flood.thread.join();
    lan.kill_hard(host);
    RecordProperty("flood_per_second", std::to_string(rate));
    EXPECT_GE(rate, 45000) << "the flood fell short of its rate";
    std::string times;
    for (int64_t ms : answered_ms) times += std::to_string(ms) + " ";
    RecordProperty("seated_ms", times);
    for (int run = 0; run < 10; run++) {
        EXPECT_GE(answered_ms[run], 0) << "join " << run << " never seated; times: " << times;
        EXPECT_LE(answered_ms[run], 1000) << "join " << run << "; times: " << times;
        // Drained by time and served before the flooder, a join is seated in its first frames: neither lost
        // (its resend would be needed) nor queued behind the flood.
        EXPECT_LT(answered_ms[run], 250) << "join " << run << "; times: " << times;
    }
}

// One host, one client, and a relay that loses, duplicates and reorders a fifth of everything both
// ways from the very first datagram; the host ends the match and its shutdown must reach the client every
// time (three notices are all lost in about 0.8 % of such matches), not leave it waiting out its silence.
TEST(LinkLossy, TenMatchesStartAndEndOnBothSides)
{
    REQUIRE_PROGRAMS();
    constexpr int Matches = 10;
    std::vector<std::unique_ptr<E2eLan>> lans;
    std::vector<std::unique_ptr<E2eRelay>> relays;
    const std::string every = "limit 15000\nfps 60\nevery 100 dump\n";
    for (int m = 0; m < Matches; m++) {
        lans.push_back(std::make_unique<E2eLan>());
        E2eLan& lan = *lans.back();
        ASSERT_FALSE(lan.root.empty());
        relays.push_back(std::make_unique<E2eRelay>());
        RelayOdds odds;
        odds.loss = odds.dup = odds.reorder = 0.2;
        odds.seed = (unsigned)(m + 1);
        ASSERT_TRUE(relays.back()->start(lan.root, lan.port, odds));
        // S is held from the first second until the match has begun: it acts once the lobby is ready.
        lan.add("host", settings("Hosty", 2),
                every + click_row(300, 0) + "at 1000 key down s\ngame 200 key up s\ngame 2500 close\n");
        lan.add("client", settings("Lossy", 0, relays.back()->port), every + click_row(1000, 1));
    }
    for (auto& lan : lans) {
        lan->start(0);
        ASSERT_TRUE(lan->wait_for_line(0, "start", 10000));
    }
    for (auto& lan : lans) lan->start(1);
    for (auto& lan : lans) EXPECT_TRUE(lan->wait_all(14000));

    int started = 0;
    std::string ends;
    for (int m = 0; m < Matches; m++) {
        SCOPED_TRACE("match " + std::to_string(m + 1) + " " + relays[m]->last_stats());
        E2eOutput h = lans[m]->output(0);
        E2eOutput c = lans[m]->output(1);
        bool both = h.game_t >= 0 && c.game_t >= 0;
        EXPECT_GE(h.game_t, 0) << tail(*lans[m], 0);
        EXPECT_GE(c.game_t, 0) << tail(*lans[m], 1);
        if (!both) continue;
        // Duplicated joins took no second slot.
        for (const E2eDump& d : h.dumps) EXPECT_LE(d.get("joined_count"), 2);
        // The client plays from the host's snapshots: at the faceoff it stands on its spot.
        const E2eDump* d = c.dump_from(c.game_t + 1500);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->players.size(), 2u);
        EXPECT_EQ(d->get("local_player"), 1);
        EXPECT_NEAR(d->players[1].x, FaceoffSpots[1].x, 1.0);
        EXPECT_NEAR(d->players[0].x, FaceoffSpots[0].x, 1.0);
        started++;
        // The host's goodbye ended the client's match: on the two machines' common clock, soon after the host.
        EXPECT_EQ(h.end_reason, "close");
        EXPECT_EQ(c.end_reason, "link") << tail(*lans[m], 1);
        if (h.end_t < 0 || c.end_t < 0) continue;
        auto host_end = lans[m]->machines[0].launched + std::chrono::milliseconds(h.end_t);
        auto client_end = lans[m]->machines[1].launched + std::chrono::milliseconds(c.end_t);
        int64_t after = std::chrono::duration_cast<std::chrono::milliseconds>(client_end - host_end).count();
        ends += std::to_string(after) + " ";
        EXPECT_LE(after, 1000) << "the client waited for a host that had said goodbye";
    }
    RecordProperty("matches_started", std::to_string(started));
    RecordProperty("client_end_after_host_ms", ends);
}

TEST(LinkLobby, ClientStartedBeforeItsHostGetsInWithinASecond)
{
    REQUIRE_PROGRAMS();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    int host = lan.add("host", settings("Hosty", 2), "limit 2500\nevery 20 dump\n");
    int client = lan.add("client", settings("Early", 0), "limit 6000\nevery 20 dump\n");
    lan.start(client);
    // The host comes up once the client has joined for 2.5 s by its own clock: its resends have slowed down.
    ASSERT_TRUE(lan.wait_for_own_ms(client, 2500, 5000)) << tail(lan, client);
    lan.start(host);
    ASSERT_TRUE(lan.wait_all(10000));
    E2eOutput h = lan.output(host);
    E2eOutput c = lan.output(client);
    const E2eDump* seated = first_dump_with(h, "joined_count", 2);
    ASSERT_NE(seated, nullptr) << tail(lan, host);
    RecordProperty("host_seated_client_ms", std::to_string(seated->get("t")));
    EXPECT_LE(seated->get("t"), 1000);
    const E2eDump* in = first_dump_with(c, "host_max_players", 2);
    ASSERT_NE(in, nullptr) << tail(lan, client);
    int64_t host_started_at = -lan.launch_lag_ms(client); // on the client's clock
    RecordProperty("client_in_lobby_after_host_start_ms", std::to_string(in->get("t") - host_started_at));
    EXPECT_GE(in->get("t"), host_started_at);
    EXPECT_LE(in->get("t"), host_started_at + 1000);
}

} // namespace
