// The real program's command line: help and version, bad flags, no display, and --save, as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "support/process.h"
#include "world/config.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks the game's flags in two ways: two tests call the parser inside the test process, and the
// rest run the built program as a child and look at its exit status, output and saved files. The
// in-process path goes through apply_flags, which rebuilds the shared g_world.config from a
// settings text and then lays the parsed flags over it. The child runs get a scratch folder with
// its own home and config folders and no display, so a run that reaches its window ends with
// status 1, while rejected arguments or settings files give 2. Text helpers compare the help,
// manual page and README with one flag list.
const std::string Program = std::string(SKARVEL_RUN_DIR) + "/skarvel";

// Every flag the game offers; --help and the manual page must both name each.
const std::set<std::string> Flags = {"--help",       "--version", "--host",     "--join",   "--port",
                                     "--name",       "--window",  "--no-sound", "--save",   "--settings",
                                     "--clock-step", "--bots",    "--no-bots",  "--classic", "--find",
                                     "--setup",      "--scale",   "--fullscreen", "--replay", "--verify"};

// A file that can't be opened reads as an empty string rather than raising an error, so a settings
// file that was never written shows up as a failed text comparison in the caller.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text to find must not be empty, since an empty match is found at every position and the loop
// would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Collects flags into a set, so repeats and order don't matter to the comparisons. Trailing dashes
// are cut off, so "--save-" gives "--save", and a single letter such as "--a" is dropped.
std::set<std::string> flags_in(const std::string& text)
{
    // Words of the form --[a-z][a-z-]*[a-z].
    std::set<std::string> found;
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    // Adding 2 to i, instead of subtracting 2 from the size, keeps the unsigned arithmetic from
    // wrapping on texts shorter than two characters.
    for (size_t i = 0; i + 2 < text.size(); i++) {
        // Three dashes in a row fail here at the first dash and match at the second, so "---help"
        // still yields "--help".
        if (text[i] != '-' || text[i + 1] != '-' || !lower(text[i + 2])) continue;
        size_t end = i + 2;
        while (end < text.size() && (lower(text[end]) || text[end] == '-')) end++;
        while (end > i + 3 && text[end - 1] == '-') end--;
        if (end > i + 3) found.insert(text.substr(i, end - i));
        // The loop's own increment then lands on end, the first character after the word.
        i = end - 1;
    }
    return found;
}

// Parses args in the process and applies them over a client file's settings; false when parsing ended.
bool apply_flags(std::vector<std::string> args, const char* file = "Anna Berg Annie 0 0 10.0.0.2 4000 0 1 2 5")
{
    // The program name takes the place of argv[0]. It goes in before the pointers are collected,
    // because inserting afterwards would move the strings they point to.
    args.insert(args.begin(), "skarvel");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    // The config is global, so it starts from defaults each time; otherwise a value set by one
    // case would leak into the next.
    g_world.config = Config{};
    config_parse(file);
    CommandLine line;
    int status = -1;
    std::ostringstream out, err;
    if (!command_line_parse((int)argv.size(), argv.data(), &line, &status, out, err)) return false;
    // Applied after the file has been parsed, which is what lets a flag win over the file's value.
    command_line_apply(line);
    return true;
}

