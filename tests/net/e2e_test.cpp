// End to end: real host and client processes on loopback, from the lobby through the match to the end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "match/match.h"
#include "net/e2e_harness.h"

namespace {

constexpr int WindowHeight = 436; // resolution 0
constexpr int SnapshotClockStart = 1200000;
const char* const Inactive = "Inactive player";

std::string click_row(int at_ms, int code)
{
    return "at " + std::to_string(at_ms) + " click 10 " + std::to_string(e2e_lobby_row_y(WindowHeight, code)) + "\n";
}

E2eSettings settings(const std::string& nick, int max_players, int clock_step = 10)
{
    E2eSettings s;
    s.name_a = nick + "A";
    s.name_b = nick + "B";
    s.nick = nick;
    s.max_players = max_players;
    s.clock_step = clock_step;
    return s;
}

// A failed check shows what each machine printed last.
std::string tail(const E2eLan& lan, int index, size_t bytes = 1500)
{
    std::string text = lan.output_text(index);
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

const E2eDump* dump_in_game(const E2eOutput& out, int64_t game_ms)
{
    if (out.game_t < 0) return nullptr;
    return out.dump_from(out.game_t + game_ms);
}

#define REQUIRE_PROGRAM()                                                                                              \
    do {                                                                                                               \
        if (E2eLan::program().empty()) GTEST_SKIP() << "skarvel-headless not built";                                   \
    } while (0)

// A host for four and three clients: lobby with a conflict and a given-up row, the start, skating, a
// shot, a taunt, an announcement, a client leaving and the host's shutdown.
TEST(E2eMatch, FourMachinesFromLobbyToShutdown)
{
    REQUIRE_PROGRAM();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    const std::string every = "limit 40000\nevery 250 dump\n";
    // Hosty: RED attack (high). Alpha: BLUE centre, chases the puck and shoots. Bravo asks for Alpha's
    // row, is left without one, then takes RED centre and skates left. Charlie takes RED attack (low),
    // gives it up by clicking it again, takes it back, taunts, and leaves after the period.
    int host = lan.add("host", settings("Hosty", 4, 200),
                       every + click_row(1000, 3) + "at 3000 key down s\ngame 300 key up s\ngame 14500 close\n");
    int alpha = lan.add("alpha", settings("Alpha", 0),
                        every + click_row(1000, 0) + "game 4550 chase on\ngame 10000 chase off\n");
    int bravo =
        lan.add("bravo", settings("Bravo", 0),
                every + click_row(1400, 0) + click_row(2000, 1) + "game 4600 key down left\ngame 5600 key up left\n");
    int charlie = lan.add("charlie", settings("Charlie", 0),
                          every + click_row(1000, 5) + click_row(1400, 5) + click_row(2000, 5) +
                              "game 2500 key down d\ngame 2600 key up d\ngame 12500 close\n");
    ASSERT_TRUE(lan.start_all()) << tail(lan, 0);
    ASSERT_TRUE(lan.wait_all(32000)) << tail(lan, host);
    for (int i : {host, alpha, bravo, charlie}) EXPECT_TRUE(lan.exited_cleanly(i)) << "machine " << i;

    E2eOutput h = lan.output(host);
    std::vector<E2eOutput> c = {lan.output(alpha), lan.output(bravo), lan.output(charlie)};
    const char* nicks[] = {"Alpha", "Bravo", "Charlie"};
    ASSERT_GE(h.game_t, 0) << "the match never started\n" << tail(lan, host);

    // The clients' scripts run on their own clocks, which started a little after the host's.
    int64_t lag = 0;
    for (int i : {alpha, bravo, charlie}) lag = std::max(lag, lan.launch_lag_ms(i));

    // The lobby on the host: Bravo's request for a held row left him without one, Charlie's second
    // click on his own row gave it up.
    const E2eDump* conflict = h.dump_at(1750 + lag);
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->get("joined_count"), 4);
    struct Expect {
        const char* nick;
        int between;
        int final_pos;
    };
    const Expect positions[] = {{"Hosty", 3, 3}, {"Alpha", 0, 0}, {"Bravo", -1, 1}, {"Charlie", -1, 5}};
    for (const Expect& e : positions) {
        const E2ePlayerRow* p = conflict->by_nick(e.nick);
        ASSERT_NE(p, nullptr) << e.nick;
        EXPECT_EQ(p->pos, e.between) << e.nick;
    }
    const E2eDump* ready = h.dump_at(2400 + lag);
    ASSERT_NE(ready, nullptr);
    if (ready->get("t") < 3000) {
        EXPECT_EQ(ready->get("lobby_state"), 1) << "every slot has a position";
    }
    int slot_of[3] = {-1, -1, -1};
    for (const Expect& e : positions) {
        const E2ePlayerRow* p = ready->by_nick(e.nick);
        ASSERT_NE(p, nullptr) << e.nick;
        EXPECT_EQ(p->pos, e.final_pos) << e.nick;
        for (int k = 0; k < 3; k++) {
            if (e.nick == std::string(nicks[k])) slot_of[k] = p->slot;
        }
    }
    ASSERT_EQ(ready->by_nick("Hosty")->slot, 0);

    // Every client saw the same lobby, knows its own slot, and followed the host into the match.
    for (int k = 0; k < 3; k++) {
        const E2eDump* d = c[k].dump_at(2500);
        ASSERT_NE(d, nullptr) << nicks[k];
        EXPECT_EQ(d->get("player_count"), 4) << nicks[k];
        EXPECT_EQ(d->get("host_max_players"), 4) << nicks[k];
        EXPECT_EQ(d->get("local_player"), slot_of[k]) << nicks[k];
        for (const Expect& e : positions) {
            const E2ePlayerRow* p = d->by_nick(e.nick);
            ASSERT_NE(p, nullptr) << nicks[k] << " sees no " << e.nick;
            EXPECT_EQ(p->pos, e.final_pos) << nicks[k] << " sees " << e.nick;
        }
        EXPECT_GE(c[k].game_t, 0) << nicks[k] << " never entered the match";
    }

    // Bravo skated left from the RED centre spot, and every machine saw it in the snapshots.
    const double bravo_spot_x = FaceoffSpots[1].x;
    std::vector<const E2eOutput*> all = {&h, &c[0], &c[1], &c[2]};
    for (size_t m = 0; m < all.size(); m++) {
        const E2eDump* before = dump_in_game(*all[m], 4400);
        const E2eDump* after = dump_in_game(*all[m], 6000);
        ASSERT_TRUE(before && after) << "machine " << m;
        ASSERT_GT((int)before->players.size(), slot_of[1]);
        EXPECT_NEAR(before->players[slot_of[1]].x, bravo_spot_x, 1.0) << "machine " << m;
        EXPECT_LT(after->players[slot_of[1]].x, bravo_spot_x - 20) << "machine " << m;
    }
    // The host applied Bravo's keys (left) and Alpha's (Z held while chasing).
    bool saw_left = false, saw_shoot = false;
    for (const E2eDump& d : h.dumps) {
        if ((int)d.players.size() < 4) continue;
        saw_left |= (d.players[slot_of[1]].input & 1) != 0;
        saw_shoot |= (d.players[slot_of[0]].input & 16) != 0;
    }
    EXPECT_TRUE(saw_left);
    EXPECT_TRUE(saw_shoot);
    // Alpha's shot: the host plays its sound, and every machine sees the puck fly faster than anyone
    // skates or carries it (0.65 against at most 0.29 pixels per millisecond). A client applies only
    // the newest of the snapshots queued in a frame, so the one-frame sound may miss some of them.
    EXPECT_GE(h.sound_count(4), 1) << "no shot on the host";
    int heard = 0;
    for (size_t m = 0; m < all.size(); m++) {
        bool flew = false;
        for (size_t i = 1; i < all[m]->dumps.size(); i++) {
            const E2eDump& a = all[m]->dumps[i - 1];
            const E2eDump& b = all[m]->dumps[i];
            if (a.get("in_game") != 1 || b.get("t") - a.get("t") > 300) continue;
            double dx = (double)(b.get("puck_x") - a.get("puck_x")), dy = (double)(b.get("puck_y") - a.get("puck_y"));
            flew |= dx * dx + dy * dy > 100.0 * 100.0;
        }
        EXPECT_TRUE(flew) << "machine " << m << " never saw the puck fly";
        if (m > 0) heard += all[m]->sound_count(4) > 0;
    }
    EXPECT_GE(heard, 1) << "no client heard the shot";

    // Charlie's taunt: the laugh on the host and on every client.
    EXPECT_GE(h.sound_count(12), 1);
    for (int k = 0; k < 3; k++) EXPECT_GE(c[k].sound_count(12), 1) << nicks[k];

    // Every announcement reaches every client still in the match exactly once.
    ASSERT_FALSE(h.messages.empty()) << "the host announced nothing";
    for (const E2eTimed& m : h.messages) {
        for (int k = 0; k < 3; k++) {
            if (c[k].end_t >= 0 && m.t + 1000 > c[k].end_t) continue;
            EXPECT_EQ(c[k].message_count(m.text), h.message_count(m.text)) << nicks[k] << ": " << m.text;
        }
    }

    // Charlie left: the host renames his slot and plays on; nobody else is renamed.
    EXPECT_EQ(c[2].end_reason, "close");
    const E2eDump* later = dump_in_game(h, 14000);
    ASSERT_NE(later, nullptr);
    ASSERT_EQ((int)later->players.size(), 4);
    EXPECT_EQ(later->players[slot_of[2]].nick, Inactive);
    EXPECT_EQ(later->players[slot_of[2]].pos, 5);
    EXPECT_EQ(later->players[slot_of[0]].nick, "Alpha");
    EXPECT_EQ(later->players[slot_of[1]].nick, "Bravo");
    EXPECT_GT(later->get("frames"), dump_in_game(h, 13000)->get("frames"));

    // The host's shutdown ends every remaining client promptly.
    EXPECT_EQ(h.end_reason, "close");
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(c[k].end_reason, "link") << nicks[k];
        EXPECT_LT(c[k].end_t, h.end_t + 2000) << nicks[k];
    }
}

