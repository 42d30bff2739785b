// The host link on loopback: joins, the conflict rule, the start sequence, the match step's rules on
// inputs, leaves, taunts and senders, and malformed datagrams.
#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

#include "bots/bots.h"
#include "net/host.h"
#include "net/peer.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/outbox.h"
#include "world/text.h"
#include "world/world.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Host : ::testing::Test {
    std::unique_ptr<Peer> peers[4];

    void start(int max_players)
    {
        world_reset();
        config_defaults();
        g_world.config.bots = BotOff; // people only: the lobby waits for every slot
        text_copy(g_world.config.nick, "Boss");
        g_world.config.port = 0; // any free port; host_start records the one it got
        g_world.config.max_players = max_players;
        g_world.match.player_count = max_players;
        host_link_reset();
        host_start();
        ASSERT_GE(g_host.sock, 0);
        ASSERT_NE(g_host.port, 0);
        for (auto& p : peers) p = std::make_unique<Peer>();
    }
    void TearDown() override { host_link_reset(); }
    // As if a second had passed: the lobby lists held back by the budgets may go again.
    void later()
    {
        budget_full(g_host.everyone);
        for (HostSeat& seat : g_host.seat) budget_full(seat.budget);
    }
    static void budget_full(HostBudget& b) { b = HostBudget{HostListBurst, net_now_ms()}; }

    void join(int i, const char* nick)
    {
        ASSERT_TRUE(peers[i]->send(g_host.port, join_bytes("First", "Last", nick)));
        host_lobby_step();
    }
    // Joins clients 0..n-1 and drains the lobby lists they were sent.
    void join_all(int n)
    {
        const char* nicks[4] = {"Ann", "Bo", "Cy", "Di"};
        for (int i = 0; i < n; i++) join(i, nicks[i]);
        ASSERT_EQ(g_world.link.joined_count, n + 1);
        for (int i = 0; i < n; i++) peers[i]->drain();
    }
    void choose(int i, int code)
    {
        peers[i]->send(g_host.port, Bytes{'i', (uint8_t)(i + 1), (uint8_t)code});
        host_lobby_step();
    }
};

TEST_F(Host, JoinTakesTheNextSlotAndEveryClientHearsTheList)
{
    start(4);
    join(0, "Ann");
    ASSERT_EQ(g_world.link.joined_count, 2);
    EXPECT_STREQ(g_world.players[1].name_a, "First");
    EXPECT_STREQ(g_world.players[1].name_b, "Last");
    EXPECT_STREQ(g_world.players[1].nick, "Ann");
    EXPECT_EQ(g_world.players[1].position_code, -1);
    EXPECT_TRUE(net_address_equal(g_host.peer_address[1], peers[0]->address));

    Bytes list = peers[0]->receive();
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[0], 'p');
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(list[2], 4);

    join(1, "Bo");
    EXPECT_EQ(peers[0]->receive()[1], 3); // the earlier client hears the new list too
    EXPECT_EQ(peers[1]->receive()[1], 3);
    EXPECT_STREQ(g_world.players[2].nick, "Bo");
}

TEST_F(Host, LobbyTakesItsWholeQueueByTimeAndAnEmptyDatagramDoesNotBlockIt)
{
    start(4);
    peers[0]->send(g_host.port, Bytes{});
    peers[0]->send(g_host.port, join_bytes("a", "b", "c"));
    peers[1]->send(g_host.port, join_bytes("d", "e", "f"));
    host_lobby_step();
    EXPECT_EQ(g_world.link.joined_count, 3);

    // The lobby drains by time, not by a count: a join behind a flood eight frames' worth of the old count
    // deep is taken in the first frame (or, on a machine too busy for the frame's time, the next few).
    for (int i = 0; i < 8 * HostDatagramsPerFrame; i++) peers[2]->send(g_host.port, Bytes{'x'});
    peers[3]->send(g_host.port, join_bytes("g", "h", "i"));
    int frames = 0;
    while (g_world.link.joined_count < 4 && frames < 8) {
        host_lobby_step();
        frames++;
    }
    EXPECT_EQ(g_world.link.joined_count, 4);
    EXPECT_LE(frames, 4);
    EXPECT_TRUE(net_address_equal(g_host.peer_address[3], peers[3]->address));
}

TEST_F(Host, FullLobbyAndMalformedJoinsAreDroppedWithoutReply)
{
    start(2);
    peers[0]->send(g_host.port, Bytes{'c', 'a', ' ', 'b', 0}); // one space only
    host_lobby_step();
    peers[0]->send(g_host.port, Bytes{'c', 'a', ' ', 'b', ' ', 'c'}); // no NUL
    host_lobby_step();
    EXPECT_EQ(g_world.link.joined_count, 1);
    EXPECT_TRUE(peers[0]->silent());

    join(0, "Ann");
    EXPECT_EQ(g_world.link.joined_count, 2);
    peers[0]->drain();
    join(1, "Late");
    EXPECT_EQ(g_world.link.joined_count, 2);
    EXPECT_TRUE(peers[1]->silent());
    EXPECT_TRUE(peers[0]->silent());
    EXPECT_STRNE(g_world.players[2].nick, "Late");
}

TEST_F(Host, NoTwoSlotsCarryTheSameNick)
{
    start(6);
    const struct {
        const char* nick;
        const char* shown;
    } cases[] = {
        {"Ann", "Ann"},
        {"Ann", "Ann2"},
        {"Boss", "Boss2"}, // the host's own
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMN2"}, // within fifteen characters
    };
    int slot = 1;
    for (const auto& c : cases) {
        Peer p;
        p.send(g_host.port, join_bytes("a", "b", c.nick));
        host_lobby_step();
        EXPECT_STREQ(g_world.players[slot].nick, c.shown);
        slot++;
    }
}

