// What a new group meets in its first hour, in real windows on a private X display: the start screen over the
// shipped settings only, the message box without the pictures, the lobby's status line with a long note at every
// window size, the B hint, the way back, and the screenshot message inside the frame.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/x_session.h"
#include "world/config.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t Backdrop = 0x0C1A2C;   // the start screen
constexpr uint32_t StatusColour = 0xE0C000; // the lobby's status line (and the host's waiting lines)
constexpr uint32_t BotsColour = 0x80C0E0;
constexpr uint32_t BackColour = 0xB0B0B0; // "Esc: back"
constexpr uint32_t StartColour = 0xFFE040;
constexpr uint32_t MessageColour = 0xA060A0;

int count_colour(const xsession::Shot& s, int x0, int y0, int x1, int y1, uint32_t colour)
{
    int n = 0;
    for (int y = std::max(0, y0); y < y1 && y < s.height; y++) {
        for (int x = std::max(0, x0); x < x1 && x < s.width; x++) n += s.at(x, y) == colour;
    }
    return n;
}

bool start_screen(const xsession::Shot& s)
{
    return count_colour(s, 0, 0, s.width, s.height, Backdrop) > s.width * s.height / 2;
}

bool lobby(const xsession::Shot& s)
{
    return !start_screen(s) && count_colour(s, 0, s.height / 2 - 210, s.width, s.height / 2 - 180, StatusColour) > 30;
}

// The band between the last BLUE row and the RED heading, where the overlay puts the lobby's hints.
int in_band(const xsession::Shot& s, uint32_t colour)
{
    return count_colour(s, 0, s.height / 2 - 66, s.width, s.height / 2 + 12, colour);
}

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

std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Game {
    pid_t pid = 0;
    unsigned long window = 0;
    int width = 0, height = 0;
    fs::path err;
};

