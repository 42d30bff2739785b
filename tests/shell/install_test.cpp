// The installed game: cmake --install into a fresh prefix puts every file where a desktop looks for it, and
// the game started from / with only those files and no settings anywhere opens its window and plays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "shell/x_session.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests a real installation from end to end. The suite installs the build once into a temporary
// prefix, and the tests then inspect that tree, compare it with a freshly made Debian package and
// start the game out of it. Except for reading files back, the work goes through child processes
// whose status and output are checked. The last test runs the game twice on a private X server,
// judging it by pixels, exit status, error output and the settings file; the second run depends on
// the settings the first one left.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Installed : public testing::Test {
  protected:
    // Runs once for the suite and only stores the result, which SetUp then checks before each
    // test. The process id in the folder name keeps test processes running at the same time apart,
    // and clearing the folder first drops anything left under a reused id.
    static void SetUpTestSuite()
    {
        root_ = fs::temp_directory_path() / ("skarvel-install-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        install_ = process::run({SKARVEL_CMAKE, "--install", SKARVEL_BUILD_DIR, "--prefix", (root_ / "usr").string()},
                                {}, 120s);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    // A fatal failure in SetUp makes gtest skip the test body, so the bodies can rely on a
    // completed install.
    void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.out << install_.err; }
    static fs::path prefix() { return root_ / "usr"; }

    static inline fs::path root_;
    static inline process::Result install_;
};

TEST_F(Installed, EveryFileIsWhereTheDesktopLooksAndValid)
{
    const char* files[] = {
        "bin/skarvel",
        "share/skarvel/bitmaps/field.bmp",
        "share/skarvel/bitmaps/font12.bmp",
        "share/skarvel/sounds/laugh.wav",
        "share/applications/org.skarvel.Skarvel.desktop",
        "share/icons/hicolor/128x128/apps/skarvel.png",
        "share/metainfo/org.skarvel.Skarvel.metainfo.xml",
        "share/man/man6/skarvel.6",
    };
    for (const char* f : files) EXPECT_TRUE(fs::is_regular_file(prefix() / f)) << f;
    // Nothing of the build's own: no tests, tools or settings file.
    for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
        // rfind with position 0 matches only at the start of the name. The hyphen in the second
        // prefix matters: it lets "skarvel", "skarvel.png" and "skarvel.6" through. Folders are
        // checked too, since the iterator yields them as well.
        std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.rfind("test_", 0) == 0 || name.rfind("skarvel-", 0) == 0 || name == "config.cfg")
            << entry.path();
    }

    process::Result desktop = process::run(
        {"/usr/bin/desktop-file-validate", (prefix() / "share/applications/org.skarvel.Skarvel.desktop").string()}, {},
        30s);
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    // Status 0 alone is not enough: a remark that leaves the status at 0 still fails the test.
    EXPECT_EQ(desktop.out + desktop.err, "");
    process::Result meta = process::run({"/usr/bin/appstreamcli", "validate", "--no-net", "--pedantic",
                                         (prefix() / "share/metainfo/org.skarvel.Skarvel.metainfo.xml").string()},
                                        {}, 30s);
    EXPECT_EQ(meta.status, 0) << meta.out << meta.err;

    std::string desktop_text = read_text(prefix() / "share/applications/org.skarvel.Skarvel.desktop");
    // The newlines on both sides demand the whole line, so "TryExec=skarvel" or an Exec line with
    // arguments does not count.
    EXPECT_NE(desktop_text.find("\nExec=skarvel\n"), std::string::npos);
    EXPECT_NE(desktop_text.find("\nIcon=skarvel\n"), std::string::npos);
    std::string page = read_text(prefix() / "share/man/man6/skarvel.6");
    EXPECT_NE(page.find(std::string("\"Skarvel ") + SKARVEL_VERSION + "\""), std::string::npos) << "versioned";
    // This forbids the character anywhere in the page, so the manual cannot use an @ for any other
    // purpose.
    EXPECT_EQ(page.find('@'), std::string::npos) << "every placeholder filled";
    std::string meta_text = read_text(prefix() / "share/metainfo/org.skarvel.Skarvel.metainfo.xml");
    EXPECT_NE(meta_text.find(std::string("version=\"") + SKARVEL_VERSION + "\""), std::string::npos);

    // The icon is the asset tool's, a 128 x 128 RGBA PNG.
    std::string icon = read_text(prefix() / "share/icons/hicolor/128x128/apps/skarvel.png");
    // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together. The check
    // keeps the fixed offsets below, up to 25, inside the string.
    ASSERT_GT(icon.size(), 33u);
    EXPECT_EQ(icon.substr(1, 3), "PNG");
    // Each byte goes through uint8_t first because char may be signed. The width 128 is stored as
    // 00 00 00 80, and a signed 0x80 would widen to 0xFFFFFF80 and set the upper bytes too.
    auto be32 = [&](size_t at) {
        return (uint32_t)(uint8_t)icon[at] << 24 | (uint32_t)(uint8_t)icon[at + 1] << 16 |
               (uint32_t)(uint8_t)icon[at + 2] << 8 | (uint8_t)icon[at + 3];
    };
    // After the signature, the chunk's length and its type take 4 bytes each, so the width starts
    // at 8 + 4 + 4 = 16 and the height at 20. The bit depth is at 24 and the colour type at 25.
    EXPECT_EQ(be32(16), 128u);
    EXPECT_EQ(be32(20), 128u);
    EXPECT_EQ(icon[25], 6) << "RGBA";
}

