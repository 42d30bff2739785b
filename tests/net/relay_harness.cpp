// Starts, watches and stops skarvel-relay for the loopback link tests.
#include "net/relay_harness.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

// Runs the relay program as a child process whose standard output goes to a text file, and learns
// everything about it from that file. start forks, then polls the file for the line that gives the
// relay's port; last_stats reads the same file later, even after stop. The destructor stops the
// child, so a relay does not outlive its object.
E2eRelay::~E2eRelay()
{
    stop();
}

std::string E2eRelay::program()
{
    std::string path = std::string(SKARVEL_RUN_DIR) + "/skarvel-relay";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

bool E2eRelay::start(const std::string& dir, int host_port, const RelayOdds& odds)
{
    std::string exe = program();
    if (exe.empty()) return false;
    // Seed and host port name the file: seed 7 and port 7000 give relay-7-7000.txt.
    out_path = dir + "/relay-" + std::to_string(odds.seed) + "-" + std::to_string(host_port) + ".txt";
    std::vector<std::string> args = {exe,
                                     "--host",
                                     std::to_string(host_port),
                                     "--loss",
                                     std::to_string(odds.loss),
                                     "--dup",
                                     std::to_string(odds.dup),
                                     "--reorder",
                                     std::to_string(odds.reorder),
                                     "--delay-max",
                                     std::to_string(odds.delay_max_ms),
                                     "--seed",
                                     std::to_string(odds.seed),
                                     "--limit",
                                     std::to_string(odds.limit_ms)};
    // Taken before the fork so the child can tell whether its parent died before the death signal
    // was set up; no signal would come for that.
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        if (!freopen(out_path.c_str(), "w", stdout)) _exit(127);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails. _exit ends the child without running the exit handlers it
        // copied from the test process.
        _exit(127);
    }
    if (child < 0) return false;
    // Stored before the wait, so stop still ends and reaps the child when start gives up and
    // returns false.
    pid = child;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(out_path);
        std::string line;
        if (std::getline(in, line) && line.rfind("ready port=", 0) == 0) {
            // The prefix is 11 characters long, so "ready port=40123" gives 40123.
            port = atoi(line.c_str() + 11);
            return port > 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void E2eRelay::stop()
{
    // kill treats 0 and negative numbers as groups of processes, so they must not get past here.
    // This also makes a second stop harmless.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    // Reaps the child, so no zombie is left and its number is not reused before pid is cleared.
    waitpid(pid, &status, 0);
    pid = -1;
}

std::string E2eRelay::last_stats() const
{
    std::ifstream in(out_path);
    std::string line, last;
    while (std::getline(in, line)) {
        // Later lines replace earlier ones; the result is empty if no stats line was written.
        if (line.rfind("stats ", 0) == 0) last = line;
    }
    return last;
}