TEST_F(Host, ConflictRuleLeavesTheLaterOrRepeatedRequesterWithoutAPosition)
{
    start(4);
    join_all(2);
    choose(0, 5);
    EXPECT_EQ(g_world.players[1].position_code, 5);
    choose(1, 5);
    EXPECT_EQ(g_world.players[1].position_code, 5);
    EXPECT_EQ(g_world.players[2].position_code, -1);

    for (int i = 0; i < 2; i++) peers[i]->drain();
    later();
    choose(0, 5); // its own row again gives it up
    EXPECT_EQ(g_world.players[1].position_code, -1);
    for (int i = 0; i < 2; i++) {
        Bytes list = peers[i]->receive();
        ASSERT_GE(list.size(), 6u);
        EXPECT_EQ(list[0], 'p');
        EXPECT_EQ(list[4], 0xFF); // slot 1's code
    }

    choose(1, 7);
    host_choose_position(7); // the host's player clicks a client's row
    EXPECT_EQ(g_world.players[0].position_code, -1);
    EXPECT_EQ(g_world.players[2].position_code, 7);
    host_choose_position(2);
    EXPECT_EQ(g_world.players[0].position_code, 2);
}

TEST_F(Host, PositionChoicesActOnlyFromTheSlotsOwnAddress)
{
    start(4);
    join_all(2);
    struct Case {
        const char* name;
        int peer;
        Bytes b;
    } cases[] = {
        {"another client's slot", 1, {'i', 1, 4}},        {"the host's slot", 0, {'i', 0, 4}},
        {"a slot nobody holds", 0, {'i', 3, 4}},          {"a negative slot", 0, {'i', 0xFF, 4}},
        {"a code beyond the positions", 0, {'i', 1, 16}}, {"too short", 0, {'i', 1}},
    };
    for (const Case& c : cases) {
        peers[c.peer]->send(g_host.port, c.b);
        host_lobby_step();
        for (int s = 0; s < 4; s++) EXPECT_EQ(g_world.players[s].position_code, -1) << c.name << " slot " << s;
        EXPECT_TRUE(peers[0]->silent(5)) << c.name;
    }
    Peer stranger;
    stranger.send(g_host.port, Bytes{'i', 1, 4});
    host_lobby_step();
    EXPECT_EQ(g_world.players[1].position_code, -1);
    choose(0, 4);
    EXPECT_EQ(g_world.players[1].position_code, 4);
}

TEST_F(Host, StartNeedsAFullLobbyThenSendsSlotAndPositionLists)
{
    start(4);
    join_all(2);
    host_choose_position(0);
    choose(0, 1);
    choose(1, 2);
    host_lobby_step();
    EXPECT_EQ(g_world.link.lobby_state, 0); // three of four: slot 3 has no position
    g_world.link.lobby_state = 2;           // what S would do in the ready state
    host_lobby_step();
    EXPECT_EQ(g_world.link.lobby_state, 0);
    EXPECT_EQ(g_world.link.host_in_game, 0);

    join(2, "Cy");
    choose(2, 3);
    for (int i = 0; i < 3; i++) peers[i]->drain();
    host_lobby_step();
    EXPECT_EQ(g_world.link.lobby_state, 1);
    g_world.link.lobby_state = 2;
    host_lobby_step();
    EXPECT_EQ(g_world.link.lobby_state, 3);
    EXPECT_EQ(g_world.link.host_in_game, 1);

    for (int i = 0; i < 3; i++) {
        Bytes slots = peers[i]->receive();
        ASSERT_GE(slots.size(), 3u);
        EXPECT_EQ(slots[0], '+');
        EXPECT_EQ(slots[1], 4);
        EXPECT_EQ(slots[2], i + 1);
        EXPECT_EQ(std::string((const char*)slots.data() + 3), "Player");
        EXPECT_EQ(peers[i]->receive(), (Bytes{'r', 4, 0, 1, 2, 3}));
    }
    host_lobby_step(); // started: the lobby takes nothing more
    EXPECT_EQ(g_world.link.lobby_state, 3);
}

// Our additions to the lobby: the seat answer, one slot per address, refusals, freed slots and holes.
struct HostOurs : Host {
    void marked_join(int i, const char* nick)
    {
        ASSERT_TRUE(peers[i]->send(g_host.port, marked_join_bytes("First", "Last", nick)));
        host_lobby_step();
    }
    void send(int i, const Bytes& b)
    {
        ASSERT_TRUE(peers[i]->send(g_host.port, b));
        host_lobby_step();
    }
    // The datagrams waiting for peer i, in order.
    std::vector<Bytes> received(int i)
    {
        std::vector<Bytes> got;
        for (;;) {
            bool ok = false;
            Bytes b = peers[i]->receive(&ok, 20);
            if (!ok) return got;
            got.push_back(b);
        }
    }
    // Our seat answer as the host sends it, with the slot's token.
    static Bytes seat_bytes(int slot, int choice)
    {
        Bytes b{WireSeat, (uint8_t)slot, (uint8_t)choice, 0, 0, 0, 0, 0, 0, 0, 0};
        put_u32(b.data() + 3, g_host.seat[slot].token);
        put_u32(b.data() + 7, PeerNonce);
        return b;
    }
    static int count_of(const std::vector<Bytes>& got, uint8_t type)
    {
        int n = 0;
        for (const Bytes& b : got) n += !b.empty() && b[0] == type;
        return n;
    }
};

TEST_F(HostOurs, MarkedJoinGetsItsSeatAgainUntilAKeepAliveNamesIt)
{
    start(4);
    marked_join(0, "Ann");
    std::vector<Bytes> got = received(0);
    // The seat before the list, so that a client filling a hole never takes the list's last slot for its own.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], seat_bytes(1, 0));
    EXPECT_NE(g_host.seat[1].token, 0u);
    EXPECT_EQ(got[1][0], 'p');

    g_host.seat[1].seat_sent_ms -= HostSeatResendMs; // as if the interval had passed
    host_lobby_step();
    EXPECT_EQ(received(0), (std::vector<Bytes>{seat_bytes(1, 0)}));

    // A position choice names the slot too, but only our keep-alive shows that the seat arrived.
    send(0, {'i', 1, 3});
    EXPECT_EQ(count_of(received(0), 'p'), 1);
    send(0, {WireKeepAlive, 1});
    got = received(0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 'p'); // a keep-alive is answered with the lobby list, to its sender only
    EXPECT_EQ(got[0][1], 2);
    g_host.seat[1].seat_sent_ms -= HostSeatResendMs; // as if the interval had passed
    host_lobby_step();
    EXPECT_TRUE(peers[0]->silent());
}

