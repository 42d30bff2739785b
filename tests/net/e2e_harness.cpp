// End-to-end harness: starts, watches and reaps skarvel-headless machines, and reads what they print.
#include "net/e2e_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "world/config.h"

namespace fs = std::filesystem;

// A missing key gives INT64_MIN instead of 0, so it can't pass for a real zero. It also makes
// dump_at treat a dump without "t" as older than any time asked for.
int64_t E2eDump::get(const std::string& key) const
{
    auto it = f.find(key);
    return it == f.end() ? INT64_MIN : it->second;
}

const E2ePlayerRow* E2eDump::by_nick(const std::string& nick) const
{
    for (const E2ePlayerRow& p : players) {
        if (p.nick == nick) return &p;
    }
    return nullptr;
}

int E2eOutput::sound_count(int code) const
{
    int n = 0;
    for (const E2eTimed& s : sounds) n += s.code == code;
    return n;
}

int E2eOutput::message_count(const std::string& text) const
{
    int n = 0;
    for (const E2eTimed& m : messages) n += m.text == text;
    return n;
}

const E2eDump* E2eOutput::dump_at(int64_t t) const
{
    // The scan doesn't stop at the first match, so the last fitting dump in print order wins: with
    // dumps at 250, 500 and 750, t=600 gives the one at 500. The pointer leads into this object's
    // dumps and is good only while they stay in place.
    const E2eDump* found = nullptr;
    for (const E2eDump& d : dumps) {
        if (d.get("t") <= t) found = &d;
    }
    return found;
}

const E2eDump* E2eOutput::dump_from(int64_t t) const
{
    for (const E2eDump& d : dumps) {
        if (d.get("t") >= t) return &d;
    }
    return nullptr;
}

namespace {

// "key=value" words after the first; values are integers or decimals.
void read_fields(std::istringstream& in, std::map<std::string, int64_t>* fields)
{
    std::string word;
    while (in >> word) {
        size_t eq = word.find('=');
        // Words without '=' are skipped. strtoll stops at the decimal point, so "x=12.7" is stored
        // as 12, which is why e2e_parse reads the real fields again with field_real.
        if (eq == std::string::npos) continue;
        (*fields)[word.substr(0, eq)] = strtoll(word.c_str() + eq + 1, nullptr, 10);
    }
}

std::string after(const std::string& line, const std::string& marker)
{
    size_t at = line.find(marker);
    return at == std::string::npos ? std::string() : line.substr(at + marker.size());
}

double field_real(const std::string& line, const std::string& key)
{
    // The leading space keeps "x" from matching the tail of a longer key that ends in x.
    std::string rest = after(line, " " + key + "=");
    return rest.empty() ? 0 : strtod(rest.c_str(), nullptr);
}

} // namespace

E2eOutput e2e_parse(const std::string& text)
{
    E2eOutput out;
    std::istringstream lines(text);
    std::string line;
    // Points into out.dumps, whose elements may move when it grows, so each "dump" line sets it
    // again right after emplace_back. While it is null, "player" and "live" lines are ignored.
    E2eDump* open = nullptr;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string head;
        in >> head;
        if (head == "start") {
            out.started = true;
        } else if (head == "game") {
            std::map<std::string, int64_t> f;
            read_fields(in, &f);
            out.game_t = f["t"];
        } else if (head == "dump") {
            out.dumps.emplace_back();
            open = &out.dumps.back();
            read_fields(in, &open->f);
        } else if (head == "player" && open) {
            E2ePlayerRow p;
            in >> p.slot;
            std::map<std::string, int64_t> f;
            read_fields(in, &f);
            p.pos = (int)f["pos"];
            p.health = (int)f["health"];
            p.input = (int)f["input"];
            p.x = field_real(line, "x");
            p.y = field_real(line, "y");
            p.heading = field_real(line, "heading");
            // Takes the rest of the line, so a nick with spaces such as "Inactive player" stays
            // whole; nick therefore has to be the last field.
            p.nick = after(line, " nick=");
            open->players.push_back(p);
        } else if (head == "live" && open) {
            std::string life;
            in >> life;
            std::string rest;
            std::getline(in, rest);
            // getline leaves the space after the life word in front of the text, and substr(1)
            // drops it. The empty case is kept apart because substr(1) on an empty string throws.
            open->live.push_back(rest.empty() ? rest : rest.substr(1));
        } else if (head == "end-dump") {
            open = nullptr;
        } else if (head == "sound" || head == "message") {
            std::map<std::string, int64_t> f;
            std::string first;
            in >> first;
            // Only this one word is parsed for the time, so a "t=" inside a message's text can't
            // overwrite it.
            std::istringstream t(first);
            read_fields(t, &f);
            E2eTimed e{f["t"], 0, ""};
            if (head == "sound") {
                in >> first;
                std::istringstream c(first);
                read_fields(c, &f);
                e.code = (int)f["code"];
                out.sounds.push_back(e);
            } else {
                e.text = after(line, " text=");
                out.messages.push_back(e);
            }
        } else if (head == "end") {
            std::map<std::string, int64_t> f;
            std::string word;
            while (in >> word) {
                // "reason=" is 7 characters long. The value is text, so it is taken here;
                // read_fields keeps only numbers.
                if (word.rfind("reason=", 0) == 0) out.end_reason = word.substr(7);
                std::istringstream w(word);
                read_fields(w, &f);
            }
            out.end_t = f["t"];
            out.end_frames = f["frames"];
        }
    }
    return out;
}

