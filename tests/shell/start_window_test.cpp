// The start screen in real windows on a private X display: opened without settings, a loopback host listed and
// joined with a click; Esc from the lobby and back, ten times on host and client, then a match, nothing left over.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/discovery.h"
#include "render/lobby.h"
#include "world/match_menu.h"
#include "shell/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The pictures are recognised by exact 0xRRGGBB values, with no tolerance. A colour changed in the
// game has to change here too, or the waits below run to their time limit.
constexpr uint32_t Backdrop = 0x0C1A2C;
constexpr uint32_t HostRowColour = 0x60E080;
constexpr uint32_t NoteColour = 0xFF6040;
constexpr uint32_t StatusColour = 0xE0C000;
// The first found host's row on the start screen, and a point on its text.
constexpr int FirstHostRowY = 238;

// The rectangle is half-open, so x1 and y1 themselves are not counted. Only the far edges are
// clipped to the picture; x0 and y0 must not be negative.
int count_colour(const xsession::Shot& s, int x0, int y0, int x1, int y1, uint32_t colour)
{
    int n = 0;
    for (int y = y0; y < y1 && y < s.height; y++) {
        for (int x = x0; x < x1 && x < s.width; x++) n += s.at(x, y) == colour;
    }
    return n;
}

// More than half of all pixels must be backdrop: over 138,212 of the 276,424 in a 634 x 436
// picture. Text and rows drawn on top therefore do not matter.
bool start_screen(const xsession::Shot& s)
{
    return count_colour(s, 0, 0, s.width, s.height, Backdrop) > s.width * s.height / 2;
}

// Looks at pixel rows 236 to 251 only, and wants more than 20 pixels so that a few stray ones are
// not taken for a host's text.
bool lists_a_host(const xsession::Shot& s)
{
    return start_screen(s) && count_colour(s, 0, FirstHostRowY - 2, s.width, FirstHostRowY + 14, HostRowColour) > 20;
}

// The note's band hangs from the bottom edge, so it moves with the window height: at 436 it covers
// pixel rows 370 to 385.
bool says_host_left(const xsession::Shot& s)
{
    return start_screen(s) && count_colour(s, 0, s.height - 66, s.width, s.height - 50, NoteColour) > 20;
}

// The status line is placed from the picture's centre; at 634 x 436 the band is x 207 to 516, y 8
// to 27. A black picture is not a start screen either, but it has no status pixels and so is no
// lobby.
bool lobby(const xsession::Shot& s)
{
    int w = s.width / 2, h = s.height / 2;
    return !start_screen(s) && count_colour(s, w - 110, h - 210, w + 200, h - 190, StatusColour) > 30;
}

// Binding to port 0 lets the kernel pick a free port, and getsockname reads which one it was. The
// socket is closed again so that the game can bind the port itself. A failure gives 0, which SetUp
// rejects.
int free_udp_port()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, (sockaddr*)&a, sizeof a) == 0 && getsockname(fd, (sockaddr*)&a, &len) == 0) port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// The process's open UDP sockets: its socket descriptors whose inode the UDP table knows.
int udp_sockets_of(pid_t pid)
{
    // The table covers the whole network namespace, not just this process, so its inodes are only
    // candidates to match against the process's own descriptors.
    std::set<std::string> udp;
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/udp");
    std::string line;
    // The first line holds the column headings.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string w;
        // The loop leaves the tenth word in w, which is the inode column of /proc's UDP table.
        for (int i = 0; i < 10 && words >> w; i++) {
        }
        udp.insert(w);
    }
    int n = 0;
    std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& e : fs::directory_iterator(fd_dir)) {
        // A descriptor may be closed while the folder is being walked. With an error code the
        // failed read gives an empty target that matches nothing, instead of throwing.
        std::error_code ec;
        std::string target = fs::read_symlink(e.path(), ec).string();
        // A socket's link reads like "socket:[12345]": 14 characters, so the substring starts at 8
        // and is 14 - 9 = 5 long, giving "12345" without the brackets.
        if (target.rfind("socket:[", 0) == 0 && udp.count(target.substr(8, target.size() - 9))) n++;
    }
    return n;
}

