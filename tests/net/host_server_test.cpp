// The host link's hooks for a dedicated server: the break's continue from our clients, the kick and the ban.
#include <gtest/gtest.h>

#include <memory>

#include "bots/bots.h"
#include "net/host.h"
#include "net/peer.h"
#include "world/config.h"
#include "world/text.h"
#include "world/world.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct HostHooks : ::testing::Test {
    std::unique_ptr<Peer> ours, plain;

    void SetUp() override
    {
        world_reset();
        config_defaults();
        bots_reset();
        g_world.config.bots = BotOff;
        g_world.config.port = 0;
        g_world.config.max_players = 3;
        g_world.match.player_count = 3;
        host_link_reset();
        host_start();
        ASSERT_GE(g_host.sock, 0);
        ours = std::make_unique<Peer>();
        plain = std::make_unique<Peer>();
        ours->send(g_host.port, marked_join_bytes("A", "B", "Ours"));
        host_lobby_step();
        plain->send(g_host.port, join_bytes("C", "D", "Plain"));
        host_lobby_step();
        ASSERT_EQ(g_world.link.joined_count, 3);
        ASSERT_TRUE(g_host.seat[1].ours);
    }
    void TearDown() override { host_link_reset(); }
    void to_match()
    {
        for (int s = 0; s < 3; s++) g_world.players[s].position_code = s;
        g_world.link.lobby_state = LobbyStartRequested;
        host_lobby_step();
        ASSERT_EQ(g_world.link.host_in_game, 1);
    }
    static Bytes with_token(Bytes b, uint32_t token)
    {
        for (int i = 0; i < 4; i++) b.push_back((uint8_t)(token >> (8 * i)));
        return b;
    }
};

// Only a seated client of ours that shows its slot and its token asks for the break's end.
TEST_F(HostHooks, TheContinueCountsOnlyFromOurSeatedSlotWithItsToken)
{
    to_match();
    const uint32_t token = g_host.seat[1].token;
    Peer stranger;
    struct Case {
        const Peer* from;
        Bytes bytes;
        uint32_t asked;
    } cases[] = {
        {ours.get(), {'C', 1}, 0},                                // no token
        {ours.get(), with_token({'C', 1}, token ^ 1), 0},         // a wrong one
        {ours.get(), with_token({'C', 2}, token), 0},             // another slot's number
        {plain.get(), with_token({'C', 2}, token), 0},            // a plain slot has no such message
        {&stranger, with_token({'C', 1}, token), 0},              // the token from another address
        {ours.get(), with_token({'C', 1, 0}, token), 0},          // a byte too many
        {ours.get(), with_token({'C', 1}, token), 1u << 1},       // ours, as our client sends it
    };
    for (const Case& c : cases) {
        g_host.continue_asked = 0;
        c.from->send(g_host.port, c.bytes);
        host_game_step();
        EXPECT_EQ(g_host.continue_asked, c.asked) << c.bytes.size() << " bytes from port " << c.from->address.port;
    }
}

// A kick in the lobby frees the slot and keeps its address out; a plain client cannot be told, so it hears
// nothing more; slot 0 and empty slots cannot be kicked.
TEST_F(HostHooks, AKickFreesTheSlotAndKeepsItsAddressOut)
{
    EXPECT_FALSE(host_kick(0));
    EXPECT_FALSE(host_kick(5));
    ours->drain();
    plain->drain();
    ASSERT_TRUE(host_kick(2));
    EXPECT_FALSE(g_host.seat[2].taken);
    EXPECT_EQ(g_world.link.joined_count, 2);
    bool ok = false;
    plain->receive(&ok, 200);
    EXPECT_FALSE(ok) << "a plain client is told nothing";
    // The kicked person again from another port of the address (a restarted game): still out, as is the old
    // port whatever its nick. Somebody else from that address comes in. The ban ends after its time.
    Peer again;
    again.send(g_host.port, join_bytes("C", "D", "Plain"));
    host_lobby_step();
    EXPECT_EQ(g_world.link.joined_count, 2);
    plain->send(g_host.port, join_bytes("C", "D", "Other"));
    host_lobby_step();
    EXPECT_EQ(g_world.link.joined_count, 2);
    Peer friend_of;
    friend_of.send(g_host.port, join_bytes("E", "F", "Friend"));
    host_lobby_step();
    EXPECT_EQ(g_world.link.joined_count, 3);
    EXPECT_TRUE(host_banned(again.address, "Plain"));
    for (HostBan& ban : g_host.bans) ban.until_ms = 0;
    EXPECT_FALSE(host_banned(again.address, "Plain"));
    EXPECT_FALSE(host_banned(plain->address));
}

// In the match a kicked person's slot goes to nobody from that address, and its client hears the shutdown.
TEST_F(HostHooks, AKickInTheMatchLeavesTheSlotAndRefusesTheRejoin)
{
    to_match();
    ours->drain();
    ASSERT_TRUE(host_kick(1));
    EXPECT_TRUE(g_host.seat[1].left);
    bool ok = false;
    Bytes got = ours->receive(&ok, 200);
    ASSERT_TRUE(ok);
    EXPECT_EQ(got, with_token({'q'}, g_host.seat[1].token));
    ours->send(g_host.port, marked_join_bytes("A", "B", "Ours"));
    host_game_step();
    EXPECT_TRUE(g_host.seat[1].left);
    EXPECT_FALSE(host_kick(1));
}

} // namespace