int64_t E2eMachine::now_ms() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - launched).count();
}

namespace {

// The system's range for port-0 binds: a port from it, found free and given back, may be handed to anybody's
// next port-0 socket before our program binds it. Blocks are taken from below it (or above, when it starts low).
void ephemeral_range(int* low, int* high)
{
    *low = 32768;
    *high = 60999;
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int a = 0, b = 0;
    if (in >> a >> b && a > 0 && b >= a) {
        *low = a;
        *high = b;
    }
}

bool udp_port_free(int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)port);
    bool ok = bind(fd, (sockaddr*)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

} // namespace

int e2e_free_udp_port_block()
{
    // A block is ours while this process holds the lock of its file: parallel test processes skip it, and
    // the kernel never gives its ports to a port-0 bind, so nothing takes them between our check and the
    // program's bind. The locks go with the process.
    static std::vector<int> held;
    int low, high;
    ephemeral_range(&low, &high);
    int first = 20000, last = low - E2ePortBlock;
    if (last - first < 100 * E2ePortBlock) {
        first = high + 1;
        last = 65535 - E2ePortBlock;
    }
    std::string dir = (fs::temp_directory_path() / "skarvel-test-ports").string();
    std::error_code ec;
    fs::create_directories(dir, ec);
    int blocks = (last - first) / E2ePortBlock;
    if (blocks <= 0) return 0;
    int start = (int)((unsigned)getpid() * 2654435761u % (unsigned)blocks);
    for (int n = 0; n < blocks; n++) {
        int base = first + (start + n) % blocks * E2ePortBlock;
        std::string path = dir + "/" + std::to_string(base) + ".lock";
        int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        bool all_free = true;
        for (int p = base; p < base + E2ePortBlock && all_free; p++) all_free = udp_port_free(p);
        if (!all_free) {
            close(fd);
            continue;
        }
        held.push_back(fd);
        return base;
    }
    return 0;
}

int e2e_free_udp_port()
{
    return e2e_free_udp_port_block();
}

