// The host with real processes on loopback against raw sockets that do not play by the rules: what it sends
// to addresses that never showed they receive, squatters and kicks, forged answers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/discovery.h"
#include "net/e2e_harness.h"
#include "net/host.h"
#include "net/peer.h"
#include "net/wire.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

E2eSettings host_settings(int max_players)
{
    E2eSettings s;
    s.name_a = "HostyA";
    s.name_b = "HostyB";
    s.nick = "Hosty";
    s.max_players = max_players;
    s.sound_on = 0;
    return s;
}

std::string tail(const E2eLan& lan, int index, size_t bytes = 1500)
{
    std::string text = lan.output_text(index);
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

#define REQUIRE_HEADLESS()                                                                                             \
    do {                                                                                                               \
        if (E2eLan::program().empty()) GTEST_SKIP() << "skarvel-headless not built";                                   \
    } while (0)

// The tests' ports: blocks of ten free ports, none twice, none in the range the system gives port-0 binds,
// and none a parallel test process (here a child) can take while this one holds it.
TEST(E2ePorts, BlocksOfTenAreFreeDistinctAndHeldAgainstOtherProcesses)
{
    std::vector<int> bases;
    for (int i = 0; i < 3; i++) bases.push_back(e2e_free_udp_port_block());
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768, high = 60999;
    range >> low >> high;
    for (size_t i = 0; i < bases.size(); i++) {
        ASSERT_GT(bases[i], 1024);
        EXPECT_TRUE(bases[i] + E2ePortBlock <= low || bases[i] > high) << bases[i];
        for (size_t j = 0; j < i; j++) EXPECT_GE(std::abs(bases[i] - bases[j]), E2ePortBlock);
        for (int p = bases[i]; p < bases[i] + E2ePortBlock; p++) {
            int sock = udp_open();
            EXPECT_TRUE(udp_bind(sock, (uint16_t)p)) << p;
            udp_close(sock);
        }
    }
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int got[3];
        for (int& g : got) g = e2e_free_udp_port_block();
        ssize_t ignored = write(pipe_fd[1], got, sizeof got);
        (void)ignored;
        _exit(0);
    }
    int got[3] = {};
    ASSERT_EQ(read(pipe_fd[0], got, sizeof got), (ssize_t)sizeof got);
    waitpid(child, nullptr, 0);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    for (int g : got) {
        EXPECT_GT(g, 1024);
        for (int b : bases) EXPECT_NE(g, b) << "a held block went to another process";
    }
}

// What came back to one peer while it flooded.
struct Tally {
    int64_t datagrams = 0;
    int64_t bytes = 0;
    int64_t lists = 0;
    int64_t longest = 0;
    void add(const Bytes& b)
    {
        datagrams++;
        bytes += (int64_t)b.size();
        lists += !b.empty() && (b[0] == WireLobbyList || b[0] == WireSlotList);
        if ((int64_t)b.size() > longest) longest = (int64_t)b.size();
    }
};

void take_waiting(const Peer& peer, Tally* tally)
{
    for (bool ok = true; ok;) {
        Bytes b = peer.receive(&ok, 0);
        if (ok) tally->add(b);
    }
}

// The lists an address may get in ms beyond what it sent: its first, the burst, and one a refill period.
int64_t lists_allowed(int64_t ms)
{
    return 1 + HostListBurst + ms / HostListRefillMs + 1;
}