TEST_F(HostOurs, RepeatedJoinsFromOneAddressTakeOneSlotAndAreAnsweredAgain)
{
    start(4);
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "plain");
        int i = marked ? 1 : 0;
        for (int n = 0; n < 3; n++) {
            Bytes join = marked ? marked_join_bytes("a", "b", "Rep") : join_bytes("a", "b", "Rep");
            send(i, join);
        }
        std::vector<Bytes> got = received(i);
        EXPECT_EQ(count_of(got, 'p'), 3);
        EXPECT_EQ(count_of(got, WireSeat), marked ? 3 : 0);
        for (const Bytes& b : got) {
            if (b[0] == WireSeat) {
                EXPECT_EQ(b[1], 2);
            }
        }
    }
    EXPECT_EQ(g_world.link.joined_count, 3);
    EXPECT_TRUE(net_address_equal(g_host.peer_address[1], peers[0]->address));
    EXPECT_TRUE(net_address_equal(g_host.peer_address[2], peers[1]->address));
}

TEST_F(HostOurs, RefusalsGoOnlyToMarkedJoinsAndStrangersKeepAlives)
{
    start(3);
    struct Case {
        const char* name;
        Bytes sent;
        Bytes answer; // empty: no answer
    } before_full[] = {
        {"marked, empty nick", marked_join_bytes("a", "b", ""), refusal_bytes(RefusalBadName)},
        {"plain, empty nick", join_bytes("a", "b", ""), {}},
        {"a stranger's keep-alive", keep_alive_bytes(1), refusal_bytes(RefusalNotInLobby)},
        // Six bytes would answer two, and nothing tells a forgery from ours.
        {"a stranger's keep-alive without a nonce", {WireKeepAlive, 1}, {}},
    };
    for (const Case& c : before_full) {
        send(0, c.sent);
        std::vector<Bytes> got = received(0);
        if (c.answer.empty()) {
            EXPECT_TRUE(got.empty()) << c.name;
        } else {
            EXPECT_EQ(got, (std::vector<Bytes>{c.answer})) << c.name;
        }
        EXPECT_EQ(g_world.link.joined_count, 1) << c.name;
    }
    // Names are cut to printable ASCII.
    send(0, join_bytes("\x01\x7f", "ok", "\xe4sa"));
    EXPECT_EQ(g_world.link.joined_count, 2);
    EXPECT_STREQ(g_world.players[1].name_a, "??");
    EXPECT_STREQ(g_world.players[1].name_b, "ok");
    EXPECT_STREQ(g_world.players[1].nick, "?sa");
    peers[0]->drain();

    // Empty first and second names are fine.
    send(1, marked_join_bytes("", "", "Nameless"));
    EXPECT_EQ(g_world.link.joined_count, 3);
    EXPECT_STREQ(g_world.players[2].nick, "Nameless");
    for (int i = 0; i < 2; i++) peers[i]->drain();

    send(2, marked_join_bytes("a", "b", "Late"));
    EXPECT_EQ(received(2), (std::vector<Bytes>{refusal_bytes(RefusalLobbyFull)}));
    send(3, join_bytes("a", "b", "Late"));
    EXPECT_TRUE(peers[3]->silent());

    // However many strangers ask, a frame answers a few.
    for (int n = 0; n < 3 * HostStrangerAnswersPerFrame; n++) peers[2]->send(g_host.port, keep_alive_bytes(1));
    host_lobby_step();
    EXPECT_EQ((int)received(2).size(), HostStrangerAnswersPerFrame);
}

TEST_F(HostOurs, OurClientsSlotIsFreedOnLeaveOrSilenceAndItsHoleFilledByTheNextOfOurs)
{
    start(4);
    marked_join(0, "Ann"); // slot 1
    marked_join(1, "Bo");  // slot 2
    join(2, "Cy");         // slot 3, plain
    send(0, {'i', 1, 4});
    for (int i = 0; i < 3; i++) peers[i]->drain();
    later();

    // Ours leaves: its slot is free at once and the others hear the lobby without it.
    send(0, {'q', 1});
    EXPECT_EQ(g_world.link.joined_count, 4);
    EXPECT_TRUE(host_has_hole());
    EXPECT_EQ(g_world.players[1].position_code, -1);
    EXPECT_STREQ(g_world.players[1].nick, "");
    Bytes list = peers[2]->receive();
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0], 'p');
    EXPECT_EQ(list[1], 4);
    // A plain client's leave in the lobby keeps its slot, as it expects.
    send(2, {'q', 3});
    EXPECT_STREQ(g_world.players[3].nick, "Cy");

    // A plain join goes at the end; ours fills the hole and learns the slot from the seat.
    Peer plain, ours;
    ASSERT_TRUE(plain.send(g_host.port, join_bytes("a", "b", "End")));
    host_lobby_step();
    EXPECT_TRUE(plain.silent()); // the end is past max_players: dropped
    ASSERT_TRUE(ours.send(g_host.port, marked_join_bytes("a", "b", "Hole")));
    host_lobby_step();
    EXPECT_STREQ(g_world.players[1].nick, "Hole");
    EXPECT_FALSE(host_has_hole());
    bool seat = false;
    for (int n = 0; n < 2; n++) seat |= ours.receive() == seat_bytes(1, 0);
    EXPECT_TRUE(seat);

    // Silence frees ours (Bo), never the plain one (Cy); Hole keeps itself alive.
    // Everyone has been quiet for the whole limit; only Hole speaks up now.
    for (int slot = 1; slot < 4; slot++) g_host.seat[slot].heard_ms -= HostSeatSilenceMs;
    ours.send(g_host.port, Bytes{WireKeepAlive, 1});
    host_lobby_step();
    EXPECT_STREQ(g_world.players[2].nick, "");
    EXPECT_STREQ(g_world.players[1].nick, "Hole");
    EXPECT_STREQ(g_world.players[3].nick, "Cy");
    EXPECT_EQ(g_world.link.joined_count, 4);

    // Freeing the top slot shrinks the count past every hole below it.
    g_host.seat[3].ours = 1; // as if Cy had joined with our marker
    send(2, {'q', 3});
    EXPECT_EQ(g_world.link.joined_count, 2);
    EXPECT_FALSE(host_has_hole());
}

TEST_F(HostOurs, AHoleKeepsTheMatchFromStarting)
{
    start(3);
    marked_join(0, "Ann");
    marked_join(1, "Bo");
    send(0, {'q', 1});
    // Even with every position held and the start requested, the hole stops it.
    for (int s = 0; s < 3; s++) g_world.players[s].position_code = s;
    g_world.link.lobby_state = 2;
    host_lobby_step();
    EXPECT_EQ(g_world.link.host_in_game, 0);
    marked_join(2, "Cy");
    EXPECT_EQ(g_world.link.joined_count, 3);
    for (int s = 0; s < 3; s++) g_world.players[s].position_code = s;
    host_lobby_step();
    g_world.link.lobby_state = 2;
    host_lobby_step();
    EXPECT_EQ(g_world.link.host_in_game, 1);
}

