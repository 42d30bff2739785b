// The client link: lobby messages, snapshot application, the newest-only match step, the bounded
// wait and the host's shutdown, against a stand-in host on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "match/commands.h"
#include "net/client.h"
#include "world/lobby_status.h"
#include "net/peer.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A snapshot of n players encoded from records of its own; tweak shapes the host's world.
struct HostWorld {
    Player players[MaxPlayers];
    Puck puck;
    MatchState match;
    PowerUpList power_ups;
    int sound = 0;
};

Bytes make_snapshot(int n, const std::function<void(HostWorld&)>& tweak = nullptr)
{
    static HostWorld w;
    memset(w.players, 0, sizeof w.players);
    memset(&w.puck, 0, sizeof w.puck);
    memset(&w.match, 0, sizeof w.match);
    w.power_ups = PowerUpList{};
    w.power_ups.count = 0;
    w.sound = 0;
    for (int i = 0; i < n; i++) {
        w.players[i].x = 100 + i;
        w.players[i].y = 200 + i;
        w.players[i].health = 2000;
    }
    if (tweak) tweak(w);
    uint8_t buf[ClientBufferSize];
    int len = snapshot_encode(buf, sizeof buf, w.players, n, w.puck, w.sound, w.match, w.power_ups);
    return Bytes(buf, buf + len);
}

void apply(const Bytes& b)
{
    client_apply_game_datagram(b.data(), (int)b.size());
}

struct ClientWorld : ::testing::Test {
    void SetUp() override
    {
        world_reset();
        messages_reset();
        client_link_reset();
    }
    void TearDown() override { client_link_reset(); }
};