// Asks the host on loopback, as a finder would, until it counts `joined` players; a lobby on screen does not yet
// mean the host has seated its client.
bool host_counts(int port, int joined, std::chrono::milliseconds limit = 10s)
{
    auto until = std::chrono::steady_clock::now() + limit;
    int sock = udp_open();
    udp_bind_address(sock, NetAddress{NetLoopback, 0});
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < until) {
        uint8_t q[DiscoveryQuerySize];
        udp_send_to(sock, q, discovery_query_encode(q, sizeof q, 5), NetAddress{NetLoopback, (uint16_t)port});
        uint8_t in[64];
        DiscoveryAnswer a;
        // Slower than the host's answer limit, which the start screens' finders on this address share.
        if (udp_wait(sock, 400)) {
            int n = udp_receive(sock, in, sizeof in, nullptr);
            seen = discovery_answer_decode(in, n, &a) && a.joined == joined;
        }
        if (!seen) std::this_thread::sleep_for(100ms);
    }
    udp_close(sock);
    // The seat message is on its way to the client once the host counts it; a leave sent before it arrives
    // names no slot and the host keeps the seat until its silence timer.
    if (seen) std::this_thread::sleep_for(300ms);
    return seen;
}

// A pid of 0 means not started, or already ended and collected. Width and height are the size the
// caller expects of the window; they are used for reading pixels and do not resize it.
struct Game {
    fs::path dir;
    pid_t pid = 0;
    unsigned long window = 0;
    int width = 0, height = 0;
};

class StartWindow : public testing::Test {
  protected:
    void SetUp() override
    {
        REQUIRE_X_TOOL(xsession::on_path("xdotool"), "xdotool is not installed");
        REQUIRE_X_TOOL(xsession::on_path("Xvfb"), "Xvfb is not installed");
        // A display of our own: another program's window must never take our clicks.
        if (const char* given = std::getenv("DISPLAY")) saved_display_ = given;
        display_ = xsession::start_xvfb(&xvfb_);
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        // Set in this process's environment so that both the forked games and the xdotool commands
        // inherit the private display.
        setenv("DISPLAY", display_.c_str(), 1);
        ASSERT_TRUE(x_.open(display_.c_str())) << "cannot reach " << display_;
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the name, so anything an earlier one left there is removed first.
        root_ = fs::temp_directory_path() / ("skarvel-start-" + std::to_string(getpid()));
        fs::remove_all(root_);
        port_ = free_udp_port();
        ASSERT_GT(port_, 0);
    }
    void TearDown() override
    {
        for (Game& g : games_) {
            // A wait of 0 ms only asks whether the game is still running; -1 means it is, and only
            // then is it stopped.
            if (g.pid > 0 && xsession::wait_exit(g.pid, 0ms) == -1) xsession::stop_process(g.pid);
        }
        // The connection is closed while its server still runs, because Xlib by default ends the
        // whole process when it loses the server.
        x_.close();
        xsession::stop_process(xvfb_);
        if (saved_display_.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", saved_display_.c_str(), 1);
        }
        // root_ is still empty if SetUp stopped before choosing the folder.
        if (!root_.empty() && !getenv("SKARVEL_E2E_KEEP")) fs::remove_all(root_);
    }

