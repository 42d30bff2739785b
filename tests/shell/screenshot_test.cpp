// F12 screenshots: the presented picture into the user's pictures folder, and the message that says so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/framebuffer.h"
#include "shell/platform.h"
#include "shell/platform_headless.h"
#include "shell/screenshot.h"
#include "support/headless_program.h"
#include "support/png_file.h"
#include "support/scoped_env.h"
#include "world/messages.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

// Runs the program headless, sends it F12 key events and compares the PNG files it writes with the
// picture last presented. The path of a saved file is taken from the message ring in g_world, so
// the ring is cleared at the start and serves as the fixture's record of shots. A key event takes
// effect in two steps, dispatching and then painting, and the tests look for a file after the
// paint. The remaining tests need no running program: they check the file name, the pictures
// folder and the path as the player reads it.
constexpr int KeyF12 = 123;

// text against a shape where each '9' stands for any digit.
bool shaped_like(const std::string& text, const std::string& shape)
{
    // Equal lengths keep the index below valid for both strings.
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); i++) {
        bool ok = shape[i] == '9' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

std::string newest_message()
{
    // next is the slot to be written next, so the newest text lies one before it. Adding
    // MessageSlots - 1 instead of subtracting 1 keeps the sum from going negative: with next at 0
    // the result is the last slot.
    int last = (g_world.messages.next + MessageSlots - 1) % MessageSlots;
    return g_world.messages.text[last];
}

// Redirects the home and pictures folders, starts the program, clears the ring and paints once, in
// that order, so that a test begins with a picture already presented.
class Screenshot : public testing::Test {
  protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the path, so it is emptied before each.
        root_ = fs::temp_directory_path() / ("skarvel-shots-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        env_.set("HOME", (root_ / "home").string().c_str());
        env_.set("XDG_CONFIG_HOME", nullptr);
        // The pictures folder lies beside the home folder, not inside it, so the message gives the
        // full path and not one starting with "~", which saved() could not open. It is not created
        // here, because one test puts a file in its place.
        env_.set("XDG_PICTURES_DIR", (root_ / "pictures").string().c_str());
        shots_ = root_ / "pictures" / "Skarvel";
        ASSERT_TRUE(start_headless_program(1));
        messages_reset(); // the ring outlives the tests before this one in the process
        ASSERT_TRUE(on_paint());
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, and then there may be no window to
        // destroy.
        if (headless_window_is_open()) on_destroy();
        std::error_code ec;
        // Files named in the messages are removed one by one first, which also covers a shot that
        // landed outside root_.
        for (const fs::path& f : saved()) fs::remove(f, ec);
        fs::remove_all(root_);
    }
    // The screenshots the message ring says were saved, oldest first.
    std::vector<fs::path> saved() const
    {
        const std::string said = "Screenshot saved: ";
        std::vector<fs::path> out;
        // The walk starts at next, the oldest slot, and wraps round to the newest: with next at 2
        // it visits 2, 3 and so on to the last slot, then 0 and 1. Shots whose messages have been
        // overwritten are not found.
        for (int i = 1; i <= MessageSlots; i++) {
            const char* text = g_world.messages.text[(g_world.messages.next + i - 1) % MessageSlots];
            // rfind with position 0 tests for a prefix, and the rest of the text is the path.
            if (std::string(text).rfind(said, 0) == 0) out.push_back(fs::path(text + said.size()));
        }
        return out;
    }
    // A failed ASSERT here leaves just this helper and the test carries on, so callers check the
    // number of files themselves.
    static void press_f12()
    {
        headless_push_event({WindowEventType::KeyDown, KeyF12, 0, 0});
        ASSERT_TRUE(dispatch_window_events());
        ASSERT_TRUE(on_paint());
    }
    // Nothing is painted here; the next press or the test does that.
    static void release_f12()
    {
        headless_push_event({WindowEventType::KeyUp, KeyF12, 0, 0});
        ASSERT_TRUE(dispatch_window_events());
    }
    fs::path root_;
    fs::path shots_;
    Env env_;
};

TEST_F(Screenshot, F12SavesThePresentedPictureAndSaysItsName)
{
    press_f12();
    std::vector<fs::path> files = saved();
    ASSERT_EQ(files.size(), 1u) << newest_message();
    std::string name = files[0].filename().string();
    EXPECT_TRUE(shaped_like(name, "Skarvel-9999-99-99-999999.png")) << name;
    // The message names the folder too: the player has to find the file.
    EXPECT_EQ(newest_message(), "Screenshot saved: " + (shots_ / name).string());
    EXPECT_EQ(files[0].parent_path(), shots_);
    ASSERT_TRUE(fs::is_regular_file(files[0])) << files[0].string();

    PngFile png = png_read(files[0].string());
    ASSERT_EQ(png.width, g_world.config.width);
    ASSERT_EQ(png.height, g_world.config.height);
    // No paint may come between the key press and this line, or headless_shown() could hold a
    // later frame than the file.
    EXPECT_TRUE(png.pixels == headless_shown()) << "the PNG is the picture presented in that frame";
}

TEST_F(Screenshot, WhileTheMirrorRunsThePictureIsSavedUpsideDownAsShown)
{
    g_world.match.mirror_flags = FlagBlueRuns; // the local player has no position, so counts as RED
    // The flip takes effect with a paint, so one is made and confirmed before the key is pressed.
    ASSERT_TRUE(on_paint());
    ASSERT_TRUE(headless_surface_flipped());
    press_f12();
    std::vector<fs::path> files = saved();
    ASSERT_EQ(files.size(), 1u) << newest_message();
    PngFile png = png_read(files[0].string());
    ASSERT_EQ(png.pixels.size(), headless_shown().size());
    EXPECT_TRUE(png.pixels == headless_shown());
    // The surface's own rows run the other way, and the picture is not the same read either way.
    int w = g_world.config.width, h = g_world.config.height;
    std::vector<uint32_t> surface(g_fb.pixels, g_fb.pixels + (size_t)w * h);
    for (int y = 0; y < h; y++) {
        // Row y of the PNG must equal row h - 1 - y of the surface: in a picture four rows high,
        // row 0 is compared with row 3.
        ASSERT_TRUE(std::equal(surface.begin() + (size_t)(h - 1 - y) * w, surface.begin() + (size_t)(h - y) * w,
                               png.pixels.begin() + (size_t)y * w))
            << "row " << y;
    }
    // A picture that was the same upside down would pass the row check whether or not it had been
    // turned, so this rules that out.
    EXPECT_FALSE(png.pixels == surface);
}

TEST_F(Screenshot, AHeldKeyTakesOneAndEachPressAnotherUnderItsOwnName)
{
    press_f12();
    press_f12(); // the key's repeat while held
    // One more paint gives a second shot the chance to show up before the count.
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(saved().size(), 1u);
    release_f12();
    press_f12();
    release_f12();
    press_f12();
    std::vector<fs::path> files = saved();
    ASSERT_EQ(files.size(), 3u) << newest_message();
    // Within one second or not, each has a file of its own.
    EXPECT_NE(files[0], files[1]);
    EXPECT_NE(files[1], files[2]);
    EXPECT_NE(files[0], files[2]);
    for (const fs::path& f : files) EXPECT_TRUE(fs::is_regular_file(f)) << f.string();
}

TEST_F(Screenshot, AFolderThatCannotBeMadeIsSaidInTheMessages)
{
    // The temporary stream closes at the end of the statement, leaving a regular file where the
    // pictures folder should be, so "Skarvel" cannot be made beneath it.
    std::ofstream(root_ / "pictures") << "a file where the folder would be";
    press_f12();
    EXPECT_EQ(newest_message().rfind("Screenshot failed: ", 0), 0u) << newest_message();
    EXPECT_TRUE(on_paint()) << "the game plays on";
}

TEST(ScreenshotName, DateAndTimeThenACountWithinOneSecond)
{
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so month 11 comes out as 12 in the name.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 21;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    // Count 1 adds no suffix; from 2 on the number is appended without padding.
    EXPECT_EQ(screenshot_name(t, 1), "Skarvel-2026-12-21-090507.png");
    EXPECT_EQ(screenshot_name(t, 2), "Skarvel-2026-12-21-090507-2.png");
    EXPECT_EQ(screenshot_name(t, 13), "Skarvel-2026-12-21-090507-13.png");
}

struct FolderCase {
    const char* xdg_pictures; // nullptr: unset
    const char* user_dirs;    // the line in ~/.config/user-dirs.dirs; nullptr: no file
    const char* home;         // nullptr: unset
    std::string want;         // with HOME for the home folder
};

#ifndef _WIN32
TEST(PicturesFolder, EnvironmentThenUserDirsThenHomePictures)
{
    fs::path home = fs::temp_directory_path() / ("skarvel-home-" + std::to_string(getpid()));
    const FolderCase cases[] = {
        {"/srv/shots", nullptr, "H", "/srv/shots"},
        {"relative/shots", nullptr, "H", "H/Pictures"}, // the base directory rules ignore a relative value
        {"", nullptr, "H", "H/Pictures"},
        {nullptr, nullptr, "H", "H/Pictures"},
        {nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "H", "H/Bilder"},
        {nullptr, "XDG_PICTURES_DIR=\"/data/pics\"", "H", "/data/pics"},
        {nullptr, "XDG_MUSIC_DIR=\"$HOME/Musik\"", "H", "H/Pictures"},
        {"/srv/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "H", "/srv/shots"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const FolderCase& c : cases) {
        // Starting afresh keeps one row's user-dirs.dirs from deciding the next.
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        if (c.user_dirs)
            std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by a test\n" << c.user_dirs << "\n";
        Env env;
        env.set("XDG_PICTURES_DIR", c.xdg_pictures);
        // Unset, so that the file is looked for in .config under the home folder made above.
        env.set("XDG_CONFIG_HOME", nullptr);
        // The "H" in the table just says that HOME is set; the value is the temporary folder.
        env.set("HOME", c.home ? home.string().c_str() : nullptr);
        std::string want = c.want;
        // Replaces the leading H by the real folder, so "H/Bilder" becomes that path plus
        // "/Bilder", while "/srv/shots" and the empty answer stay as they are.
        if (want.rfind("H", 0) == 0) want = home.string() + want.substr(1);
        EXPECT_EQ(platform_pictures_dir(), want) << (c.xdg_pictures ? c.xdg_pictures : "(unset)") << " / "
                                                 << (c.user_dirs ? c.user_dirs : "(no user-dirs.dirs)");
    }
    fs::remove_all(home);
}
#else
TEST(PicturesFolder, TheVariableThenTheUsersPictures)
{
    Env env;
    env.set("XDG_PICTURES_DIR", "D:\\Shots");
    EXPECT_EQ(platform_pictures_dir(), "D:\\Shots");
    env.set("XDG_PICTURES_DIR", nullptr);
    fs::path pictures = platform_pictures_dir();
    // The answer depends on the machine's user, so just its general form can be checked.
    EXPECT_TRUE(pictures.is_absolute()) << pictures.string();
    EXPECT_NE(pictures.string().find("Pictures"), std::string::npos) << pictures.string();
}
#endif

} // namespace

namespace {

// The message shows the home folder as "~", only where the path lies inside it; Windows players read the whole
// path, as Explorer shows it.
TEST(ScreenshotPath, TheHomeFolderIsWrittenAsATilde)
{
    Env env;
    env.set("HOME", "/home/ann");
#ifdef _WIN32
    EXPECT_EQ(screenshot_path_for_player("C:\\Users\\ann\\Pictures\\Skarvel\\a.png"),
              "C:\\Users\\ann\\Pictures\\Skarvel\\a.png");
    // Even a path that does lie inside HOME is left whole on Windows.
    EXPECT_EQ(screenshot_path_for_player("/home/ann/Pictures/Skarvel/a.png"), "/home/ann/Pictures/Skarvel/a.png");
    return;
#endif
    EXPECT_EQ(screenshot_path_for_player("/home/ann/Pictures/Skarvel/a.png"), "~/Pictures/Skarvel/a.png");
    // "/home/anna" begins with the characters of "/home/ann" but is another folder, so the match
    // has to end at a separator.
    EXPECT_EQ(screenshot_path_for_player("/home/anna/Pictures/a.png"), "/home/anna/Pictures/a.png");
    EXPECT_EQ(screenshot_path_for_player("/srv/shots/Skarvel/a.png"), "/srv/shots/Skarvel/a.png");
    // With the root as home every absolute path would lie inside it, so nothing is shortened.
    env.set("HOME", "/");
    EXPECT_EQ(screenshot_path_for_player("/Pictures/a.png"), "/Pictures/a.png");
}

} // namespace
