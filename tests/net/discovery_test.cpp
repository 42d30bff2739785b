// LAN discovery: the query and answer bytes, the host's answer limits, the host answering on loopback in its
// lobby and its match, and the finder keeping only answers to its own query.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "net/discovery.h"
#include "net/host.h"
#include "net/peer.h"
#include "net/wire.h"
#include "world/config.h"
#include "world/text.h"
#include "world/world.h"

namespace {

using Bytes = std::vector<uint8_t>;

DiscoveryAnswer sample_answer()
{
    DiscoveryAnswer a{};
    a.version = DiscoveryVersion;
    a.nonce = 0xA1B2C3D4u;
    a.host_id = 0x01020304u;
    a.port = 27960;
    a.joined = 3;
    a.max_players = 16;
    a.state = DiscoveryMatch;
    text_copy(a.nick, "FifteenCharsNik");
    a.free_slots = 5;
    return a;
}

Bytes encoded_answer(const DiscoveryAnswer& a)
{
    Bytes b(DiscoveryAnswerSize);
    EXPECT_EQ(discovery_answer_encode(b.data(), (int)b.size(), a), DiscoveryAnswerSize);
    return b;
}

TEST(DiscoveryWire, QueryAndAnswerRoundTripAtFixedSizesWithTheAnswerNoLarger)
{
    static_assert(DiscoveryAnswerSize <= DiscoveryQuerySize, "an answer must never outgrow its query");
    uint8_t q[64];
    EXPECT_EQ(discovery_query_encode(q, DiscoveryQuerySize - 1, 7), 0);
    ASSERT_EQ(discovery_query_encode(q, sizeof q, 0xDEADBEEFu), DiscoveryQuerySize);
    EXPECT_EQ(q[0], DiscoveryQueryType);
    DiscoveryQuery query;
    ASSERT_TRUE(discovery_query_decode(q, DiscoveryQuerySize, &query));
    EXPECT_EQ(query.nonce, 0xDEADBEEFu);
    EXPECT_EQ(query.version, DiscoveryVersion);

    DiscoveryAnswer a = sample_answer();
    uint8_t small[DiscoveryAnswerSize - 1];
    EXPECT_EQ(discovery_answer_encode(small, sizeof small, a), 0);
    Bytes b = encoded_answer(a);
    EXPECT_EQ(b[0], DiscoveryAnswerType);
    DiscoveryAnswer back;
    ASSERT_TRUE(discovery_answer_decode(b.data(), (int)b.size(), &back));
    EXPECT_EQ(back.nonce, a.nonce);
    EXPECT_EQ(back.host_id, a.host_id);
    EXPECT_EQ(back.port, a.port);
    EXPECT_EQ(back.joined, a.joined);
    EXPECT_EQ(back.max_players, a.max_players);
    EXPECT_EQ(back.state, a.state);
    EXPECT_STREQ(back.nick, "FifteenCharsNik");
    EXPECT_EQ(back.free_slots, 5);
}

// The free places ride in the padding: the length and every other byte are what a host that does not say
// them sends, and such a host's zeros read as "not said".
TEST(DiscoveryWire, FreePlacesChangeOnlyOnePaddingByte)
{
    DiscoveryAnswer a = sample_answer();
    a.free_slots = DiscoveryFreeUnknown;
    const Bytes silent = encoded_answer(a);
    for (int i = 34; i < DiscoveryAnswerSize; i++) EXPECT_EQ(silent[i], 0) << "byte " << i;
    DiscoveryAnswer back;
    ASSERT_TRUE(discovery_answer_decode(silent.data(), (int)silent.size(), &back));
    EXPECT_EQ(back.free_slots, DiscoveryFreeUnknown);
    for (int free : {0, 1, 16}) {
        a.free_slots = (int8_t)free;
        Bytes told = encoded_answer(a);
        ASSERT_EQ(told.size(), silent.size());
        int differing = 0;
        for (int i = 0; i < DiscoveryAnswerSize; i++) differing += told[i] != silent[i] ? 1 : 0;
        EXPECT_EQ(differing, 1) << free;
        ASSERT_TRUE(discovery_answer_decode(told.data(), (int)told.size(), &back));
        EXPECT_EQ(back.free_slots, free);
    }
}

TEST(DiscoveryWire, AGameWithoutAPlaceIsFullComputerPlayersOrNot)
{
    struct Case {
        int joined, max, free;
        DiscoveryState state;
        bool place;
    } cases[] = {
        {1, 1, 0, DiscoveryLobby, false}, // alone in a game for one
        {2, 4, 2, DiscoveryLobby, true},
        {2, 4, 0, DiscoveryMatch, false}, // two people, two computer players nobody can take
        {4, 4, 2, DiscoveryMatch, true},  // two computer players whose places a join takes
        {1, 1, DiscoveryFreeUnknown, DiscoveryLobby, false}, // a host that does not say: counted
        {3, 4, DiscoveryFreeUnknown, DiscoveryMatch, true},
    };
    for (const Case& c : cases) {
        DiscoveryAnswer a = sample_answer();
        a.joined = (uint8_t)c.joined;
        a.max_players = (uint8_t)c.max;
        a.free_slots = (int8_t)c.free;
        a.state = c.state;
        EXPECT_EQ(discovery_has_place(a), c.place) << c.joined << "/" << c.max << " free " << c.free;
        FoundHost h{NetAddress{NetLoopback, 27960}, a, 0, 0};
        char line[96];
        found_host_format(h, line, sizeof line);
        EXPECT_EQ(std::string(line).find(" full") != std::string::npos, !c.place) << line;
    }
}

// The first bytes must stay clear of every message a plain peer or our link acts on.
TEST(DiscoveryWire, FirstBytesAreNoLinkMessage)
{
    for (uint8_t used : {WireJoin, WireLobbyList, WireSlotList, WirePositionList, WirePositionChoice, WireInput,
                         WireTaunt, WireLeave, WireAnnouncement, WireSnapshot, WireSeat, WireRefusal, WireKeepAlive}) {
        EXPECT_NE(DiscoveryQueryType, used);
        EXPECT_NE(DiscoveryAnswerType, used);
    }
}

TEST(DiscoveryWire, EncoderWritesANickThatCannotBeShownAsQuestionMarks)
{
    DiscoveryAnswer a = sample_answer();
    text_copy(a.nick, "Bo\tss\x7F");
    Bytes b = encoded_answer(a);
    DiscoveryAnswer back;
    ASSERT_TRUE(discovery_answer_decode(b.data(), (int)b.size(), &back));
    EXPECT_STREQ(back.nick, "Bo?ss?");
}

// Each case spoils one thing of a good datagram; every one must be dropped.
TEST(DiscoveryWire, DecodersDropEverythingNotExactlyOurs)
{
    struct Case {
        const char* what;
        int at; // byte to set, -1 for none
        uint8_t to;
        int resize; // change of length
    };
    const Case query_cases[] = {
        {"one byte short", -1, 0, -1},
        {"one byte long", -1, 0, +1},
        {"empty", -1, 0, -DiscoveryQuerySize},
        {"answer's type", 0, DiscoveryAnswerType, 0},
        {"leave's type", 0, 'q', 0},
        {"marker", 2, 'X', 0},
        {"version 0", 4, 0, 0},
    };
    for (const Case& c : query_cases) {
        Bytes q(DiscoveryQuerySize);
        discovery_query_encode(q.data(), (int)q.size(), 99);
        if (c.at >= 0) q[c.at] = c.to;
        q.resize(q.size() + c.resize);
        DiscoveryQuery out;
        EXPECT_FALSE(discovery_query_decode(q.data(), (int)q.size(), &out)) << c.what;
    }
    const Case answer_cases[] = {
        {"one byte short", -1, 0, -1},
        {"query's length", -1, 0, DiscoveryQuerySize - DiscoveryAnswerSize},
        {"query's type", 0, DiscoveryQueryType, 0},
        {"marker", 3, 'v', 0},
        {"port 0", 13, 0, 0}, // with byte 14 cleared below
        {"joined above max", 15, 17, 0},
        {"max 0", 16, 0, 0},
        {"max 17", 16, 17, 0},
        {"state 2", 17, 2, 0},
        {"control character in nick", 19, 0x07, 0},
        {"nick byte above ASCII", 18, 0xC3, 0},
        {"nick without its end", 33, 'x', 0},
        {"more free places than players", 34, 18, 0},
    };
    for (const Case& c : answer_cases) {
        DiscoveryAnswer a = sample_answer();
        if (c.at == 13) a.port = 0;
        Bytes b = encoded_answer(a);
        if (c.at >= 0 && c.at != 13) b[c.at] = c.to;
        b.resize(b.size() + c.resize);
        DiscoveryAnswer out;
        EXPECT_FALSE(discovery_answer_decode(b.data(), (int)b.size(), &out)) << c.what;
    }
}

TEST(DiscoveryLimits, OneSenderGetsFourInAnySecond)
{
    DiscoveryLimiter l;
    discovery_limiter_reset(&l);
    const uint32_t ip = 0x0A000002u;
    for (int64_t t : {1000, 1100, 1200, 1300}) EXPECT_TRUE(discovery_limiter_allow(&l, ip, t)) << t;
    EXPECT_FALSE(discovery_limiter_allow(&l, ip, 1300));
    EXPECT_FALSE(discovery_limiter_allow(&l, ip, 1999)); // the first answer is not a second old yet
    EXPECT_TRUE(discovery_limiter_allow(&l, ip, 2000));
    EXPECT_FALSE(discovery_limiter_allow(&l, ip, 2099));
    EXPECT_TRUE(discovery_limiter_allow(&l, ip, 2100));
    // Another sender has a budget of its own.
    EXPECT_TRUE(discovery_limiter_allow(&l, ip + 1, 2100));

    // Over a long flood, no window of a second ever holds more than four.
    discovery_limiter_reset(&l);
    std::vector<int64_t> answered;
    for (int64_t t = 0; t < 10000; t += 7) {
        if (discovery_limiter_allow(&l, ip, t)) answered.push_back(t);
    }
    for (size_t i = 4; i < answered.size(); i++) EXPECT_GE(answered[i] - answered[i - 4], 1000);
    EXPECT_GE(answered.size(), 40u);
}

TEST(DiscoveryLimits, EverybodyTogetherGetsABudgetOfBytesThatNoFlooderSpends)
{
    DiscoveryLimiter l;
    discovery_limiter_reset(&l);
    const int budget = DiscoveryAllBytesPerSecond / DiscoveryAnswerSize; // answers a second
    // 300 senders at their full rate within one millisecond, and one that floods: all 300 are answered four
    // times, the flood four.
    int allowed = 0, flooder = 0;
    for (int round = 0; round < 4; round++) {
        for (uint32_t s = 0; s < 300; s++) {
            allowed += discovery_limiter_allow(&l, 0x0A010000u + s, 5000);
            for (int f = 0; f < 10; f++) flooder += discovery_limiter_allow(&l, 0x0B000001u, 5000);
        }
    }
    EXPECT_EQ(allowed, 1200);
    EXPECT_EQ(flooder, DiscoveryPerSenderPerSecond);
    ASSERT_GT(budget, 1200 + DiscoveryPerSenderPerSecond);
    // Twice as many senders again spend the rest within the same second: then nobody, until bytes come back.
    for (uint32_t s = 0; s < 2 * (uint32_t)budget; s++) allowed += discovery_limiter_allow(&l, 0x0C000000u + s, 5000);
    EXPECT_EQ(allowed + flooder, budget);
    EXPECT_FALSE(discovery_limiter_allow(&l, 0x0D000001u, 5000));
    EXPECT_TRUE(discovery_limiter_allow(&l, 0x0D000001u, 5000 + 1000 * DiscoveryAnswerSize / DiscoveryAllBytesPerSecond + 1));
}

// A real host on loopback and a bare peer asking it.
struct DiscoveryHost : ::testing::Test {
    std::unique_ptr<Peer> peer;