// Each flag changes its own setting and nothing else.
TEST(CommandLineApply, EachFlagOverridesItsSettingOnly)
{
    ASSERT_TRUE(apply_flags({}));
    // The baseline is the file's settings with no flags. Each case edits a copy of it, and
    // comparing whole Configs then catches a flag that also touches some other field.
    const Config file = g_world.config;
    const struct {
        std::vector<std::string> args;
        void (*expect)(Config& c);
    } cases[] = {
        {{"--host", "16"}, [](Config& c) { c.max_players = 16; }},
        {{"--join", "lan-box"}, [](Config& c) { strcpy(c.host_name, "lan-box"); }},
        {{"--join", "192.168.1.20:27961"},
         [](Config& c) {
             // One argument sets two fields: the part after the colon replaces the file's port
             // 4000, while the plain lan-box case above leaves that port alone.
             strcpy(c.host_name, "192.168.1.20");
             c.port = 27961;
         }},
        {{"--host", "3", "--port", "1"},
         [](Config& c) {
             c.max_players = 3;
             c.port = 1;
         }},
        {{"--name", "Bo"}, [](Config& c) { strcpy(c.nick, "Bo"); }},
        {{"--window", "0"},
         [](Config& c) {
             // The window number also brings its pixel size, so all three fields must change
             // together.
             c.resolution = 0;
             c.width = 634;
             c.height = 436;
         }},
        {{"--no-sound"}, [](Config& c) { c.sound_on = 0; }},
        {{"--classic"}, [](Config& c) { c.classic = 1; }},
        {{"--clock-step", "1"}, [](Config& c) { c.clock_step = 1; }},
        {{"--bots", "hard"}, [](Config& c) { c.bots = BotHard; }},
        {{"--bots", "easy"}, [](Config& c) { c.bots = BotEasy; }},
        {{"--scale", "integer"}, [](Config& c) { c.scale = ScaleInteger; }},
        {{"--scale", "smooth"}, [](Config& c) { c.scale = ScaleSmooth; }},
        {{"--fullscreen"}, [](Config& c) { c.fullscreen = 1; }},
        {{"--settings", "x.cfg", "--save"}, [](Config&) {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(apply_flags(c.args)) << c.args[0];
        // A fresh copy per case keeps the edits from adding up across the table.
        Config expected = file;
        c.expect(expected);
        EXPECT_TRUE(g_world.config == expected) << c.args[0] << "\n" << config_text();
    }
    // --no-bots turns off the computer players a file asks for.
    ASSERT_TRUE(apply_flags({"--no-bots"}, "a b c 0 0 h 1 4 1 1 10\nbots normal\n"));
    // Here the level comes from the "bots normal" line that follows the eleven positional values.
    EXPECT_EQ(g_world.config.bots, BotOff);
    // Joining with a host's file makes this run a client.
    ASSERT_TRUE(apply_flags({"--join", "lan-box"}, "a b c 0 0 h 1 4 1 1 10"));
    // The eighth value in that file, 4, is the player count that makes it a host's file; joining
    // has to bring it down to 0.
    EXPECT_EQ(g_world.config.max_players, 0);
}

// The LAN's flags: --join without a host, --find and --setup, alone and beside others.
TEST(CommandLineParse, LanFlags)
{
    // These rows check only what the parser records, without applying it to a config. A port of 0
    // means that no --port was given. In "--join --port 4000" the word after --join is itself a
    // flag, so it must not be taken for a host name: join stays empty and join_lan is set.
    const struct {
        std::vector<std::string> args;
        bool join_lan, find, setup;
        std::string join;
        int port;
    } cases[] = {
        {{"--join"}, true, false, false, "", 0},
        {{"--join", "--port", "4000"}, true, false, false, "", 4000},
        {{"--port", "4000", "--join"}, true, false, false, "", 4000},
        {{"--join", "lan-box"}, false, false, false, "lan-box", 0},
        {{"--find", "--port", "27961"}, false, true, false, "", 27961},
        {{"--setup", "--name", "Bo"}, false, false, true, "", 0},
        {{}, false, false, false, "", 0},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"skarvel"};
        for (const std::string& a : c.args) argv.push_back(a.c_str());
        // A new CommandLine per row, so a flag recorded for one row can't carry over to the next.
        CommandLine line;
        int status = -1;
        std::ostringstream out, err;
        ASSERT_TRUE(command_line_parse((int)argv.size(), argv.data(), &line, &status, out, err)) << err.str();
        // The last row has no arguments, so there is no first one to name in a failure message.
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(line.join_lan, c.join_lan) << what;
        EXPECT_EQ(line.find, c.find) << what;
        EXPECT_EQ(line.setup, c.setup) << what;
        EXPECT_EQ(line.join, c.join) << what;
        EXPECT_EQ(line.port, c.port) << what;
    }
}

// A user with no settings anywhere and no display, in an empty folder.
class CommandLine : public testing::Test {
  protected:
    // The process id and the test's name make the folder unique, so tests running at the same time
    // don't delete each other's files. It is cleared first in case an earlier run with the same id
    // left something behind.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("skarvel-cli-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "home");
        options_.cwd = dir_.string();
        // Both places the program looks for a user's folder point into the scratch folder, which
        // keeps the real user's settings out of the results.
        options_.set = {{"XDG_CONFIG_HOME", (dir_ / "config").string()}, {"HOME", (dir_ / "home").string()}};
        options_.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program with the fixture's folder and environment. A test can change options_
    // between calls, and the files stay until TearDown, so a later run sees what an earlier one
    // saved.
    process::Result run(std::vector<std::string> args, std::chrono::milliseconds limit = 10s)
    {
        args.insert(args.begin(), Program);
        return process::run(args, options_, limit);
    }

    fs::path dir_;
    process::Options options_;
};

// The sets are compared for equality, so a flag missing from the help or manual fails, and so does
// one named there but absent from Flags. The README check goes one way only: each listed flag must
// appear in it.
TEST_F(CommandLine, HelpNamesEveryFlagAsTheManualPageDoes)
{
    process::Result r = run({"--help"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(flags_in(r.out), Flags) << r.out;
    EXPECT_EQ(r.err, "");
    // The --bots row names every level it takes, on the flag's own row.
    auto rows = process::lines_of(r.out);
    // A result of 0 means the row starts with this text, which passes over rows that mention
    // --bots further along.
    auto bots_row = std::find_if(rows.begin(), rows.end(), [](const std::string& l) { return l.find("  --bots ") == 0; });
    // This has to stop the test, because the loop below dereferences the iterator.
    ASSERT_NE(bots_row, rows.end()) << r.out;
    for (const char* level : {"off", "easy", "normal", "hard"})
        EXPECT_NE(bots_row->find(level), std::string::npos) << level << " in " << *bots_row;
    EXPECT_EQ(r.out.find("Excludes"), std::string::npos) << r.out;

    std::string page = read_text(fs::path(SKARVEL_SOURCE_DIR) / "data/install/skarvel.6");
    // roff writes a dash in a flag as \-.
    page = replace_all(page, "\\-", "-");
    // Font codes are removed after the dashes are unescaped, so "\fB\-\-bots\fR" ends up as
    // "--bots".
    for (const char* font : {"\\fB", "\\fI", "\\fR"}) page = replace_all(page, font, "");
    EXPECT_EQ(flags_in(page), Flags);

    // The README shows every flag and documents every settings key.
    std::string readme = read_text(fs::path(SKARVEL_SOURCE_DIR) / "README.md");
    // The closing backtick is left out of the search so that a flag shown with its value, as in
    // `--host 4`, is found too.
    for (const std::string& flag : Flags) EXPECT_NE(readme.find("`" + flag), std::string::npos) << flag;
    for (const std::string& key : config_key_names())
        EXPECT_NE(readme.find("| `" + key + "` |"), std::string::npos) << key;
    // An edit that pastes a paragraph twice shows as a long line of prose said twice.
    std::map<std::string, int> said;
    // The count is compared with exactly 2, so a line that appears three times is reported once.
    // The length test comes first, which also keeps l[0] from being read on an empty line. Table
    // rows are exempt.
    for (const std::string& l : process::lines_of(readme))
        if (l.size() > 60 && l[0] != '|' && ++said[l] == 2) ADD_FAILURE() << "the README says this twice: " << l;
}

TEST_F(CommandLine, VersionIsTheBuildsVersion)
{
    process::Result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("skarvel ") + SKARVEL_VERSION + "\n");
}

TEST_F(CommandLine, BadFlagOrValueGivesUsageAndStatusTwo)
{
    // Many rows sit just outside a limit: 17 players where 16 is accepted, a port above 65535, a
    // 16-character name. Others are a flag without its value, a stray word, or pairs that
    // contradict each other, such as --host with --join, or --port beside a host that already
    // carries a port.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"stray"},
        {"--bots", "wild"},
        {"--bots", "easy", "--no-bots"},
        {"--host"},
        {"--host", "0"},
        {"--host", "17"},
        {"--host", "four"},
        {"--port", "0"},
        {"--port", "70000"},
        {"--window", "3"},
        {"--scale", "nearest"},
        {"--scale"},
        {"--clock-step", "-1"},
        {"--join", "bad host"},
        {"--join", "300.1.2.3"},
        {"--join", "lan-box:0"},
        {"--join", "lan-box:99999"},
        {"--join", "lan-box:"},
        {"--join", "10.0.0.2:4000", "--port", "4000"},
        {"--host", "2", "--join", "lan-box"},
        {"--name", "Sixteen_letters!"},
        {"--name", "two words"},
        {"--name", ""},
    };
    for (const auto& args : bad) {
        std::string shown;
        // Quotes around each argument make the empty name and the ones with spaces visible in a
        // failure message.
        for (const std::string& a : args) shown += " '" + a + "'";
        process::Result r = run(args);
        ASSERT_FALSE(r.timed_out) << shown;
        EXPECT_EQ(r.status, 2) << shown;
        // The usage text goes to the error stream here, and standard output must stay empty.
        EXPECT_NE(r.err.find("Usage: skarvel"), std::string::npos) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    // Checked once after all the runs, so it covers every rejected command line above.
    EXPECT_TRUE(fs::is_empty(dir_ / "config"));
}

TEST_F(CommandLine, NoDisplayEndsWithOneLineAndStatusOne)
{
    // The first round leaves the video driver unset, the second asks for x11 by name; both must
    // end the same way.
    for (const char* driver : {"", "x11"}) {
        if (*driver) options_.set.push_back({"SDL_VIDEODRIVER", driver});
        process::Result r = run({}, 10s);
        ASSERT_FALSE(r.timed_out) << "SDL_VIDEODRIVER=" << driver;
        EXPECT_EQ(r.status, 1) << driver;
        // Far below the 10 second limit, so a program that waits or retries for a display fails
        // here even if it ends by itself.
        EXPECT_LT(r.elapsed, 2s) << driver;
        auto lines = process::lines_of(r.err);
        // Exactly one line is required before lines[0] is read.
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find("display"), std::string::npos) << lines[0];
    }
}

// --save writes before the window opens, so it works (and is checked) without a display.
TEST_F(CommandLine, SaveWritesTheEffectiveSettingsToTheUsersFolderKeepingUnknownLines)
{
    process::Result first = run({});
    // Status 1 is the missing display, not a settings error; the saving runs below end with it
    // too, after their file has been written.
    EXPECT_EQ(first.status, 1);
    EXPECT_TRUE(fs::is_empty(dir_ / "config")) << "a plain first run writes nothing";

    process::Result r = run({"--join", "10.1.2.3:4100", "--name", "Annie", "--window", "2", "--save"});
    EXPECT_EQ(r.status, 1);
    fs::path saved = dir_ / "config" / "skarvel" / "config.cfg";
    // Read by position, the values are two names, the nick, two zeros, host, port, players, sound,
    // window and clock step. Joining gives 0 players, --window gives 2, and sound, clock step and
    // the bots line keep their defaults.
    EXPECT_EQ(read_text(saved), "Player\nOne\nAnnie\n0\n0\n10.1.2.3\n4100\n0\n1\n2\n10\nbots normal\n");

    // The next run reads that file; flags still override it for one run, and --save keeps lines it does not know.
    std::ofstream(saved, std::ios::app) << "# my note\nfuture_key some value\n";
    // Only the player count (0 to 3) and the sound (1 to 0) change. The host, port, nick and
    // window come from the saved file, which shows that it was read before the flags were applied.
    r = run({"--host", "3", "--no-sound", "--save"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_text(saved),
              "Player\nOne\nAnnie\n0\n0\n10.1.2.3\n4100\n3\n0\n2\n10\nbots normal\n# my note\nfuture_key some value\n");

    // A settings file in the working folder comes first, and is the one --save writes.
    fs::create_directories(dir_ / "system");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program starts.
    std::ofstream(dir_ / "system" / "config.cfg") << "Kasia\nNowak\nKN\n0\n0\nlocalhost\n5000\n1\n1\n0\n1\n";
    r = run({"--clock-step", "4", "--save"});
    // Just the last value moves, from 1 to 4. The file had no bots line and saving doesn't add
    // one, unlike the newly created file above.
    EXPECT_EQ(read_text(dir_ / "system" / "config.cfg"), "Kasia\nNowak\nKN\n0\n0\nlocalhost\n5000\n1\n1\n0\n4\n");
    // The user's file must still hold what the second save wrote, since this run's save went to
    // the working folder.
    EXPECT_EQ(read_text(saved),
              "Player\nOne\nAnnie\n0\n0\n10.1.2.3\n4100\n3\n0\n2\n10\nbots normal\n# my note\nfuture_key some value\n");
}

// Without XDG_CONFIG_HOME (or with a relative one, which the base directory rules ignore) the user's folder is
// ~/.config/skarvel.
TEST_F(CommandLine, SaveUsesTheHomeConfigFolderWithoutAnAbsoluteXdgConfigHome)
{
    for (const char* xdg : {"", "relative/config"}) {
        // Replacing the whole list drops the absolute XDG_CONFIG_HOME that SetUp put there.
        options_.set = {{"HOME", (dir_ / "home").string()}};
        if (*xdg) {
            options_.set.push_back({"XDG_CONFIG_HOME", xdg});
        } else {
            options_.unset.push_back("XDG_CONFIG_HOME");
        }
        // With the home folder gone, the second round can't pass on the first round's file, and
        // the program has to create the missing folders itself.
        fs::remove_all(dir_ / "home");
        process::Result r = run({"--port", "4321", "--save"});
        EXPECT_EQ(r.status, 1) << xdg;
        // No file exists to read, so everything but the port is a default: nick Skater, localhost,
        // 1 player, sound on, window 1, clock step 10.
        EXPECT_EQ(read_text(dir_ / "home" / ".config" / "skarvel" / "config.cfg"),
                  "Player\nOne\nSkater\n0\n0\nlocalhost\n4321\n1\n1\n1\n10\nbots normal\n")
            << xdg;
        // A relative value, had it been used, would have created this folder under the working
        // folder.
        EXPECT_FALSE(fs::exists(dir_ / "relative")) << xdg;
    }
}

// The same missing file is an error when it is only to be read, but with --save the run starts
// from the defaults and creates it.
TEST_F(CommandLine, SettingsFlagNamesTheFileToReadAndWrite)
{
    fs::path file = dir_ / "lan.cfg";
    process::Result r = run({"--settings", file.string()});
    EXPECT_EQ(r.status, 2) << "a named file that is missing";
    EXPECT_NE(r.err.find("lan.cfg"), std::string::npos) << r.err;

    r = run({"--settings", file.string(), "--port", "4444", "--save"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_text(file), "Player\nOne\nSkater\n0\n0\nlocalhost\n4444\n1\n1\n1\n10\nbots normal\n");
    // Naming a file replaces the user's folder as the place to write, so nothing may appear there.
    EXPECT_TRUE(fs::is_empty(dir_ / "config"));
}

TEST_F(CommandLine, OutOfRangeSettingsWarnOnceEachAndFallBackToDefaults)
{
    fs::path file = dir_ / "bad.cfg";
    // Three values are out of range: the host bad_host!, port 70000 and window 7. The 4 players
    // and the other values are valid and must survive.
    std::ofstream(file) << "Anna\nBerg\nAnnie\n0\n0\nbad_host!\n70000\n4\n1\n7\n10\n";
    process::Result r = run({"--settings", file.string(), "--save"});
    EXPECT_EQ(r.status, 1);
    auto lines = process::lines_of(r.err);
    ASSERT_EQ(lines.size(), 4u) << r.err; // host name, port, window size, then no display
    EXPECT_NE(lines[0].find("bad_host!"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("70000"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("7"), std::string::npos) << lines[2];
    // The bad values become localhost, 27960 and window 1, and --save writes those back in place
    // of what the file held.
    EXPECT_EQ(read_text(file), "Anna\nBerg\nAnnie\n0\n0\nlocalhost\n27960\n4\n1\n1\n10\n");
}

TEST_F(CommandLine, SettingsFlagNamingAFolderSaysItIsAFolder)
{
    fs::create_directories(dir_ / "lan");
    // --save normally creates a missing file, so both forms are tried: a folder must stop the run
    // either way, with nothing written into it.
    for (bool save : {false, true}) {
        std::vector<std::string> args = {"--settings", (dir_ / "lan").string()};
        if (save) args.push_back("--save");
        process::Result r = run(args);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 2) << save;
        auto lines = process::lines_of(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find("lan is a folder"), std::string::npos) << lines[0];
        // Guards against a folder being reported as a missing file.
        EXPECT_EQ(lines[0].find("there is no settings file"), std::string::npos) << lines[0];
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "lan"));
    EXPECT_TRUE(fs::is_empty(dir_ / "config"));
}

// A file of binary garbage: each warning is one line of printable text, short, whatever the bytes were.
TEST_F(CommandLine, GarbageSettingsWarnInPlainTextOneShortLineEach)
{
    std::string garbage = "\x1b[2J\x1b[31mred\x07\n";                // a name that would clear the terminal
    garbage += "\xc3\xa9\xff\xfe\x01\x02\n";                          // not ASCII at all
    // The length is what matters: the warning must give it as "(5000 bytes)" instead of printing
    // the word.
    garbage += std::string(5000, '\x9b') + "\n";                      // a very long word
    garbage += "0\n0\nhost\x1b]0;owned\x07\n";                        // a host that would retitle the window
    garbage += "27960\n1\n1\n1\n10\n";
    garbage += "bots \x1b[5m\r\xf0\x9f\x8f\x92\n";                    // a key line's value
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same bytes on every
    // run. The first step turns 12345 into 3554416254, and its bits 16 to 23 give the byte 0xDC.
    uint32_t x = 12345;
    for (int i = 0; i < 3000; i++) {
        x = x * 1103515245u + 12345u;
        char c = (char)(x >> 16);
        // Zero bytes are replaced by 'x', so the tail never contains one.
        garbage += c == '\0' ? 'x' : c;
    }
    fs::path file = dir_ / "garbage.cfg";
    // Binary mode stops the library from translating line ends, so the file holds exactly these
    // bytes.
    std::ofstream(file, std::ios::binary) << garbage;
    process::Result r = run({"--settings", file.string()});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1) << "it still starts, on the defaults, and ends here without a display";
    auto lines = process::lines_of(r.err);
    ASSERT_GE(lines.size(), 5u) << r.err; // three names, the host, the bots value, then no display
    EXPECT_LE(lines.size(), 8u) << r.err;
    for (const std::string& line : lines) {
        // The path's length is added because a warning may name the file, and the scratch folder's
        // path differs between machines.
        EXPECT_LE(line.size(), 200u + file.string().size()) << line;
        // Taken as unsigned char, since a plain char may be negative for bytes above 0x7F and
        // would print as a negative number.
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << (int)c << " in " << line;
    }
    // An unprintable byte is shown as \x and two upper-case hex digits, inside quotes, so the
    // reader can still see what the file held.
    EXPECT_NE(r.err.find("'\\x1B[2J\\x1B[31mred\\x07'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(5000 bytes)"), std::string::npos) << r.err;
}

} // namespace