TEST_F(ClientWorld, LobbyMessagesSetTheSlotCountsPositionsAndNames)
{
    auto lobby = [](const Bytes& b) { client_handle_lobby_datagram(b.data(), (int)b.size()); };
    lobby({'p', 3, 4, 0, 0xFF, 5, 'h', 0, 'o', 0, 's', 0, 'a', 0, 'b', 0, 'c', 0, 'x', 0, 'y', 0, 'z', 0});
    EXPECT_EQ(g_world.match.player_count, 3);
    EXPECT_EQ(g_world.match.local_player, 2);
    EXPECT_EQ(g_world.match.host_max_players, 4);
    EXPECT_EQ(g_world.players[0].position_code, 0);
    EXPECT_EQ(g_world.players[1].position_code, -1);
    EXPECT_EQ(g_world.players[2].position_code, 5);
    EXPECT_STREQ(g_world.players[1].nick, "c");
    EXPECT_STREQ(g_world.players[2].name_a, "x");

    lobby({'p', 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_world.match.player_count, 4);
    EXPECT_EQ(g_world.match.local_player, 2); // once known, later lists leave it alone

    lobby({'+', 6, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_world.match.player_count, 6);
    EXPECT_EQ(g_world.match.local_player, 5);

    lobby({'q'}); // a shutdown notice changes no record in the lobby; the shell is told
    EXPECT_EQ(g_client.host_left, 1);
    EXPECT_EQ(g_world.match.player_count, 6);
    lobby({'s'});
    EXPECT_EQ(g_world.link.client_in_game, 0);
    lobby({'r', 6, 0, 1, 2, 3, 4, 5});
    EXPECT_EQ(g_world.link.client_in_game, 1);
    for (int i = 0; i < 6; i++) EXPECT_EQ(g_world.players[i].position_code, i);
}

TEST_F(ClientWorld, MalformedLobbyMessagesChangeNothing)
{
    const Bytes cases[] = {
        {'p', 17, 17},                             // more slots than the records
        {'p', 2, 4, 0, 0, 'a', 0, 'b', 0, 'c', 0}, // names block cut short
        {'p', 1, 4, 20, 'a', 0, 'b', 0, 'c', 0},   // position code beyond the positions
        {'+', 3, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // own slot beyond the count
        {'r', 4, 0, 1},                            // fewer codes than its count
        {'r', 0x80},
        {},
    };
    Player before[MaxPlayers];
    memcpy(before, g_world.players, sizeof before);
    MatchState match_before = g_world.match;
    for (const Bytes& b : cases) {
        client_handle_lobby_datagram(b.data(), (int)b.size());
        EXPECT_EQ(memcmp(before, g_world.players, sizeof before), 0);
        EXPECT_EQ(memcmp(&match_before, &g_world.match, sizeof g_world.match), 0);
        EXPECT_EQ(g_world.link.client_in_game, 0);
    }
}

TEST_F(ClientWorld, SnapshotOverwritesEveryCarriedField)
{
    g_world.match.player_count = 4;
    g_world.players[3].vx = 0.25; // fields no message carries stay
    apply(make_snapshot(4, [](HostWorld& w) {
        w.players[1].x = 2047.9;
        w.players[1].y = -0.7;
        w.players[1].heading = 7.0;
        w.players[1].stride_phase = -3.9;
        w.players[1].health = -39;
        w.players[2].health = -40;
        w.players[2].baseball_ms = 3;
        w.players[2].baseball_swing_ms = 600;
        w.players[3].axe_ms = 9;
        w.players[3].axe_swing_ms = 100;
        w.players[0].invisibility_ms = 1;
        w.puck.x = 99.9;
        w.puck.y = 88.1;
        w.sound = 12;
        w.match.blue_goals = 2;
        w.match.red_goals = 1;
        w.match.clock_ms = 59999;
        w.match.period = 3;
        w.match.mirror_flags = 1;
        w.match.network_flags = 2;
        w.match.blood_pending = 1;
        w.match.blood_x = 700;
        w.match.blood_y = 300;
        w.match.blood_angle = -1.0;
        w.power_ups.items[0] = PowerUp{640, 320, PowerUpAxe};
        w.power_ups.count = 1;
    }));
    EXPECT_EQ(g_world.players[1].x, 2047);
    EXPECT_EQ(g_world.players[1].y, 0);
    EXPECT_DOUBLE_EQ(g_world.players[1].heading, 0.71176875);
    EXPECT_EQ(g_world.players[1].stride_phase, -3);
    EXPECT_EQ(g_world.players[1].health, 0);
    EXPECT_EQ(g_world.players[2].health, -40);
    EXPECT_EQ(g_world.players[0].health, 2000);
    EXPECT_EQ(g_world.players[3].vx, 0.25);
    EXPECT_EQ(g_world.pucks[0].x, 99);
    EXPECT_EQ(g_world.pucks[0].y, 88);
    EXPECT_EQ(g_world.frame_sound, 12);
    EXPECT_EQ(g_world.match.blue_goals, 2);
    EXPECT_EQ(g_world.match.red_goals, 1);
    EXPECT_EQ(g_world.match.clock_ms, 59000);
    EXPECT_EQ(g_world.match.period, 3);
    EXPECT_EQ(g_world.match.mirror_flags, 1);
    EXPECT_EQ(g_world.match.network_flags, 2);
    EXPECT_EQ(g_world.match.blood_pending, 1);
    EXPECT_EQ(g_world.match.blood_x, 700);
    EXPECT_EQ(g_world.match.blood_y, 300);
    EXPECT_DOUBLE_EQ(g_world.match.blood_angle, -0.98175);
    ASSERT_EQ(g_world.spawner.list.count, 1);
    EXPECT_EQ(g_world.spawner.list.items[0].x, 640);
    EXPECT_EQ(g_world.spawner.list.items[0].kind, PowerUpAxe);
    EXPECT_EQ(g_world.players[2].baseball_ms, 100);
    EXPECT_EQ(g_world.players[2].baseball_swing_ms, 600);
    EXPECT_EQ(g_world.players[3].axe_ms, 100);
    EXPECT_EQ(g_world.players[3].axe_swing_ms, 350);
    EXPECT_EQ(g_world.players[0].invisibility_ms, 100);
    for (int i : {0, 1, 3}) EXPECT_EQ(g_world.players[i].baseball_ms, 0) << i;

    // The next snapshot: no power-ups, no events, no blood.
    apply(make_snapshot(4));
    EXPECT_EQ(g_world.spawner.list.count, 0);
    for (const PowerUp& item : g_world.spawner.list.items) EXPECT_EQ(item, PowerUp{});
    EXPECT_EQ(g_world.players[2].baseball_ms, 0);
    EXPECT_EQ(g_world.players[2].baseball_swing_ms, 600); // swings keep their last value
    EXPECT_EQ(g_world.players[0].invisibility_ms, 0);
    EXPECT_EQ(g_world.match.blood_pending, 0);
    EXPECT_EQ(g_world.match.blood_x, 700); // the decal's fields keep theirs
    EXPECT_DOUBLE_EQ(g_world.match.blood_angle, -0.98175);
}

TEST_F(ClientWorld, HandMadeEventListPassesOverUnknownCodes)
{
    g_world.match.player_count = 3;
    g_world.players[0].baseball_ms = 100;
    Bytes b = make_snapshot(3);
    // Replace the empty event list (0xFF before the three flag bytes) with three entries.
    b.erase(b.end() - 4);
    // The last entry is for a slot outside the match, whose record still takes it.
    const uint8_t events[] = {1, 0, 3, 2, 250, 1, 1, 10, 2, 9, 0, 6, 0xFF};
    g_world.players[9].axe_ms = 55;
    b.insert(b.end() - 3, events, events + sizeof events);
    apply(b);
    EXPECT_EQ(g_world.players[9].invisibility_ms, 100);
    EXPECT_EQ(g_world.players[9].axe_ms, 55) << "only the players in the match are cleared";
    EXPECT_EQ(g_world.players[2].baseball_ms, 100);
    EXPECT_EQ(g_world.players[2].baseball_swing_ms, 600);
    EXPECT_EQ(g_world.players[1].axe_ms, 100);
    EXPECT_EQ(g_world.players[1].axe_swing_ms, 360);
    EXPECT_EQ(g_world.players[0].baseball_ms, 0);
    EXPECT_EQ(g_world.players[1].baseball_ms, 0);
}

TEST_F(ClientWorld, BadSnapshotsAndTextsLeaveTheWorldAlone)
{
    g_world.match.player_count = 2;
    apply(make_snapshot(2, [](HostWorld& w) {
        w.power_ups.items[0] = PowerUp{1, 2, PowerUpMirror};
        w.power_ups.count = 1;
        w.sound = 7;
    }));
    ASSERT_EQ(g_world.spawner.list.count, 1);
    Player before[MaxPlayers];
    memcpy(before, g_world.players, sizeof before);

    Bytes good = make_snapshot(2, [](HostWorld& w) { w.sound = 3; });
    Bytes five_power_ups = good;
    five_power_ups[1 + 14 + 4 + 1 + 2 + 2 + 1] = 5;
    Bytes long_text = {'m'};
    long_text.insert(long_text.end(), MessageTextSize, 'x');
    long_text.push_back(0);
    const Bytes cases[] = {
        Bytes(good.begin(), good.end() - 1),
        five_power_ups,
        make_snapshot(3), // a snapshot of more players than this client knows is read short
        {'m', 'n', 'o'},  // text without its NUL
        long_text,
        {},
        {'x', 1, 2},
    };
    for (const Bytes& b : cases) {
        apply(b);
        EXPECT_EQ(memcmp(before, g_world.players, sizeof before), 0);
        EXPECT_EQ(g_world.frame_sound, 7);
        EXPECT_EQ(g_world.spawner.list.count, 1);
        EXPECT_NE(g_world.spawner.list.items[0], PowerUp{});
        EXPECT_EQ(g_world.messages.next, 0);
    }
    // A player count that the records cannot hold never reaches them either.
    g_world.match.player_count = 40;
    apply(make_snapshot(16));
    EXPECT_EQ(g_world.frame_sound, 7);
}

// A client joined to a stand-in host on loopback.
struct ClientLinked : ClientWorld {
    Peer host;
    NetAddress client{};

    void SetUp() override
    {
        ClientWorld::SetUp();
        config_defaults();
        text_copy(g_world.config.host_name, "127.0.0.1");
        g_world.config.port = host.address.port;
        text_copy(g_world.config.nick, "Annie");
        client_start();
        ASSERT_GE(g_client.sock, 0);
        bool ok = false;
        Bytes join = host.receive(&ok, 1000, &client);
        ASSERT_TRUE(ok);
        ASSERT_EQ(join, marked_join_bytes("Player", "One", "Annie", g_client.nonce));
    }
    void to_client(const Bytes& b) { ASSERT_TRUE(udp_send_to(host.sock, b.data(), (int)b.size(), client)); }
    void enter_match(int n, int slot)
    {
        g_world.match.player_count = n;
        g_world.match.local_player = slot;
        Bytes r = {'r', (uint8_t)n};
        for (int i = 0; i < n; i++) r.push_back((uint8_t)i);
        to_client(r);
        client_lobby_step();
        ASSERT_EQ(g_world.link.client_in_game, 1);
    }
};

TEST_F(ClientLinked, LobbyTakesOneDatagramAFrameAndAnEmptyOneDoesNotBlock)
{
    to_client({});
    to_client({'p', 2, 2, 1, 2, 0, 0, 0, 0, 0, 0});
    client_lobby_step();
    EXPECT_EQ(g_world.match.host_max_players, 0);
    client_lobby_step();
    EXPECT_EQ(g_world.match.host_max_players, 2);
    EXPECT_EQ(g_world.match.local_player, 1);

    client_choose_position(6);
    client_taunt(12);
    EXPECT_EQ(host.receive(), (Bytes{'i', 1, 6}));
    EXPECT_EQ(host.receive(), (Bytes{'d', 12}));
}

TEST_F(ClientLinked, MatchStepSendsInputThenActsOnTheNewestDatagramOnly)
{
    enter_match(3, 2);
    command_bits(2, InputUp | InputShoot);
    to_client(make_snapshot(3, [](HostWorld& w) { w.sound = 4; }));
    to_client(make_snapshot(3, [](HostWorld& w) { w.sound = 9; }));
    client_game_step();
    EXPECT_EQ(host.receive(), (Bytes{'k', 2, InputUp | InputShoot}));
    EXPECT_EQ(g_world.frame_sound, 9);

    // A snapshot, then a text, then a text and a snapshot: both texts are kept in order, and the
    // newest snapshot is applied.
    to_client(make_snapshot(3, [](HostWorld& w) { w.sound = 5; }));
    const char goal[] = "mGoal for BLUE!";
    const char faceoff[] = "mFaceoff!";
    to_client(Bytes(goal, goal + sizeof goal));
    to_client(Bytes(faceoff, faceoff + sizeof faceoff));
    to_client(make_snapshot(3, [](HostWorld& w) { w.sound = 6; }));
    client_game_step();
    EXPECT_EQ(g_world.frame_sound, 6);
    EXPECT_EQ(g_world.messages.next, 2);
    EXPECT_STREQ(g_world.messages.text[0], "Goal for BLUE!");
    EXPECT_STREQ(g_world.messages.text[1], "Faceoff!");
    EXPECT_EQ(g_world.messages.life_ms[1], 10000);

    // A text alone: no snapshot this frame, so the last one's sound stays.
    to_client(Bytes(faceoff, faceoff + sizeof faceoff));
    client_game_step();
    EXPECT_EQ(g_world.frame_sound, 6);
    EXPECT_EQ(g_world.messages.next, 3);

    // A snapshot, then a text: both act.
    to_client(make_snapshot(3, [](HostWorld& w) { w.sound = 11; }));
    to_client(Bytes(goal, goal + sizeof goal));
    client_game_step();
    EXPECT_EQ(g_world.frame_sound, 11);
    EXPECT_EQ(g_world.messages.next, 4);
    g_world.frame_sound = 6;

    // A newest snapshot that is malformed is dropped whole; the older one is stale and not used.
    to_client(make_snapshot(3, [](HostWorld& w) { w.sound = 7; }));
    Bytes bad = make_snapshot(3, [](HostWorld& w) { w.sound = 10; });
    bad.pop_back();
    to_client(bad);
    client_game_step();
    EXPECT_EQ(g_world.frame_sound, 6);

    // An empty datagram does not hold up the one behind it.
    to_client({});
    to_client(make_snapshot(3, [](HostWorld& w) { w.sound = 8; }));
    client_game_step();
    EXPECT_EQ(g_world.frame_sound, 8);
}

TEST_F(ClientLinked, OnlyTheHostIsHeard)
{
    enter_match(2, 1);
    Peer stranger;
    Bytes fake = make_snapshot(2, [](HostWorld& w) { w.sound = 13; });
    udp_send_to(stranger.sock, fake.data(), (int)fake.size(), client);
    udp_send_to(stranger.sock, (const uint8_t*)"q", 1, client);
    client_game_step();
    EXPECT_EQ(g_world.link.client_in_game, 1);
    EXPECT_NE(g_world.frame_sound, 13);
}

TEST_F(ClientLinked, ShutdownNoticeEndsTheMatchWithALeave)
{
    enter_match(4, 3);
    const char text[] = "mMatch over.";
    to_client({'q'});
    to_client(Bytes(text, text + sizeof text)); // a text in flight still shows
    client_game_step();
    EXPECT_STREQ(g_world.messages.text[0], "Match over.");
    EXPECT_EQ(g_world.link.client_in_game, 0);
    EXPECT_EQ(g_client.sock, -1);
    host.receive(); // the input
    EXPECT_EQ(host.receive(), (Bytes{'q', 3}));
    client_quit(); // closing the window afterwards sends nothing more
    EXPECT_TRUE(host.silent());
}

TEST_F(ClientLinked, SilentHostKeepsFramesShortThenEndsTheMatch)
{
    enter_match(2, 1);
    g_client.silence_limit_ms = 150;
    int64_t t0 = net_now_ms();
    client_game_step();
    int64_t waited = net_now_ms() - t0;
    EXPECT_GE(waited, ClientWaitMs - 5);
    EXPECT_LT(waited, 500);
    EXPECT_EQ(g_world.link.client_in_game, 1);

    to_client(make_snapshot(2, [](HostWorld& w) { w.sound = 11; })); // hearing the host restarts the count
    client_game_step();
    EXPECT_EQ(g_world.frame_sound, 11);
    client_game_step();
    EXPECT_EQ(g_world.frame_sound, 0); // the horn is not restarted in every frame that waits in vain
    EXPECT_EQ(g_world.link.client_in_game, 1);
    for (int i = 0; i < 20 && g_world.link.client_in_game == 1; i++) client_game_step();
    EXPECT_EQ(g_world.link.client_in_game, 0);
    bool left = false;
    for (int i = 0; i < 30 && !left; i++) left = host.receive() == Bytes{'q', 1};
    EXPECT_TRUE(left);
}

// The host says somebody showing our slot's token took it back: the match ends here without a leave, and the
// status line says why; the same words without our nonce are nobody's.
TEST_F(ClientLinked, SlotTakenBackEndsTheMatchOnlyWithOurNonce)
{
    enter_match(2, 1);
    to_client(refusal_bytes(RefusalSlotTaken, g_client.nonce ^ 1u));
    to_client({WireRefusal, RefusalSlotTaken});
    client_game_step();
    EXPECT_EQ(g_world.link.client_in_game, 1);
    host.drain();
    to_client(refusal_bytes(RefusalSlotTaken, g_client.nonce));
    client_game_step();
    EXPECT_EQ(g_world.link.client_in_game, 0);
    EXPECT_EQ(g_client.refusal, RefusalSlotTaken);
    EXPECT_EQ(g_client.rejoin, 0u);
    char shown[128];
    ASSERT_TRUE(lobby_status_format(shown, sizeof shown));
    EXPECT_STREQ(shown, "Your slot was taken back by its own player");
    bool left = false;
    for (bool ok = true; ok;) {
        Bytes b = host.receive(&ok, 30);
        left |= ok && !b.empty() && b[0] == 'q';
    }
    EXPECT_FALSE(left) << "the slot is somebody else's now";
}

// The lobby's resends, timed by moving the link's clocks back instead of waiting.
struct ClientLobby : ClientLinked {
    void step(const Bytes& from_host)
    {
        to_client(from_host);
        ASSERT_TRUE(udp_wait(g_client.sock, 1000));
        client_lobby_step();
    }
    // What the host has been sent, in order.
    std::vector<Bytes> sent()
    {
        std::vector<Bytes> got;
        for (;;) {
            bool ok = false;
            Bytes b = host.receive(&ok, 20);
            if (!ok) return got;
            got.push_back(b);
        }
    }
    // A fresh client link whose join the stand-in host has taken.
    void restart()
    {
        client_link_reset();
        g_world.match.local_player = 0;
        client_start();
        bool ok = false;
        ASSERT_EQ(host.receive(&ok, 1000, &client), marked_join_bytes("Player", "One", "Annie", g_client.nonce));
    }
    const Bytes two_slot_list = {'p', 2, 2, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    // Our host's seat (without a token) and refusal, with the nonce of the client's join, and its keep-alive.
    static Bytes seat(int slot, int choice, uint32_t nonce = g_client.nonce)
    {
        Bytes b = {WireSeat, (uint8_t)slot, (uint8_t)choice, 0, 0, 0, 0, 0, 0, 0, 0};
        put_u32(b.data() + 7, nonce);
        return b;
    }
    static Bytes refusal(Refusal reason) { return refusal_bytes(reason, g_client.nonce); }
    static Bytes keep_alive(int slot) { return keep_alive_bytes(slot, g_client.nonce); }
};

TEST_F(ClientLobby, JoinGoesAgainUntilAnythingComesBackFastThenSlowly)
{
    const Bytes join = marked_join_bytes("Player", "One", "Annie", g_client.nonce);
    auto joins_within = [&](int64_t ms) {
        int64_t until = net_now_ms() + ms;
        int n = 0;
        while (net_now_ms() < until) {
            client_lobby_step();
            bool ok = false;
            Bytes b = host.receive(&ok, 5);
            n += ok && b == join;
        }
        return n;
    };
    EXPECT_EQ(joins_within(ClientJoinResendMs * 2 + 100), 2);
    // Past the first seconds the join goes half as often.
    g_client.join_first_ms -= ClientJoinFastMs;
    g_client.join_sent_ms = net_now_ms();
    EXPECT_EQ(joins_within(ClientJoinSlowResendMs - 100), 0);
    EXPECT_EQ(joins_within(200), 1);
    // Whatever comes back answers it, even a message this side does not know.
    step({'z'});
    g_client.join_sent_ms -= ClientJoinSlowResendMs;
    EXPECT_EQ(joins_within(100), 0);
}

TEST_F(ClientLobby, OurSeatGivesTheSlotAndOnlyAHostOfOursGetsKeepAlives)
{
    step({'p', 3, 4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_world.match.local_player, 2); // the plain rule guesses the last slot
    g_client.alive_sent_ms -= ClientKeepAliveMs;
    client_lobby_step();
    EXPECT_TRUE(sent().empty()) << "no keep-alive before the host is known to be ours";

    step(seat(1, 0)); // it filled a hole
    EXPECT_EQ(g_world.match.local_player, 1);
    EXPECT_EQ(sent(), (std::vector<Bytes>{keep_alive(1)})); // at once: it ends the host's resends
    client_lobby_step();
    EXPECT_TRUE(sent().empty());
    g_client.alive_sent_ms -= ClientKeepAliveMs;
    client_lobby_step();
    EXPECT_EQ(sent(), (std::vector<Bytes>{keep_alive(1)}));
    // A later list leaves the slot from the seat alone.
    step({'p', 3, 4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_world.match.local_player, 1);
}

TEST_F(ClientLobby, RefusalsStopTheJoinAndNotInThisLobbyJoinsAgain)
{
    struct Case {
        Refusal reason;
        const char* text;
    } cases[] = {
        {RefusalLobbyFull, "The host's lobby is full"},
        {RefusalMatchRunning, "The match has already started"},
        {RefusalBadName, "The host cannot take this nick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        restart();
        step(refusal(c.reason));
        EXPECT_EQ(g_client.refusal, c.reason);
        char shown[128];
        ASSERT_TRUE(lobby_status_format(shown, sizeof shown));
        EXPECT_STREQ(shown, c.text);
        g_client.join_sent_ms -= 10 * ClientJoinSlowResendMs;
        client_choose_position(3); // a click still goes, but nothing is sent again
        sent();
        g_client.choice_sent_ms -= ClientChoiceResendMs;
        client_lobby_step();
        EXPECT_TRUE(sent().empty());
    }

    // Seated, then forgotten by the host: the client takes its slot anew.
    restart();
    step(two_slot_list);
    ASSERT_EQ(g_world.match.local_player, 1);
    uint32_t old_nonce = g_client.nonce;
    step(refusal(RefusalNotInLobby));
    EXPECT_EQ(g_client.refusal, RefusalNone);
    EXPECT_EQ(g_world.match.local_player, 0);
    EXPECT_NE(g_client.nonce, old_nonce) << "a new join, a new nonce";
    EXPECT_EQ(sent(), (std::vector<Bytes>{marked_join_bytes("Player", "One", "Annie", g_client.nonce)}));
    step({'p', 3, 4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_world.match.local_player, 2);
}

// Seats and refusals carry the nonce of our join: anybody else's (a forger off the path, or an answer to a join
// we no longer make) changes nothing, and the join keeps going as if nothing had come.
TEST_F(ClientLobby, SeatsAndRefusalsWithoutOurNonceChangeNothing)
{
    const uint32_t other = g_client.nonce ^ 0x00010000u;
    const Bytes forged[] = {
        refusal_bytes(RefusalNotInLobby, other), refusal_bytes(RefusalLobbyFull, other),
        {WireRefusal, RefusalNotInLobby},        {WireRefusal, RefusalLobbyFull}, // version 1: no nonce
        seat(3, 0, other),                       {WireSeat, 3, 0, 1, 2, 3, 4},
    };
    for (int round = 0; round < 150 / 6; round++) {
        for (const Bytes& b : forged) step(b);
    }
    EXPECT_EQ(g_client.refusal, RefusalNone);
    EXPECT_EQ(g_client.answered, 0);
    EXPECT_EQ(g_client.host_ours, 0);
    EXPECT_EQ(g_client.token, 0u);
    EXPECT_EQ(g_world.match.local_player, 0);
    sent();
    g_client.join_sent_ms -= ClientJoinSlowResendMs;
    client_lobby_step();
    EXPECT_EQ(sent(), (std::vector<Bytes>{marked_join_bytes("Player", "One", "Annie", g_client.nonce)}))
        << "the join still goes";
    // The real answer still seats it.
    step(seat(2, 0));
    EXPECT_EQ(g_world.match.local_player, 2);
    EXPECT_EQ(g_client.host_ours, 1);
}

// Once a token is held, a seat with another (even with our nonce: an old host, or a guess) is not our host's.
TEST_F(ClientLobby, ASeatWithAnotherTokenThanOursIsIgnored)
{
    Bytes first = seat(1, 0);
    put_u32(first.data() + 3, 0x11111111u);
    step(first);
    ASSERT_EQ(g_client.token, 0x11111111u);
    ASSERT_EQ(g_world.match.local_player, 1);
    sent();
    Bytes other = seat(3, 0);
    put_u32(other.data() + 3, 0x22222222u);
    step(other);
    EXPECT_EQ(g_client.token, 0x11111111u);
    EXPECT_EQ(g_world.match.local_player, 1);
    EXPECT_TRUE(sent().empty()) << "no keep-alive answers it";
}

TEST_F(ClientLobby, PositionChoiceGoesAgainUntilAnswered)
{
    auto resend_due = [] { g_client.choice_sent_ms -= ClientChoiceResendMs; };
    // Before the client knows its slot a click goes as the plain rule has it, then again with the slot.
    client_choose_position(3);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{'i', 0, 3}}));
    step(two_slot_list);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{'i', 1, 3}}));
    resend_due();
    client_lobby_step();
    EXPECT_EQ(sent(), (std::vector<Bytes>{{'i', 1, 3}}));
    // A host that does not number choices: the first list after it answers it.
    step(two_slot_list);
    resend_due();
    client_lobby_step();
    EXPECT_TRUE(sent().empty());

    // A host of ours: numbered, and only the seat with that number answers it; a list does not.
    step(seat(1, 0));
    sent();
    client_choose_position(4);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{'i', 1, 4, 1}}));
    step(two_slot_list);
    resend_due();
    client_lobby_step();
    EXPECT_EQ(sent(), (std::vector<Bytes>{{'i', 1, 4, 1}}));
    step(seat(1, 0)); // an older seat
    resend_due();
    client_lobby_step();
    std::vector<Bytes> got = sent();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (Bytes{'i', 1, 4, 1}));
    step(seat(1, 1));
    sent();
    resend_due();
    client_lobby_step();
    EXPECT_TRUE(sent().empty());
    client_choose_position(4); // the same row again is a new click with a new number
    EXPECT_EQ(sent(), (std::vector<Bytes>{{'i', 1, 4, 2}}));
}

