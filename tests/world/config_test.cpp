// Settings file: item order, early end, malformed numbers, values out of range, key lines, writing back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "world/config.h"
#include "world/text.h"
#include "world/world.h"

namespace {

Config parse(const char* text)
{
    g_world.config = Config{};
    config_parse(text);
    return g_world.config;
}

TEST(ConfigParse, ReadsEveryItemInOrder)
{
    Config c = parse("Anna\nBerg\nAnnie\n7\n8\nhost.lan\n4000\n4\n1\n2\n3\n");
    EXPECT_STREQ(c.name_a, "Anna");
    EXPECT_STREQ(c.name_b, "Berg");
    EXPECT_STREQ(c.nick, "Annie");
    EXPECT_EQ(c.unused_1, 7);
    EXPECT_EQ(c.unused_2, 8);
    EXPECT_STREQ(c.host_name, "host.lan");
    EXPECT_EQ(c.port, 4000);
    EXPECT_EQ(c.max_players, 4);
    EXPECT_EQ(c.sound_on, 1);
    EXPECT_EQ(c.resolution, 2);
    EXPECT_EQ(c.width, 1018);
    EXPECT_EQ(c.height, 724);
    EXPECT_EQ(c.clock_step, 3);
}

struct ShortCase {
    const char* name;
    const char* text;
    int port, max_players, sound_on, resolution, clock_step;
    const char* host_name;
    int width, height; // of the resolution the case ends with
};

// An item that cannot be read leaves it and every later field as it was (zero).
const ShortCase ShortCases[] = {
    {"ends after host", "a\nb\nc\n0\n0\nh\n", 0, 0, 0, 0, 0, "h", 634, 436},
    {"ends after port", "a\nb\nc\n0\n0\nh\n99\n", 99, 0, 0, 0, 0, "h", 634, 436},
    {"malformed max_players", "a\nb\nc\n0\n0\nh\n99\nx2\n1\n1\n10\n", 99, 0, 0, 0, 0, "h", 634, 436},
    {"sign without digits", "a\nb\nc\n0\n0\nh\n99\n-\n1\n1\n10\n", 99, 0, 0, 0, 0, "h", 634, 436},
    {"malformed unused item", "a\nb\nc\nq\n0\nh\n99\n2\n1\n1\n10\n", 0, 0, 0, 0, 0, "", 634, 436},
    {"empty file", "", 0, 0, 0, 0, 0, "", 634, 436},
    {"negative players make a client", "a\nb\nc\n0\n0\nh\n5\n-3\n1\n0\n10\n", 5, -3, 1, 0, 10, "h", 634, 436},
};

void PrintTo(const ShortCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigShort : public testing::TestWithParam<ShortCase> {};

TEST_P(ConfigShort, KeepsUnreadFields)
{
    const ShortCase& t = GetParam();
    Config c = parse(t.text);
    EXPECT_EQ(c.port, t.port);
    EXPECT_EQ(c.max_players, t.max_players);
    EXPECT_EQ(c.sound_on, t.sound_on);
    EXPECT_EQ(c.resolution, t.resolution);
    EXPECT_EQ(c.clock_step, t.clock_step);
    EXPECT_STREQ(c.host_name, t.host_name);
    EXPECT_EQ(c.width, t.width);
    EXPECT_EQ(c.height, t.height);
}

INSTANTIATE_TEST_SUITE_P(Items, ConfigShort, testing::ValuesIn(ShortCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return n;
});

TEST(ConfigParse, TwoWordsOnTheFirstLineShiftEveryItem)
{
    Config c = parse("Jan Kowalski\nKow\nJK\n0\n0\nhost\n27960\n1\n1\n1\n10\n");
    EXPECT_STREQ(c.name_a, "Jan");
    EXPECT_STREQ(c.name_b, "Kowalski");
    EXPECT_STREQ(c.nick, "Kow");
    EXPECT_EQ(c.unused_1, 0); // "JK" is no number: nothing from here on is read
    EXPECT_STREQ(c.host_name, "");
    EXPECT_EQ(c.port, 0);
    EXPECT_EQ(c.max_players, 0);
}

TEST(ConfigParse, AnyWhiteSpaceSeparatesItems)
{
    Config c = parse("  a\tb  c 1 2\r\nh 3 4 5 0 6");
    EXPECT_STREQ(c.nick, "c");
    EXPECT_EQ(c.port, 3);
    EXPECT_EQ(c.clock_step, 6);
}

TEST(ConfigParse, NumberFollowedByLettersLeavesTheLettersForTheNextItem)
{
    Config c = parse("a\nb\nc\n12abc\n");
    EXPECT_EQ(c.unused_1, 12);
    EXPECT_EQ(c.unused_2, 0); // "abc" is not a number
}

TEST(ConfigParse, ClassicKeyAfterTheElevenItems)
{
    constexpr const char* Items = "a\nb\nc\n0\n0\nh\n27960\n1\n1\n1\n10\n";
    struct Case {
        std::string after;
        int classic;
    } cases[] = {
        {"", 0},
        {"classic 1\n", 1},
        {"classic 0\n", 0},
        {"classic yes\n", 0},          // only 1 asks for it
        {"bots 3\nclassic 1\n", 1},    // other keys are passed over
        {"classic 1\nclassic 0\n", 0}, // the last one counts
        {"classic\n", 0},              // a key without a value
    };
    for (const Case& c : cases) EXPECT_EQ(parse((Items + c.after).c_str()).classic, c.classic) << c.after;
    // A file that ends early has no key lines: "classic" would be read as an item.
    EXPECT_EQ(parse("a\nb\nc\n0\n0\nh\n27960\n1\n1\nclassic 1\n").classic, 0);
}

// A value out of range falls back to its default with one warning naming it; nothing is cut or clamped
// into some other valid value. The base is a valid client file; each case changes one item.
struct RangeCase {
    const char* name;
    int item;          // 1 to 11
    const char* value; // what the file holds there
    const char* named; // the warning quotes it
};

const RangeCase RangeCases[] = {
    {"port_zero", 7, "0", "0"},
    {"port_above_16_bits", 7, "70000", "70000"},
    {"port_negative", 7, "-5", "-5"},
    {"port_beyond_i32", 7, "99999999999", "2147483648"},
    {"window_size_3", 10, "3", "3"},
    {"window_size_negative", 10, "-1", "-1"},
    {"players_17", 8, "17", "17"},
    {"players_huge", 8, "99999999999", "2147483648"},
    {"clock_step_negative", 11, "-2", "-2"},
    {"host_with_underscore", 6, "bad_host", "bad_host"},
    {"host_dotted_out_of_range", 6, "300.1.2.3", "300.1.2.3"},
    {"host_five_parts", 6, "1.2.3.4.5", "1.2.3.4.5"},
    {"host_empty_label", 6, "lan..box", "lan..box"},
    {"host_starting_with_hyphen", 6, "-lan", "-lan"},
    {"host_too_long", 6,
     "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh.hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh."
     "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhh.lan",
     "hhhh"},
    {"nick_sixteen_characters", 3, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
    {"nick_not_ascii", 3, "Bj\xc3\xb6rn", "Bj"},
    {"first_name_too_long", 1, "Maximilianstrasse", "Maximilianstrasse"},
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigRange : public testing::TestWithParam<RangeCase> {};

TEST_P(ConfigRange, FallsBackToTheDefaultWithOneWarning)
{
    const RangeCase& t = GetParam();
    const char* items[11] = {"Anna", "Berg", "Annie", "0", "0", "10.0.0.2", "4000", "0", "1", "2", "5"};
    items[t.item - 1] = t.value;
    std::string text;
    for (const char* item : items) text += std::string(item) + "\n";
    g_world.config = Config{};
    ConfigWarnings warnings;
    config_parse(text.c_str(), &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(t.named), std::string::npos) << warnings[0];

    // The shipped default where the bad value stood, every other item as the file has it.
    Config defaults;
    g_world.config = Config{};
    config_parse(DefaultConfigText);
    defaults = g_world.config;
    Config expected;
    g_world.config = Config{};
    config_parse("Anna Berg Annie 0 0 10.0.0.2 4000 0 1 2 5");
    expected = g_world.config;
    switch (t.item) {
    case 1:
        text_copy(expected.name_a, defaults.name_a);
        break;
    case 3:
        text_copy(expected.nick, defaults.nick);
        break;
    case 6:
        text_copy(expected.host_name, defaults.host_name);
        break;
    case 7:
        expected.port = defaults.port;
        break;
    case 8:
        expected.max_players = defaults.max_players;
        break;
    case 10:
        expected.resolution = defaults.resolution;
        expected.width = defaults.width;
        expected.height = defaults.height;
        break;
    case 11:
        expected.clock_step = defaults.clock_step;
        break;
    }
    g_world.config = Config{};
    config_parse(text.c_str());
    EXPECT_TRUE(g_world.config == expected) << config_text();
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigRange, testing::ValuesIn(RangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigParse, ValuesAtTheEdgesOfTheirRangesAreTaken)
{
    ConfigWarnings warnings;
    g_world.config = Config{};
    config_parse("ABCDEFGHIJKLMNO b ~!@#$%^&*()_+ 0 0 0x7f.1 65535 16 1 0 0", &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    EXPECT_STREQ(g_world.config.name_a, "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(g_world.config.host_name, "0x7f.1");
    EXPECT_EQ(g_world.config.port, 65535);
    EXPECT_EQ(g_world.config.max_players, 16);
    EXPECT_EQ(g_world.config.width, 634);
    EXPECT_EQ(g_world.config.clock_step, 0);

    g_world.config = Config{};
    config_parse("a b c 0 0 lan-box.home 1 -7 0 2 1200000", &warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(g_world.config.port, 1);
    EXPECT_EQ(g_world.config.max_players, -7); // a client
    EXPECT_EQ(g_world.config.width, 1018);
    EXPECT_EQ(g_world.config.clock_step, 1200000);
}

TEST(ConfigHost, NamesAndEveryClassicDottedFormAreHosts)
{
    for (const char* good : {"localhost", "localhost.", "lan-box", "a.b.c", "Host9.lan", "10.1.2.3", "127.1",
                             "10.0.258", "0x7f.0.0.1", "255.255.255.255", "4294967295", "017.0.0.1"}) {
        EXPECT_TRUE(config_host_valid(good)) << good;
    }
    for (const char* bad : {"", "1.2.3.4.5", "256.1.1.1", "10.0.65536", "4294967296", "1..2", "1.2.3.", "08.1.1.1",
                            "0x", "box_1", "a b", ".box", "-box", "9box"}) {
        EXPECT_FALSE(config_host_valid(bad)) << '"' << bad << '"';
    }
}

TEST(ConfigKeys, LinesAfterTheElevenItemsAreReadAndUnknownOnesKept)
{
    const char* text = "a b c 0 0 h 1 1 1 1 10\n"
                       "# my note\n"
                       "\n"
                       "data /opt/skarvel data\r\n"
                       "from_a_later_version 3\n";
    ConfigWarnings warnings;
    g_world.config = Config{};
    config_parse(text, &warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(g_world.config.clock_step, 10);
    EXPECT_STREQ(g_world.config.data_dir, "/opt/skarvel data");
    // Unknown and comment lines go back as they were; a known key with its value now.
    text_copy(g_world.config.data_dir, "/srv/pics");
    EXPECT_EQ(config_text(), "a\nb\nc\n0\n0\nh\n1\n1\n1\n1\n10\n# my note\n\ndata /srv/pics\nfrom_a_later_version 3\n");

    // A key at its default is not written; one set in memory is added after the other lines.
    g_world.config = Config{};
    config_parse("a b c 0 0 h 1 1 1 1 10\nother thing\n");
    EXPECT_EQ(config_text(), "a\nb\nc\n0\n0\nh\n1\n1\n1\n1\n10\nother thing\n");
    text_copy(g_world.config.data_dir, "/srv/pics");
    EXPECT_EQ(config_text(), "a\nb\nc\n0\n0\nh\n1\n1\n1\n1\n10\nother thing\ndata /srv/pics\n");

    // A known key without a usable value warns and keeps the default.
    g_world.config = Config{};
    config_parse("a b c 0 0 h 1 1 1 1 10\ndata\n", &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("data"), std::string::npos);
    EXPECT_STREQ(g_world.config.data_dir, "");
}

TEST(ConfigKeys, AFileThatEndsEarlyHasNoKeyLines)
{
    g_world.config = Config{};
    config_parse("a b c 0 0 h 1 1 1 1\ndata /x\n");
    EXPECT_EQ(g_world.config.clock_step, 0); // "data" is no number: item 11 and everything after it stay unread
    EXPECT_STREQ(g_world.config.data_dir, "");
}

TEST(ConfigText, WhatIsWrittenReadsBackTheSame)
{
    g_world.config = Config{};
    config_parse("Kasia Nowak KN -4 9 10.0.0.2 4444 -1 1 2 3\ndata /d\nfuture 1\n");
    Config before = g_world.config;
    std::string text = config_text();
    g_world.config = Config{};
    config_parse(text.c_str());
    EXPECT_TRUE(g_world.config == before);
    EXPECT_EQ(config_text(), text);
}

struct KeyCase {
    const char* lines; // after the eleven items
    int32_t scale;
    int32_t fullscreen;
};

TEST(ConfigKeys, WindowKeysAfterTheElevenItems)
{
    const KeyCase cases[] = {
        {"", ScaleFit, 0},
        {"scale integer\n", ScaleInteger, 0},
        {"scale smooth\nfullscreen 1\n", ScaleSmooth, 1},
        {"fullscreen 1\r\nscale fit\r\n", ScaleFit, 1},
        {"  scale   integer  \n", ScaleInteger, 0},
        // Values a key does not take leave its default; later lines still count; unknown keys are skipped.
        {"scale huge\nfullscreen yes\n", ScaleFit, 0},
        {"scale\nfullscreen\n", ScaleFit, 0},
        {"# a note\nfrom_a_later_version 3\nscale smooth\n", ScaleSmooth, 0},
        {"scale integer\nscale smooth\n", ScaleSmooth, 0},
    };
    for (const KeyCase& c : cases) {
        std::string text = std::string("a b c 0 0 h 1 1 1 1 10\n") + c.lines;
        Config got = parse(text.c_str());
        EXPECT_EQ(got.scale, c.scale) << c.lines;
        EXPECT_EQ(got.fullscreen, c.fullscreen) << c.lines;
        EXPECT_EQ(got.clock_step, 10) << c.lines;
    }
    // A value it does not take warns; --save writes the keys only when they are not at their defaults.
    ConfigWarnings warnings;
    g_world.config = Config{};
    config_parse("a b c 0 0 h 1 1 1 1 10\nscale huge\n", &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("scale"), std::string::npos) << warnings[0];
    EXPECT_EQ(config_text().find("scale"), std::string::npos) << config_text();
    g_world.config.scale = ScaleInteger;
    g_world.config.fullscreen = 1;
    EXPECT_NE(config_text().find("\nscale integer\nfullscreen 1\n"), std::string::npos) << config_text();
    parse(config_text().c_str());
    EXPECT_EQ(g_world.config.scale, ScaleInteger);
    EXPECT_EQ(g_world.config.fullscreen, 1);

    // A file that ends early never reads keys: "scale" is no number for item 11.
    Config early = parse("a b c 0 0 h 1 1 1 1\nscale integer\n");
    EXPECT_EQ(early.scale, ScaleFit);
    EXPECT_EQ(early.clock_step, 0);
}

class ConfigFile : public testing::Test {
  protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("skarvel-config-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(ConfigFile, MissingFileGivesTheShippedDefaults)
{
    memset((void*)&g_world.config, 0x55, sizeof g_world.config); // garbage the load must replace
    ConfigWarnings warnings;
    EXPECT_FALSE(config_load(path("none.cfg").c_str(), &warnings));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(g_world.config.max_players, 1);
    EXPECT_EQ(g_world.config.sound_on, 1);
    EXPECT_EQ(g_world.config.resolution, 1);
    EXPECT_EQ(g_world.config.port, 27960);
    EXPECT_EQ(g_world.config.clock_step, 10);
    EXPECT_EQ(g_world.config.width, 794);
    EXPECT_STREQ(g_world.config.data_dir, "");
}

TEST_F(ConfigFile, PresentFileIsReadAndShortOneLeavesZeros)
{
    std::ofstream(path("short.cfg")) << "Kasia\nNowak\nKN\n0\n0\n10.0.0.2\n4444\n0\n";
    EXPECT_TRUE(config_load(path("short.cfg").c_str(), nullptr));
    EXPECT_STREQ(g_world.config.nick, "KN");
    EXPECT_EQ(g_world.config.port, 4444);
    EXPECT_EQ(g_world.config.max_players, 0);
    EXPECT_EQ(g_world.config.sound_on, 0);
    EXPECT_EQ(g_world.config.clock_step, 0);
    EXPECT_EQ(g_world.config.width, 634);
}

TEST_F(ConfigFile, WriteMakesTheFolderAndReplacesTheFileWhole)
{
    config_defaults();
    g_world.config.port = 5000;
    std::string target = path("deep/er/config.cfg");
    std::string error;
    ASSERT_TRUE(config_write(target.c_str(), &error)) << error;
    ASSERT_TRUE(config_load(target.c_str(), nullptr));
    EXPECT_EQ(g_world.config.port, 5000);
    EXPECT_FALSE(std::filesystem::exists(target + ".new"));

    // A folder where the file should be: the write fails with a reason and leaves nothing behind.
    std::filesystem::create_directories(path("taken"));
    EXPECT_FALSE(config_write(path("taken").c_str(), &error));
    EXPECT_NE(error.find("taken"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path("taken.new")));
}

TEST(ConfigShipped, TheShippedFileHoldsTheDefaults)
{
    std::ifstream in(std::string(SKARVEL_SOURCE_DIR) + "/data/system/config.cfg");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, DefaultConfigText);
}

} // namespace

namespace {

TEST(ConfigKeys, BotsKeyAfterTheElevenItems)
{
    const char* items = "a\nb\nc\n0\n0\nh\n1\n4\n1\n1\n10\n";
    struct Case {
        const char* keys;
        int32_t bots;
    } cases[] = {
        {"", BotOff}, // an old file starts as before
        {"bots hard\n", BotHard},
        {"bots easy\n", BotEasy},
        {"bots off\n", BotOff},
        {"colour red\nbots normal\n", BotNormal}, // keys it does not know are passed over
        {"bots loud\n", BotOff},                  // so is a word that is no level
        {"bots\n", BotOff},
    };
    for (const Case& c : cases) {
        Config k = parse((std::string(items) + c.keys).c_str());
        EXPECT_EQ(k.bots, c.bots) << c.keys;
        EXPECT_EQ(k.clock_step, 10) << c.keys;
    }
    // A file cut short before its eleventh item has no key lines: the word is no key.
    EXPECT_EQ(parse("a\nb\nc\n0\n0\nh\n1\n4\n1\n1\nbots hard\n").bots, BotOff);
}

} // namespace

// The first run's nick from the system's user name: a valid nick whatever the system gives.
TEST(ConfigNickFromUser, EveryUserNameBecomesAValidNickOrNone)
{
    struct Case {
        const char* user;
        const char* nick; // nullptr: none made
    };
    const Case cases[] = {
        {"ann", "ann"},
        {"Ann Marie Smith", "Ann_Marie_Smith"},
        {"a-very-long-user-name", "a-very-long-use"},
        {"J\xc3\xb6rg", "Jrg"},       // what is not ASCII is left out
        {"tab\there", "tabhere"},
        {"", nullptr},
        {"\xe5\xbc\xa0\xe4\xbc\x9f", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char out[16] = "kept";
        const bool made = config_nick_from_user(c.user, out);
        EXPECT_EQ(made, c.nick != nullptr) << (c.user ? c.user : "(null)");
        EXPECT_STREQ(out, c.nick ? c.nick : "kept");
        if (made) {
            EXPECT_TRUE(config_name_valid(out)) << out;
        }
    }
}
