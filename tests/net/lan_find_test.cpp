// The finder as players meet it: skarvel --find in its own process lists a headless host on loopback.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "net/e2e_harness.h"

namespace {

struct RunResult {
    int status = -1;
    std::string out;
    int64_t ms = 0;
};

// Runs the game with args in dir, discovery kept on loopback, and reads what it printed.
RunResult run_game(const std::string& dir, const std::string& args)
{
    RunResult r;
    std::string command = "cd '" + dir + "' && SKARVEL_DISCOVERY=loopback '" SKARVEL_RUN_DIR "/skarvel' " + args;
    auto start = std::chrono::steady_clock::now();
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.out += buf;
    r.status = pclose(p);
    r.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return r;
}

// The lines of a listing that name one of these ports, in the ports' order (hosts are listed as first heard):
// another test's game nearby may be listed too.
std::string lines_for(const std::string& listing, const std::vector<int>& ports)
{
    std::string kept;
    for (int port : ports) {
        std::istringstream in(listing);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("127.0.0.1:" + std::to_string(port) + " ", 0) == 0) kept += line + "\n";
    }
    return kept;
}

TEST(LanFind, ListsLoopbackHostsOnItsPortAndTheNineAboveWithinTwoSecondsAndExits)
{
    if (access(SKARVEL_RUN_DIR "/skarvel", X_OK) != 0 || E2eLan::program().empty())
        GTEST_FAIL() << "the game and skarvel-headless must be built";
    E2eLan lan;
    E2eSettings host;
    host.name_a = "Hosty";
    host.name_b = "McHost";
    host.nick = "Hosty";
    host.max_players = 4;
    host.sound_on = 0;
    lan.add("host", host, "limit 20000\n");
    // A second game on the same machine, on the last port a finder asks, and already full with its host.
    E2eSettings solo = host;
    solo.nick = "Solo";
    solo.max_players = 1;
    solo.port = lan.port + 9;
    lan.add("solo", solo, "limit 20000\n");
    E2eSettings finder = host;
    finder.max_players = 0;
    int seeker = lan.add("seeker", finder, ""); // only its folder and settings: --find runs there
    lan.start(0);
    lan.start(1);
    ASSERT_TRUE(lan.wait_for_line(0, "start", 10000));
    ASSERT_TRUE(lan.wait_for_line(1, "start", 10000));

    const std::vector<int> ours = {lan.port, lan.port + 9};
    RunResult r = run_game(lan.machines[seeker].dir, "--find");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out;
    EXPECT_EQ(lines_for(r.out, ours), "127.0.0.1:" + std::to_string(lan.port) + " Hosty 1/4 lobby\n" +
                                          "127.0.0.1:" + std::to_string(lan.port + 9) + " Solo 1/1 lobby full\n");
    EXPECT_GE(r.ms, 1900);
    EXPECT_LT(r.ms, 4000);

    // With the hosts gone the list is empty, and that is no failure.
    lan.kill_hard(0);
    lan.kill_hard(1);
    r = run_game(lan.machines[seeker].dir, "--find");
    EXPECT_EQ(lines_for(r.out, ours), "");
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
}

} // namespace
