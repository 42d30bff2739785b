// skarvel-server as its users meet it: a real process on loopback, a plain client and one of ours, its console on
// standard input and its log on standard output.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "net/e2e_harness.h"
#include "server/log.h"
#include "server_process.h"

namespace {

constexpr int WindowHeight = 436; // resolution 0

std::string click_row(int at_ms, int code)
{
    return "at " + std::to_string(at_ms) + " click 10 " + std::to_string(e2e_lobby_row_y(WindowHeight, code)) + "\n";
}

E2eSettings ours(const std::string& nick)
{
    E2eSettings s;
    s.name_a = nick + "A";
    s.name_b = nick + "B";
    s.nick = nick;
    s.max_players = 0;
    s.sound_on = 0;
    return s;
}

std::vector<std::string> server_args(int port, std::vector<std::string> more)
{
    std::vector<std::string> args = {"--port", std::to_string(port), "--name", "Rinkside"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Nobody presses S or SPACE: a client of ours takes a row, a plain one never does and is given one, the countdown
// starts the match, the first break ends by its time, the later ones as soon as our player asks, and after the
// match's end the next begins on the same link.
TEST(ServerProcess, PlainAndOursJoinAndTheMatchRunsItself)
{
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    // Our player holds SPACE from just before the second break on.
    lan.add("ours", ours("Ours"), "every 500 dump\nfps 60\nlimit 60000\n" + click_row(800, 0) +
                                      "game 9500 key down space\n");
    ServerProcess server;
    ASSERT_TRUE(server.start(server_args(lan.port, {"--players", "4", "--min-players", "2", "--lobby-seconds", "2",
                                                    "--break-seconds", "2", "--clock-step", "200000"})));
    ASSERT_TRUE(server.wait_for("listening", 3000));
    lan.start(0);
    PlainClient plain;
    plain.join((uint16_t)lan.port, "Plainly");

    ASSERT_TRUE(server.wait_for("client=plain", 3000)) << server.log();
    ASSERT_TRUE(server.wait_for("client=ours", 3000)) << server.log();
    // The plain client never chooses: lobby_seconds gives it a free position.
    ASSERT_TRUE(server.wait_for("placed slot=", 5000)) << server.log();
    ASSERT_TRUE(server.wait_for("countdown seconds=10 players=2", 3000)) << server.log();
    ASSERT_TRUE(server.wait_for("match_start match=1 players=2", 13000)) << server.log();
    EXPECT_TRUE(plain.in_match);
    EXPECT_GE(plain.position, 0);
    ASSERT_TRUE(server.wait_for("break_end reason=time period=1", 12000)) << server.log();
    ASSERT_TRUE(server.wait_for("period_start period=2", 1000)) << server.log();
    ASSERT_TRUE(server.wait_for("break_end reason=players period=2", 12000)) << server.log();
    ASSERT_TRUE(server.wait_for("match_over period=3", 12000)) << server.log();
    ASSERT_TRUE(server.wait_for("match_start match=2", 5000)) << server.log();
    EXPECT_TRUE(server.lines("leave").empty()) << server.log();
    EXPECT_GT(plain.snapshots, 100);

    // Our client saw the whole of it as an ordinary match: three periods, then the first again.
    E2eOutput out;
    for (int64_t until = steady_ms() + 3000; steady_ms() < until;) {
        out = lan.output(0);
        if (out.message_count("Match over.") == 1 && !out.dumps.empty() && out.dumps.back().get("period") == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(out.message_count("Period over."), 2);
    EXPECT_EQ(out.message_count("Match over."), 1);
    ASSERT_FALSE(out.dumps.empty());
    const E2eDump& last = out.dumps.back();
    EXPECT_EQ(last.get("in_game"), 1);
    EXPECT_EQ(last.get("period"), 1);
    // Slot 0 is the server's own player, named after --name; the people have the others.
    ASSERT_NE(last.by_nick("Rinkside"), nullptr);
    EXPECT_EQ(last.by_nick("Rinkside")->slot, 0);
    ASSERT_NE(last.by_nick("Ours"), nullptr);
    EXPECT_GT(last.by_nick("Ours")->slot, 0);
}

// SIGTERM in the middle of a match: every client hears the shutdown at once and the server ends with 0.
TEST(ServerProcess, SigtermMidMatchTellsEveryClientAndExitsZero)
{
    E2eLan lan;
    ASSERT_FALSE(lan.root.empty());
    lan.add("ours", ours("Ours"), "every 500 dump\nfps 60\nlimit 30000\n");
    ServerProcess server;
    ASSERT_TRUE(server.start(server_args(lan.port, {"--players", "3"})));
    ASSERT_TRUE(server.wait_for("listening", 3000));
    lan.start(0);
    PlainClient plain;
    plain.join((uint16_t)lan.port, "Plainly");
    ASSERT_TRUE(server.wait_for("join slot=", 3000, 2)) << server.log();
    server.send("start");
    ASSERT_TRUE(server.wait_for("match_start match=1 players=2", 3000)) << server.log();
    ASSERT_TRUE(lan.wait_for_line(0, "game t=", 3000));
    int64_t until = steady_ms() + 3000;
    while (plain.snapshots < 30 && steady_ms() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(plain.snapshots, 30);

    int64_t sent = steady_ms();
    ASSERT_EQ(kill(server.pid, SIGTERM), 0);
    ASSERT_TRUE(server.wait_exit(2000)) << server.log();
    int64_t exited = steady_ms();
    EXPECT_TRUE(WIFEXITED(server.status) && WEXITSTATUS(server.status) == 0) << server.status;
    EXPECT_LE(exited - sent, 2000);
    until = steady_ms() + 500;
    while (plain.shutdown_at_ms < 0 && steady_ms() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(plain.shutdown_at_ms, 0) << "the plain client never heard the shutdown";
    EXPECT_LE(plain.shutdown_at_ms - sent, 100);
    // Ours ends its match on the notice, long before its silence timer would.
    ASSERT_TRUE(lan.wait(0, 3000));
    EXPECT_EQ(lan.output(0).end_reason, "link");
    EXPECT_EQ(server.lines("shutdown reason=signal clients=2").size(), 1u) << server.log();
}

struct ConsoleCase {
    const char* line;
    const char* answer; // in the one reply line that comes back
};

// Every command answers; garbage, a command with wrong words and an overlong line get exactly one line back; the
// kick frees a slot and keeps its address out; standard input's end leaves the server running.
TEST(ServerConsole, EveryCommandAnswersOnceAndBadLinesDoNoHarm)
{
    int port = e2e_free_udp_port();
    ServerProcess server;
    ASSERT_TRUE(server.start(server_args(port, {"--players", "4", "--lobby-seconds", "3600"})));
    ASSERT_TRUE(server.wait_for("listening", 3000));
    auto plain = std::make_unique<PlainClient>();
    plain->join((uint16_t)port, "Plainly");
    ASSERT_TRUE(server.wait_for("join slot=1", 3000)) << server.log();

    const std::string overlong(5000, 'x');
    const ConsoleCase lobby[] = {
        {"status", "state=lobby people=1/3"},
        {"pause", "no match to pause"},
        {"restart", "no match is running"},
        {"bots hard", ""}, // logged as the event bots, not as a reply
        {"bots sideways", "bots takes off, easy, normal or hard"},
        {"kick 0", "slot 0 is the server's own player"},
        {"kick 7", "nobody to kick in slot 7"},
        {"kick one", "kick takes a slot number"},
        {"kick 1 2", "not a command: kick"},
        {"ban 300.1.1.1", "ban takes a dotted IPv4 address"},
        {"ban 127.0.0.9 0", "ban takes minutes from 1"},
        {"quit now", "not a command: quit"},
        {"frobnicate", "not a command: frobnicate"},
        {"\x01\x02\x7f\xff", "not a command (only plain text is read)"},
        {overlong.c_str(), "line too long (5000 characters"},
        {"help", "commands: status, players"},
    };
    for (const ConsoleCase& c : lobby) {
        size_t before = server.lines(" reply ").size();
        server.send(c.line);
        if (c.answer[0] == '\0') {
            ASSERT_TRUE(server.wait_for("bots level=hard", 2000)) << server.log();
            continue;
        }
        ASSERT_TRUE(server.wait_for(" reply ", 2000, before + 1)) << c.answer << "\n" << server.log();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        std::vector<std::string> replies = server.lines(" reply ");
        ASSERT_EQ(replies.size(), before + 1) << c.answer;
        EXPECT_NE(replies.back().find(c.answer), std::string::npos) << replies.back();
    }
    server.send("players");
    ASSERT_TRUE(server.wait_for("slot=1 nick=Plainly kind=plain", 2000)) << server.log();
    EXPECT_EQ(server.lines("slot=0 nick=Rinkside kind=computer").size(), 1u);
    server.send("say hello rink");
    ASSERT_TRUE(server.wait_for("message text=\"Rinkside: hello rink\"", 2000)) << server.log();
    server.send("ban 127.0.0.9 5");
    ASSERT_TRUE(server.wait_for("ban address=127.0.0.9 minutes=5", 2000)) << server.log();

    server.send("start");
    ASSERT_TRUE(server.wait_for("match_start match=1 players=1", 3000)) << server.log();
    server.send("start");
    ASSERT_TRUE(server.wait_for("the match is already running", 2000));
    server.send("restart");
    ASSERT_TRUE(server.wait_for("match_start match=2", 2000)) << server.log();
    server.send("status");
    ASSERT_TRUE(server.wait_for("state=match people=1/3 period=1", 2000)) << server.log();

    // The console's pause: the clock stands for a second while the plain client keeps its snapshots each frame;
    // pause again goes on after 3-2-1.
    auto status_clock = [&]() {
        size_t before = server.lines(" reply ").size();
        server.send("status");
        EXPECT_TRUE(server.wait_for(" reply ", 2000, before + 1));
        const std::string line = server.lines(" reply ").back();
        size_t at = line.find("clock=");
        return at == std::string::npos ? std::string() : line.substr(at, line.find(' ', at) - at) +
                                                             (line.find("paused=1") != std::string::npos ? " paused" : "");
    };
    server.send("pause");
    ASSERT_TRUE(server.wait_for("pausing the match", 2000)) << server.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string paused_at = status_clock();
    const int snapshots_before = plain->snapshots;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(status_clock(), paused_at);
    EXPECT_NE(paused_at.find(" paused"), std::string::npos) << paused_at;
    EXPECT_GT(plain->snapshots - snapshots_before, 45) << "60 frames a second for 1.5 s, at least half of them";
    server.send("pause");
    ASSERT_TRUE(server.wait_for("going on after 3-2-1", 2000)) << server.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    const std::string going = status_clock();
    EXPECT_EQ(going.find(" paused"), std::string::npos) << going;

    // The kick: the plain client hears the shutdown, its slot goes to the computer and its address stays out.
    server.send("kick 1");
    ASSERT_TRUE(server.wait_for("kick slot=1 nick=Plainly", 2000)) << server.log();
    ASSERT_TRUE(server.wait_for("leave slot=1", 2000)) << server.log();
    int64_t until = steady_ms() + 1000;
    while (plain->shutdown_at_ms < 0 && steady_ms() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(plain->shutdown_at_ms, 0);
    plain.reset();
    PlainClient again;
    again.join((uint16_t)port, "Plainly");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(again.in_match) << "a kicked address took a slot again";
    EXPECT_TRUE(server.lines("rejoin").empty()) << server.log();

    // Standard input ends: the server says so once and runs on until it is told to stop.
    server.close_stdin();
    ASSERT_TRUE(server.wait_for("console_closed", 2000)) << server.log();
    EXPECT_FALSE(server.wait_exit(500));
    ASSERT_EQ(kill(server.pid, SIGINT), 0);
    ASSERT_TRUE(server.wait_exit(2000));
    EXPECT_TRUE(WIFEXITED(server.status) && WEXITSTATUS(server.status) == 0);
}

// quit on the console ends with 0; the port it listens on is bound well within a second of the start.
TEST(ServerProcess, StartsWithinASecondAndQuitsOnTheConsole)
{
    int port = e2e_free_udp_port();
    ServerProcess server;
    ASSERT_TRUE(server.start(server_args(port, {"--log", "json"})));
    ASSERT_TRUE(server.wait_for("\"event\":\"listening\"", 3000)) << server.log();
    EXPECT_LE(server.ms_since_launch(), 1000);
    EXPECT_NE(server.log().find("\"port\":" + std::to_string(port)), std::string::npos) << server.log();
    // The port is bound: a second server on it says why it cannot start and ends with 1.
    ServerProcess second;
    ASSERT_TRUE(second.start(server_args(port, {})));
    ASSERT_TRUE(second.wait_exit(3000));
    EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 1);
    EXPECT_EQ(second.lines("error text=\"the port cannot be bound\"").size(), 1u) << second.log();
    server.send("quit");
    ASSERT_TRUE(server.wait_exit(2000));
    EXPECT_TRUE(WIFEXITED(server.status) && WEXITSTATUS(server.status) == 0);
    EXPECT_EQ(server.lines("{\"time\":").size(), server.lines("").size()) << "every line is a JSON object";
}

struct BadStart {
    std::vector<std::string> args;
};

// A flag or value the server does not take ends it with 2 before anything is bound.
TEST(ServerProcess, BadFlagsEndWithTwo)
{
    const BadStart cases[] = {
        {{"--players", "1"}},          {{"--players", "17"}},        {{"--bots", "brutal"}},
        {{"--name", "two words"}},     {{"--log", "xml"}},           {{"--set", "nokey 1"}},
        {{"--set", "server_fps 0"}},   {{"--settings", "/nonexistent/x.cfg"}}, {{"--frobnicate"}},
    };
    for (const BadStart& c : cases) {
        ServerProcess server;
        ASSERT_TRUE(server.start(c.args));
        ASSERT_TRUE(server.wait_exit(3000));
        EXPECT_TRUE(WIFEXITED(server.status) && WEXITSTATUS(server.status) == 2) << c.args[0] << " " << server.status;
        EXPECT_TRUE(server.lines("listening").empty());
    }
}

TEST(ServerLog, WordsAndJsonSayTheSameAndEscapeWhatComesFromOutside)
{
    log_set_json(false);
    EXPECT_EQ(log_format("join", {{"slot", 3}, {"nick", "Bo"}, {"text", "two words"}}, nullptr),
              "join slot=3 nick=Bo text=\"two words\"");
    EXPECT_EQ(log_format("x", {{"nick", "a=b"}, {"empty", ""}}, "T"), "T x nick=\"a=b\" empty=\"\"");
    log_set_json(true);
    EXPECT_EQ(log_format("join", {{"slot", 3}, {"nick", "q\"\\\n\xff"}}, "T"),
              "{\"time\":\"T\",\"event\":\"join\",\"slot\":3,\"nick\":\"q\\\"\\\\\\u000a\\u00ff\"}");
    log_set_json(false);
}

} // namespace
