// The finder as players meet it: skarvel --find in its own process lists a headless host on loopback.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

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

TEST(LanFind, ListsALoopbackHostWithinTwoSecondsAndExits)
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
    E2eSettings finder = host;
    finder.max_players = 0;
    int seeker = lan.add("seeker", finder, ""); // only its folder and settings: --find runs there
    lan.start(0);
    ASSERT_TRUE(lan.wait_for_line(0, "start", 10000));

    RunResult r = run_game(lan.machines[seeker].dir, "--find");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out;
    EXPECT_EQ(r.out, "127.0.0.1:" + std::to_string(lan.port) + " Hosty 1/4 lobby\n");
    EXPECT_GE(r.ms, 1900);
    EXPECT_LT(r.ms, 4000);

    // With the host gone the list is empty, and that is no failure.
    lan.kill_hard(0);
    r = run_game(lan.machines[seeker].dir, "--find");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
}

} // namespace