    void SetUp() override
    {
#ifdef _WIN32
        _putenv_s("SKARVEL_DISCOVERY", "loopback");
#else
        setenv("SKARVEL_DISCOVERY", "loopback", 1);
#endif
        world_reset();
        config_defaults();
        text_copy(g_world.config.nick, "Boss");
        g_world.config.port = 0;
        g_world.config.max_players = 4;
        g_world.match.player_count = 4;
        host_link_reset();
        host_start();
        ASSERT_GE(g_host.sock, 0);
        peer = std::make_unique<Peer>();
    }
    void TearDown() override
    {
        finder_stop();
        host_link_reset();
    }

    Bytes query(uint32_t nonce)
    {
        Bytes q(DiscoveryQuerySize);
        discovery_query_encode(q.data(), (int)q.size(), nonce);
        return q;
    }
    // Sends one query and steps the host; the answer, if one came.
    bool ask(uint32_t nonce, DiscoveryAnswer* answer, bool in_match = false)
    {
        peer->send(g_host.port, query(nonce));
        udp_wait(g_host.sock, 500);
        if (in_match) {
            host_game_step();
        } else {
            host_lobby_step();
        }
        bool ok = false;
        Bytes b = peer->receive(&ok, 200);
        return ok && discovery_answer_decode(b.data(), (int)b.size(), answer);
    }
};

TEST_F(DiscoveryHost, AnswersInTheLobbyAndInTheMatchWithItsState)
{
    DiscoveryAnswer a;
    ASSERT_TRUE(ask(0x1234, &a));
    EXPECT_EQ(a.nonce, 0x1234u);
    EXPECT_EQ(a.port, g_host.port);
    EXPECT_EQ(a.joined, 1);
    EXPECT_EQ(a.max_players, 4);
    EXPECT_EQ(a.state, DiscoveryLobby);
    EXPECT_STREQ(a.nick, "Boss");
    EXPECT_EQ(a.free_slots, 3) << "the places no person has are free in the lobby, computer players or not";
    EXPECT_EQ(g_world.link.joined_count, 1) << "a query is not a join";

    g_world.link.host_in_game = 1;
    ASSERT_TRUE(ask(0x5678, &a, true));
    EXPECT_EQ(a.nonce, 0x5678u);
    EXPECT_EQ(a.state, DiscoveryMatch);
    EXPECT_EQ(a.free_slots, 0) << "nobody joined, so no place can be taken back in the match";
}

TEST_F(DiscoveryHost, AGameForOneIsFullAtOnce)
{
    g_world.config.max_players = 1;
    DiscoveryAnswer a;
    ASSERT_TRUE(ask(0x99, &a));
    EXPECT_EQ(a.joined, 1);
    EXPECT_EQ(a.max_players, 1);
    EXPECT_EQ(a.free_slots, 0);
    EXPECT_FALSE(discovery_has_place(a));
}

TEST_F(DiscoveryHost, FloodFromOneSenderGetsFourAnswers)
{
    for (int i = 0; i < 50; i++) peer->send(g_host.port, query(i));
    // The host's lobby takes one datagram a frame (or more); step until the queue is empty.
    for (int frame = 0; frame < 100; frame++) host_lobby_step();
    int answers = 0;
    while (!peer->silent(50)) {
        peer->receive();
        answers++;
    }
    EXPECT_EQ(answers, DiscoveryPerSenderPerSecond);
}

TEST_F(DiscoveryHost, FinderListsTheHostOnceAndDropsAnswersToOtherQueries)
{
    ASSERT_TRUE(discovery_loopback_only());
    ASSERT_TRUE(finder_start(g_host.port));
    for (int i = 0; i < 50 && g_finder.count == 0; i++) {
        udp_wait(g_host.sock, 20);
        host_lobby_step();
        finder_wait(20);
    }
    ASSERT_EQ(g_finder.count, 1);
    const FoundHost& h = g_finder.hosts[0];
    EXPECT_EQ(h.address.ip, NetLoopback);
    EXPECT_EQ(h.address.port, g_host.port);
    char line[96];
    found_host_format(h, line, sizeof line);
    EXPECT_EQ(std::string(line), "127.0.0.1:" + std::to_string(g_host.port) + " Boss 1/4 lobby");

    // A stale or forged answer (another nonce) adds nobody; a second route to the same host is no new row.
    DiscoveryAnswer other = sample_answer();
    other.nonce = g_finder.nonce + 1;
    Bytes b = encoded_answer(other);
    finder_handle_datagram(b.data(), (int)b.size(), NetAddress{0x0A000009u, 27960}, net_now_ms());
    EXPECT_EQ(g_finder.count, 1);
    DiscoveryAnswer again = h.answer;
    b = encoded_answer(again);
    finder_handle_datagram(b.data(), (int)b.size(), NetAddress{0x0A000009u, h.address.port}, net_now_ms());
    EXPECT_EQ(g_finder.count, 1);
    EXPECT_EQ(g_finder.hosts[0].address.ip, NetLoopback);
    other.nonce = g_finder.nonce;
    b = encoded_answer(other);
    finder_handle_datagram(b.data(), (int)b.size(), NetAddress{0x0A000009u, 27960}, net_now_ms());
    EXPECT_EQ(g_finder.count, 2);

    // A host that stops answering leaves the list.
    host_link_reset();
    int64_t until = net_now_ms() + DiscoveryForgetMs + 1200;
    while (net_now_ms() < until && g_finder.count > 0) finder_wait(100);
    EXPECT_EQ(g_finder.count, 0);
}

// A second game on one machine takes the next port: the finder asks its own port and the nine above it.
TEST_F(DiscoveryHost, FinderAsksItsPortAndTheNineAboveIt)
{
    const int port = g_host.port;
    ASSERT_GT(port, DiscoveryPortsAsked);
    auto heard_from = [&](int first_port) {
        EXPECT_TRUE(finder_start((uint16_t)first_port));
        bool heard = false;
        for (int i = 0; i < 25 && !heard; i++) {
            udp_wait(g_host.sock, 20);
            host_lobby_step();
            finder_wait(20);
            // Only this host counts: another test's game may answer on a port nearby.
            for (int k = 0; k < g_finder.count; k++)
                heard = heard || (g_finder.hosts[k].answer.host_id == g_host.discovery_id &&
                                  g_finder.hosts[k].address.port == port);
        }
        finder_stop();
        return heard;
    };
    EXPECT_TRUE(heard_from(port - (DiscoveryPortsAsked - 1))) << "the highest port asked";
    EXPECT_TRUE(heard_from(port)) << "the port itself";
    EXPECT_FALSE(heard_from(port - DiscoveryPortsAsked)) << "ten ports below is not asked";
    EXPECT_FALSE(heard_from(port + 1)) << "a port below the first is not asked";
}

} // namespace