class FirstHour : public testing::Test {
  protected:
    void SetUp() override
    {
        REQUIRE_X_TOOL(xsession::on_path("xdotool"), "xdotool is not installed");
        REQUIRE_X_TOOL(xsession::on_path("Xvfb"), "Xvfb is not installed");
        if (const char* given = std::getenv("DISPLAY")) saved_display_ = given;
        display_ = xsession::start_xvfb(&xvfb_);
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_.c_str(), 1);
        ASSERT_TRUE(x_.open(display_.c_str())) << "cannot reach " << display_;
        root_ = fs::temp_directory_path() / ("skarvel-first-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override
    {
        stop(game_);
        x_.close();
        xsession::stop_process(xvfb_);
        if (saved_display_.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", saved_display_.c_str(), 1);
        }
        if (!root_.empty()) fs::remove_all(root_);
    }
    // A folder laid out as the run folder, the install's bin or the Windows zip: the program itself (a copy, so
    // that it finds this folder as its own), its data unless told otherwise, and settings when given.
    fs::path program_folder(const std::string& name, const std::string& settings, bool data = true)
    {
        fs::path dir = root_ / name;
        fs::create_directories(dir / "system");
        fs::copy_file(fs::path(SKARVEL_RUN_DIR) / "skarvel", dir / "skarvel");
        if (data) {
            fs::create_directory_symlink(fs::path(SKARVEL_RUN_DIR) / "bitmaps", dir / "bitmaps");
            fs::create_directory_symlink(fs::path(SKARVEL_RUN_DIR) / "sounds", dir / "sounds");
        }
        if (!settings.empty()) std::ofstream(dir / "system" / "config.cfg") << settings;
        return dir;
    }
    // Starts dir/skarvel in cwd with a config home of its own under the root; waits for a window named title.
    Game launch(const fs::path& dir, const fs::path& cwd, const std::vector<std::string>& args = {},
                const char* title = "^Skarvel$", bool display = true, bool wait = true)
    {
        Game g;
        g.err = root_ / ("stderr-" + std::to_string(launches_++));
        std::string program = (dir / "skarvel").string();
        std::string config_home = (root_ / "config-home").string();
        g.pid = fork();
        if (g.pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            int fd = ::open(g.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, 2);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
            setenv("HOME", (root_ / "home").c_str(), 1);
            setenv("XDG_PICTURES_DIR", (root_ / "pictures").c_str(), 1);
            setenv("SKARVEL_DISCOVERY", "loopback", 1);
            if (!display) unsetenv("DISPLAY");
            std::vector<char*> argv{(char*)"skarvel"};
            for (const std::string& a : args) argv.push_back((char*)a.c_str());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (!display || !wait) return g;
        std::string id = xsession::run_output("timeout 20 xdotool search --sync --onlyvisible --name '" +
                                              std::string(title) + "'");
        if (!id.empty()) g.window = std::stoul(id);
        return g;
    }
    // The message box: SDL names it in UTF-8 only, which xdotool's search does not read, so it is found as the
    // one viewable top-level window on this display of our own.
    unsigned long wait_for_box(std::chrono::milliseconds limit)
    {
        auto query_tree = (decltype(&XQueryTree))dlsym(x_.lib, "XQueryTree");
        auto attributes = (decltype(&XGetWindowAttributes))dlsym(x_.lib, "XGetWindowAttributes");
        auto free_x = (decltype(&XFree))dlsym(x_.lib, "XFree");
        if (!query_tree || !attributes || !free_x) return 0;
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            Window root_window, parent, *children = nullptr;
            unsigned int n = 0;
            unsigned long found = 0;
            if (query_tree(x_.display, DefaultRootWindow(x_.display), &root_window, &parent, &children, &n)) {
                for (unsigned int i = 0; i < n && !found; i++) {
                    XWindowAttributes a;
                    if (attributes(x_.display, children[i], &a) && a.map_state == IsViewable) found = children[i];
                }
                if (children) free_x(children);
            }
            if (found) return found;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }
    void stop(Game& g)
    {
        if (g.pid > 0 && xsession::wait_exit(g.pid, 0ms) == -1) xsession::stop_process(g.pid);
        g.pid = 0;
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
    void key(const Game& g, const char* name)
    {
        std::string command = "xdotool key --window " + std::to_string(g.window) + " " + name;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string settings(int max_players, int resolution, const std::string& keys = "") const
    {
        return "Ann\nTest\nAnn\n0\n0\n127.0.0.1\n" + std::to_string(port_) + "\n" + std::to_string(max_players) +
               "\n0\n" + std::to_string(resolution) + "\n10\n" + keys;
    }

    std::string display_, saved_display_;
    pid_t xvfb_ = 0;
    fs::path root_;
    int port_ = free_udp_port();
    int launches_ = 0;
    Game game_;
    xsession::Xlib x_;
};

// The start screen opens when the only settings are the ones shipped beside the program and no flag says what to
// play; any settings somebody wrote, or a flag, start as before. The lobby always shows the way back, drawn by the
// hint overlay, which the classic picture leaves out.
TEST_F(FirstHour, TheShippedSettingsAloneOpenTheStartScreen)
{
    const std::string shipped = DefaultConfigText;
    const struct {
        const char* name;
        std::string program_settings; // in the program's own folder
        bool cwd_is_program;          // else a folder of its own with cwd_settings
        std::string cwd_settings;
        std::string user_settings; // in the user's config folder
        std::vector<std::string> args;
        bool start;
        bool back_hint;
    } cases[] = {
        {"shipped, started from its folder", shipped, true, "", "", {}, true, false},
        {"shipped, started from elsewhere", shipped, false, "", "", {}, true, false},
        {"shipped, a flag says host", shipped, true, "", "", {"--host", "2"}, false, true},
        {"shipped, the user's settings", shipped, true, "", settings(2, 0), {}, false, true},
        {"edited beside the program", settings(2, 0), true, "", "", {}, false, true},
        {"the shipped text in another working folder", shipped, false, shipped, "", {}, false, true},
        {"classic: no hint overlay", settings(2, 0, "classic 1\n"), true, "", "", {}, false, false},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "config-home");
        if (!c.user_settings.empty()) {
            fs::create_directories(root_ / "config-home" / "skarvel");
            std::ofstream(root_ / "config-home" / "skarvel" / "config.cfg") << c.user_settings;
        }
        std::string id = std::to_string(k++);
        fs::path dir = program_folder("program-" + id, c.program_settings);
        fs::path cwd = dir;
        if (!c.cwd_is_program) {
            cwd = root_ / ("cwd-" + id);
            fs::create_directories(cwd / "system");
            if (!c.cwd_settings.empty()) std::ofstream(cwd / "system" / "config.cfg") << c.cwd_settings;
        }
        game_ = launch(dir, cwd, c.args);
        ASSERT_NE(game_.window, 0u) << "no window";
        // The shipped settings ask for window size 1; the others for size 0.
        bool size1 = c.user_settings.empty() && (c.cwd_settings.empty() ? c.program_settings : c.cwd_settings) == shipped;
        game_.width = size1 ? 794 : 634;
        game_.height = size1 ? 556 : 436;
        std::string name = "first-start-" + id + ".ppm";
        if (c.start) {
            EXPECT_TRUE(start_screen(shot_when(game_, name, start_screen))) << "the start screen";
            // Its choice goes to the user's folder; the shipped file stays as shipped.
            key(game_, "Return");
            EXPECT_TRUE(lobby(shot_when(game_, "first-start-" + id + "-lobby.ppm", lobby))) << "Enter hosts";
            EXPECT_TRUE(fs::exists(root_ / "config-home" / "skarvel" / "config.cfg"));
            EXPECT_EQ(read_text(dir / "system" / "config.cfg"), shipped);
        } else {
            xsession::Shot s = shot_when(game_, name, lobby);
            ASSERT_TRUE(lobby(s)) << "the lobby at once";
            int back = in_band(s, BackColour);
            if (c.back_hint) {
                EXPECT_GT(back, 20) << "Esc: back";
            } else {
                EXPECT_EQ(back, 0) << "the classic picture has no overlay";
            }
        }
        stop(game_);
    }
}

// Without its pictures the game says why on standard error and in a message box, and ends with 1 once the box is
// closed; without a display it ends at once.
TEST_F(FirstHour, MissingDataSaysWhyInABoxAndEndsWhenItIsClosed)
{
    fs::path dir = program_folder("bare", settings(1, 0), false);
    game_ = launch(dir, dir, {}, "", true, false);
    game_.window = wait_for_box(20s);
    ASSERT_NE(game_.window, 0u) << "no message box";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(xsession::wait_exit(game_.pid, 0ms), -1) << "the box waits for the player";
    std::string err = read_text(game_.err);
    EXPECT_NE(err.find("cannot find the pictures and sounds"), std::string::npos) << err;
    game_.width = 400;
    game_.height = 100;
    shot(game_, "missing-data-box.ppm");
    auto closed = std::chrono::steady_clock::now();
    key(game_, "Return");
    int status = xsession::wait_exit(game_.pid, 2s);
    auto took = std::chrono::steady_clock::now() - closed;
    game_.pid = 0;
    ASSERT_NE(status, -1) << "still running 2 s after the box was closed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_LT(took, 2s);

    Game headless = launch(dir, dir, {}, "", false);
    status = xsession::wait_exit(headless.pid, 2s);
    ASSERT_NE(status, -1) << "no display: no box, so at once";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    err = read_text(headless.err);
    EXPECT_NE(err.find("cannot find the pictures and sounds"), std::string::npos) << err;
}

// A host for four on a busy port, at every window size: the note and the computer players' switch both on screen
// (where, the layout test checks to the pixel), the note says the game cannot start, and S does not start it.
// Then on a free port without computer players: the waiting line names B, and B takes it away.
TEST_F(FirstHour, TheLobbyLineAndTheBHint)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)port_);
    ASSERT_EQ(bind(fd, (sockaddr*)&a, sizeof a), 0);
    for (int resolution = 0; resolution < 3; resolution++) {
        SCOPED_TRACE("window size " + std::to_string(resolution));
        fs::path dir = program_folder("busy-" + std::to_string(resolution), settings(4, resolution, "bots normal\n"));
        game_ = launch(dir, dir);
        ASSERT_NE(game_.window, 0u);
        game_.width = Resolutions[resolution].width;
        game_.height = Resolutions[resolution].height;
        std::string name = "busy-port-" + std::to_string(resolution) + ".ppm";
        xsession::Shot s = shot_when(game_, name, lobby);
        ASSERT_TRUE(lobby(s));
        int h = s.height / 2;
        EXPECT_GT(count_colour(s, 0, h - 210, s.width, h - 179, BotsColour), 30) << "the switch shows";
        key(game_, "s");
        std::this_thread::sleep_for(300ms);
        s = shot(game_, name);
        EXPECT_TRUE(lobby(s)) << "S does not start a host nobody can join";
        EXPECT_EQ(count_colour(s, 0, h + 150, s.width, s.height, StartColour), 0) << "no Press S to start";
        std::string err = read_text(game_.err);
        EXPECT_NE(err.find("is in use - is another game running here? This game cannot start."), std::string::npos)
            << err;
        stop(game_);
    }
    close(fd);

