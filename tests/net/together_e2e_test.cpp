// Together in a match, with real processes on loopback: our host and clients of ours chat and pause, and a plain
// client (a bare socket that speaks only the plain messages) plays in the same match.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/e2e_harness.h"
#include "net/peer.h"
#include "net/wire.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WindowHeight = 436; // resolution 0

E2eSettings settings(const std::string& nick, int max_players)
{
    E2eSettings s;
    s.name_a = nick + "A";
    s.name_b = nick + "B";
    s.nick = nick;
    s.max_players = max_players;
    s.sound_on = 0;
    return s;
}

std::string click_row(int at_ms, int code)
{
    return "at " + std::to_string(at_ms) + " click 10 " + std::to_string(e2e_lobby_row_y(WindowHeight, code)) + "\n";
}

// Opens the line with its key (13 Enter, 84 T), types the text and sends it with Enter.
std::string say(const std::string& clock, int at_ms, const std::string& text, int key = 13)
{
    auto at = [&](int ms) { return clock + " " + std::to_string(ms) + " "; };
    const std::string k = std::to_string(key);
    return at(at_ms) + "key down " + k + "\n" + at(at_ms + 20) + "key up " + k + "\n" + at(at_ms + 40) + "type " +
           text + "\n" + at(at_ms + 60) + "key down 13\n" + at(at_ms + 80) + "key up 13\n";
}

// The texts of the chat lines a machine printed, in order.
std::vector<std::string> chat_texts(const std::string& output)
{
    std::vector<std::string> texts;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("chat ", 0) != 0) continue;
        size_t at = line.find(" text=");
        if (at != std::string::npos) texts.push_back(line.substr(at + 6));
    }
    return texts;
}

int count(const std::vector<std::string>& texts, const std::string& text)
{
    int n = 0;
    for (const std::string& t : texts) n += t == text;
    return n;
}

// The plain client: joins, takes a position, sends its keys every 16 ms in the match and counts what comes.
struct PlainClient {
    Peer peer;
    std::atomic<bool> stop{false};
    std::atomic<int> slot{-1}, snapshots{0}, chat_lines{0}, others{0};
    std::atomic<int64_t> last_snapshot_ms{-1};
    Clock::time_point start = Clock::now();
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, std::vector<uint8_t>>> kept; // every snapshot, when keep is set
    bool keep = false;

    void run(uint16_t port, int code)
    {
        bool chose = false;
        int64_t next_send = 0, next_join = 0;
        while (!stop) {
            const int64_t now =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            uint8_t out[16];
            if (slot < 0 && now >= next_join) {
                peer.send(port, join_bytes("Plain", "Peer", "Plain"));
                next_join = now + 500;
            }
            if (slot >= 0 && now >= next_send) {
                // In the lobby the choice, in the match the keys (which also ask for the snapshots).
                int len = snapshots == 0 && !chose ? position_choice_encode(out, sizeof out, slot, code)
                                                   : input_encode(out, sizeof out, slot, 0);
                chose = true;
                peer.send(port, std::vector<uint8_t>(out, out + len));
                next_send = now + 16;
            }
            bool ok = false;
            std::vector<uint8_t> got = peer.receive(&ok, 5);
            if (!ok || got.empty()) continue;
            if (got[0] == WireLobbyList && slot < 0) {
                LobbyListMsg m;
                if (lobby_list_decode(got.data(), (int)got.size(), &m)) slot = m.count - 1;
            } else if (got[0] == WireSnapshot) {
                snapshots++;
                last_snapshot_ms = now;
                if (keep) {
                    std::lock_guard<std::mutex> hold(lock);
                    kept.emplace_back(Clock::now(), got);
                }
            } else if (got[0] == WireChat) {
                chat_lines++;
            } else if (got[0] != WireLobbyList && got[0] != WireSlotList && got[0] != WirePositionList &&
                       got[0] != WireAnnouncement && got[0] != WireLeave) {
                others++;
            }
        }
    }
};

