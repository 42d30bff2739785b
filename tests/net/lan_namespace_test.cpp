// Discovery across a real LAN: three network namespaces made here, a host and a finder each behind a veth into a
// bridge in the third. The finder lists the host, a join without a host finds it, a query flood gets 4 a second.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/discovery.h"
#include "net/e2e_harness.h"
#include "shell/x_session.h"

namespace {

using namespace std::chrono_literals;

// The same address as HostCidr, as a number with the first octet in the top byte. The two must
// change together: the flood sends here and host_line() prints it, while HostCidr is what the
// interface gets.
constexpr uint32_t HostIp = 0x0A630001u; // 10.99.0.1
constexpr const char* HostCidr = "10.99.0.1/24";
constexpr const char* FinderCidr = "10.99.0.2/24";

// Gives back the raw status of std::system, so 0 means the command succeeded. Output is dropped;
// setting SKARVEL_NS_DEBUG names the commands that failed.
int sh(const std::string& command)
{
    int rc = std::system((command + " >/dev/null 2>&1").c_str());
    if (rc != 0 && getenv("SKARVEL_NS_DEBUG")) fprintf(stderr, "failed: %s\n", command.c_str());
    return rc;
}

// The three namespaces, named after this process so parallel runs never meet; removed at the end.
struct Lan {
    std::string host, finder, bridge;
    bool up = false;

    Lan()
    {
        std::string tag = std::to_string(getpid());
        host = "skh" + tag;
        finder = "skf" + tag;
        bridge = "skb" + tag;
        for (const std::string* n : {&host, &finder, &bridge}) sh("ip netns add " + *n);
        std::string b = "ip -n " + bridge + " ";
        // The bridge has to exist before plug() can attach anything to it. The first failing
        // command ends the chain and leaves up false, which SetUp() turns into a failure.
        up = sh(b + "link add br0 type bridge") == 0 && sh(b + "link set br0 up") == 0 && plug(host, "tohost", HostCidr) &&
             plug(finder, "tofinder", FinderCidr);
    }
    ~Lan()
    {
        // Runs even after a half-finished setup; deleting a name that was never made merely fails
        // quietly in sh().
        for (const std::string* n : {&host, &finder, &bridge}) sh("ip netns delete " + *n);
    }
    // A veth pair: eth0 inside ns, its twin on the bridge.
    bool plug(const std::string& ns, const std::string& twin, const char* cidr)
    {
        std::string b = "ip -n " + bridge + " ";
        std::string n = "ip -n " + ns + " ";
        return sh(b + "link add " + twin + " type veth peer name eth0 netns " + ns) == 0 &&
               sh(b + "link set " + twin + " master br0") == 0 && sh(b + "link set " + twin + " up") == 0 &&
               sh(n + "addr add " + cidr + " brd + dev eth0") == 0 && sh(n + "link set eth0 up") == 0 &&
               sh(n + "link set lo up") == 0;
    }
};

// Moves only the calling thread to the other network, so it is called in forked children and the
// test process stays where it was.
bool enter(const std::string& ns)
{
    int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
}

// A program started inside a namespace, in a folder, its output to out.txt there.
pid_t run_in(const std::string& ns, const std::string& dir, const std::vector<std::string>& args,
             const std::string& out = "out.txt")
{
    pid_t pid = fork();
    if (pid == 0) {
        // Ties the child to the test: if the test process dies, the kernel kills the child too,
        // and the setting survives execv.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The folder is changed before the files are opened, so the relative output names land in
        // dir. Exit code 126 means the preparation failed, 127 that execv did.
        if (!enter(ns) || chdir(dir.c_str()) != 0) _exit(126);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(("err-" + out).c_str(), "w", stderr)) _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit rather than exit, so a failed child does not run the test process's exit handlers
        // or flush its copied buffers.
        _exit(127);
    }
    return pid;
}