// The Debian package holds the same files, under /usr, and asks for the libraries the game links.
TEST_F(Installed, DebianPackageHoldsTheInstalledFiles)
{
    fs::path out = root_ / "package";
    process::Options in_build;
    in_build.cwd = SKARVEL_BUILD_DIR;
    // CPack reads its configuration from the current folder, hence the build folder as cwd. The
    // package itself goes under root_, outside the prefix, so it cannot turn up among the
    // installed files compared below.
    process::Result pack = process::run({SKARVEL_CPACK, "-G", "DEB", "-B", out.string()}, in_build, 300s);
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    fs::path deb = out / (std::string("skarvel_") + SKARVEL_VERSION + "_amd64.deb");
    ASSERT_TRUE(fs::is_regular_file(deb)) << pack.out;

    process::Result list = process::run({"/usr/bin/dpkg-deb", "--contents", deb.string()}, {}, 60s);
    ASSERT_EQ(list.status, 0) << list.err;
    std::set<std::string> packaged;
    for (const std::string& line : process::lines_of(list.out)) {
        // A listing line ends like "... ./usr/bin/skarvel". The match is at the space, so at + 2
        // skips the space and the dot and leaves "/usr/bin/skarvel". Folders end in a slash and
        // are left out.
        size_t at = line.find(" ./");
        if (at != std::string::npos && line.back() != '/') packaged.insert(line.substr(at + 2));
    }
    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
        // Brings the installed paths to the package's form: "bin/skarvel" under the prefix becomes
        // "/usr/bin/skarvel".
        if (entry.is_regular_file()) installed.insert("/usr/" + fs::relative(entry.path(), prefix()).string());
    }
    // Comparing whole sets catches a file missing from the package as well as one that only the
    // package has.
    EXPECT_EQ(packaged, installed);

    process::Result depends = process::run({"/usr/bin/dpkg-deb", "--field", deb.string(), "Depends"}, {}, 60s);
    EXPECT_NE(depends.out.find("libsdl2-2.0-0"), std::string::npos) << depends.out;
    process::Result section = process::run({"/usr/bin/dpkg-deb", "--field", deb.string(), "Section"}, {}, 60s);
    EXPECT_EQ(section.out, "games\n");
}