// Lines in the lobby and the match reach both clients of ours and the host, a team line only the team, the
// plain client none and it keeps its snapshots; a burst beyond three is held back, and mutes hold: a
// person's own on that machine only, the host's for everyone.
TEST(ChatE2e, LinesReachOursOnlyTeamsStayApartAndRatesAndMutesHold)
{
    if (E2eLan::program().empty()) GTEST_SKIP() << "skarvel-headless not built";
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    // Teams: Hosty RED (3), Alpha BLUE (0), Bravo RED (1), the plain client BLUE (2).
    const std::string head = "limit 20000\n";
    std::string host_script = head + click_row(800, 3) + say("at", 1600, "lobby from host") +
                              "at 3000 key down s\nat 3300 key up s\n" + say("game", 1000, "match from host") +
                              say("game", 5000, "/mute Bravo") + "game 9000 close\n";
    std::string alpha_script = head + click_row(800, 0) + say("at", 2000, "lobby, from alpha!") +
                               say("game", 1500, "one") + say("game", 1600, "two") + say("game", 1700, "three") +
                               say("game", 1800, "four") +
                               // Held back, it stays in the open line: Enter once the allowance is back sends it.
                               "game 3000 key down 13\ngame 3020 key up 13\n" + say("game", 4000, "after mute") +
                               say("game", 4600, "team blue", 84);
    std::string bravo_script = head + click_row(800, 1) + say("game", 2500, "team red", 84) +
                               say("game", 3500, "/mute Alpha") + say("game", 6500, "muted by host");
    int host = lan.add("host", settings("Hosty", 4), host_script);
    int alpha = lan.add("alpha", settings("Alpha", 0), alpha_script);
    int bravo = lan.add("bravo", settings("Bravo", 0), bravo_script);
    PlainClient plain;
    ASSERT_TRUE(lan.start_all()) << lan.output_text(host);
    std::thread plain_thread([&] { plain.run((uint16_t)lan.port, 2); });
    bool ended = lan.wait_all(25000);
    plain.stop = true;
    plain_thread.join();
    ASSERT_TRUE(ended) << lan.output_text(host);

    const std::vector<std::string> h = chat_texts(lan.output_text(host));
    const std::vector<std::string> a = chat_texts(lan.output_text(alpha));
    const std::vector<std::string> b = chat_texts(lan.output_text(bravo));
    ASSERT_GE(lan.output(host).game_t, 0) << lan.output_text(host);

    struct Case {
        const char* text;
        int host, alpha, bravo;
    };
    const Case cases[] = {
        {"lobby from host", 1, 1, 1},
        {"lobby, from alpha!", 1, 1, 1}, // typed as the layout gives it, punctuation too
        {"match from host", 1, 1, 1},
        {"one", 1, 1, 1},
        {"two", 1, 1, 1},
        {"three", 1, 1, 1},
        {"four", 1, 1, 1},      // the fourth of a burst is held back, then sent with Enter again
        {"team red", 1, 0, 1},  // Bravo's team line: the host is RED, Alpha BLUE
        {"after mute", 1, 1, 0}, // Bravo muted Alpha on his own machine only
        {"team blue", 0, 1, 0}, // nobody else of ours is BLUE
        {"muted by host", 0, 0, 1}, // the host muted Bravo for all: only his own screen shows it
        {"/mute Bravo", 0, 0, 0},
        {"/mute Alpha", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(count(h, c.text), c.host) << "host: " << c.text;
        EXPECT_EQ(count(a, c.text), c.alpha) << "alpha: " << c.text;
        EXPECT_EQ(count(b, c.text), c.bravo) << "bravo: " << c.text;
    }

    // The plain client heard none of it and kept playing to the end.
    EXPECT_GE(plain.slot, 1);
    EXPECT_EQ(plain.chat_lines, 0);
    EXPECT_EQ(plain.others, 0) << "a message a plain client does not know";
    EXPECT_GT(plain.snapshots, 300) << "about 8 s of the match at 60 frames";
    const E2eOutput ho = lan.output(host);
    EXPECT_GE(plain.last_snapshot_ms, ho.end_t - 1000) << "snapshots until the host closed";
}

// The host's P pauses: for 5 s neither the clock nor our block's phase moves on the host or a client of ours,
// which says who paused; the plain client gets a snapshot every host frame, all the same picture, silent. P again
// counts 3-2-1, still standing, and then the match goes on.
TEST(PauseE2e, HostsPauseStopsEveryClockAndPlainClientsKeepTheirSnapshots)
{
    if (E2eLan::program().empty()) GTEST_SKIP() << "skarvel-headless not built";
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    const std::string head = "limit 24000\nevery 100 dump\n";
    int host = lan.add("host", settings("Hosty", 3),
                       head + click_row(800, 3) + "at 2500 key down s\nat 2800 key up s\n" +
                           "game 6000 key down 80\ngame 6050 key up 80\ngame 11500 key down 80\ngame 11550 key up 80\n" +
                           "game 17500 close\n");
    int alpha = lan.add("alpha", settings("Alpha", 0), head + click_row(800, 0) + "game 1000 key down left\n");
    PlainClient plain;
    ASSERT_TRUE(lan.start_all()) << lan.output_text(host);
    std::thread plain_thread([&] { plain.run((uint16_t)lan.port, 2); });
    const Clock::time_point host_launched = lan.machines[host].launched;
    bool ended = lan.wait_for_line(host, "game ", 10000);
    const E2eOutput early = lan.output(host);
    ASSERT_TRUE(ended && early.game_t >= 0) << lan.output_text(host);
    // The plain client keeps what comes in the 5 s of the pause, by the host's clock.
    const Clock::time_point from = host_launched + std::chrono::milliseconds(early.game_t + 6500);
    const Clock::time_point to = host_launched + std::chrono::milliseconds(early.game_t + 11500);
    std::this_thread::sleep_until(from);
    plain.keep = true;
    std::this_thread::sleep_until(to);
    plain.keep = false;
    ended = lan.wait_all(30000);
    plain.stop = true;
    plain_thread.join();
    ASSERT_TRUE(ended) << lan.output_text(host);

    const E2eOutput h = lan.output(host), a = lan.output(alpha);
    ASSERT_GE(a.game_t, 0) << lan.output_text(alpha);
    for (const E2eOutput* o : {&h, &a}) {
        const char* who = o == &h ? "host" : "alpha";
        const E2eDump* first = o->dump_from(o->game_t + 6500);
        ASSERT_NE(first, nullptr) << who;
        for (const E2eDump& d : o->dumps) {
            const int64_t t = d.get("t") - o->game_t;
            if (t >= 6500 && t <= 11500) {
                EXPECT_EQ(d.get("clock"), first->get("clock")) << who << " at " << t;
                EXPECT_EQ(d.get("phase"), first->get("phase")) << who << " at " << t;
                EXPECT_EQ(d.get("pause"), 1) << who << " at " << t;
            }
            if (t >= 11900 && t <= 14100) {
                EXPECT_GE(d.get("pause"), 2) << who << " counts 3-2-1 at " << t;
                EXPECT_EQ(d.get("clock"), first->get("clock")) << who << " at " << t;
            }
        }
        const E2eDump* later = o->dump_from(o->game_t + 16500);
        ASSERT_NE(later, nullptr) << who;
        EXPECT_EQ(later->get("pause"), 0) << who;
        EXPECT_LT(later->get("clock"), first->get("clock")) << who << ": the clock runs again";
    }
    // Every host frame of the pause sent the plain client a snapshot, and all showed the same still picture.
    const E2eDump* h_from = h.dump_from(h.game_t + 6500);
    const E2eDump* h_to = h.dump_at(h.game_t + 11500);
    ASSERT_TRUE(h_from && h_to);
    const double frame_rate = (double)(h_to->get("frames") - h_from->get("frames")) / (double)(h_to->get("t") - h_from->get("t"));
    std::lock_guard<std::mutex> hold(plain.lock);
    ASSERT_GT(plain.kept.size(), 100u);
    const double got_rate = (double)plain.kept.size() / 5000.0;
    EXPECT_GT(got_rate, frame_rate * 0.95) << plain.kept.size() << " snapshots in 5 s at " << frame_rate * 1000 << " frames a second";
    int64_t widest_gap = 0;
    for (size_t i = 1; i < plain.kept.size(); i++) {
        widest_gap = std::max<int64_t>(widest_gap, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       plain.kept[i].first - plain.kept[i - 1].first).count());
        EXPECT_EQ(plain.kept[i].second, plain.kept[0].second) << "snapshot " << i << " differs";
        if (plain.kept[i].second != plain.kept[0].second) break;
    }
    EXPECT_LT(widest_gap, 100);
    EXPECT_GE(plain.last_snapshot_ms, 0);
}

} // namespace