TEST_F(HostOurs, ANumberedChoiceIsTakenOnceHoweverOftenItComes)
{
    start(4);
    marked_join(0, "Ann");
    join(1, "Bo");
    for (int i = 0; i < 2; i++) peers[i]->drain();
    struct Step {
        int peer;
        Bytes choice;
        int code_after;
        Bytes seat; // our answer to the chooser; empty for none
    } steps[] = {
        {0, {'i', 1, 5, 1}, 5, {WireSeat, 1, 1}},
        {0, {'i', 1, 5, 1}, 5, {WireSeat, 1, 1}},  // a resend does not give the row up
        {0, {'i', 1, 5, 2}, -1, {WireSeat, 1, 2}}, // a second click does (the token follows these bytes)
        {0, {'i', 1, 6}, 6, {}},                   // a plain choice acts as always
        {0, {'i', 1, 6}, -1, {}},
    };
    for (const Step& st : steps) {
        later();
        send(st.peer, st.choice);
        EXPECT_EQ(g_world.players[1].position_code, st.code_after);
        std::vector<Bytes> got = received(st.peer);
        EXPECT_EQ(count_of(got, 'p'), 1);
        EXPECT_EQ(count_of(got, WireSeat), st.seat.empty() ? 0 : 1);
        if (!st.seat.empty() && !got.empty()) {
            EXPECT_EQ(got.back(), seat_bytes(1, st.seat[2]));
        }
    }
    // A number from a plain client means nothing: each choice acts.
    send(1, {'i', 2, 7, 9});
    send(1, {'i', 2, 7, 9});
    EXPECT_EQ(g_world.players[2].position_code, -1);
}

// The host's person removes clients: ours is told with its nonce, a plain one hears nothing more, and both
// addresses stay out until the ban ends.
TEST_F(HostOurs, KickTellsOursBansTheAddressAndTheBanEnds)
{
    start(4);
    marked_join(0, "Ann"); // slot 1
    join(1, "Bo");         // slot 2, plain
    send(0, keep_alive_bytes(1));
    for (int i = 0; i < 2; i++) peers[i]->drain();
    later();
    EXPECT_FALSE(host_kick_position(7)) << "nobody holds row 7";
    EXPECT_FALSE(host_kick(3)) << "nobody in slot 3";
    ASSERT_TRUE(host_kick_position(-1)) << "the newest without a position";
    EXPECT_EQ(g_world.link.joined_count, 2);
    EXPECT_TRUE(peers[1]->silent()) << "a plain client cannot be told";
    EXPECT_EQ(received(0).size(), 1u) << "ours hears the lobby without it";
    ASSERT_TRUE(host_kick(1));
    EXPECT_EQ(received(0), (std::vector<Bytes>{refusal_bytes(RefusalRemoved)}));
    EXPECT_EQ(g_world.link.joined_count, 1);

    for (int i = 0; i < 2; i++) {
        send(i, i == 0 ? marked_join_bytes("a", "b", "Ann", 77) : join_bytes("a", "b", "Bo"));
        EXPECT_EQ(received(i), i == 0 ? std::vector<Bytes>{refusal_bytes(RefusalRemoved, 77)} : std::vector<Bytes>{});
        EXPECT_EQ(g_world.link.joined_count, 1);
    }
    EXPECT_TRUE(host_banned(peers[0]->address));
    EXPECT_FALSE(host_banned(peers[2]->address));
    for (HostBan& b : g_host.bans) b.until_ms -= HostBanMs; // a minute later
    EXPECT_FALSE(host_banned(peers[0]->address));
    join(1, "Bo");
    EXPECT_EQ(g_world.link.joined_count, 2);
}

// Once a slot of ours has used its token, datagrams from its address without it are dropped and counted.
TEST_F(HostOurs, DatagramsWithoutTheSlotsTokenAreCounted)
{
    start(3);
    marked_join(0, "Ann");
    uint32_t token = g_host.seat[1].token;
    Bytes alive = keep_alive_bytes(1);
    alive.resize(alive.size() + 4);
    put_u32(alive.data() + alive.size() - 4, token);
    send(0, alive);
    ASSERT_EQ(g_host.seat[1].token_used, 1);
    EXPECT_EQ(g_host.wrong_tokens, 0u);
    for (int i = 0; i < 3; i++) send(0, {'i', 1, 5});
    EXPECT_EQ(g_host.wrong_tokens, 3u);
    EXPECT_EQ(g_world.players[1].position_code, -1) << "none of them was taken";
    send(0, alive);
    EXPECT_EQ(g_host.wrong_tokens, 3u);
}

// A match of four slots with three clients.
struct HostMatch : Host {
    void SetUp() override
    {
        bots_reset(); // a test may hand a slot to the computer
        start(4);
        join_all(3);
        for (int s = 0; s < 4; s++) g_world.players[s].position_code = s;
        g_world.link.lobby_state = 2;
        host_lobby_step();
        ASSERT_EQ(g_world.link.host_in_game, 1);
        // Snapshots go to a slot once its first input has come.
        for (int i = 0; i < 3; i++) send(i, {'k', (uint8_t)(i + 1), 0});
        host_game_step();
        for (auto& p : peers) p->drain();
    }
    void send(int i, const Bytes& b) { ASSERT_TRUE(peers[i]->send(g_host.port, b)); }
    bool snapshot_arrived(int i)
    {
        bool ok = false;
        Bytes b = peers[i]->receive(&ok, 200);
        return ok && !b.empty() && b[0] == 's';
    }
};