// What the README promises a new user: from any folder, with no settings anywhere, the installed game opens
// its window on the start screen; Enter hosts the shipped one-player match, the lobby shows over the rink, the
// choice is kept in the user's settings folder, and the game closes cleanly. The second run, without a sound
// device, finds those settings and goes straight to the lobby.
TEST_F(Installed, StartsFromTheRootFolderWithNoSettingsAnywhere)
{
    // Whatever happens, nothing started here outlives the test.
    struct Reaper {
        pid_t xvfb = 0, game = 0;
        ~Reaper()
        {
            // Zero means no game is left to stop. A wait of 0 ms only asks whether the process has
            // ended; -1 means it has not, and only then is it stopped. The game goes before the X
            // server it draws on.
            if (game > 0 && xsession::wait_exit(game, 0ms) == -1) xsession::stop_process(game);
            xsession::stop_process(xvfb);
        }
    } started;
    // References, so that the ids are in the Reaper the moment they are known, and an ASSERT that
    // returns early still has them cleaned up.
    pid_t& xvfb = started.xvfb;
    pid_t& game = started.game;
    std::string display = xsession::start_xvfb(&xvfb);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "home");
    // Held open throughout: the server resets whenever its last client leaves, and refuses connections meanwhile.
    xsession::Xlib x;
    ASSERT_TRUE(x.open(display.c_str()));
    // The order matters: the "dummy" pass starts with an empty settings folder and writes to it,
    // and the second pass must find what was written. Nothing is cleared in between.
    for (const char* audio : {"dummy", "no-such-sound-driver"}) {
        SCOPED_TRACE(audio);
        process::Options o;
        o.cwd = "/";
        o.set = {{"DISPLAY", display},
                 {"XDG_CONFIG_HOME", (root_ / "config").string()},
                 {"HOME", (root_ / "home").string()},
                 {"SKARVEL_DISCOVERY", "loopback"},
                 {"SDL_AUDIODRIVER", audio}};
        // Values inherited from the desktop running the tests could make SDL choose something
        // other than X11, and the window would then not be on this display.
        o.unset = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
        std::string err_path = (root_ / "stderr.txt").string();
        game = fork();
        if (game == 0) {
            // O_TRUNC empties the file for each pass, so the messages counted at the end come from
            // this run alone.
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, 2);
            process::exec_in_child({(prefix() / "bin/skarvel").string()}, o);
        }
        ASSERT_GT(game, 0);

        // xdotool waits until a visible window with exactly this title exists, and timeout ends
        // the wait after 20 seconds. Empty output therefore means that no window came.
        std::string id = xsession::run_output("DISPLAY=" + display +
                                              " timeout 20 xdotool search --sync --onlyvisible --name '^Skarvel$'");
        ASSERT_FALSE(id.empty()) << "the window did not appear\n" << read_text(err_path);
        unsigned long window = std::stoul(id);

        // The shipped defaults: a one-player host in the 794 x 556 window, the lobby over the rink.
        constexpr int Width = 794, Height = 556;
        // Counts pixels of exactly the status line's colour in a box of 310 x 20 around it: x from
        // 287 to 596, y from 68 to 87. More than 30 of these 6200 pixels are enough, so the
        // wording does not matter.
        auto lobby_shown = [&](const xsession::Shot& s) {
            int status = 0;
            for (int y = Height / 2 - 210; y < Height / 2 - 190; y++) {
                for (int x = Width / 2 - 110; x < Width / 2 + 200; x++) status += s.at(x, y) == 0xE0C000;
            }
            return status > 30;
        };
        // Samples every 37th pixel, about 11900 in a 794 x 556 shot. As 794 is not a multiple of
        // 37, the sampled columns shift from row to row.
        auto rink_colours = [](const xsession::Shot& s) {
            std::set<uint32_t> seen;
            for (size_t i = 0; i < s.pixels.size(); i += 37) seen.insert(s.pixels[i]);
            return seen.size();
        };
        // More than half the window, 220732 pixels, must have the backdrop's exact colour, which
        // leaves room for what is drawn over it.
        auto start_screen_shown = [&](const xsession::Shot& s) {
            int backdrop = 0;
            for (uint32_t p : s.pixels) backdrop += p == 0x0C1A2C;
            return backdrop > Width * Height / 2;
        };
        xsession::Shot shot;
        auto until = std::chrono::steady_clock::now() + 10s;
        bool first_run = std::string(audio) == "dummy";
        if (first_run) {
            do {
                std::this_thread::sleep_for(100ms);
                ASSERT_TRUE(x.capture(window, Width, Height, &shot));
            } while (!start_screen_shown(shot) && std::chrono::steady_clock::now() < until);
            // Saved before the assertion, so the picture is kept when the test fails too.
            if (const char* keep = std::getenv("SKARVEL_SHOT_DIR"))
                xsession::save_ppm(shot, std::string(keep) + "/installed-start.ppm");
            ASSERT_TRUE(start_screen_shown(shot)) << "no settings anywhere: the start screen";
            // Keys go to the window with the focus, so the focus is set and waited for before
            // Return is sent.
            std::string key =
                "DISPLAY=" + display + " xdotool windowfocus --sync " + std::to_string(window) + " key Return";
            ASSERT_EQ(std::system(key.c_str()), 0);
        }
        // A fresh deadline, so time spent on the start screen does not shorten the wait for the
        // lobby.
        until = std::chrono::steady_clock::now() + 10s;
        // Both conditions must hold in the same shot, since the lobby has to lie over a drawn
        // rink. On a timeout the last shot goes on to the checks below, which tell which half was
        // missing.
        do {
            std::this_thread::sleep_for(100ms);
            ASSERT_TRUE(x.capture(window, Width, Height, &shot));
        } while (!(lobby_shown(shot) && rink_colours(shot) > 50) && std::chrono::steady_clock::now() < until);
        if (const char* keep = std::getenv("SKARVEL_SHOT_DIR"))
            xsession::save_ppm(shot, std::string(keep) + "/installed.ppm");
        EXPECT_TRUE(lobby_shown(shot)) << "the lobby's status line";
        EXPECT_GT(rink_colours(shot), 50u) << "the pictures were found: the rink is drawn";

        x.send_delete(window);
        int status = xsession::wait_exit(game, 10s);
        ASSERT_NE(status, -1) << "the game did not end after the close box";
        // The process has been waited for, so its id may be given to another one; zero keeps the
        // Reaper off it.
        game = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string err = read_text(err_path);
        EXPECT_EQ(err.find("cannot find the pictures"), std::string::npos) << err;
        // Without a sound device the game says so once and plays on in silence.
        int sound_lines = 0;
        for (const std::string& line : process::lines_of(err))
            sound_lines += line.find("no sound device") != std::string::npos;
        // Exactly one line is wanted with the unknown driver, so a message repeated on each
        // attempt would fail as well.
        EXPECT_EQ(sound_lines, std::string(audio) == "dummy" ? 0 : 1) << err;
        EXPECT_TRUE(fs::exists(root_ / "config" / "skarvel" / "config.cfg")) << "the start screen's choice is kept";
        // With XDG_CONFIG_HOME set, nothing may be written to the fallback folder under HOME.
        EXPECT_FALSE(fs::exists(root_ / "home" / ".config" / "skarvel"));
    }
}

} // namespace
