// The real game in a real X window: a lobby click, S, skating with the arrows, the scoreboard, the close box; a
// window resized, fullscreen under a window manager, a virtual game controller, F12 screenshots.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/udp.h"
#include "render/lobby.h"
#include "shell/x_session.h"
#include "support/png_file.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A one-player host without sound in the window of the given resolution, on a port that was free a moment ago.
std::string one_player_host_config(int resolution)
{
    int sock = udp_open();
    udp_bind_address(sock, NetAddress{NetLoopback, 0});
    int port = udp_local_port(sock);
    udp_close(sock);
    return "Window\nTest\nTester\n0\n0\nlocalhost\n" + std::to_string(port) + "\n1\n0\n" + std::to_string(resolution) +
           "\n10\n";
}
constexpr int Width = 794;
constexpr int Height = 556;
constexpr int SmallWidth = 634; // resolution 0
constexpr int SmallHeight = 436;
constexpr int PadStartButton = 6; // in SDL's game controller order
constexpr int ScreenWidth = 1280; // the virtual display's
constexpr int ScreenHeight = 1024;

struct Dot {
    int x = -1, y = -1;
};

// The local player's dot: a 3 x 3 square of the BLUE dot colour inside the minimap.
Dot find_local_dot(const xsession::Shot& shot)
{
    constexpr uint32_t BlueDot = 0x6060FF;
    for (int y = shot.height - 107; y < shot.height - 2; y++) {
        for (int x = 2; x < 207; x++) {
            bool square = true;
            for (int dy = 0; dy < 3 && square; dy++) {
                for (int dx = 0; dx < 3 && square; dx++) square = shot.at(x + dx, y + dy) == BlueDot;
            }
            if (square) return {x, y};
        }
    }
    return {};
}

int count_colour(const xsession::Shot& shot, int x0, int y0, int x1, int y1, uint32_t colour)
{
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) n += shot.at(x, y) == colour;
    }
    return n;
}

// The clock shows only the digit font's green channel.
bool clock_ink(uint32_t p)
{
    return (p & 0xFF00FF) == 0 && p != 0;
}

int count_clock_ink(const xsession::Shot& shot)
{
    int n = 0;
    for (int y = 2; y < 34; y++) {
        for (int x = shot.width / 2 + 7; x < shot.width / 2 + 167; x++) n += clock_ink(shot.at(x, y));
    }
    return n;
}

// The digits' ink, whatever the rink scrolled behind them.
bool same_clock(const xsession::Shot& a, const xsession::Shot& b)
{
    for (int y = 2; y < 34; y++) {
        for (int x = a.width / 2 + 7; x < a.width / 2 + 167; x++) {
            if (clock_ink(a.at(x, y)) != clock_ink(b.at(x, y))) return false;
        }
    }
    return true;
}

// The picture under a window that shows it at `factor` times: one pixel of each block.
xsession::Shot shrunk(const xsession::Shot& big, int factor)
{
    xsession::Shot s;
    s.width = big.width / factor;
    s.height = big.height / factor;
    s.pixels.resize((size_t)s.width * s.height);
    for (int y = 0; y < s.height; y++) {
        for (int x = 0; x < s.width; x++) s.pixels[(size_t)y * s.width + x] = big.at(x * factor, y * factor);
    }
    return s;
}

// The lobby's texts in the picture's own pixels.
int status_line(const xsession::Shot& s)
{
    int w = s.width, h = s.height;
    return count_colour(s, w / 2 - 110, h / 2 - 210, w / 2 + 200, h / 2 - 190, 0xE0C000);
}
int press_s(const xsession::Shot& s)
{
    int w = s.width, h = s.height;
    return count_colour(s, w / 2 - 60, h / 2 + 188, w / 2 + 100, h / 2 + 204, 0xC0A050);
}
// Row k of team t held by a player of that team.
int row_held(const xsession::Shot& s, int t, int k)
{
    constexpr uint32_t HeldColours[2] = {0x2060C0, 0xC06020};
    int y = s.height / 2 + lobby_row_offset(t, k);
    return count_colour(s, 0, y, s.width, y + 14, HeldColours[t]);
}

