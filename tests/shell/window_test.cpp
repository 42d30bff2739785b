// The real game in a real X window: a lobby click, S, skating with the arrows, the scoreboard, the close box.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/udp.h"
#include "shell/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A one-player host without sound in the 794 x 556 window, on a port that was free a moment ago.
std::string one_player_host_config()
{
    int sock = udp_open();
    udp_bind_address(sock, NetAddress{NetLoopback, 0});
    int port = udp_local_port(sock);
    udp_close(sock);
    return "Window\nTest\nTester\n0\n0\nlocalhost\n" + std::to_string(port) + "\n1\n0\n1\n10\n";
}
constexpr int Width = 794;
constexpr int Height = 556;

struct Dot {
    int x = -1, y = -1;
};

// The local player's dot: a 3 x 3 square of the BLUE dot colour inside the minimap.
Dot find_local_dot(const xsession::Shot& shot)
{
    constexpr uint32_t BlueDot = 0x6060FF;
    for (int y = Height - 107; y < Height - 2; y++) {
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
        for (int x = Width / 2 + 7; x < Width / 2 + 167; x++) n += clock_ink(shot.at(x, y));
    }
    return n;
}

// The digits' ink, whatever the rink scrolled behind them.
bool same_clock(const xsession::Shot& a, const xsession::Shot& b)
{
    for (int y = 2; y < 34; y++) {
        for (int x = Width / 2 + 7; x < Width / 2 + 167; x++) {
            if (clock_ink(a.at(x, y)) != clock_ink(b.at(x, y))) return false;
        }
    }
    return true;
}

// A machine without the X tools skips these tests; in CI it must have them, so there they fail instead.
#define REQUIRE_X_TOOL(present, what)                                                                                  \
    do {                                                                                                               \
        if (!(present)) {                                                                                              \
            if (xsession::in_ci()) FAIL() << what << ", which CI must provide";                                        \
            GTEST_SKIP() << what;                                                                                      \
        }                                                                                                              \
    } while (0)

class Window : public testing::Test {
  protected:
    void SetUp() override
    {
        REQUIRE_X_TOOL(xsession::on_path("xdotool"), "xdotool is not installed");
        const char* given = std::getenv("DISPLAY");
        if (given && *given) {
            display_ = given;
        } else {
            REQUIRE_X_TOOL(xsession::on_path("Xvfb"), "no DISPLAY and no Xvfb");
            display_ = xsession::start_xvfb(&xvfb_);
            ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        }
        setenv("DISPLAY", display_.c_str(), 1);
        ASSERT_TRUE(x_.open(display_.c_str())) << "cannot reach " << display_;

        dir_ = fs::temp_directory_path() / ("skarvel-window-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "system");
        std::ofstream(dir_ / "system" / "config.cfg") << one_player_host_config();
        fs::create_directory_symlink(fs::path(SKARVEL_RUN_DIR) / "bitmaps", dir_ / "bitmaps");
        fs::create_directory_symlink(fs::path(SKARVEL_RUN_DIR) / "sounds", dir_ / "sounds");
    }
    void TearDown() override
    {
        if (game_ > 0 && xsession::wait_exit(game_, 0ms) == -1) xsession::stop_process(game_);
        x_.close();
        xsession::stop_process(xvfb_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    void launch()
    {
        std::string program = std::string(SKARVEL_RUN_DIR) + "/skarvel";
        game_ = fork();
        if (game_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(program.c_str(), "skarvel", (char*)nullptr);
            _exit(127);
        }
        ASSERT_GT(game_, 0);
        std::string id = xsession::run_output("timeout 20 xdotool search --sync --onlyvisible --name '^Skarvel$'");
        ASSERT_FALSE(id.empty()) << "the window did not appear";
        window_ = std::stoul(id);
    }
    void xdotool(const std::string& args)
    {
        std::string command = "xdotool " + args;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    xsession::Shot shot(const char* name)
    {
        xsession::Shot s;
        if (!x_.capture(window_, Width, Height, &s)) {
            ADD_FAILURE() << "cannot read the window's pixels";
            s.width = Width;
            s.height = Height;
            s.pixels.assign((size_t)Width * Height, 0);
        }
        // Set SKARVEL_SHOT_DIR to keep the pictures for a look.
        if (const char* keep = std::getenv("SKARVEL_SHOT_DIR")) xsession::save_ppm(s, std::string(keep) + "/" + name);
        return s;
    }
    // Shots until the picture shows what is awaited, so a slow machine only takes longer; the last one is returned
    // either way and the caller's checks say what was missing.
    template <class Ready>
    xsession::Shot shot_when(const char* name, Ready ready, std::chrono::milliseconds limit = 10s)
    {
        auto until = std::chrono::steady_clock::now() + limit;
        xsession::Shot s = shot(name);
        while (!ready(s) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(50ms);
            s = shot(name);
        }
        return s;
    }

    std::string display_;
    pid_t xvfb_ = 0;
    pid_t game_ = 0;
    unsigned long window_ = 0;
    fs::path dir_;
    xsession::Xlib x_;
};

TEST_F(Window, OnePlayerHostPlaysAMatchAndClosesCleanly)
{
    launch();
    std::string id = std::to_string(window_);
    auto status_line = [](const xsession::Shot& s) {
        return count_colour(s, Width / 2 - 110, Height / 2 - 210, Width / 2 + 200, Height / 2 - 190, 0xE0C000);
    };
    xsession::Shot lobby = shot_when("lobby.ppm", [&](const xsession::Shot& s) { return status_line(s) > 30; });
    EXPECT_GT(status_line(lobby), 30) << "the status line";

    // BLUE's first row is at height / 2 - 166; a click strictly inside it takes the position.
    xdotool("mousemove --window " + id + " 200 " + std::to_string(Height / 2 - 160) + " click 1");
    auto row_held = [](const xsession::Shot& s) {
        return count_colour(s, 0, Height / 2 - 166, Width, Height / 2 - 152, 0x2060C0);
    };
    auto press_s = [](const xsession::Shot& s) {
        return count_colour(s, Width / 2 - 60, Height / 2 + 188, Width / 2 + 100, Height / 2 + 204, 0xC0A050);
    };
    xsession::Shot ready =
        shot_when("ready.ppm", [&](const xsession::Shot& s) { return row_held(s) > 30 && press_s(s) > 20; });
    EXPECT_GT(row_held(ready), 30) << "the row is held";
    EXPECT_GT(press_s(ready), 20) << "Press S to start";

    // S is read as a held key once a frame, so it stays down until the lobby has gone.
    xdotool("windowfocus --sync " + id);
    xdotool("keydown s");
    xsession::Shot countdown = shot_when("countdown.ppm", [&](const xsession::Shot& s) {
        return row_held(s) == 0 && count_clock_ink(s) > count_clock_ink(lobby) + 40;
    });
    xdotool("keyup s");
    EXPECT_GT(count_clock_ink(countdown), count_clock_ink(lobby) + 40) << "the scoreboard's clock";
    EXPECT_EQ(row_held(countdown), 0) << "the lobby is gone";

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

// RED players' minimap dots (the game's headers meet Xlib's names, so the colour is written out here).
constexpr uint32_t RedDot = 0xFF6060;

// One person hosting sixteen places: computer players take the other fifteen at the start and skate.
TEST_F(Window, OnePersonAndFifteenComputerPlayersPlay)
{
    std::ofstream(dir_ / "system" / "config.cfg")
        << "Window\nTest\nTester\n0\n0\nlocalhost\n0\n16\n0\n1\n10\nbots normal\n";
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

} // namespace