TEST_F(ClientWorld, UnreachableOrMalformedHostLeavesTheLinkClosed)
{
    for (const char* name : {"", "300.1.2.3", "1.2.3.4.5", " 127.0.0.1", "-x"}) {
        config_defaults();
        text_copy(g_world.config.host_name, name);
        client_link_reset();
        client_start();
        EXPECT_EQ(g_client.sock, -1) << '"' << name << '"';
        client_lobby_step();
        client_choose_position(3);
        client_taunt(12);
        client_quit();
        EXPECT_EQ(g_world.match.host_max_players, 0);
    }
    NetAddress a;
    const struct {
        const char* text;
        uint32_t ip;
    } dotted[] = {{"10.1.2.3", 0x0A010203u},   {"127.1", 0x7F000001u},           {"10.0.258", 0x0A000102u},
                  {"0x7f.0.0.1", 0x7F000001u}, {"255.255.255.255", 0xFFFFFFFFu}, {"010.0.0.1", 0x08000001u},
                  {"4294967295", 0xFFFFFFFFu}, {"1.2.3.4 and more", 0x01020304u}};
    for (const auto& d : dotted) {
        a = NetAddress{};
        EXPECT_TRUE(udp_parse_dotted(d.text, &a)) << d.text;
        EXPECT_EQ(a.ip, d.ip) << d.text;
    }
    for (const char* bad : {"08.1.1.1", "1.256.0.0", "4294967296", "1.2.3.", "0x", "1.2.3.4x", "1..2", "+1.2.3.4"}) {
        EXPECT_FALSE(udp_parse_dotted(bad, &a)) << bad;
    }
}

} // namespace