    // A machine's folder; settings empty: no settings file at all.
    Game& machine(const std::string& name, const std::string& settings)
    {
        Game g;
        g.dir = root_ / name;
        fs::create_directories(g.dir / "config-home");
        if (!settings.empty()) {
            fs::create_directories(g.dir / "system");
            std::ofstream(g.dir / "system" / "config.cfg") << settings;
        }
        fs::create_directory_symlink(fs::path(SKARVEL_RUN_DIR) / "bitmaps", g.dir / "bitmaps");
        fs::create_directory_symlink(fs::path(SKARVEL_RUN_DIR) / "sounds", g.dir / "sounds");
        games_.push_back(g);
        return games_.back();
    }
    std::string settings(const char* nick, int max_players) const
    {
        return std::string(nick) + "\nTest\n" + nick + "\n0\n0\n127.0.0.1\n" + std::to_string(port_) + "\n" +
               std::to_string(max_players) + "\n0\n0\n10\n";
    }
    void launch(Game& g, int x, int y, int width, int height)
    {
        std::string program = std::string(SKARVEL_RUN_DIR) + "/skarvel";
        std::string port = std::to_string(port_);
        std::string config_home = (g.dir / "config-home").string();
        g.pid = fork();
        if (g.pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (chdir(g.dir.c_str()) != 0) _exit(126);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
            setenv("SKARVEL_DISCOVERY", "loopback", 1);
            execl(program.c_str(), "skarvel", "--port", port.c_str(), (char*)nullptr);
            _exit(127);
        }
        ASSERT_GT(g.pid, 0);
        std::string id =
            xsession::run_output("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(g.pid));
        ASSERT_FALSE(id.empty()) << "the window did not appear";
        g.window = std::stoul(id);
        g.width = width;
        g.height = height;
        xdotool("windowmove --sync " + std::to_string(g.window) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void xdotool(const std::string& args)
    {
        std::string command = "xdotool " + args;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void key(const Game& g, const char* name)
    {
        xdotool("windowfocus --sync " + std::to_string(g.window));
        xdotool("key " + std::string(name));
    }
    void click(const Game& g, int x, int y)
    {
        xdotool("mousemove --window " + std::to_string(g.window) + " " + std::to_string(x) + " " + std::to_string(y) +
                " click 1");
    }
    xsession::Shot shot(const Game& g, const std::string& name)
    {
        return xsession::window_shot(x_, g.window, g.width, g.height, name);
    }
    template <class Ready>
    xsession::Shot shot_when(const Game& g, const std::string& name, Ready ready, std::chrono::milliseconds limit = 10s)
    {
        return xsession::window_shot_when(x_, g.window, g.width, g.height, name, ready, limit);
    }
    int windows_of(const Game& g)
    {
        std::string ids = xsession::run_output("xdotool search --pid " + std::to_string(g.pid));
        int n = 0;
        for (char c : ids) n += c == '\n';
        return n;
    }
    void close_cleanly(Game& g)
    {
        x_.send_delete(g.window);
        int status = xsession::wait_exit(g.pid, 10s);
        ASSERT_NE(status, -1) << "the game did not end after the close box";
        g.pid = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string display_, saved_display_;
    pid_t xvfb_ = 0;
    fs::path root_;
    int port_ = 0;
    std::vector<Game> games_;
    xsession::Xlib x_;
};

TEST_F(StartWindow, OpensWithoutSettingsListsALoopbackHostAndJoinsItOnAClick)
{
    games_.reserve(2);
    Game& host = machine("host", settings("Hana", 2));
    Game& guest = machine("guest", "");
    launch(host, 0, 0, 634, 436);
    ASSERT_TRUE(lobby(shot_when(host, "host-lobby.ppm", lobby)));
    launch(guest, 0, 450, 794, 556);

    // Waiting for the host's row also waits for the start screen; the two checks after it only
    // tell apart which of them was missing.
    xsession::Shot listed = shot_when(guest, "start-listed.ppm", lists_a_host);
    ASSERT_TRUE(start_screen(listed)) << "no settings file: the start screen opens";
    ASSERT_TRUE(lists_a_host(listed)) << "the loopback host is listed";

    click(guest, 100, FirstHostRowY + 6);
    xsession::Shot joined = shot_when(guest, "guest-lobby.ppm", lobby);
    EXPECT_TRUE(lobby(joined)) << "the click joined the host's lobby";

    // The choice was kept in the user's settings folder, in the same format: a client of that host and port.
    std::ifstream written(guest.dir / "config-home" / "skarvel" / "config.cfg");
    std::vector<std::string> lines;
    for (std::string l; std::getline(written, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[5], "127.0.0.1");
    EXPECT_EQ(lines[6], std::to_string(port_));
    EXPECT_EQ(lines[7], "0");
    close_cleanly(guest);
    close_cleanly(host);
}

TEST_F(StartWindow, EscFromTheLobbyAndBackTenTimesOnHostAndClientThenAMatch)
{
    games_.reserve(2);
    Game& host = machine("host", settings("Hana", 2));
    Game& guest = machine("guest", settings("Gus", 0));
    launch(host, 0, 0, 634, 436);
    ASSERT_TRUE(lobby(shot_when(host, "host-lobby.ppm", lobby)));
    launch(guest, 640, 0, 634, 436);
    ASSERT_TRUE(lobby(shot_when(guest, "guest-lobby.ppm", lobby)));
    // The guest may not leave before the host has seated it, so every entry to the lobby in this
    // test is followed by this wait.
    ASSERT_TRUE(host_counts(port_, 2));

    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        key(guest, "Escape");
        ASSERT_TRUE(start_screen(shot_when(guest, "guest-start.ppm", start_screen))) << "client's Esc";
        key(guest, "Return");
        ASSERT_TRUE(lobby(shot_when(guest, "guest-back.ppm", lobby))) << "client back in the lobby";
        ASSERT_TRUE(host_counts(port_, 2)) << "the host seated the client again";

        key(host, "Escape");
        ASSERT_TRUE(start_screen(shot_when(host, "host-start.ppm", start_screen))) << "host's Esc";
        ASSERT_TRUE(says_host_left(shot_when(guest, "guest-left.ppm", says_host_left))) << "The host left";
        // The host has to be back in its lobby before the guest presses Return, since the guest
        // joins that new lobby.
        key(host, "Return");
        ASSERT_TRUE(lobby(shot_when(host, "host-back.ppm", lobby))) << "host back in its lobby";
        key(guest, "Return");
        ASSERT_TRUE(lobby(shot_when(guest, "guest-rejoined.ppm", lobby))) << "client joined the new lobby";
        ASSERT_TRUE(host_counts(port_, 2)) << "the new lobby seated the client";
    }
    // Checked after ten rounds so that a leak adds up: one socket left behind per round would make
    // 11 here instead of 1.
    EXPECT_EQ(udp_sockets_of(host.pid), 1) << "the host's game socket only";
    EXPECT_EQ(udp_sockets_of(guest.pid), 1) << "the client's link socket only";
    EXPECT_EQ(windows_of(host), 1);
    EXPECT_EQ(windows_of(guest), 1);

    // Then a match: a row each, S on the host, and both lobbies give way to the rink.
    click(host, 200, 436 / 2 - 160);
    // The host's row starts at 218 - 166 = 52 and is clicked at 58. This one is 190 lower, from
    // 242, and is clicked at 248, again 6 pixels in, so the two players do not compete for one
    // place.
    click(guest, 200, 436 / 2 - 166 + 190 + 6);
    auto start_prompt = [](const xsession::Shot& s) {
        return count_colour(s, s.width / 2 - 60, s.height / 2 + 188, s.width / 2 + 100, s.height / 2 + 204, 0xC0A050) >
               20;
    };
    ASSERT_TRUE(start_prompt(shot_when(host, "host-ready.ppm", start_prompt))) << "Press S to start";
    xdotool("windowfocus --sync " + std::to_string(host.window));
    // S is held down until the lobby has gone from the picture, because a short press could fall
    // between two frames in which the game reads the key.
    xdotool("keydown s");
    auto in_match = [](const xsession::Shot& s) { return !lobby(s) && !start_screen(s); };
    xsession::Shot host_match = shot_when(host, "host-match.ppm", in_match);
    xdotool("keyup s");
    EXPECT_TRUE(in_match(host_match));
    EXPECT_TRUE(in_match(shot_when(guest, "guest-match.ppm", in_match)));
    // Still one socket each: the match runs without opening another beside the lobby's.
    EXPECT_EQ(udp_sockets_of(host.pid), 1);
    EXPECT_EQ(udp_sockets_of(guest.pid), 1);
    close_cleanly(guest);
    close_cleanly(host);
}

} // namespace

namespace {

// The in-match menu's panel: its border's colour, and its top row for a number of items (render/match_menu.cpp).
constexpr uint32_t MenuEdge = 0x8090A0;
int menu_top(int height, int items)
{
    return height / 2 - (46 + items * 38 + 30) / 2;
}
// The menu's border runs along its top row: four items, or the host's two of the confirmation.
bool menu_shown(const xsession::Shot& s, int items)
{
    int y = menu_top(s.height, items);
    return count_colour(s, s.width / 2 - 150, y, s.width / 2 + 150, y + 2, MenuEdge) > 400;
}
bool in_match(const xsession::Shot& s)
{
    return !lobby(s) && !start_screen(s);
}

} // namespace

// Esc in a match opens the menu over it; a client's Leave goes back to the start screen while the match plays on;
// the host's Leave asks first, and then ends the match for its clients, who go back to the start screen too.
TEST_F(StartWindow, TheMatchMenuLeavesForTheClientAndEndsTheMatchForAllOnTheHost)
{
    games_.reserve(3);
    Game& host = machine("host", settings("Hana", 3));
    Game& leaver = machine("leaver", settings("Lea", 0));
    Game& stayer = machine("stayer", settings("Stig", 0));
    launch(host, 0, 0, 634, 436);
    ASSERT_TRUE(lobby(shot_when(host, "menu-host-lobby.ppm", lobby)));
    launch(leaver, 640, 0, 634, 436);
    launch(stayer, 0, 450, 634, 436);
    ASSERT_TRUE(lobby(shot_when(stayer, "menu-stayer-lobby.ppm", lobby)));
    ASSERT_TRUE(host_counts(port_, 3));
    click(host, 200, 436 / 2 - 160);
    click(leaver, 200, 436 / 2 - 166 + 190 + 6);
    click(stayer, 200, 436 / 2 - 166 + LobbyRowHeight + 6);
    auto start_prompt = [](const xsession::Shot& s) {
        return count_colour(s, s.width / 2 - 60, s.height / 2 + 188, s.width / 2 + 100, s.height / 2 + 204, 0xC0A050) >
               20;
    };
    ASSERT_TRUE(start_prompt(shot_when(host, "menu-host-ready.ppm", start_prompt))) << "Press S to start";
    xdotool("windowfocus --sync " + std::to_string(host.window));
    xdotool("keydown s");
    ASSERT_TRUE(in_match(shot_when(host, "menu-host-match.ppm", in_match)));
    xdotool("keyup s");
    ASSERT_TRUE(in_match(shot_when(leaver, "menu-leaver-match.ppm", in_match)));
    ASSERT_TRUE(in_match(shot_when(stayer, "menu-stayer-match.ppm", in_match)));
    EXPECT_FALSE(menu_shown(shot(leaver, "menu-leaver-closed.ppm"), MenuItemCount));

    // The client: Esc opens the menu, one step down passes the greyed Options and lands on Leave.
    key(leaver, "Escape");
    auto leaver_menu = [](const xsession::Shot& s) { return menu_shown(s, MenuItemCount); };
    ASSERT_TRUE(leaver_menu(shot_when(leaver, "menu-leaver-open.ppm", leaver_menu)));
    key(leaver, "Escape");
    auto closed = [](const xsession::Shot& s) { return in_match(s) && !menu_shown(s, MenuItemCount); };
    ASSERT_TRUE(closed(shot_when(leaver, "menu-leaver-resumed.ppm", closed))) << "Esc again resumes";
    key(leaver, "Escape");
    ASSERT_TRUE(leaver_menu(shot_when(leaver, "menu-leaver-again.ppm", leaver_menu)));
    key(leaver, "Down");
    key(leaver, "Return");
    ASSERT_TRUE(start_screen(shot_when(leaver, "menu-leaver-left.ppm", start_screen))) << "Leave: the start screen";
    EXPECT_TRUE(in_match(shot(host, "menu-host-after-leave.ppm"))) << "the match plays on without him";
    EXPECT_TRUE(in_match(shot(stayer, "menu-stayer-after-leave.ppm")));

    // The host: Leave asks first; No (focused first) goes back to the menu.
    key(host, "Escape");
    ASSERT_TRUE(leaver_menu(shot_when(host, "menu-host-open.ppm", leaver_menu)));
    key(host, "Down");
    key(host, "Return");
    auto confirm = [](const xsession::Shot& s) { return menu_shown(s, ConfirmItemCount); };
    ASSERT_TRUE(confirm(shot_when(host, "menu-host-confirm.ppm", confirm))) << "the host is asked";
    key(host, "Return");
    ASSERT_TRUE(leaver_menu(shot_when(host, "menu-host-said-no.ppm", leaver_menu))) << "No: back in the menu";
    EXPECT_TRUE(in_match(shot(stayer, "menu-stayer-still.ppm")));
    key(host, "Return");
    ASSERT_TRUE(confirm(shot_when(host, "menu-host-confirm-again.ppm", confirm)));
    key(host, "Up");
    key(host, "Return");
    ASSERT_TRUE(start_screen(shot_when(host, "menu-host-left.ppm", start_screen))) << "Yes: the host's start screen";
    ASSERT_TRUE(says_host_left(shot_when(stayer, "menu-stayer-ended.ppm", says_host_left)))
        << "the client is told the host ended the match";
    EXPECT_EQ(windows_of(stayer), 1);
    close_cleanly(stayer);
    close_cleanly(leaver);
    close_cleanly(host);
}
