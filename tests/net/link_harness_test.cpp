// The seam under the sockets and the link harness built on it: calls reach the installed backend and the system
// again without it; peers keep their own records; the harness knows every record of the core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "net/host.h"
#include "net/link_harness.h"
#include "shell/peer.h"
#include "net/udp.h"
#include "world/world.h"

namespace {

// A backend that only counts what reaches it.
struct Calls {
    int open = 0, bind = 0, send_to = 0, receive = 0, wait = 0, close = 0, now = 0;
} s_calls;

const UdpBackend CountingBackend = {
    [] { return ++s_calls.open, 7; },
    [](int, NetAddress) { return ++s_calls.bind, true; },
    [](int) -> uint16_t { return 4321; },
    [](int, NetAddress) { return true; },
    [](int, const uint8_t*, int, NetAddress) { return ++s_calls.send_to, true; },
    [](int, const uint8_t*, int) { return true; },
    [](int, uint8_t*, int, NetAddress*) { return ++s_calls.receive, -1; },
    [](int, int) { return ++s_calls.wait, false; },
    [](int) { ++s_calls.close; },
    []() -> int64_t { return ++s_calls.now, 123456; },
    []() -> uint32_t { return 0xC0FFEEu; },
};

TEST(UdpSeam, CallsGoToTheInstalledBackendAndToTheSystemWithout)
{
    s_calls = Calls{};
    udp_set_backend(&CountingBackend);
    int sock = udp_open();
    EXPECT_EQ(sock, 7);
    EXPECT_TRUE(udp_bind(sock, 0));
    EXPECT_EQ(udp_local_port(sock), 4321);
    uint8_t byte = 1;
    EXPECT_TRUE(udp_send_to(sock, &byte, 1, NetAddress{NetLoopback, 9}));
    EXPECT_EQ(udp_receive(sock, &byte, 1, nullptr), -1);
    EXPECT_FALSE(udp_wait(sock, 1000));
    EXPECT_EQ(net_now_ms(), 123456);
    EXPECT_EQ(net_random32(), 0xC0FFEEu);
    udp_close(sock);
    udp_set_backend(nullptr);
    EXPECT_EQ(s_calls.open, 1);
    EXPECT_EQ(s_calls.bind, 1);
    EXPECT_EQ(s_calls.send_to, 1);
    EXPECT_EQ(s_calls.receive, 1);
    EXPECT_EQ(s_calls.wait, 1);
    EXPECT_EQ(s_calls.close, 1);

    // Without it, real sockets on the loopback interface again.
    int a = udp_open(), b = udp_open();
    ASSERT_TRUE(udp_bind_address(a, NetAddress{NetLoopback, 0}));
    ASSERT_TRUE(udp_bind_address(b, NetAddress{NetLoopback, 0}));
    const uint8_t text[] = {'h', 'i'};
    ASSERT_TRUE(udp_send_to(a, text, 2, NetAddress{NetLoopback, udp_local_port(b)}));
    ASSERT_TRUE(udp_wait(b, 1000));
    uint8_t got[4];
    NetAddress from{};
    EXPECT_EQ(udp_receive(b, got, sizeof got, &from), 2);
    EXPECT_EQ(from.port, udp_local_port(a));
    udp_close(a);
    udp_close(b);
    // The system's random source: two draws of 32 bits alike would be a one in four billion chance.
    EXPECT_NE(net_random32(), net_random32());
    EXPECT_EQ(s_calls.open, 1) << "the removed backend was called";
}

TEST(LinkHarness, PeersKeepTheirOwnRecordsAndTheProcessGetsItsBack)
{
    g_world.match.period = 77;
    g_world.link.joined_count = 55;
    {
        LinkHarness h(3, 2);
        h.frames(4, 20);
        int is_host[3], player_count[3], joined = 0;
        for (int k = 0; k < 3; k++) {
            h.with_peer(k, [&] {
                is_host[k] = g_world.mode.is_host;
                player_count[k] = g_world.match.player_count;
                if (k == 0) joined = g_world.link.joined_count;
            });
        }
        EXPECT_EQ(is_host[0], 1);
        EXPECT_EQ(is_host[1], 0);
        EXPECT_EQ(is_host[2], 0);
        EXPECT_EQ(joined, 3);
        // Each client learns its count from the lists the host sent after its join.
        EXPECT_EQ(player_count[2], 3);
        EXPECT_GE(player_count[1], 2);
        // Every join went from its own address to the host's port.
        std::set<uint32_t> joiners;
        for (const LinkDatagram& d : h.log()) {
            if (!d.bytes.empty() && d.bytes[0] == 'c') {
                EXPECT_EQ(d.to_peer, 0);
                joiners.insert(d.from.ip);
            }
        }
        EXPECT_EQ(joiners, (std::set<uint32_t>{NetLoopback + 1, NetLoopback + 2}));
    }
    EXPECT_EQ(g_world.match.period, 77);
    EXPECT_EQ(g_world.link.joined_count, 55);
}

#ifndef _WIN32 // the core library and nm belong to the build machine; the native run checks them
// A record the harness does not know would be shared by every peer without anyone noticing.
TEST(LinkHarness, KnowsEveryRecordOfTheCore)
{
    FILE* nm = popen("nm -C --defined-only " SKARVEL_CORE_LIBRARY, "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> found;
    char line[1024];
    while (fgets(line, sizeof line, nm)) {
        std::istringstream words(line);
        std::string address, type, name;
        if (!(words >> address >> type) || type.size() != 1 || std::string("bBdD").find(type) == std::string::npos)
            continue;
        std::getline(words >> std::ws, name);
        // The compiler's type data for the library's own templates (a shared job, a thread) is no record.
        // Nor are the flags that say a function's static has been built.
        if (name.rfind("typeinfo for ", 0) == 0 || name.rfind("vtable for ", 0) == 0 ||
            name.rfind("guard variable for ", 0) == 0)
            continue;
        size_t tag = name.find("[abi:cxx11]");
        if (tag != std::string::npos) name.erase(tag, 11);
        found.insert(name);
    }
    ASSERT_EQ(pclose(nm), 0) << "nm failed";
    ASSERT_FALSE(found.empty());
    std::set<std::string> known;
    for (const std::string& n : peer_record_names()) {
        known.insert(n);
        // Each game's records are written by every frame, so no build type can fold one away.
        EXPECT_TRUE(found.count(n)) << n << " is a peer's record but not in the core";
    }
    for (const std::string& n : LinkHarness::shared_record_names()) known.insert(n);
    for (const std::string& n : found) EXPECT_TRUE(known.count(n)) << n << " is neither copied per peer nor shared";
}
#endif

} // namespace