    fs::path dir = program_folder("waiting", settings(4, 0, "bots off\n"));
    game_ = launch(dir, dir);
    ASSERT_NE(game_.window, 0u);
    game_.width = 634;
    game_.height = 436;
    xsession::Shot before = shot_when(game_, "waiting-no-bots.ppm", lobby);
    ASSERT_TRUE(lobby(before));
    key(game_, "b");
    auto bots_on = [&](const xsession::Shot& s) { return in_band(s, StatusColour) < in_band(before, StatusColour); };
    xsession::Shot after = shot_when(game_, "waiting-bots-on.ppm", bots_on);
    EXPECT_TRUE(bots_on(after)) << "with computer players on, nobody is waited for";
    EXPECT_GT(in_band(before, StatusColour) - in_band(after, StatusColour), 200) << "the waiting line with B";
}

// F12 at window size 1, eight times: the message list fills and its newest line, which names the folder, is
// drawn whole inside the frame; the files are where it says.
TEST_F(FirstHour, ScreenshotMessagesNameTheFolderAndStayInsideTheFrame)
{
    fs::path dir = program_folder("shots", settings(1, 1));
    game_ = launch(dir, dir);
    ASSERT_NE(game_.window, 0u);
    game_.width = 794;
    game_.height = 556;
    ASSERT_TRUE(lobby(shot_when(game_, "shots-lobby.ppm", lobby)));
    for (int i = 0; i < 8; i++) {
        key(game_, "F12");
        std::this_thread::sleep_for(150ms);
    }
    std::this_thread::sleep_for(300ms);
    xsession::Shot s = shot(game_, "shots-messages.ppm");
    int files = 0;
    for (const auto& e : fs::directory_iterator(root_ / "pictures" / "Skarvel")) files += e.is_regular_file();
    EXPECT_EQ(files, 8);
    // The newest line: shadow rows height - 13 ... - 2, its coloured copy one lower, down to the last row.
    EXPECT_GT(count_colour(s, 216, s.height - 14, s.width, s.height, MessageColour), 200);
    // The lines name the folder: far wider than the file's name alone.
    int right = 0;
    for (int y = s.height - 14; y < s.height; y++)
        for (int x = 216; x < s.width; x++)
            if (s.at(x, y) == MessageColour) right = std::max(right, x);
    EXPECT_GT(right - 216, 420) << "folder and name";
}

} // namespace