E2eLan::E2eLan()
{
    std::string pattern = (fs::temp_directory_path() / "skarvel-e2e-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable, NUL-terminated copy. If
    // it fails, root stays empty, which the tests check before adding machines.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) root = buf.data();
    port = e2e_free_udp_port();
}

E2eLan::~E2eLan()
{
    // Machines go first, since they run inside the folders removed below and write their output
    // there.
    for (size_t i = 0; i < machines.size(); i++) kill_hard((int)i);
    if (!root.empty() && !getenv("SKARVEL_E2E_KEEP")) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
}

std::string E2eLan::program()
{
    std::string path = std::string(SKARVEL_RUN_DIR) + "/skarvel-headless";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

int E2eLan::add(const std::string& name, const E2eSettings& s, const std::string& script)
{
    E2eMachine m;
    m.dir = root + "/" + name;
    fs::create_directories(m.dir + "/system");
    {
        std::ofstream cfg(m.dir + "/" + ConfigPath);
        // The values carry no keys, so each is known only by its line; keep the order in step with
        // whatever reads the file.
        cfg << s.name_a << "\n"
            << s.name_b << "\n"
            << s.nick << "\n0\n0\n127.0.0.1\n"
            << (s.port > 0 ? s.port : port) << "\n"
            << s.max_players << "\n"
            << s.sound_on << "\n"
            << s.resolution << "\n"
            << s.clock_step << "\n";
    }
    std::ofstream(m.dir + "/script.txt") << script;
    std::error_code ec;
    for (const char* data : {"bitmaps", "sounds"}) {
        fs::create_directory_symlink(std::string(SKARVEL_RUN_DIR) + "/" + data, m.dir + "/" + data, ec);
    }
    machines.push_back(m);
    // Callers hold an index, not a reference, because a later add may move the vector's elements.
    return (int)machines.size() - 1;
}

void E2eLan::start(int index)
{
    E2eMachine& m = machines[index];
    std::string exe = program();
    pid_t parent = getpid();
    m.launched = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // A test that dies takes its machines with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        if (chdir(m.dir.c_str()) != 0) _exit(127);
        // A machine that reaches the start screen looks for hosts on loopback only.
        setenv("SKARVEL_DISCOVERY", "loopback", 1);
        // The LAN's machines share one runtime folder of their own, where a client keeps its rejoin token.
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(127);
        execl(exe.c_str(), exe.c_str(), "script.txt", (char*)nullptr);
        _exit(127);
    }
    m.pid = pid;
    m.reaped = pid < 0;
}

bool E2eLan::start_all()
{
    if (machines.empty()) return false;
    start(0);
    bool up = wait_for_line(0, "start", 10000);
    for (size_t i = 1; i < machines.size(); i++) start((int)i);
    return up;
}

bool E2eLan::wait(int index, int64_t timeout_ms)
{
    E2eMachine& m = machines[index];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!m.reaped) {
        int status = 0;
        // Polled before the deadline is checked, so a timeout of 0 still reaps a machine that has
        // already ended.
        pid_t r = waitpid(m.pid, &status, WNOHANG);
        if (r == m.pid || r < 0) {
            m.reaped = true;
            m.status = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool E2eLan::wait_all(int64_t timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool all = true;
    for (size_t i = 0; i < machines.size(); i++) {
        int64_t left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // All machines share one deadline: if the first uses 30000 of 32000 ms, the second has
        // 2000 left. wait stands before && so that it still runs after an earlier machine timed
        // out.
        all = wait((int)i, left > 0 ? left : 0) && all;
    }
    return all;
}

void E2eLan::kill_hard(int index)
{
    E2eMachine& m = machines[index];
    // A pid of -1 must not reach kill, where it means every process the caller may signal.
    if (m.reaped || m.pid <= 0) return;
    kill(m.pid, SIGKILL);
    int status = 0;
    waitpid(m.pid, &status, 0);
    m.reaped = true;
    m.status = status;
}

bool E2eLan::exited_cleanly(int index) const
{
    const E2eMachine& m = machines[index];
    // A machine ended by a signal, as after kill_hard, fails WIFEXITED and so doesn't count as
    // clean.
    return m.reaped && WIFEXITED(m.status) && WEXITSTATUS(m.status) == 0;
}

int64_t E2eLan::launch_lag_ms(int index) const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(machines[index].launched - machines[0].launched)
        .count();
}

std::string E2eLan::output_text(int index) const
{
    std::ifstream in(machines[index].dir + "/out.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

E2eOutput E2eLan::output(int index) const
{
    return e2e_parse(output_text(index));
}

bool E2eLan::wait_for_line(int index, const std::string& prefix, int64_t timeout_ms) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The whole output is read again each round, so a line printed before the call counts too.
        std::istringstream lines(output_text(index));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind(prefix, 0) == 0) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool E2eLan::wait_for_dump(int index, const std::function<bool(const E2eDump&)>& ready, int64_t timeout_ms) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Only whole dumps: the one being written may still lack its lines, or its numbers their last digits.
        std::string text = output_text(index);
        const size_t end = text.rfind("end-dump\n");
        text.resize(end == std::string::npos ? 0 : end + 9);
        for (const E2eDump& d : e2e_parse(text).dumps)
            if (ready(d)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool E2eLan::wait_for_own_ms(int index, int64_t t, int64_t timeout_ms) const
{
    return wait_for_dump(index, [t](const E2eDump& d) { return d.get("t") >= t; }, timeout_ms);
}

int e2e_lobby_row_y(int height, int code)
{
    // The low bit is the team and the rest the role. Code 3 is team 1, role 1, so at height 436 y
    // is 218 - 166 + 190 + 13 + 6 = 261.
    int team = code & 1, role = code / 2;
    // Inside the row's 11 answering pixel rows.
    return height / 2 - 166 + 190 * team + 13 * role + 6;
}