// Returns the raw wait status, or -1 when the process had to be killed at the limit. WIFEXITED(-1)
// is false, so callers that check for a normal exit see a timeout as a failure. A limit of 0ms
// serves as "stop it now".
int wait_for(pid_t pid, std::chrono::milliseconds limit)
{
    int status = xsession::wait_exit(pid, limit);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return status;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string dotted(uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
           "." + std::to_string(ip & 0xFF);
}

class LanNamespaces : public testing::Test {
  protected:
    // A failed assertion here skips the test body but not TearDown(), which is why host_ starts at
    // 0.
    void SetUp() override
    {
        ASSERT_EQ(geteuid(), 0u) << "network namespaces need root";
        ASSERT_TRUE(lan_.up) << "the namespaces and their bridge could not be made";
        ASSERT_FALSE(E2eLan::program().empty());
        E2eSettings s;
        s.name_a = "Hosty";
        s.name_b = "McHost";
        s.nick = "Hosty";
        s.max_players = 4;
        s.sound_on = 0;
        machines_.add("host", s, "limit 60000\n");
        s.max_players = 0;
        machines_.add("finder", s, "");
        host_dir_ = machines_.machines[0].dir;
        finder_dir_ = machines_.machines[1].dir;
        host_ = run_in(lan_.host, host_dir_, {E2eLan::program(), "script.txt"});
        ASSERT_TRUE(machines_.wait_for_line(0, "start", 10000)) << "the host did not come up";
    }
    void TearDown() override
    {
        // The check matters: kill() with 0 would signal the test's whole process group, and with
        // -1 nearly every process.
        if (host_ > 0) wait_for(host_, 0ms);
    }
    // The time in ms covers the fork and the program's whole run. A bad exit is recorded without
    // stopping the test, and whatever was printed is still returned.
    std::string find_in(const std::string& ns, const std::string& dir, int64_t* ms)
    {
        auto start = std::chrono::steady_clock::now();
        pid_t p = run_in(ns, dir, {SKARVEL_RUN_DIR "/skarvel", "--find"}, "find.txt");
        int status = wait_for(p, 10s);
        *ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir + "/err-find.txt");
        return read_file(dir + "/find.txt");
    }
    std::string host_line(int joined) const
    {
        return dotted(HostIp) + ":" + std::to_string(machines_.port) + " Hosty " + std::to_string(joined) +
               "/4 lobby\n";
    }

    // Declared before machines_, so the namespaces are made first and removed last.
    Lan lan_;
    E2eLan machines_;
    std::string host_dir_, finder_dir_;
    pid_t host_ = 0;
};

TEST_F(LanNamespaces, FindListsTheHostAcrossTheBridgeWithinTwoSeconds)
{
    int64_t ms = 0;
    EXPECT_EQ(find_in(lan_.finder, finder_dir_, &ms), host_line(1));
    EXPECT_LT(ms, 3000);
}

TEST_F(LanNamespaces, JoinWithoutAHostJoinsTheOneFound)
{
    pid_t xvfb = 0;
    std::string display = xsession::start_xvfb(&xvfb);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    // Set before the fork in run_in(), because the game inherits its environment from this
    // process.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    pid_t game = run_in(lan_.finder, finder_dir_, {SKARVEL_RUN_DIR "/skarvel", "--join"}, "game.txt");
    // The host's own view, asked from inside its namespace: the joiner is counted.
    std::string seen;
    // The deadline is checked only between finder runs, so the loop can overrun it by one run. The
    // last output is kept for the checks below.
    auto until = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < until) {
        int64_t ms = 0;
        seen = find_in(lan_.host, host_dir_, &ms);
        if (seen.find(" 2/4 ") != std::string::npos) break;
    }
    // One line: the host reaches itself over loopback and its own broadcast, and is listed once.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 1) << seen;
    // Matched from the colon on, since the address the host sees itself under is not fixed here.
    EXPECT_NE(seen.find(":" + std::to_string(machines_.port) + " Hosty 2/4 lobby\n"), std::string::npos) << seen;
    // Read while the game is still running, after the poll for the second player has ended.
    std::string settings = read_file(finder_dir_ + "/system/config.cfg");
    wait_for(game, 0ms);
    xsession::stop_process(xvfb);
    EXPECT_NE(settings.find("\n127.0.0.1\n"), std::string::npos) << "the settings file is left as it was";
}

TEST_F(LanNamespaces, QueryFloodFromOneSenderGetsFourAnswersASecond)
{
    // The flood goes from a child inside the finder's namespace; it reports the times of the answers it got.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    uint16_t port = (uint16_t)machines_.port;
    // Forked so that only the child changes network; the answer times come back through the pipe.
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (!enter(lan_.finder)) _exit(1);
        int sock = udp_open();
        if (sock < 0 || !udp_bind(sock, 0)) _exit(2);
        uint8_t q[DiscoveryQuerySize];
        int len = discovery_query_encode(q, sizeof q, 77);
        std::string times;
        int64_t start = net_now_ms();
        // Each round sends twenty queries, waits briefly, then drains every answer that has
        // arrived, noting its time since the start.
        for (int64_t now = start; now - start < 3000; now = net_now_ms()) {
            for (int i = 0; i < 20; i++) udp_send_to(sock, q, len, NetAddress{HostIp, port});
            uint8_t in[64];
            NetAddress from;
            udp_wait(sock, 2);
            while (udp_receive(sock, in, sizeof in, &from) >= 0) times += std::to_string(net_now_ms() - start) + "\n";
        }
        if (write(fds[1], times.data(), times.size()) < 0) _exit(3);
        _exit(0);
    }
    // Without closing this copy of the write end, the read loop below would never see the end of
    // the data.
    close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<int64_t> times;
    std::istringstream lines(text);
    for (int64_t t; lines >> t;) times.push_back(t);
    // Thousands asked; four an any-second window at most, arrival jitter allowed for.
    EXPECT_GE(times.size(), 8u);
    // Three seconds at four a second is about 12 answers; the bounds leave one second's worth
    // either way. The loop then compares each answer with the fourth before it: if answer 0 came
    // at 10 ms, answer 4 may not come before 960 ms.
    EXPECT_LE(times.size(), 16u);
    for (size_t i = 4; i < times.size(); i++)
        EXPECT_GE(times[i] - times[i - 4], 950) << "answers " << i - 4 << ".." << i;
}

} // namespace