// The fps counter in the top left corner changes from frame to frame.
bool in_fps_text(int x, int y)
{
    return x < 80 && y < 20;
}

class Window : public testing::Test {
  protected:
    void SetUp() override
    {
        REQUIRE_X_TOOL(xsession::on_path("xdotool"), "xdotool is not installed");
        // A display of its own, so tests side by side never find each other's windows or window manager.
        const char* given = std::getenv("DISPLAY");
        if (xsession::on_path("Xvfb")) {
            display_ = xsession::start_xvfb(&xvfb_);
            ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        } else {
            REQUIRE_X_TOOL(given && *given, "no Xvfb and no DISPLAY");
            display_ = given;
        }
        setenv("DISPLAY", display_.c_str(), 1);
        ASSERT_TRUE(x_.open(display_.c_str())) << "cannot reach " << display_;

        dir_ = fs::temp_directory_path() / ("skarvel-window-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "system");
        fs::create_directories(dir_ / "home");
        write_config(1);
        fs::create_directory_symlink(fs::path(SKARVEL_RUN_DIR) / "bitmaps", dir_ / "bitmaps");
        fs::create_directory_symlink(fs::path(SKARVEL_RUN_DIR) / "sounds", dir_ / "sounds");
    }
    void TearDown() override
    {
        if (probe_in_ >= 0) close(probe_in_);
        if (probe_out_ >= 0) close(probe_out_);
        if (game_ > 0 && xsession::wait_exit(game_, 0ms) == -1) xsession::stop_process(game_);
        xsession::stop_process(wm_);
        x_.close();
        xsession::stop_process(xvfb_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    void write_config(int resolution, const std::string& keys = "")
    {
        std::ofstream(dir_ / "system" / "config.cfg") << one_player_host_config(resolution) << keys;
    }
    // The game, or with probe the game with the window tests' probe (commands on a pipe, answers on another).
    void launch(bool probe = false, const std::vector<std::string>& args = {})
    {
        std::string program = std::string(SKARVEL_RUN_DIR) + (probe ? "/skarvel-window-probe" : "/skarvel");
        int to_game[2] = {-1, -1}, from_game[2] = {-1, -1};
        if (probe) {
            ASSERT_TRUE(pipe(to_game) == 0 && pipe(from_game) == 0);
        }
        game_ = fork();
        if (game_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            if (probe) {
                dup2(to_game[0], 0);
                dup2(from_game[1], 1);
                close(to_game[1]);
                close(from_game[0]);
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // Screenshots go here, never into the pictures of whoever runs the tests.
            setenv("HOME", (dir_ / "home").c_str(), 1);
            setenv("XDG_PICTURES_DIR", (dir_ / "pictures").c_str(), 1);
            std::vector<char*> argv{(char*)program.c_str()};
            for (const std::string& a : args) argv.push_back((char*)a.c_str());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        ASSERT_GT(game_, 0);
        if (probe) {
            close(to_game[0]);
            close(from_game[1]);
            probe_in_ = to_game[1];
            probe_out_ = from_game[0];
        }
        std::string id = xsession::run_output("timeout 20 xdotool search --sync --onlyvisible --name '^Skarvel$'");
        ASSERT_FALSE(id.empty()) << "the window did not appear";
        window_ = std::stoul(id);
    }
    // A command to the probe; with an answer awaited, the first line it gives (empty after timeout).
    std::string probe(const std::string& command, bool answered = false, std::chrono::milliseconds limit = 10s)
    {
        std::string line = command + "\n";
        if (write(probe_in_, line.data(), line.size()) != (ssize_t)line.size()) ADD_FAILURE() << "probe gone";
        if (!answered) return "";
        std::string answer;
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            pollfd out{probe_out_, POLLIN, 0};
            if (poll(&out, 1, 50) <= 0) continue;
            char c;
            if (read(probe_out_, &c, 1) != 1) break;
            if (c == '\n') return answer;
            answer += c;
        }
        return "";
    }
    // Asks the probe about the window until the answer is the one awaited; the last answer.
    std::string window_state_when(const std::string& awaited, std::chrono::milliseconds limit = 10s)
    {
        auto until = std::chrono::steady_clock::now() + limit;
        std::string state = probe("window?", true);
        while (state != awaited && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(50ms);
            state = probe("window?", true);
        }
        return state;
    }
    // A minimal window manager, for what only a manager does: placing a fullscreen window over the screen.
    void start_window_manager()
    {
        wm_ = fork();
        if (wm_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            // Its default font is not on a bare virtual display; "fixed" always is.
            execlp("evilwm", "evilwm", "-fn", "fixed", (char*)nullptr);
            _exit(127);
        }
        ASSERT_GT(wm_, 0);
        // It is there once it has claimed the root window's substructure redirect; xdotool then sees its check.
        for (int i = 0; i < 100; i++) {
            if (xsession::run_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                std::string::npos)
                return;
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "the window manager did not start";
    }
    // The window's place on the screen and its size: x, y, width, height.
    std::array<int, 4> geometry()
    {
        std::string out = xsession::run_output("xdotool getwindowgeometry --shell " + std::to_string(window_));
        std::array<int, 4> g{-1, -1, -1, -1};
        const char* keys[4] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
        for (int i = 0; i < 4; i++) {
            size_t at = out.find(std::string("\n") + keys[i]);
            if (at == std::string::npos && out.rfind(keys[i], 0) == 0)
                at = 0;
            else if (at != std::string::npos)
                at++;
            if (at != std::string::npos) g[i] = std::atoi(out.c_str() + at + strlen(keys[i]));
        }
        return g;
    }
    std::vector<fs::path> screenshots()
    {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_ / "pictures" / "Skarvel", ec)) out.push_back(e.path());
        return out;
    }
    void xdotool(const std::string& args)
    {
        std::string command = "xdotool " + args;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // A black picture when the window cannot be read at that size (yet), which only shot_when may expect.
    xsession::Shot shot(const char* name, int width = Width, int height = Height, unsigned long window = 0,
                        bool may_fail = false)
    {
        xsession::Shot s;
        if (!x_.capture(window ? window : window_, width, height, &s)) {
            if (!may_fail) ADD_FAILURE() << "cannot read the window's pixels at " << width << "x" << height;
            s.width = width;
            s.height = height;
            s.pixels.assign((size_t)width * height, 0);
        }
        // Set SKARVEL_SHOT_DIR to keep the pictures for a look.
        if (const char* keep = std::getenv("SKARVEL_SHOT_DIR")) xsession::save_ppm(s, std::string(keep) + "/" + name);
        return s;
    }
    // Shots until the picture shows what is awaited, so a slow machine only takes longer; the last one is returned
    // either way and the caller's checks say what was missing.
    template <class Ready>
    xsession::Shot shot_when(const char* name, Ready ready, std::chrono::milliseconds limit = 10s, int width = Width,
                             int height = Height, unsigned long window = 0)
    {
        auto until = std::chrono::steady_clock::now() + limit;
        xsession::Shot s = shot(name, width, height, window, true);
        while (!ready(s) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(50ms);
            s = shot(name, width, height, window, true);
        }
        if (!ready(s)) s = shot(name, width, height, window); // a window that cannot be read says so
        return s;
    }

    std::string display_;
    pid_t xvfb_ = 0;
    pid_t wm_ = 0;
    pid_t game_ = 0;
    int probe_in_ = -1;
    int probe_out_ = -1;
    unsigned long window_ = 0;
    fs::path dir_;
    xsession::Xlib x_;
};

TEST_F(Window, OnePlayerHostPlaysAMatchAndClosesCleanly)
{
    launch();
    std::string id = std::to_string(window_);
    xsession::Shot lobby = shot_when("lobby.ppm", [&](const xsession::Shot& s) { return status_line(s) > 30; });
    EXPECT_GT(status_line(lobby), 30) << "the status line";

    // BLUE's first row is at height / 2 - 166; a click strictly inside it takes the position.
    xdotool("mousemove --window " + id + " 200 " + std::to_string(Height / 2 - 160) + " click 1");
    xsession::Shot ready =
        shot_when("ready.ppm", [&](const xsession::Shot& s) { return row_held(s, 0, 0) > 30 && press_s(s) > 20; });
    EXPECT_GT(row_held(ready, 0, 0), 30) << "the row is held";
    EXPECT_GT(press_s(ready), 20) << "Press S to start";

    // S is read as a held key once a frame, so it stays down until the lobby has gone.
    xdotool("windowfocus --sync " + id);
    xdotool("keydown s");
    xsession::Shot countdown = shot_when("countdown.ppm", [&](const xsession::Shot& s) {
        return row_held(s, 0, 0) == 0 && count_clock_ink(s) > count_clock_ink(lobby) + 40;
    });
    xdotool("keyup s");
    EXPECT_GT(count_clock_ink(countdown), count_clock_ink(lobby) + 40) << "the scoreboard's clock";
    EXPECT_EQ(row_held(countdown, 0, 0), 0) << "the lobby is gone";

    // The clock stands at 20:00 through the faceoff countdown; live play has begun once it runs.
    xsession::Shot faceoff = shot_when(
        "faceoff.ppm", [&](const xsession::Shot& s) { return !same_clock(s, countdown); }, 20s);
    ASSERT_FALSE(same_clock(faceoff, countdown)) << "the clock never started";
    Dot before = find_local_dot(faceoff);
    ASSERT_GE(before.x, 0) << "the local player's minimap dot";
    xdotool("keydown Right");
    xsession::Shot skated = shot_when("skated.ppm", [&](const xsession::Shot& s) {
        Dot d = find_local_dot(s);
        return d.x >= before.x + 3;
    });
    xdotool("keyup Right");
    Dot after = find_local_dot(skated);
    ASSERT_GE(after.x, 0);
    EXPECT_GE(after.x, before.x + 3) << "the player skated right";

    x_.send_delete(window_);
    int status = xsession::wait_exit(game_, 10s);
    ASSERT_NE(status, -1) << "the game did not end after the close box";
    game_ = 0;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Window, ResizedToTwiceThePictureItFillsTheWindowAndClicksLandOnTheirRows)
{
    write_config(0);
    launch();
    std::string id = std::to_string(window_);
    shot_when(
        "small.ppm", [&](const xsession::Shot& s) { return status_line(s) > 30; }, 10s, SmallWidth, SmallHeight);

    constexpr int BigWidth = 2 * SmallWidth, BigHeight = 2 * SmallHeight;
    // Into the screen's corner first: only the part of a window that is on the screen can be read.
    xdotool("windowmove --sync " + id + " 0 0");
    xdotool("windowsize --sync " + id + " " + std::to_string(BigWidth) + " " + std::to_string(BigHeight));
    // Two reads alike but for the fps counter: the doubled picture has settled.
    xsession::Shot last;
    auto settled = [&](const xsession::Shot& s) {
        bool same = last.width == s.width && last.height == s.height;
        for (int y = 0; y < s.height && same; y++) {
            for (int x = 0; x < s.width && same; x++) same = in_fps_text(x / 2, y / 2) || s.at(x, y) == last.at(x, y);
        }
        last = s;
        return same && status_line(shrunk(s, 2)) > 30;
    };
    xsession::Shot big = shot_when("doubled.ppm", settled, 10s, BigWidth, BigHeight);
    ASSERT_GT(status_line(shrunk(big, 2)), 30) << "the lobby drawn at twice its size";

    // F12 saves the picture at its own size; the window shows each of its pixels as a 2 x 2 block, edge to edge.
    xdotool("windowfocus --sync " + id);
    xdotool("key F12");
    auto until = std::chrono::steady_clock::now() + 10s;
    while (screenshots().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(screenshots().size(), 1u) << "F12 saved one picture";
    PngFile png = png_read(screenshots()[0].string());
    ASSERT_EQ(png.width, SmallWidth);
    ASSERT_EQ(png.height, SmallHeight);
    int differing = 0, x0 = BigWidth, y0 = BigHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < BigHeight; y++) {
        for (int x = 0; x < BigWidth; x++) {
            if (in_fps_text(x / 2, y / 2) || big.at(x, y) == png.at(x / 2, y / 2)) continue;
            differing++;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    }
    EXPECT_EQ(differing, 0) << "window pixels that are not their picture pixel, within (" << x0 << "," << y0 << ")-("
                            << x1 << "," << y1 << ")";

    // The last RED row, clicked in the doubled window, is taken; S then starts the match.
    int row_y = SmallHeight / 2 + lobby_row_offset(1, LobbyRoles - 1) + 6;
    xdotool("mousemove --window " + id + " 400 " + std::to_string(2 * row_y) + " click 1");
    xsession::Shot ready = shot_when(
        "doubled-ready.ppm",
        [&](const xsession::Shot& s) {
            xsession::Shot small = shrunk(s, 2);
            return row_held(small, 1, LobbyRoles - 1) > 30 && press_s(small) > 20;
        },
        10s, BigWidth, BigHeight);
    EXPECT_GT(row_held(shrunk(ready, 2), 1, LobbyRoles - 1), 30) << "the last RED row is held";
    xdotool("keydown s");
    xsession::Shot playing = shot_when(
        "doubled-countdown.ppm",
        [&](const xsession::Shot& s) { return row_held(shrunk(s, 2), 1, LobbyRoles - 1) == 0; }, 10s, BigWidth,
        BigHeight);
    xdotool("keyup s");
    EXPECT_EQ(row_held(shrunk(playing, 2), 1, LobbyRoles - 1), 0) << "the lobby is gone: the match started";
    EXPECT_GT(count_clock_ink(shrunk(playing, 2)), 40) << "the scoreboard's clock";
}

TEST_F(Window, FullscreenTogglesAndCoversTheScreenUnderAWindowManager)
{
    REQUIRE_X_TOOL(xsession::on_path("evilwm"), "evilwm is not installed");
    REQUIRE_X_TOOL(xsession::on_path("xprop"), "xprop is not installed");
    start_window_manager();
    launch(true);
    std::string id = std::to_string(window_);
    std::string windowed = "window 0 " + std::to_string(Width) + "x" + std::to_string(Height);
    ASSERT_EQ(window_state_when(windowed), windowed);

    xdotool("windowfocus --sync " + id);
    xdotool("key F11");
    std::string full = "window 1 " + std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight);
    ASSERT_EQ(window_state_when(full), full) << "F11 sets SDL's fullscreen flag";
    auto covers = [&] {
        std::array<int, 4> g = geometry();
        return g[0] == 0 && g[1] == 0 && g[2] == ScreenWidth && g[3] == ScreenHeight;
    };
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!covers() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    std::array<int, 4> g = geometry();
    EXPECT_TRUE(covers()) << "at " << g[0] << "," << g[1] << " size " << g[2] << "x" << g[3];

    // 1280 x 1024 holds the 794 x 556 picture 1.6 times: smooth, full width, black bands above and below.
    constexpr int Band = (ScreenHeight - Height * ScreenWidth / Width) / 2;
    auto filled = [&](const xsession::Shot& s) {
        int bands = ScreenWidth * (Band - 1);
        if (count_colour(s, 0, 0, ScreenWidth, Band - 1, 0) != bands) return false;
        if (count_colour(s, 0, ScreenHeight - Band + 1, ScreenWidth, ScreenHeight, 0) != bands) return false;
        // Every row and column of the picture shows more than its text shadows.
        for (int y = Band + 1; y < ScreenHeight - Band - 1; y++) {
            if (count_colour(s, 0, y, ScreenWidth, y + 1, 0) > ScreenWidth / 2) return false;
        }
        for (int x = 0; x < ScreenWidth; x++) {
            if (count_colour(s, x, Band + 1, x + 1, ScreenHeight - Band - 1, 0) > (ScreenHeight - 2 * Band) / 2)
                return false;
        }
        return true;
    };
    xsession::Shot screen = shot_when("fullscreen.ppm", filled, 10s, ScreenWidth, ScreenHeight);
    EXPECT_TRUE(filled(screen)) << "the picture fills the screen's width between black bands";

    xdotool("key alt+Return");
    EXPECT_EQ(window_state_when(windowed), windowed) << "Alt+Enter clears it";
}

TEST_F(Window, AVirtualControllersStartStartsTheMatchAndItsStickSkates)
{
    launch(true);
    std::string id = std::to_string(window_);
    ASSERT_EQ(probe("attach", true), "attached 1") << "SDL takes the virtual joystick for a game controller";
    // SDL passes controllers on to the window that has the keyboard focus.
    xdotool("windowfocus --sync " + id);
    xsession::Shot lobby = shot_when("pad-lobby.ppm", [&](const xsession::Shot& s) { return status_line(s) > 30; });
    xdotool("mousemove --window " + id + " 200 " + std::to_string(Height / 2 - 160) + " click 1");
    shot_when("pad-ready.ppm", [&](const xsession::Shot& s) { return press_s(s) > 20; });

    probe("button " + std::to_string(PadStartButton) + " 1");
    xsession::Shot countdown = shot_when("pad-countdown.ppm", [&](const xsession::Shot& s) {
        return row_held(s, 0, 0) == 0 && count_clock_ink(s) > count_clock_ink(lobby) + 40;
    });
    probe("button " + std::to_string(PadStartButton) + " 0");
    ASSERT_EQ(row_held(countdown, 0, 0), 0) << "Start began the match";

    xsession::Shot faceoff = shot_when(
        "pad-faceoff.ppm", [&](const xsession::Shot& s) { return !same_clock(s, countdown); }, 20s);
    ASSERT_FALSE(same_clock(faceoff, countdown)) << "the clock never started";
    Dot before = find_local_dot(faceoff);
    ASSERT_GE(before.x, 0) << "the local player's minimap dot";
    probe("axis 0 32767"); // the left stick, full right
    xsession::Shot skated = shot_when("pad-skated.ppm", [&](const xsession::Shot& s) {
        Dot d = find_local_dot(s);
        return d.x >= before.x + 3;
    });
    probe("axis 0 0");
    Dot after = find_local_dot(skated);
    ASSERT_GE(after.x, 0);
    EXPECT_GE(after.x, before.x + 3) << "the stick skated the player right";
    probe("detach");
}

TEST_F(Window, IntegerScaleKeepsWholePixelsInsideBordersThatTakeNoClick)
{
    write_config(0);
    launch(false, {"--scale", "integer"});
    std::string id = std::to_string(window_);
    // 1000 x 700 holds the 634 x 436 picture once: it sits in the middle, black all round.
    constexpr int W = 1000, H = 700, X = (W - SmallWidth) / 2, Y = (H - SmallHeight) / 2;
    xdotool("windowmove --sync " + id + " 0 0");
    xdotool("windowsize --sync " + id + " " + std::to_string(W) + " " + std::to_string(H));
    auto inner = [&](const xsession::Shot& s) {
        xsession::Shot p;
        p.width = SmallWidth;
        p.height = SmallHeight;
        p.pixels.resize((size_t)p.width * p.height);
        for (int y = 0; y < p.height; y++) {
            for (int x = 0; x < p.width; x++) p.pixels[(size_t)y * p.width + x] = s.at(X + x, Y + y);
        }
        return p;
    };
    auto bordered = [&](const xsession::Shot& s) {
        return count_colour(s, 0, 0, W, Y, 0) == W * Y && count_colour(s, 0, 0, X, H, 0) == X * H &&
               count_colour(s, X + SmallWidth, 0, W, H, 0) == (W - X - SmallWidth) * H &&
               count_colour(s, 0, Y + SmallHeight, W, H, 0) == W * (H - Y - SmallHeight) && status_line(inner(s)) > 30;
    };
    xsession::Shot lobby = shot_when("integer.ppm", bordered, 10s, W, H);
    ASSERT_TRUE(bordered(lobby)) << "the picture once, black borders round it";

    // A click beside the last RED row, on the border, takes nothing; on the row itself it takes it. F12 after the
    // border click, and again once that picture is saved: the second is saved from a frame drawn after the one
    // that read the click, so the window then shows whatever the click did.
    int row_y = Y + SmallHeight / 2 + lobby_row_offset(1, LobbyRoles - 1) + 6;
    xdotool("windowfocus --sync " + id);
    xdotool("mousemove --window " + id + " " + std::to_string(X / 2) + " " + std::to_string(row_y) + " click 1");
    for (size_t saved = 1; saved <= 2; saved++) {
        xdotool("key F12");
        auto until = std::chrono::steady_clock::now() + 10s;
        while (screenshots().size() < saved && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(screenshots().size(), saved) << "F12 after the border click";
    }
    EXPECT_EQ(row_held(inner(shot("integer-border.ppm", W, H)), 1, LobbyRoles - 1), 0) << "a border click";
    xdotool("mousemove --window " + id + " " + std::to_string(X + 200) + " " + std::to_string(row_y) + " click 1");
    xsession::Shot taken = shot_when(
        "integer-row.ppm", [&](const xsession::Shot& s) { return row_held(inner(s), 1, LobbyRoles - 1) > 30; }, 10s, W,
        H);
    EXPECT_GT(row_held(inner(taken), 1, LobbyRoles - 1), 30) << "the row under the click";
}

TEST_F(Window, TheFullscreenFlagAndSettingStartFullscreen)
{
    REQUIRE_X_TOOL(xsession::on_path("evilwm"), "evilwm is not installed");
    REQUIRE_X_TOOL(xsession::on_path("xprop"), "xprop is not installed");
    start_window_manager();
    auto covers = [&] {
        std::array<int, 4> g = geometry();
        return g[0] == 0 && g[1] == 0 && g[2] == ScreenWidth && g[3] == ScreenHeight;
    };
    auto until = [](std::chrono::milliseconds limit, auto done) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        return done();
    };
    launch(false, {"--fullscreen"});
    EXPECT_TRUE(until(10s, covers)) << "--fullscreen";
    x_.send_delete(window_);
    ASSERT_NE(xsession::wait_exit(game_, 10s), -1);
    game_ = 0;

    write_config(1, "fullscreen 1\n");
    launch(true);
    std::string full = "window 1 " + std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight);
    EXPECT_EQ(window_state_when(full), full) << "the settings key";
    EXPECT_TRUE(until(10s, covers)) << "the settings key";
}

// RED players' minimap dots (the game's headers meet Xlib's names, so the colour is written out here).
constexpr uint32_t RedDot = 0xFF6060;

// One person hosting sixteen places: computer players take the other fifteen at the start and skate.
TEST_F(Window, OnePersonAndFifteenComputerPlayersPlay)
{
    // A port of its own: a host for sixteen that cannot open its port cannot start.
    int sock = udp_open();
    udp_bind_address(sock, NetAddress{NetLoopback, 0});
    const int port = udp_local_port(sock);
    udp_close(sock);
    std::ofstream(dir_ / "system" / "config.cfg")
        << "Window\nTest\nTester\n0\n0\nlocalhost\n" << port << "\n16\n0\n1\n10\nbots normal\n";
    launch();
    std::string id = std::to_string(window_);
    auto bots_line = [](const xsession::Shot& s) {
        return count_colour(s, Width / 2 + 80, Height / 2 - 210, Width, Height / 2 - 190, 0x80C0E0);
    };
    xsession::Shot lobby = shot_when("bots-lobby.ppm", [&](const xsession::Shot& s) { return bots_line(s) > 30; });
    EXPECT_GT(bots_line(lobby), 30) << "the computer players' line";

    // Only the person present needs a position before S starts the match.
    xdotool("mousemove --window " + id + " 200 " + std::to_string(Height / 2 - 160) + " click 1");
    auto press_s = [](const xsession::Shot& s) {
        return count_colour(s, Width / 2 - 60, Height / 2 + 188, Width / 2 + 100, Height / 2 + 204, 0xC0A050);
    };
    xsession::Shot ready = shot_when("bots-ready.ppm", [&](const xsession::Shot& s) { return press_s(s) > 20; });
    ASSERT_GT(press_s(ready), 20) << "Press S to start, with fifteen places empty";
    xdotool("windowfocus --sync " + id);
    xdotool("keydown s");
    auto red_dots = [](const xsession::Shot& s) { return count_colour(s, 2, Height - 107, 210, Height - 2, RedDot); };
    xsession::Shot started = shot_when("bots-started.ppm", [&](const xsession::Shot& s) { return red_dots(s) >= 24; });
    xdotool("keyup s");
    EXPECT_GE(red_dots(started), 24) << "eight RED players on the minimap";

    // Once the clock runs they skate: the RED dots move on the minimap.
    xsession::Shot live = shot_when(
        "bots-live.ppm", [&](const xsession::Shot& s) { return !same_clock(s, started); }, 20s);
    ASSERT_FALSE(same_clock(live, started)) << "the clock never started";
    auto red_at = [](const xsession::Shot& s) {
        std::vector<bool> at;
        for (int y = Height - 107; y < Height - 2; y++)
            for (int x = 2; x < 210; x++) at.push_back(s.at(x, y) == RedDot);
        return at;
    };
    std::vector<bool> first = red_at(live);
    xsession::Shot later = shot_when("bots-later.ppm", [&](const xsession::Shot& s) { return red_at(s) != first; });
    EXPECT_NE(red_at(later), first) << "the computer players stood still";

    x_.send_delete(window_);
    int status = xsession::wait_exit(game_, 10s);
    ASSERT_NE(status, -1) << "the game did not end after the close box";
    game_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The binding table from the settings: with `bind_left Left A` the A key skates left too; without the line A is
// no key of the game's and the skater stays where the faceoff put him.
TEST_F(Window, ABoundKeySkatesAndAnUnboundOneDoesNothing)
{
    for (bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bind_left Left A" : "no binding line");
        write_config(1, bound ? "bind_left Left A\n" : "");
        launch();
        std::string id = std::to_string(window_);
        xdotool("mousemove --window " + id + " 200 " + std::to_string(Height / 2 - 160) + " click 1");
        xsession::Shot ready = shot_when("bind-ready.ppm", [&](const xsession::Shot& s) { return row_held(s, 0, 0) > 30; });
        ASSERT_GT(row_held(ready, 0, 0), 30);
        xdotool("windowfocus --sync " + id);
        xdotool("keydown s");
        xsession::Shot countdown = shot_when("bind-countdown.ppm", [&](const xsession::Shot& s) { return row_held(s, 0, 0) == 0; });
        xdotool("keyup s");
        ASSERT_EQ(row_held(countdown, 0, 0), 0) << "the match did not start";
        xsession::Shot faceoff = shot_when(
            "bind-faceoff.ppm", [&](const xsession::Shot& s) { return !same_clock(s, countdown); }, 20s);
        ASSERT_FALSE(same_clock(faceoff, countdown)) << "the clock never started";
        Dot before = find_local_dot(faceoff);
        ASSERT_GE(before.x, 0) << "the local player's minimap dot";
        xdotool("keydown a");
        // Bound, the dot moves within seconds; unbound, it must not have moved after a second and a half.
        xsession::Shot after = shot_when(
            "bind-after.ppm",
            [&](const xsession::Shot& s) {
                Dot d = find_local_dot(s);
                return d.x >= 0 && d.x <= before.x - 3;
            },
            bound ? 10s : 1500ms);
        xdotool("keyup a");
        Dot moved = find_local_dot(after);
        ASSERT_GE(moved.x, 0);
        if (bound) {
            EXPECT_LE(moved.x, before.x - 3) << "A skated left";
        } else {
            EXPECT_GT(moved.x, before.x - 3) << "A did something without a binding";
            EXPECT_LE(std::abs(moved.x - before.x), 1) << "the skater moved without a key";
        }
        x_.send_delete(window_);
        ASSERT_NE(xsession::wait_exit(game_, 10s), -1) << "the game did not end after the close box";
        game_ = 0;
    }
}

} // namespace