TEST_F(HostMatch, InputsAndTauntsActOnlyFromTheirSenders)
{
    Peer stranger;
    send(0, {'k', 1, 5});
    send(1, {'k', 1, 9}); // client 2 claims client 1's slot
    send(2, {'k', 3, 0xC1});
    stranger.send(g_host.port, Bytes{'k', 2, 7});
    stranger.send(g_host.port, Bytes{'d', 12});
    send(0, {'k', 0, 3}); // nobody steers the host's player
    send(0, {'k', 4, 3});
    host_game_step();
    EXPECT_EQ(g_world.players[1].input_bits, 5);
    EXPECT_EQ(g_world.players[2].input_bits, 0);
    EXPECT_EQ(g_world.players[3].input_bits, (int8_t)0xC1);
    EXPECT_EQ(g_world.players[0].input_bits, 0);
    EXPECT_EQ(g_world.match.sound_event, 0);

    send(1, {'d', 12});
    host_game_step();
    EXPECT_EQ(g_world.match.sound_event, 12);
}

TEST_F(HostMatch, EverySnapshotIsTheWorldEncoded)
{
    g_world.players[2].x = 333.3;
    g_world.match.clock_ms = -1; // a goal in the clock's last millisecond
    g_world.frame_sound = 12;
    host_game_step();
    uint8_t expect[SnapshotMax];
    int len = snapshot_encode(expect, sizeof expect, g_world.players, 4, g_world.pucks[0], 12, g_world.match, g_world.spawner.list);
    for (int i = 0; i < 3; i++) {
        Bytes b = peers[i]->receive();
        ASSERT_EQ(b, Bytes(expect, expect + len)) << "client " << i;
        EXPECT_EQ(b[1 + 28 + 4 + 1 + 2], 0); // clock seconds
        EXPECT_EQ(b[1 + 28 + 4 + 1 + 3], 0);
    }
}

TEST_F(HostMatch, LeaveEndsTheStepAndRenamesTheSlot)
{
    send(0, {'k', 1, 5});
    send(1, {'q', 2});
    send(2, {'k', 3, 6});
    host_game_step();
    EXPECT_EQ(g_world.players[1].input_bits, 5);
    EXPECT_STREQ(g_world.players[2].nick, "Inactive player");
    EXPECT_EQ(g_world.players[3].input_bits, 0); // waits for the next frame
    EXPECT_TRUE(peers[0]->silent());       // and no snapshot this frame

    host_game_step();
    EXPECT_EQ(g_world.players[3].input_bits, 6);
    EXPECT_TRUE(snapshot_arrived(1)); // the slot keeps its address and its snapshots
    EXPECT_EQ(g_world.players[2].position_code, 2);
}

TEST_F(HostMatch, ALeaveLetsTheLeaversKeysGo)
{
    send(1, {'k', 2, 5});
    host_game_step();
    ASSERT_EQ(g_world.players[2].input_bits, 5);
    send(1, {'q', 2});
    host_game_step();
    EXPECT_EQ(g_world.players[2].input_bits, 0);
    send(1, {'k', 2, 5}); // a left slot takes no more keys from its old address
    host_game_step();
    EXPECT_EQ(g_world.players[2].input_bits, 0);
}

TEST_F(HostMatch, SilenceLetsTheKeysGoThenCountsTheSlotLeftButNeverTheComputers)
{
    for (int i = 0; i < 3; i++) send(i, {'k', (uint8_t)(i + 1), 7});
    host_game_step();
    bot_seat(3, BotNormal, 0); // slot 3 is the computer's: it has no client to fall silent
    struct Step {
        int64_t quiet_ms;
        int bits;
        bool left;
    } steps[] = {
        {HostKeysSilenceMs - 1, 7, false},
        {HostKeysSilenceMs, 0, false},
        {HostLeftSilenceMs - 1, 0, false},
        {HostLeftSilenceMs, 0, true},
    };
    for (const Step& st : steps) {
        int64_t now = net_now_ms();
        for (int s = 1; s < 4; s++) g_host.seat[s].heard_ms = now - st.quiet_ms;
        g_world.players[3].input_bits = 7;
        host_game_step();
        EXPECT_EQ(g_world.players[1].input_bits, st.bits) << st.quiet_ms;
        EXPECT_EQ(std::string(g_world.players[1].nick) == "Inactive player", st.left) << st.quiet_ms;
        EXPECT_EQ(g_world.players[3].input_bits, 7) << st.quiet_ms;
        EXPECT_STREQ(g_world.players[3].nick, "Cy");
    }
    // Gone is gone: speaking again does not bring the slot back; only a join does.
    send(0, {'k', 1, 7});
    host_game_step();
    EXPECT_EQ(g_world.players[1].input_bits, 0);
}

TEST_F(HostMatch, AJoinTakesBackItsNicksLeftSlotElseTheComputersNeverAStalledOneElseIsRefused)
{
    // Slot 1 (Ann) silent 2 s (a stalled link, not gone), slot 2 (Bo) left, slot 3 (Cy) the computer's.
    g_host.seat[1].heard_ms = net_now_ms() - HostKeysSilenceMs;
    send(1, {'q', 2});
    host_game_step();
    bot_seat(3, BotNormal, 0);
    struct Case {
        const char* nick;
        int slot;        // -1: refused
        uint8_t refusal; // why, when refused
        const char* shown; // the nick the slot gets
    } cases[] = {
        {"", -1, RefusalBadName, ""}, // free slots wait, but not for a join without a nick
        {"Bo", 2, 0, "Bo"},           // its own slot, left (the leaver's nick still counts after the renaming)
        {"Ann", 3, 0, "Ann2"},        // its nick's slot is only stalled: the computer's, and a nick of its own
        {"Yan", -1, RefusalMatchRunning, ""},
    };
    std::vector<std::unique_ptr<Peer>> joiners;
    for (const Case& c : cases) {
        joiners.push_back(std::make_unique<Peer>());
        Peer& p = *joiners.back();
        ASSERT_TRUE(p.send(g_host.port, marked_join_bytes("New", "Comer", c.nick)));
        host_game_step();
        std::vector<Bytes> got;
        for (bool ok = true; ok;) {
            Bytes b = p.receive(&ok, 50);
            if (ok) got.push_back(b);
        }
        ASSERT_FALSE(got.empty()) << c.nick;
        if (c.slot < 0) {
            EXPECT_EQ(got[0], refusal_bytes((Refusal)c.refusal)) << c.nick;
            continue;
        }
        EXPECT_STREQ(g_world.players[c.slot].nick, c.shown);
        EXPECT_EQ(g_world.players[c.slot].position_code, c.slot) << "the position stays with the slot";
        EXPECT_FALSE(bot_plays(c.slot)) << c.nick;
        // Its seat, then the start lists naming its slot; no snapshot before its first input.
        ASSERT_GE(got.size(), 3u) << c.nick;
        EXPECT_EQ(got[0][0], WireSeat);
        EXPECT_EQ(got[0][1], c.slot);
        EXPECT_EQ(got[1][0], '+');
        EXPECT_EQ(got[1][2], c.slot);
        EXPECT_EQ(got[2][0], 'r');
        for (const Bytes& b : got) EXPECT_NE(b[0], 's') << c.nick;
    }
    EXPECT_STREQ(g_world.players[1].nick, "Ann") << "the stalled slot keeps its person";
    EXPECT_TRUE(net_address_equal(g_host.peer_address[1], peers[0]->address));
    // Its first input brings it in: "Bo is back." on the host and in the next step's texts.
    Bytes input{'k', 2, 0};
    ASSERT_TRUE(joiners[1]->send(g_host.port, input));
    messages_reset();
    host_game_step();
    EXPECT_STREQ(g_world.messages.text[0], "Bo is back.");
    // Ann2 never played in this match: taking the computer's slot, she joins it rather than comes back.
    ASSERT_TRUE(joiners[2]->send(g_host.port, Bytes{'k', 3, 0}));
    messages_reset();
    host_game_step();
    EXPECT_STREQ(g_world.messages.text[0], "Ann2 joined the match.");
    // Bo's old address no longer speaks for slot 2.
    send(1, {'k', 2, 9});
    host_game_step();
    EXPECT_EQ(g_world.players[2].input_bits, 0);
}