// A full lobby of sixteen machines starts and plays, and every client gets the host's snapshots.
TEST(E2eFullLobby, SixteenMachinesPlay)
{
    REQUIRE_PROGRAM();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    const std::string common = "limit 30000\nfps 100\ngame 3000 dump\ngame 6500 dump\n";
    int host = lan.add("h0", settings("H0", 16, 10),
                       common + click_row(1500, 0) + "at 3500 key down s\ngame 300 key up s\ngame 7000 close\n");
    std::vector<int> clients;
    for (int i = 1; i < 16; i++) {
        std::string script = common + click_row(1500 + 20 * i, i);
        if (i == 1) script += "game 4500 key down left\ngame 6200 key up left\n";
        clients.push_back(lan.add("c" + std::to_string(i), settings("C" + std::to_string(i), 0), script));
    }
    ASSERT_TRUE(lan.start_all()) << tail(lan, 0);
    ASSERT_TRUE(lan.wait_all(25000)) << tail(lan, host);

    E2eOutput h = lan.output(host);
    ASSERT_GE(h.game_t, 0) << "the match never started\n" << tail(lan, host);
    EXPECT_EQ(h.end_reason, "close");
    const E2eDump* hd = dump_in_game(h, 3000);
    ASSERT_NE(hd, nullptr);
    EXPECT_EQ(hd->get("joined_count"), 16);
    ASSERT_EQ((int)hd->players.size(), 16);
    int c1_slot = hd->by_nick("C1") ? hd->by_nick("C1")->slot : -1;
    ASSERT_GT(c1_slot, 0);

    for (size_t k = 0; k < clients.size(); k++) {
        SCOPED_TRACE("client C" + std::to_string(k + 1));
        EXPECT_TRUE(lan.exited_cleanly(clients[k]));
        E2eOutput c = lan.output(clients[k]);
        ASSERT_GE(c.game_t, 0) << tail(lan, clients[k]);
        EXPECT_EQ(c.end_reason, "link");
        const E2eDump* early = dump_in_game(c, 3000);
        const E2eDump* late = dump_in_game(c, 6500);
        ASSERT_TRUE(early && late);
        ASSERT_EQ((int)early->players.size(), 16);
        ASSERT_EQ((int)late->players.size(), 16);
        // Positions come only from snapshots: every player stands on the spot of his code.
        for (const E2ePlayerRow& p : early->players) {
            ASSERT_GE(p.pos, 0);
            EXPECT_NEAR(p.x, FaceoffSpots[p.pos].x, 1.0) << "slot " << p.slot;
            EXPECT_NEAR(p.y, FaceoffSpots[p.pos].y, 1.0) << "slot " << p.slot;
        }
        // Later snapshots keep coming: the clock runs and C1 has skated left.
        EXPECT_LT(late->get("clock"), SnapshotClockStart);
        EXPECT_LT(late->players[c1_slot].x, FaceoffSpots[1].x - 20);
    }
}