// Sends count datagrams from `from` at `per_second` while every peer's answers are counted; then a grace for
// what the budgets still owe. The time taken, in ms.
int64_t flood(const Peer& from, int port, const Bytes& bytes, int count, int per_second,
              const std::vector<const Peer*>& listeners, std::vector<Tally>* tallies)
{
    auto t0 = Clock::now();
    for (int n = 0; n < count; n++) {
        from.send((uint16_t)port, bytes);
        auto due = t0 + std::chrono::microseconds((int64_t)(n + 1) * 1000000 / per_second);
        while (Clock::now() < due) {
            for (size_t i = 0; i < listeners.size(); i++) take_waiting(*listeners[i], &(*tallies)[i]);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    auto grace_end = Clock::now() + std::chrono::milliseconds(2 * HostListRefillMs);
    while (Clock::now() < grace_end) {
        for (size_t i = 0; i < listeners.size(); i++) take_waiting(*listeners[i], &(*tallies)[i]);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Repeated joins, keep-alives and position choices from plain slots: beyond the budget of lists, nobody gets
// back more bytes than the flooder sent (a plain slot never proves it receives).
TEST(LinkGuard, PlainSlotsAreNoAmplifier)
{
    REQUIRE_HEADLESS();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    int host = lan.add("host", host_settings(16), "limit 30000\nfps 60\n");
    ASSERT_TRUE(lan.start_all()) << tail(lan, host);

    Peer a;
    const Bytes join = join_bytes("a", "b", "A"); // 7 bytes
    ASSERT_EQ(join.size(), 7u);
    a.send((uint16_t)lan.port, join);
    bool ok = false;
    Bytes first = a.receive(&ok, 3000);
    ASSERT_TRUE(ok) << tail(lan, host);
    ASSERT_EQ(first[0], WireLobbyList) << "a plain joiner's first list goes at once";
    ASSERT_EQ(first[1], 2);

    struct Case {
        const char* name;
        Bytes bytes;
        int count;
    } cases[] = {
        {"repeated join", join, 100},
        {"keep-alive", Bytes{WireKeepAlive, 1}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Tally> t(1);
        int64_t ms = flood(a, lan.port, c.bytes, c.count, 300, {&a}, &t);
        int64_t sent = (int64_t)c.bytes.size() * c.count;
        EXPECT_LE(t[0].lists, lists_allowed(ms)) << "lists in " << ms << " ms";
        EXPECT_LE(t[0].bytes - lists_allowed(ms) * t[0].longest, sent)
            << t[0].bytes << " bytes back for " << sent << " in " << ms << " ms";
    }

    // Fourteen more plain slots fill the lobby; then slot 1 chooses positions a thousand times.
    std::vector<std::unique_ptr<Peer>> others;
    for (int i = 0; i < 14; i++) {
        others.push_back(std::make_unique<Peer>());
        std::string nick = "P" + std::to_string(i + 2);
        others.back()->send((uint16_t)lan.port, join_bytes("a", "b", nick.c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * HostListRefillMs));
    a.drain();
    for (auto& p : others) p->drain();
    std::vector<const Peer*> all = {&a};
    for (auto& p : others) all.push_back(p.get());
    std::vector<Tally> t(all.size());
    const int choices = 1000;
    int64_t ms = flood(a, lan.port, Bytes{WirePositionChoice, 1, 5}, choices, 1000, all, &t);
    int64_t back = 0, lists = 0, longest = 0;
    for (const Tally& x : t) {
        back += x.bytes;
        lists += x.lists;
        longest = std::max(longest, x.longest);
        EXPECT_LE(x.lists, lists_allowed(ms));
    }
    EXPECT_GT(lists, 0) << "the choices changed the lobby: everybody hears of it";
    EXPECT_LE(lists, (int64_t)all.size() * (HostListBurst + ms / HostListRefillMs + 1))
        << "at most a list a refill period to each slot, however many choices";
    EXPECT_LE(back - (int64_t)all.size() * lists_allowed(ms) * longest, 3 * choices);
    lan.kill_hard(host);
}

std::string at(int ms, const std::string& action)
{
    return "at " + std::to_string(ms) + " " + action + "\n";
}

std::string click_row(int ms, int code)
{
    return at(ms, "click 10 " + std::to_string(e2e_lobby_row_y(436, code)));
}

// The newest dump of the host with this many slots taken, waiting up to timeout_ms for it.
bool wait_joined(const E2eLan& lan, int host, int joined, int timeout_ms)
{
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < until) {
        E2eOutput out = lan.output(host);
        if (!out.dumps.empty() && out.dumps.back().get("joined_count") == joined) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Fifteen plain joins from sockets that never speak again fill the lobby for good; the host's person removes
// them with K, and their addresses may not come back. A client of ours removed by K and a click on its row is
// told so.
TEST(LinkGuard, SquattersAreRemovedWithKAndStayOutAndOursIsTold)
{
    REQUIRE_HEADLESS();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    // K pressed and let go fifteen times from 2.5 s; at 7 s K held over a click on row 3.
    std::string script = "limit 12000\nfps 60\nevery 100 dump\n";
    for (int i = 0; i < 15; i++) script += at(2500 + 60 * i, "key down k") + at(2530 + 60 * i, "key up k");
    script += at(7000, "key down k") + click_row(7050, 3) + at(7100, "key up k");
    int host = lan.add("host", host_settings(16), script);
    ASSERT_TRUE(lan.start_all()) << tail(lan, host);

    std::vector<std::unique_ptr<Peer>> squatters;
    for (int i = 0; i < 15; i++) {
        squatters.push_back(std::make_unique<Peer>());
        std::string nick = "Sq" + std::to_string(i + 1);
        squatters.back()->send((uint16_t)lan.port, join_bytes("a", "b", nick.c_str()));
    }
    ASSERT_TRUE(wait_joined(lan, host, 16, 2000)) << "the squatters never filled the lobby";
    Peer late;
    late.send((uint16_t)lan.port, marked_join_bytes("a", "b", "Late"));
    bool ok = false;
    EXPECT_EQ(late.receive(&ok, 1000), refusal_bytes(RefusalLobbyFull));

    ASSERT_TRUE(wait_joined(lan, host, 1, 4000)) << "K did not empty the lobby: " << tail(lan, host);
    for (auto& p : squatters) p->drain();
    // Removed addresses stay out: a plain join hears nothing, ours hears why.
    squatters[0]->send((uint16_t)lan.port, join_bytes("a", "b", "Again"));
    EXPECT_TRUE(squatters[0]->silent(300));
    squatters[1]->send((uint16_t)lan.port, marked_join_bytes("a", "b", "Again", 0xABCD0123u));
    EXPECT_EQ(squatters[1]->receive(&ok, 1000), refusal_bytes(RefusalRemoved, 0xABCD0123u));
    EXPECT_EQ(lan.output(host).dumps.back().get("joined_count"), 1);

    // A client of ours takes row 3 and is removed by a click on it.
    int ours = lan.add("ours", E2eSettings{"OursA", "OursB", "Ours", 0, 0, 0, 10, 0},
                       "limit 7000\nevery 100 dump\n" + click_row(600, 3));
    lan.start(ours);
    ASSERT_TRUE(wait_joined(lan, host, 2, 3000)) << tail(lan, ours);
    ASSERT_TRUE(lan.wait(ours, 15000));
    E2eOutput o = lan.output(ours);
    ASSERT_FALSE(o.dumps.empty());
    EXPECT_EQ(o.dumps.back().get("refusal"), RefusalRemoved) << tail(lan, ours);
    E2eOutput h = lan.output(host);
    bool held = false;
    for (const E2eDump& d : h.dumps) held |= d.players.size() >= 2 && d.players[1].nick == "Ours" && d.players[1].pos == 3;
    EXPECT_TRUE(held) << "ours never held row 3";
    EXPECT_EQ(h.dumps.back().get("joined_count"), 1);
    lan.kill_hard(host);
}

// Three hundred loopback addresses ask a real host four times a second each; a finder's query from another
// address is still answered in every round.
TEST(LinkGuard, FinderIsAnsweredUnderAQueryFloodFromThreeHundredAddresses)
{
    REQUIRE_HEADLESS();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    int host = lan.add("host", host_settings(4), "limit 20000\nfps 60\n");
    ASSERT_TRUE(lan.start_all()) << tail(lan, host);
    constexpr int Senders = 300;
    std::vector<int> socks;
    for (int i = 0; i < Senders; i++) {
        int sock = udp_open();
        ASSERT_GE(sock, 0);
        // 127.0.1.1 and on: loopback addresses all, none of them the finder's.
        ASSERT_TRUE(udp_bind_address(sock, NetAddress{0x7F000100u + 1 + (uint32_t)i, 0}));
        socks.push_back(sock);
    }
    uint8_t q[DiscoveryQuerySize];
    discovery_query_encode(q, sizeof q, 0xF100Du);
    Peer finder;
    int rounds = 5, answered = 0;
    auto t0 = Clock::now();
    int64_t floods = 0;
    for (int round = 0; round < rounds; round++) {
        uint8_t mine[DiscoveryQuerySize];
        uint32_t nonce = 0xABC00000u + (uint32_t)round;
        discovery_query_encode(mine, sizeof mine, nonce);
        bool got = false;
        // Each second: every sender four times, spread over it; the finder once, a quarter in.
        for (int quarter = 0; quarter < 4; quarter++) {
            auto q_start = Clock::now();
            for (int i = 0; i < Senders; i++) floods += udp_send_to(socks[i], q, sizeof q, NetAddress{NetLoopback, (uint16_t)lan.port});
            if (quarter == 1) finder.send((uint16_t)lan.port, Bytes(mine, mine + sizeof mine));
            while (Clock::now() - q_start < std::chrono::milliseconds(250)) {
                bool ok = false;
                NetAddress from{};
                Bytes b = finder.receive(&ok, 10, &from);
                DiscoveryAnswer a;
                if (ok && discovery_answer_decode(b.data(), (int)b.size(), &a) && a.nonce == nonce) got = true;
                for (int i = 0; i < Senders; i++) {
                    uint8_t buf[64];
                    while (udp_receive(socks[i], buf, sizeof buf, nullptr) >= 0) {
                    }
                }
            }
        }
        answered += got;
    }
    int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    for (int sock : socks) udp_close(sock);
    lan.kill_hard(host);
    RecordProperty("flood_queries_per_second", std::to_string(floods * 1000 / std::max<int64_t>(ms, 1)));
    EXPECT_GE(floods * 1000 / std::max<int64_t>(ms, 1), 1000) << "the flood fell short";
    EXPECT_EQ(answered, rounds);
}

} // namespace