// The match's announcements wait in the outbox, shown at once on the host; the step sends them first, in order,
// before it takes anything, so a leave that ends the step early still lets them out, and they go only once.
TEST_F(HostMatch, AnnouncementsGoOutFirstInOrderEvenWhenALeaveEndsTheStep)
{
    messages_reset();
    announce("First");
    announce("Second");
    EXPECT_STREQ(g_world.messages.text[0], "First");
    EXPECT_STREQ(g_world.messages.text[1], "Second");
    EXPECT_TRUE(peers[0]->silent()); // nothing on the wire before the step

    send(1, {'q', 2});
    host_game_step();
    const char first[] = "mFirst", second[] = "mSecond";
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(peers[i]->receive(), Bytes(first, first + sizeof first)) << "client " << i;
        EXPECT_EQ(peers[i]->receive(), Bytes(second, second + sizeof second)) << "client " << i;
        EXPECT_TRUE(peers[i]->silent()) << "the leave ended the step: no snapshot";
    }
    EXPECT_TRUE(g_world.outbox.texts.empty());

    host_game_step();
    for (int i = 0; i < 3; i++) EXPECT_TRUE(snapshot_arrived(i)) << "client " << i; // the texts are not sent again
    EXPECT_TRUE(peers[0]->silent());
}

TEST_F(HostMatch, SpoofedOrMalformedLeavesAndJoinsChangeNothing)
{
    Peer stranger;
    stranger.send(g_host.port, Bytes{'q', 1});
    send(1, {'q', 1});
    send(0, {'q'}); // the host's own shutdown byte is no leave
    send(0, {'q', 0});
    send(0, {'c', 'a', ' ', 'b', ' ', 'c', 0});
    send(0, {'i', 1, 9});
    send(0, {});
    host_game_step();
    EXPECT_STREQ(g_world.players[1].nick, "Ann");
    EXPECT_EQ(g_world.link.joined_count, 4);
    EXPECT_EQ(g_world.players[1].position_code, 1);
    EXPECT_TRUE(snapshot_arrived(0));
}

TEST_F(HostMatch, AtMost256DatagramsAFrame)
{
    // The 256th input is a 3 and the 257th a 2: the first frame ends on the 3 and still sends its
    // snapshot; the 2 waits for the next frame.
    for (int i = 0; i < 255; i++) send(0, {'k', 1, 1});
    send(0, {'k', 1, 3});
    send(0, {'k', 1, 2});
    host_game_step();
    EXPECT_EQ(g_world.players[1].input_bits, 3);
    EXPECT_TRUE(snapshot_arrived(0));
    host_game_step();
    EXPECT_EQ(g_world.players[1].input_bits, 2);
    EXPECT_TRUE(snapshot_arrived(0));
}

TEST_F(Host, StartListsGoAgainUntilEachSlotsFirstInputAndOnlyThenSnapshots)
{
    start(3);
    join_all(2);
    for (int s = 0; s < 3; s++) g_world.players[s].position_code = s;
    g_world.link.lobby_state = 2;
    host_lobby_step();
    ASSERT_EQ(g_world.link.host_in_game, 1);
    for (int i = 0; i < 2; i++) peers[i]->drain();

    host_game_step(); // too soon for a resend, and nobody has played yet
    EXPECT_TRUE(peers[0]->silent());
    g_host.start_sent_ms -= HostStartResendMs; // as if the interval had passed
    peers[0]->send(g_host.port, Bytes{'k', 1, 0});
    host_game_step();
    // Client 1 has played: it gets the snapshot. Client 2 gets its start lists again instead.
    Bytes b = peers[0]->receive();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0], 's');
    EXPECT_TRUE(peers[0]->silent());
    Bytes slots = peers[1]->receive();
    ASSERT_GE(slots.size(), 3u);
    EXPECT_EQ(slots[0], '+');
    EXPECT_EQ(slots[2], 2);
    EXPECT_EQ(peers[1]->receive(), (Bytes{'r', 3, 0, 1, 2}));
    EXPECT_TRUE(peers[1]->silent());

    // Our keep-alive from a slot still in the lobby is no stranger's.
    peers[1]->send(g_host.port, Bytes{WireKeepAlive, 2});
    Peer stranger;
    stranger.send(g_host.port, keep_alive_bytes(2));
    stranger.send(g_host.port, marked_join_bytes("a", "b", "Late"));
    peers[1]->send(g_host.port, Bytes{'k', 2, 0});
    host_game_step();
    EXPECT_EQ(peers[1]->receive()[0], 's');
    EXPECT_EQ(stranger.receive(), refusal_bytes(RefusalNotInLobby));
    EXPECT_EQ(stranger.receive(), refusal_bytes(RefusalMatchRunning));
}