// A client whose host disappears without a word ends on its own within the silence bound.
TEST(E2eHostLoss, ClientEndsWhenHostIsKilled)
{
    REQUIRE_PROGRAM();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    int host = lan.add("host", settings("Hosty", 2), "limit 30000\n" + click_row(600, 0) + "at 1200 key down s\n");
    int client = lan.add("client", settings("Solo", 0), "limit 30000\nevery 500 dump\n" + click_row(600, 1));
    ASSERT_TRUE(lan.start_all()) << tail(lan, 0);
    ASSERT_TRUE(lan.wait_for_line(client, "game", 8000)) << tail(lan, host);
    // Killed once the client has dumped in the match, a second into it or later.
    const int64_t client_game_t = lan.output(client).game_t;
    ASSERT_TRUE(lan.wait_for_own_ms(client, client_game_t + 1000, 8000)) << tail(lan, client);
    lan.kill_hard(host);
    auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(lan.wait(client, 15000)) << "the client outlived its host by 15 s";
    int64_t took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count();
    EXPECT_TRUE(lan.exited_cleanly(client));
    E2eOutput c = lan.output(client);
    EXPECT_EQ(c.end_reason, "link");
    EXPECT_GE(took, 9000) << "the client gave up on a silent host too early";
    EXPECT_LE(took, 12000);
    RecordProperty("client_end_after_kill_ms", std::to_string(took));
    // While it waited for news the window kept drawing: its frames went on at a usable rate.
    int64_t killed_at = lan.machines[client].now_ms() - took;
    int64_t last_t = -1, last_frames = -1;
    for (const E2eDump& d : c.dumps) {
        if (d.get("t") < killed_at) continue;
        if (last_t >= 0 && d.get("t") - last_t >= 400) {
            EXPECT_GE((d.get("frames") - last_frames) * 1000 / (d.get("t") - last_t), 20) << "t=" << d.get("t");
        }
        last_t = d.get("t");
        last_frames = d.get("frames");
    }
}

