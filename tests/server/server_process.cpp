// The server test's processes and plain client.
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/wire.h"

namespace fs = std::filesystem;

// Runs the real server as a child process and talks to it as a user would: commands go down a pipe
// to its standard input, and answers are found by rereading the log file in its temporary folder
// until a line appears or time runs out. The plain client works beside it, its own thread
// receiving datagrams and publishing what it saw in atomics. Both use this steady clock, so a test
// can compare the time of a signal with that of the shutdown notice.
int64_t steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// mkdtemp rewrites the X's in place and so needs a writable, terminated buffer. If it fails, dir
// stays empty, start refuses to run and the destructor removes nothing.
ServerProcess::ServerProcess()
{
    std::string pattern = (fs::temp_directory_path() / "skarvel-server-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) dir = buf.data();
}

ServerProcess::~ServerProcess()
{
    // The server has to be gone before its folder is removed, or it could still be writing there.
    kill_hard();
    if (stdin_fd >= 0) close(stdin_fd);
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
}

std::string ServerProcess::program()
{
    return std::string(SKARVEL_RUN_DIR) + "/skarvel-server";
}

bool ServerProcess::start(const std::vector<std::string>& args)
{
    int fds[2];
    if (dir.empty() || pipe(fds) != 0) return false;
    std::string exe = program();
    pid_t parent = getpid();
    launched = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl; a changed parent id shows
        // that it had already died before.
        if (getppid() != parent) _exit(127);
        dup2(fds[0], 0);
        close(fds[0]);
        // Were the child to keep this write end, its standard input would never end, even after
        // close_stdin.
        close(fds[1]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(127);
        std::vector<char*> argv;
        argv.push_back((char*)exe.c_str());
        for (const std::string& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only if execv fails; _exit leaves out the exit handlers and buffered output
        // inherited from the test process.
        _exit(127);
    }
    close(fds[0]);
    stdin_fd = fds[1];
    pid = child;
    // After a failed fork there is nothing to wait for, so wait_exit and kill_hard return at once.
    reaped = child < 0;
    return child > 0;
}

void ServerProcess::send(const std::string& line)
{
    std::string text = line + "\n";
    if (stdin_fd >= 0 && write(stdin_fd, text.data(), text.size()) < 0) {
    }
}

void ServerProcess::close_stdin()
{
    if (stdin_fd >= 0) close(stdin_fd);
    stdin_fd = -1;
}

std::string ServerProcess::log() const
{
    std::ifstream in(dir + "/out.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> ServerProcess::lines(const std::string& containing) const
{
    std::vector<std::string> out;
    std::istringstream in(log());
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(containing) != std::string::npos) out.push_back(line);
    }
    return out;
}

// Counts over the whole log, so waiting for a new line takes the earlier count plus one: with two
// replies logged, ask for 3. The log is read before the clock, so even a timeout of 0 looks once.
bool ServerProcess::wait_for(const std::string& text, int64_t timeout_ms, size_t count) const
{
    int64_t end = steady_ms() + timeout_ms;
    for (;;) {
        if (lines(text).size() >= count) return true;
        if (steady_ms() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ServerProcess::wait_exit(int64_t timeout_ms)
{
    int64_t end = steady_ms() + timeout_ms;
    while (!reaped) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid || r < 0) {
            reaped = true;
            status = st;
            break;
        }
        if (steady_ms() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ServerProcess::kill_hard()
{
    // A reaped pid may already belong to another process, and kill with 0 or -1 would reach a
    // whole group or more.
    if (reaped || pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    reaped = true;
}

int64_t ServerProcess::ms_since_launch() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - launched).count();
}

PlainClient::PlainClient(uint32_t ip)
{
    sock = udp_open();
    udp_bind_address(sock, NetAddress{ip, 0});
}

PlainClient::~PlainClient()
{
    // The thread uses the socket, so it must be joined before the socket is closed.
    stop();
    udp_close(sock);
}

void PlainClient::stop()
{
    running = false;
    if (pump.joinable()) pump.join();
}

void PlainClient::join(uint16_t port, const char* nick)
{
    host_port = port;
    std::string join = std::string("c") + "Plain Client " + nick;
    // The extra byte sends the terminator: "Plainly" makes 21 characters and 22 bytes.
    udp_send_to(sock, (const uint8_t*)join.c_str(), (int)join.size() + 1, NetAddress{0x7F000001u, port});
    running = true;
    pump = std::thread([this] {
        uint8_t buf[4096];
        int64_t input_at = 0;
        while (running) {
            if (udp_wait(sock, 10)) {
                NetAddress from{};
                int len;
                while ((len = udp_receive(sock, buf, sizeof buf, &from)) >= 0) {
                    if (len == 1 && buf[0] == WireLeave && shutdown_at_ms < 0) shutdown_at_ms = steady_ms();
                    LobbyListMsg list;
                    if (len > 0 && buf[0] == WireLobbyList && lobby_list_decode(buf, len, &list)) {
                        lists++;
                        // A plain client counts its slot from its first list.
                        if (slot < 0) slot = list.count - 1;
                        if (slot >= 0 && slot < list.count) position = list.position_code[slot];
                    }
                    if (len > 0 && buf[0] == WirePositionList) in_match = true;
                    if (len > 0 && buf[0] == WireSnapshot) snapshots++;
                }
            }
            int64_t now = steady_ms();
            // Slot 0 is the server's own player. Inputs go out at most every 50 ms, about 20 a
            // second.
            if (in_match && slot > 0 && now - input_at >= 50) {
                input_at = now;
                uint8_t out[8];
                int n = input_encode(out, sizeof out, slot, 0);
                udp_send_to(sock, out, n, NetAddress{0x7F000001u, host_port});
            }
        }
    });
}
