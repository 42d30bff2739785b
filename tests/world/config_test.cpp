// Settings file: item order, early end, malformed numbers, bounds, cut words, missing file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "world/config.h"

namespace {

Config parse(const char* text)
{
    memset(&g_config, 0, sizeof g_config);
    config_parse(text);
    return g_config;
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

struct BoundCase {
    const char* text;
    int resolution, width, height, max_players;
};

const BoundCase BoundCases[] = {
    {"a b c 0 0 h 1 1 1 0 10", 0, 634, 436, 1},
    {"a b c 0 0 h 1 1 1 2 10", 2, 1018, 724, 1},
    {"a b c 0 0 h 1 1 1 3 10", 1, 794, 556, 1},
    {"a b c 0 0 h 1 1 1 -1 10", 1, 794, 556, 1},
    {"a b c 0 0 h 1 16 1 1 10", 1, 794, 556, 16},
    {"a b c 0 0 h 1 17 1 1 10", 1, 794, 556, 16},
    {"a b c 0 0 h 1 99999999999 1 1 10", 1, 794, 556, 16},
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ConfigBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(ConfigBounds, ClampsToWhatTheGameCanHold)
{
    Config c = parse(GetParam().text);
    EXPECT_EQ(c.resolution, GetParam().resolution);
    EXPECT_EQ(c.width, GetParam().width);
    EXPECT_EQ(c.height, GetParam().height);
    EXPECT_EQ(c.max_players, GetParam().max_players);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigBounds, testing::ValuesIn(BoundCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ConfigParse, LongWordsAreCutToTheirFields)
{
    std::string host(300, 'h');
    std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ b c 0 0 " + host + " 5 1 1 1 10";
    Config c = parse(text.c_str());
    EXPECT_STREQ(c.name_a, "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(c.name_b, "b");
    EXPECT_EQ(strlen(c.host_name), 127u);
    EXPECT_EQ(c.port, 5); // the rest of a long word is consumed, not read as the next item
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
    // A file that ends early never reads keys: "scale" is no number for item 11.
    Config early = parse("a b c 0 0 h 1 1 1 1\nscale integer\n");
    EXPECT_EQ(early.scale, ScaleFit);
    EXPECT_EQ(early.clock_step, 0);
}

class ConfigFile : public testing::Test {
  protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() / ("skarvel-config-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path old_, dir_;
};

TEST_F(ConfigFile, MissingFileGivesTheShippedDefaults)
{
    memset(&g_config, 0x55, sizeof g_config);
    config_read();
    EXPECT_EQ(g_config.max_players, 1);
    EXPECT_EQ(g_config.sound_on, 1);
    EXPECT_EQ(g_config.resolution, 1);
    EXPECT_EQ(g_config.port, 27960);
    EXPECT_EQ(g_config.clock_step, 10);
    EXPECT_EQ(g_config.width, 794);
}

TEST_F(ConfigFile, PresentFileIsReadAndShortOneLeavesZeros)
{
    std::filesystem::create_directories("system");
    std::ofstream("system/config.cfg") << "Kasia\nNowak\nKN\n0\n0\n10.0.0.2\n4444\n0\n";
    config_read();
    EXPECT_STREQ(g_config.nick, "KN");
    EXPECT_EQ(g_config.port, 4444);
    EXPECT_EQ(g_config.max_players, 0);
    EXPECT_EQ(g_config.sound_on, 0);
    EXPECT_EQ(g_config.clock_step, 0);
    EXPECT_EQ(g_config.width, 634);
}

TEST(ConfigShipped, TheShippedFileHoldsTheDefaults)
{
    std::ifstream in(std::string(SKARVEL_SOURCE_DIR) + "/data/system/config.cfg");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, DefaultConfigText);
}

} // namespace
