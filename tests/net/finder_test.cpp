// The finder's own rules, without waiting for its rounds: answers count only with its nonce, and a host
// unheard for the forget time leaves the list while one heard just before stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "net/discovery.h"
#include "net/peer.h"

namespace {

// Builds a well-formed answer in which only the nonce, host id and port vary, so a test that
// changes one of them knows what made the difference.
std::vector<uint8_t> answer_bytes(uint32_t nonce, uint32_t host_id, uint16_t port)
{
    DiscoveryAnswer a{};
    a.version = DiscoveryVersion;
    a.nonce = nonce;
    a.host_id = host_id;
    a.port = port;
    a.joined = 1;
    a.max_players = 4;
    a.nick[0] = 'H';
    std::vector<uint8_t> b(DiscoveryAnswerSize);
    discovery_answer_encode(b.data(), (int)b.size(), a);
    return b;
}

struct FinderRules : ::testing::Test {
    Peer target; // where the finder's loopback query goes: nobody answers from here
    void SetUp() override
    {
#ifdef _WIN32
        _putenv_s("SKARVEL_DISCOVERY", "loopback");
#else
        setenv("SKARVEL_DISCOVERY", "loopback", 1);
#endif
        ASSERT_TRUE(finder_start(target.address.port));
    }
    void TearDown() override { finder_stop(); }
};

TEST_F(FinderRules, OnlyAnswersWithItsNonceAddAHost)
{
    const int64_t now = net_now_ms();
    const NetAddress from{0x0A000005u, 27960};
    for (uint32_t wrong : {g_finder.nonce + 1, g_finder.nonce ^ 0x80000000u, 0u}) {
        // The finder's nonce may itself be 0, and then the last value in the list would be the
        // right one.
        if (wrong == g_finder.nonce) continue;
        std::vector<uint8_t> b = answer_bytes(wrong, 7, 27960);
        finder_handle_datagram(b.data(), (int)b.size(), from, now);
    }
    EXPECT_EQ(g_finder.count, 0);
    std::vector<uint8_t> b = answer_bytes(g_finder.nonce, 7, 27960);
    // Same host id, port, sender and time as the rejected answers, so only the nonce can explain
    // the new entry.
    finder_handle_datagram(b.data(), (int)b.size(), from, now);
    EXPECT_EQ(g_finder.count, 1);
}

TEST_F(FinderRules, AHostUnheardForTheForgetTimeLeavesTheList)
{
    const int64_t now = net_now_ms();
    struct {
        uint32_t host_id;
        int64_t heard_ago_ms;
        // finder_step takes no time argument, so host 2's 200 ms margin absorbs the time that
        // passes before it runs.
        bool kept;
    } cases[] = {
        {1, DiscoveryForgetMs + 200, false},
        {2, DiscoveryForgetMs - 200, true},
        {3, 0, true},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = answer_bytes(g_finder.nonce, c.host_id, (uint16_t)(27960 + c.host_id));
        finder_handle_datagram(b.data(), (int)b.size(), NetAddress{0x0A000000u + c.host_id, 1}, now - c.heard_ago_ms);
    }
    // Even the overdue host is listed until finder_step runs; without this check, a host never
    // added would look like one forgotten.
    ASSERT_EQ(g_finder.count, 3);
    finder_step();
    std::vector<uint32_t> kept;
    for (int i = 0; i < g_finder.count; i++) kept.push_back(g_finder.hosts[i].answer.host_id);
    EXPECT_EQ(kept, (std::vector<uint32_t>{2, 3}));
}

} // namespace