TEST_F(HostMatch, TextsAndShutdownReachEveryClient)
{
    host_broadcast_text("Goal for RED!");
    const char text[] = "mGoal for RED!";
    for (int i = 0; i < 3; i++) EXPECT_EQ(peers[i]->receive(), Bytes(text, text + sizeof text));
    host_shutdown();
    EXPECT_EQ(g_world.link.host_in_game, 0);
    EXPECT_EQ(g_host.sock, -1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(peers[i]->receive(), Bytes{'q'});
    host_game_step(); // closed: nothing taken, nothing sent
    host_broadcast_text("late");
    EXPECT_TRUE(peers[0]->silent());
}

TEST(HostClosed, WithoutASocketTheStepsDoNoHarm)
{
    world_reset();
    host_link_reset();
    g_world.link.joined_count = 3;
    g_world.link.host_in_game = 1;
    g_world.match.player_count = 3;
    g_world.players[1].input_bits = 4;
    host_game_step();
    host_broadcast_text("Faceoff");
    host_shutdown();
    EXPECT_EQ(g_world.players[1].input_bits, 4);
    EXPECT_EQ(g_world.link.host_in_game, 0);
}

TEST(HostClosed, BusyPortStillLetsAOnePlayerHostPlay)
{
    Peer holder; // holds a port on loopback, so a bind to every interface at it fails
    for (int max_players : {1, 4}) {
        world_reset();
        config_defaults();
        g_world.config.port = holder.address.port;
        g_world.config.max_players = max_players;
        g_world.match.player_count = max_players;
        host_link_reset();
        host_start();
        EXPECT_EQ(g_host.sock, -1);
        EXPECT_EQ(g_world.link.joined_count, max_players == 1 ? 1 : 0) << max_players;
    }
    // The lone player takes a position and starts.
    world_reset();
    g_world.config.max_players = 1;
    g_world.match.player_count = 1;
    host_link_reset();
    host_start();
    host_choose_position(6);
    host_lobby_step();
    ASSERT_EQ(g_world.link.lobby_state, 1);
    g_world.link.lobby_state = 2;
    host_lobby_step();
    EXPECT_EQ(g_world.link.host_in_game, 1);
    host_game_step();
    host_link_reset();
}

TEST(HostClosed, OverlargePlayerCountIsKeptWithinTheSlots)
{
    world_reset();
    config_defaults();
    g_world.config.port = 0;
    g_world.config.max_players = 40;
    g_world.match.player_count = 40;
    host_link_reset();
    host_start();
    EXPECT_EQ(g_world.match.player_count, MaxPlayers);
    EXPECT_EQ(host_slots(), MaxPlayers);
    host_lobby_step();
    host_link_reset();
}

} // namespace

namespace {

// A host whose settings let computer players fill the places no person takes.
struct HostWithBots : Host {
    void start_with_bots(int max_players, int32_t level)
    {
        start(max_players);
        bots_reset();
        g_world.config.bots = level;
    }
    void TearDown() override
    {
        bots_reset();
        Host::TearDown();
    }
    void press_start()
    {
        host_lobby_step();
        ASSERT_EQ(g_world.link.lobby_state, LobbyReady);
        g_world.link.lobby_state = LobbyStartRequested;
        host_lobby_step();
    }
};

// In a match whose computer players were seated at the start: a join showing a slot's token takes it back at
// once, however briefly its person was gone, and the one who held it is told; a late joiner takes a computer
// player's slot above the people.
TEST_F(HostWithBots, TokenTakesItsSlotBackAtOnceAndALateJoinerTakesAComputersSlot)
{
    start_with_bots(4, BotNormal);
    peers[0]->send(g_host.port, marked_join_bytes("First", "Last", "Ann", 0xA0A0u));
    host_lobby_step();
    peers[0]->send(g_host.port, keep_alive_bytes(1, 0xA0A0u));
    host_lobby_step();
    host_choose_position(0);
    peers[0]->send(g_host.port, Bytes{'i', 1, 1});
    host_lobby_step();
    press_start();
    ASSERT_EQ(g_world.link.host_in_game, 1);
    ASSERT_EQ(g_world.link.joined_count, 2);
    ASSERT_TRUE(bot_plays(2) && bot_plays(3));
    uint32_t token = g_host.seat[1].token;
    ASSERT_NE(token, 0u);
    peers[0]->drain();

    // Late: slot 2, a computer player's, though it lies above the people who joined.
    peers[1]->send(g_host.port, marked_join_bytes("a", "b", "Late", 0xB0B0u));
    host_game_step();
    EXPECT_TRUE(net_address_equal(g_host.peer_address[2], peers[1]->address));
    EXPECT_FALSE(bot_plays(2));
    EXPECT_STREQ(g_world.players[2].nick, "Late");
    EXPECT_EQ(g_world.link.joined_count, 3);

    // A restarted Ann from a new address, with the token: slot 1 at once; the old address hears why.
    Bytes join = marked_join_bytes("First", "Last", "Ann", 0xC0C0u);
    for (int i = 0; i < 4; i++) join.push_back((uint8_t)(token >> (8 * i)));
    peers[2]->send(g_host.port, join);
    host_game_step();
    EXPECT_TRUE(net_address_equal(g_host.peer_address[1], peers[2]->address));
    EXPECT_STREQ(g_world.players[1].nick, "Ann");
    bool told = false;
    for (bool ok = true; ok;) {
        Bytes b = peers[0]->receive(&ok, 50);
        told |= ok && b == refusal_bytes(RefusalSlotTaken, 0xA0A0u);
    }
    EXPECT_TRUE(told);
    // A wrong token takes nothing that is not free.
    Bytes wrong = marked_join_bytes("First", "Last", "Ann", 0xD0D0u);
    for (int i = 0; i < 4; i++) wrong.push_back((uint8_t)((token + 1) >> (8 * i)));
    peers[3]->send(g_host.port, wrong);
    host_game_step();
    EXPECT_TRUE(net_address_equal(g_host.peer_address[1], peers[2]->address));
    EXPECT_TRUE(net_address_equal(g_host.peer_address[3], peers[3]->address)) << "the last computer slot";
    EXPECT_STREQ(g_world.players[3].nick, "Ann2");
}

// A client of ours whose seat never arrived (its token unused when the match starts) gets the seat again
// with the start lists: without it, it would play the match as a plain client.
TEST_F(HostWithBots, ALostSeatGoesAgainInTheMatchWithItsToken)
{
    start_with_bots(3, BotNormal);
    peers[0]->send(g_host.port, marked_join_bytes("First", "Last", "Ann"));
    host_lobby_step();
    host_choose_position(0);
    peers[0]->send(g_host.port, Bytes{'i', 1, 1}); // a choice without the token: the seat never came
    host_lobby_step();
    press_start();
    ASSERT_EQ(g_world.link.host_in_game, 1);
    uint32_t token = g_host.seat[1].token;
    ASSERT_NE(token, 0u);
    ASSERT_EQ(g_host.seat[1].token_used, 0);
    peers[0]->drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(HostStartResendMs + 10));
    host_game_step();
    bool seat = false, lists = false;
    for (bool ok = true; ok;) {
        Bytes b = peers[0]->receive(&ok, 30);
        if (!ok || b.empty()) continue;
        if (b[0] == WireSeat && b.size() >= 7 && b[1] == 1 && get_u32(b.data() + 3) == token) seat = true;
        lists |= b[0] == '+';
    }
    EXPECT_TRUE(seat) << "the seat with the token came again";
    EXPECT_TRUE(lists);
}