// Datagrams for the host from a process that is not one of its clients: junk, cut, oversized and
// spoofed messages, as fast as one socket can send them.
std::vector<std::string> flood_messages(int client_slot)
{
    const char s = (char)client_slot;
    std::vector<std::string> m = {
        std::string("k") + s + '\x02', // spoofed input: would push the client right
        std::string("k") + s + '\x7f', // every key
        std::string("q") + s,          // spoofed leave
        std::string("d\x0c", 2),       // taunt from a stranger
        std::string("k"),
        std::string("k") + s, // cut inputs
        std::string("q"),
        std::string("d"),
        std::string("i") + s,
        std::string("i"),
        std::string("cX Y Z", 6), // join without its NUL, during the match
        std::string("c") + std::string(200, 'n') + " " + std::string(200, 'm') + " " + std::string(200, 'o'),
        std::string("p\x10\x10"),
        std::string("+\x10\x01"),
        std::string("r\x10"),
        std::string("s"),
        std::string("m") + std::string(300, 'x'),
        std::string("k\x0f\x02"),
        std::string("k\xff\x02"),
        std::string("q\x00", 2),
        std::string("q\x0f"),
        std::string(3000, 'k'), // larger than the host's buffer
        std::string(1, '\0'),
    };
    return m;
}

TEST(E2eFlood, HostKeepsPlayingAndIgnoresStrangers)
{
    REQUIRE_PROGRAM();
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    // A fast clock shows every snapshot's arrival on the client as a new clock value.
    int host = lan.add("host", settings("Hosty", 2, 100),
                       "limit 30000\nevery 200 dump\n" + click_row(600, 0) + "at 1200 key down s\ngame 10500 close\n");
    // After the flood the client skates, to show that its own link still works.
    int client = lan.add("client", settings("Target", 0),
                         "limit 30000\nevery 200 dump\n" + click_row(600, 1) + "game 9300 key down left\n");
    ASSERT_TRUE(lan.start_all()) << tail(lan, 0);
    ASSERT_TRUE(lan.wait_for_line(host, "game", 8000)) << tail(lan, host);
    // Live play starts 4500 ms into the match; the flood starts once the host's clock has run in it.
    ASSERT_TRUE(lan.wait_for_dump(
        host, [](const E2eDump& d) { return d.get("in_game") == 1 && d.get("clock") < SnapshotClockStart; }, 10000))
        << tail(lan, host);

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)lan.port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<std::string> crafted = flood_messages(1);
    std::mt19937 rng(12345);
    int64_t flood_from = lan.machines[host].now_ms();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    int64_t sent = 0;
    char junk[1500];
    for (int64_t n = 0; n < 20000000 && std::chrono::steady_clock::now() < until; n++) {
        if (n % 4 == 3) {
            size_t len = 1 + rng() % sizeof junk;
            for (size_t i = 0; i < len; i++) junk[i] = (char)rng();
            sent += sendto(fd, junk, len, MSG_DONTWAIT, (sockaddr*)&to, sizeof to) > 0;
        } else {
            const std::string& msg = crafted[rng() % crafted.size()];
            sent += sendto(fd, msg.data(), msg.size(), MSG_DONTWAIT, (sockaddr*)&to, sizeof to) > 0;
        }
    }
    int64_t flood_to = lan.machines[host].now_ms();
    close(fd);
    RecordProperty("flood_datagrams", std::to_string(sent));
    EXPECT_GT(sent, 10000);

    ASSERT_TRUE(lan.wait_all(15000)) << tail(lan, host);
    EXPECT_TRUE(lan.exited_cleanly(host));
    EXPECT_TRUE(lan.exited_cleanly(client));
    E2eOutput h = lan.output(host);
    E2eOutput c = lan.output(client);
    EXPECT_EQ(h.end_reason, "close");
    EXPECT_EQ(c.end_reason, "link");

    // The host kept its frames and its snapshots going through the flood.
    int64_t last_frames = -1, last_clock = -1;
    int dumps_in_flood = 0;
    for (const E2eDump& d : h.dumps) {
        if (d.get("t") < flood_from || d.get("t") > flood_to) continue;
        dumps_in_flood++;
        if (last_frames >= 0) {
            EXPECT_GE(d.get("frames") - last_frames, 10) << "host at t=" << d.get("t");
        }
        last_frames = d.get("frames");
    }
    EXPECT_GE(dumps_in_flood, 10);
    // The client saw the clock move in every interval of the flood: snapshots kept arriving.
    int client_dumps = 0;
    for (const E2eDump& d : c.dumps) {
        if (d.get("t") < flood_from + 100 || d.get("t") > flood_to) continue;
        client_dumps++;
        if (last_clock >= 0) {
            EXPECT_LT(d.get("clock"), last_clock) << "client at t=" << d.get("t");
        }
        last_clock = d.get("clock");
    }
    EXPECT_GE(client_dumps, 10);

    // Nothing a stranger sent took effect: the client's player never moved, kept its keys and name,
    // and no stranger's taunt was played.
    for (const E2eDump& d : h.dumps) {
        if (d.get("in_game") != 1 || (int)d.players.size() != 2) continue;
        const E2ePlayerRow& p = d.players[1];
        EXPECT_EQ(p.nick, "Target") << "t=" << d.get("t");
        if (d.get("t") >= h.game_t + 9200) continue; // the client's own keys from here on
        EXPECT_EQ(p.input, 0) << "t=" << d.get("t");
        // The faceoff puts him on his spot 1000 ms into the match.
        if (d.get("t") >= h.game_t + 1500) {
            EXPECT_NEAR(p.x, FaceoffSpots[1].x, 0.01) << "t=" << d.get("t");
            EXPECT_NEAR(p.y, FaceoffSpots[1].y, 0.01) << "t=" << d.get("t");
        }
    }
    EXPECT_EQ(h.sound_count(12), 0);
    EXPECT_EQ(c.sound_count(12), 0);
    // The real client still owns its slot: its keys move its player on the host.
    const E2eDump* end = dump_in_game(h, 10400);
    ASSERT_NE(end, nullptr);
    ASSERT_EQ((int)end->players.size(), 2);
    EXPECT_LT(end->players[1].x, FaceoffSpots[1].x - 10);
}

} // namespace
