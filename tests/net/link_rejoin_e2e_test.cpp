// The link with real processes on loopback, after the start: a killed client's keys and slot, a restarted
// client taking its slot back, and datagrams forged with a victim's source address through a raw socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/e2e_harness.h"

namespace {

constexpr int WindowHeight = 436; // resolution 0

std::string click_row(int at_ms, int code)
{
    return "at " + std::to_string(at_ms) + " click 10 " + std::to_string(e2e_lobby_row_y(WindowHeight, code)) + "\n";
}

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

std::string tail(const E2eLan& lan, int index, size_t bytes = 1500)
{
    std::string text = lan.output_text(index);
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

#define REQUIRE_PROGRAM()                                                                                              \
    do {                                                                                                               \
        if (E2eLan::program().empty()) GTEST_SKIP() << "skarvel-headless not built";                                   \
    } while (0)

// A host for two and one client in slot 1 that holds the left key from its match's start; both dump
// every 100 ms. Returns once both are in the match and past its faceoff.
struct TwoMachines {
    E2eLan lan;
    int host = -1, client = -1;
    bool start(const std::string& client_script_extra = "")
    {
        host = lan.add("host", settings("Hosty", 2),
                       "limit 60000\nfps 100\nevery 100 dump\n" + click_row(600, 0) + "at 1200 key down s\n");
        client = lan.add("client", settings("Solo", 0),
                         "limit 60000\nfps 100\nevery 100 dump\n" + click_row(600, 1) + "game 200 key down left\n" +
                             client_script_extra);
        if (!lan.start_all() || !lan.wait_for_line(client, "game", 8000) || !lan.wait_for_line(host, "game", 1000))
            return false;
        // Past the faceoff, which lets everybody's keys go once, on the host's own clock.
        return lan.wait_for_own_ms(host, lan.output(host).game_t + 1500, 10000);
    }
    // The host's last dump, read now.
    E2eDump host_now() const
    {
        E2eOutput out = lan.output(host);
        return out.dumps.empty() ? E2eDump{} : out.dumps.back();
    }
};

// Waits until the host's dumps show what f wants of slot 1; the time it took, or -1 after timeout_ms.
template <typename F> int64_t wait_for_slot(const TwoMachines& m, int64_t timeout_ms, F f)
{
    auto t0 = std::chrono::steady_clock::now();
    for (;;) {
        int64_t took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        E2eDump d = m.host_now();
        if (d.players.size() >= 2 && f(d.players[1])) return took;
        if (took > timeout_ms) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(LinkDead, KilledClientsKeysGoWithinTwoAndAHalfSecondsAndItLeavesAfterTen)
{
    REQUIRE_PROGRAM();
    TwoMachines m;
    ASSERT_TRUE(m.start()) << tail(m.lan, m.host);
    ASSERT_GE(wait_for_slot(m, 3000, [](const E2ePlayerRow& p) { return (p.input & 1) != 0; }), 0)
        << "the host never saw the held key";
    m.lan.kill_hard(m.client);
    auto killed = std::chrono::steady_clock::now();
    int64_t keys_gone = wait_for_slot(m, 5000, [](const E2ePlayerRow& p) { return p.input == 0; });
    ASSERT_GE(keys_gone, 0) << "the dead client's keys are still held";
    EXPECT_LE(keys_gone, 2500);
    EXPECT_GE(keys_gone, 1800) << "keys let go before the silence limit";
    ASSERT_GE(wait_for_slot(m, 13000, [](const E2ePlayerRow& p) { return p.nick == "Inactive player"; }), 0)
        << "the slot never became inactive";
    int64_t since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count();
    EXPECT_LE(since, 10500);
    EXPECT_GE(since, 9800);
    RecordProperty("keys_gone_after_kill_ms", std::to_string(keys_gone));
    RecordProperty("inactive_after_kill_ms", std::to_string(since));
}

TEST(LinkRejoin, KilledClientStartedAgainIsBackInItsSlotWithinTwoSeconds)
{
    REQUIRE_PROGRAM();
    TwoMachines m;
    ASSERT_TRUE(m.start()) << tail(m.lan, m.host);
    ASSERT_GE(wait_for_slot(m, 3000, [](const E2ePlayerRow& p) { return (p.input & 1) != 0; }), 0);
    m.lan.kill_hard(m.client);
    // A nick alone takes back only a slot that has been left (10 s of silence): a stalled link keeps its own.
    ASSERT_GE(wait_for_slot(m, 13000, [](const E2ePlayerRow& p) { return p.nick == "Inactive player"; }), 0);
    // Started without its rejoin file (another session, or after a logout): the nick alone must do.
    std::error_code ec;
    std::filesystem::remove_all(m.lan.root + "/runtime", ec);
    int again =
        m.lan.add("again", settings("Solo", 0), "limit 30000\nfps 100\nevery 100 dump\ngame 100 key down right\n");
    m.lan.start(again);
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(m.lan.wait_for_line(again, "game", 2000)) << tail(m.lan, again);
    int64_t back = wait_for_slot(m, 3000, [](const E2ePlayerRow& p) { return (p.input & 2) != 0; });
    int64_t since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_GE(back, 0) << "the host never took the rejoiner's keys";
    EXPECT_LE(since, 2000);
    RecordProperty("back_after_start_ms", std::to_string(since));
    ASSERT_TRUE(m.lan.wait_for_own_ms(again, m.lan.machines[again].now_ms() + 300, 3000));
    E2eOutput a = m.lan.output(again);
    ASSERT_FALSE(a.dumps.empty());
    EXPECT_EQ(a.dumps.back().get("local_player"), 1);
    EXPECT_GT(a.dumps.back().get("block"), 0) << "the rejoiner reads our block again";
    EXPECT_GE(a.message_count("Solo is back."), 1);
    EXPECT_GE(m.lan.output(m.host).message_count("Solo is back."), 1);
}

// The rejoin file keeps the slot's token through a kill: the client started again shows it and is back at once,
// long before the slot's 10 s of silence; the file is the user's alone and goes when that match ends for us.
TEST(LinkRejoin, KilledClientStartedAgainShowsItsTokenFromTheFileAndIsBackAtOnce)
{
    REQUIRE_PROGRAM();
    TwoMachines m;
    ASSERT_TRUE(m.start()) << tail(m.lan, m.host);
    ASSERT_GE(wait_for_slot(m, 3000, [](const E2ePlayerRow& p) { return (p.input & 1) != 0; }), 0);
    const std::string dir = m.lan.root + "/runtime/skarvel";
    const std::string file = dir + "/127.0.0.1-" + std::to_string(m.lan.port) + "-_53olo";
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file << " was not written in the match";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    m.lan.kill_hard(m.client);
    auto killed = std::chrono::steady_clock::now();
    int again = m.lan.add("again", settings("Solo", 0),
                          "limit 30000\nfps 100\nevery 100 dump\ngame 100 key down right\ngame 1500 close\n");
    m.lan.start(again);
    ASSERT_TRUE(m.lan.wait_for_line(again, "game", 3000)) << tail(m.lan, again);
    int64_t back = wait_for_slot(m, 3000, [](const E2ePlayerRow& p) { return (p.input & 2) != 0; });
    int64_t since_kill =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count();
    ASSERT_GE(back, 0) << "the host never took the rejoiner's keys";
    EXPECT_LE(since_kill, 3000) << "back only after the slot's silence";
    RecordProperty("back_after_kill_ms", std::to_string(since_kill));
    for (const E2eDump& d : m.lan.output(m.host).dumps) {
        if (d.players.size() >= 2) {
            EXPECT_NE(d.players[1].nick, "Inactive player") << "t=" << d.get("t");
        }
    }
    ASSERT_TRUE(m.lan.wait(again, 5000)) << "the rejoiner did not close";
    E2eOutput a = m.lan.output(again);
    ASSERT_FALSE(a.dumps.empty());
    EXPECT_EQ(a.dumps.back().get("local_player"), 1);
    EXPECT_NE(stat(file.c_str(), &st), 0) << "the token outlived the match it was for";
}

// The UDP port of a process's first socket bound on 127.0.0.1, from /proc.
int udp_port_of(pid_t pid)
{
    std::vector<std::string> inodes;
    std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fd_dir.c_str());
    if (!dir) return -1;
    while (dirent* e = readdir(dir)) {
        char link[256];
        ssize_t n = readlink((fd_dir + "/" + e->d_name).c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        link[n] = '\0';
        if (strncmp(link, "socket:[", 8) == 0) inodes.push_back(std::string(link + 8, strlen(link) - 9));
    }
    closedir(dir);
    std::ifstream udp("/proc/net/udp");
    std::string line;
    std::getline(udp, line);
    while (std::getline(udp, line)) {
        char local[64], remote[64];
        unsigned long inode = 0;
        int st = 0;
        if (sscanf(line.c_str(), "%*d: %63s %63s %x %*s %*s %*s %*d %*d %lu", local, remote, &st, &inode) != 4)
            continue;
        for (const std::string& i : inodes) {
            if (std::to_string(inode) == i && strncmp(local, "0100007F:", 9) == 0) {
                return (int)strtol(local + 9, nullptr, 16);
            }
        }
    }
    return -1;
}

// A raw IPv4 socket that writes whole UDP datagrams with any source on the loopback interface.
struct RawSender {
    int sock = socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
    ~RawSender()
    {
        if (sock >= 0) close(sock);
    }
    bool send(uint16_t from_port, uint16_t to_port, const std::vector<uint8_t>& payload) const
    {
        uint8_t packet[1500];
        size_t len = sizeof(iphdr) + sizeof(udphdr) + payload.size();
        memset(packet, 0, sizeof packet);
        iphdr* ip = (iphdr*)packet;
        ip->ihl = 5;
        ip->version = 4;
        ip->ttl = 8;
        ip->protocol = IPPROTO_UDP;
        ip->saddr = htonl(INADDR_LOOPBACK);
        ip->daddr = htonl(INADDR_LOOPBACK);
        ip->tot_len = htons((uint16_t)len);
        udphdr* udp = (udphdr*)(packet + sizeof(iphdr));
        udp->source = htons(from_port);
        udp->dest = htons(to_port);
        udp->len = htons((uint16_t)(sizeof(udphdr) + payload.size()));
        udp->check = 0; // none: loopback takes it
        memcpy(packet + sizeof(iphdr) + sizeof(udphdr), payload.data(), payload.size());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sendto(sock, packet, len, 0, (sockaddr*)&to, sizeof to) == (ssize_t)len;
    }
};

TEST(LinkTokens, ForgedSourceWithoutTheTokenChangesNothingEitherWay)
{
    REQUIRE_PROGRAM();
    RawSender raw;
    ASSERT_GE(raw.sock, 0) << "a raw socket needs root, as CI runs";
    TwoMachines m;
    // The victim holds nothing, so any key the host shows is the forger's.
    ASSERT_TRUE(m.start("game 250 key up left\n")) << tail(m.lan, m.host);
    ASSERT_GE(wait_for_slot(m, 3000, [](const E2ePlayerRow& p) { return p.input == 0; }), 0);
    int client_port = udp_port_of(m.lan.machines[m.client].pid);
    int host_port = m.lan.port; // the host listens on every interface
    ASSERT_GT(client_port, 0);
    // Inputs and a leave as the victim, for one second: the host must take none of them.
    int64_t forged_from = m.lan.machines[m.host].now_ms();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(raw.send((uint16_t)client_port, (uint16_t)host_port, {'k', 1, 0x7F}));
        ASSERT_TRUE(raw.send((uint16_t)client_port, (uint16_t)host_port, {'k', 1, 0x02, 0, 0, 0, 0}));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(raw.send((uint16_t)client_port, (uint16_t)host_port, {'q', 1}));
    ASSERT_TRUE(m.lan.wait_for_own_ms(m.host, m.lan.machines[m.host].now_ms() + 300, 3000));
    E2eOutput h = m.lan.output(m.host);
    for (const E2eDump& d : h.dumps) {
        if (d.players.size() < 2 || d.get("in_game") != 1 || d.get("t") < forged_from) continue;
        EXPECT_EQ(d.players[1].input, 0) << "t=" << d.get("t");
    }
    ASSERT_FALSE(h.dumps.empty());
    EXPECT_EQ(h.dumps.back().players[1].nick, "Solo");
    // A shutdown notice as the host, to the client: it plays on.
    for (int i = 0; i < 20; i++) ASSERT_TRUE(raw.send((uint16_t)host_port, (uint16_t)client_port, {'q'}));
    ASSERT_TRUE(m.lan.wait_for_own_ms(m.client, m.lan.machines[m.client].now_ms() + 500, 3000));
    E2eOutput c = m.lan.output(m.client);
    EXPECT_EQ(c.end_reason, "") << "a forged shutdown ended the client";
    ASSERT_FALSE(c.dumps.empty());
    EXPECT_EQ(c.dumps.back().get("in_game"), 1);
}

} // namespace