TEST_F(HostWithBots, StartsWithThePeoplePresentAndSeatsTheRestTeamByTeam)
{
    // Who holds which code before the start, and the codes the computer players get, slot by slot.
    struct Case {
        std::vector<int> people;
        std::vector<int> seated;
    };
    const Case cases[] = {
        {{0}, {0, 1, 2, 3}},
        {{6}, {6, 1, 0, 3}},    // the fewer red first, then the lowest code blue has open
        {{1, 3}, {1, 3, 0, 2}}, // red has two: blue first, twice
        {{14, 15}, {14, 15, 0, 1}},
    };
    for (const Case& c : cases) {
        start_with_bots(4, BotHard);
        join_all((int)c.people.size() - 1);
        host_choose_position(c.people[0]);
        for (size_t i = 1; i < c.people.size(); i++) choose((int)i - 1, c.people[i]);
        for (size_t i = 1; i < c.people.size(); i++) peers[i - 1]->drain();
        press_start();
        ASSERT_EQ(g_world.link.host_in_game, 1);
        for (int s = 0; s < 4; s++) {
            EXPECT_EQ(g_world.players[s].position_code, c.seated[s]) << "slot " << s;
            EXPECT_EQ(bot_plays(s), s >= (int)c.people.size()) << "slot " << s;
        }
        // Every computer player has a name of its own.
        EXPECT_STRNE(g_world.players[2].nick, g_world.players[3].nick);
        if (c.people.size() > 1) {
            // The person hears the start lists with the computer players named in them.
            Bytes slots = peers[0]->receive();
            ASSERT_FALSE(slots.empty());
            std::string text(slots.begin(), slots.end());
            EXPECT_NE(text.find(nick_text(g_world.players[3]).text), std::string::npos);
        }
        TearDown();
    }
}

TEST_F(HostWithBots, WaitsOnlyForThePeoplePresentToChoose)
{
    start_with_bots(8, BotNormal);
    join_all(1);
    host_choose_position(0);
    host_lobby_step();
    EXPECT_EQ(g_world.link.lobby_state, LobbyWaiting) << "the client has no position yet";
    choose(0, 7);
    host_lobby_step();
    EXPECT_EQ(g_world.link.lobby_state, LobbyReady);
}

TEST_F(HostWithBots, WithoutThemTheLobbyStillWaitsForEverySlot)
{
    start_with_bots(4, BotOff);
    join_all(1);
    host_choose_position(0);
    choose(0, 1);
    host_lobby_step();
    EXPECT_EQ(g_world.link.lobby_state, LobbyWaiting);
}

TEST_F(HostWithBots, ALeaverIsReplacedAtOnceAndNoLongerSentTo)
{
    start_with_bots(4, BotNormal);
    join_all(2);
    host_choose_position(0);
    choose(0, 1);
    choose(1, 2);
    for (int i = 0; i < 2; i++) peers[i]->drain();
    press_start();
    ASSERT_EQ(g_world.link.host_in_game, 1);
    ASSERT_TRUE(bot_plays(3));
    for (int i = 0; i < 2; i++) peers[i]->drain();
    messages_reset();

    ASSERT_TRUE(peers[0]->send(g_host.port, Bytes{'q', 1}));
    host_game_step();
    EXPECT_TRUE(bot_plays(1));
    EXPECT_EQ(g_world.players[1].position_code, 1) << "the computer player keeps the leaver's position";
    EXPECT_STRNE(g_world.players[1].nick, InactivePlayerName);
    EXPECT_NE(std::string(g_world.messages.text[0]).find("Ann left"), std::string::npos) << g_world.messages.text[0];

    // The old address's keys no longer reach the slot, and only the person still present gets snapshots.
    bots_step();
    int32_t bits = g_world.players[1].input_bits;
    ASSERT_TRUE(peers[0]->send(g_host.port, Bytes{'i', 1, (uint8_t)(bits ^ 3)}));
    peers[1]->drain();
    host_game_step();
    EXPECT_EQ(g_world.players[1].input_bits, bits);
    EXPECT_TRUE(peers[0]->silent() || peers[0]->receive()[0] == 'm') << "the leaver was sent a snapshot";
    EXPECT_FALSE(peers[1]->silent());
}

TEST_F(HostWithBots, AHoleLeftInTheLobbyIsFilledAtTheStart)
{
    start_with_bots(4, BotNormal);
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(peers[i]->send(g_host.port, marked_join_bytes("First", "Last", i == 0 ? "Ann" : "Bo")));
        host_lobby_step();
    }
    ASSERT_TRUE(peers[0]->send(g_host.port, Bytes{'q', 1})); // Ann leaves the lobby: slot 1 is a hole
    host_lobby_step();
    ASSERT_TRUE(host_has_hole());
    host_choose_position(0);
    choose(1, 5);
    press_start();
    ASSERT_EQ(g_world.link.host_in_game, 1);
    // People hold 0 (BLUE) and 5 (RED): the hole goes to BLUE's lowest open code, slot 3 then to RED's.
    const int codes[4] = {0, 2, 5, 1};
    for (int s = 0; s < 4; s++) EXPECT_EQ(g_world.players[s].position_code, codes[s]) << "slot " << s;
    EXPECT_TRUE(bot_plays(1));
    EXPECT_FALSE(bot_plays(2));
    EXPECT_TRUE(bot_plays(3));
}

} // namespace
