// The start screen through its keys: opening from the settings, moving, changing and typing, what Enter and a click
// ask for, and the settings each start leaves.
#include <gtest/gtest.h>

#include <string>

#include "world/bindings.h"
#include "world/config.h"
#include "shell/start_keys.h"
#include "world/start_screen.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Keys reach the screen as key codes. The period's code is 190, not the character '.', which is
// why type() has to translate it.
constexpr int KeyEnter = 13, KeyBackspace = 8, KeyPeriod = 190;

// The screen state g_start and the settings in g_world are globals shared by all the tests, so
// each test starts by resetting the settings and opening the screen again. The player count has to
// be set before the opening, because that is when the screen copies the settings.
struct StartScreenTest : ::testing::Test {
    void SetUp() override
    {
        config_defaults();
        g_world.config.max_players = 4;
        start_screen_open("");
    }
    // Appends a found host straight to the list, with no network involved. The row shows 1 of 2
    // players, so there is room to join; `full` is not written here, and a test that wants a full
    // game sets it itself.
    void add_host(const char* nick, const char* address, int port)
    {
        StartHostRow& h = g_start.hosts[g_start.host_count++];
        text_copy(h.nick, nick);
        text_copy(h.address, address);
        h.port = port;
        h.joined = 1;
        h.max_players = 2;
    }
    // Sends each character as a key code, so letters must be given as capitals: "A" without shift
    // types "a", and with shift it types "A". Digits go through as they are.
    void type(const char* keys, bool shift = false)
    {
        for (const char* k = keys; *k; k++) start_screen_key(*k == '.' ? KeyPeriod : *k, shift);
    }
};

TEST_F(StartScreenTest, OpensWithTheSettingsChoices)
{
    EXPECT_EQ(g_start.open, 1);
    EXPECT_EQ(g_start.players, 4);
    EXPECT_EQ(g_start.bots, g_world.config.bots);
    EXPECT_EQ(g_start.resolution, g_world.config.resolution);
    EXPECT_STREQ(g_start.nick, g_world.config.nick);
    EXPECT_EQ(g_start.focus, StartRowHost);
    EXPECT_STREQ(g_start.address, "");

    // A client's settings open on its host's address, ready for Enter.
    g_world.config.max_players = 0;
    text_copy(g_world.config.host_name, "10.0.0.7");
    start_screen_open("The host left");
    EXPECT_EQ(g_start.focus, StartRowAddress);
    EXPECT_STREQ(g_start.address, "10.0.0.7");
    EXPECT_STREQ(g_start.note, "The host left");
    EXPECT_EQ(g_start.players, 2) << "no host count in a client's settings: two";
    EXPECT_EQ(start_screen_key(KeyEnter, false), StartAction::JoinAddress);
}

TEST_F(StartScreenTest, ArrowsMoveAroundAllRowsAndChangeValuesWithinTheirRanges)
{
    add_host("Hana", "127.0.0.1", 27960);
    // Rows count from 0 with the found hosts last, so with one host the last row is
    // StartRowFirstHost and the number of rows is one more.
    int rows = StartRowFirstHost + 1;
    // One press for each row: the last, with i equal to rows, expects i % rows = 0, the wrap from
    // the host back to the top.
    for (int i = 1; i <= rows; i++) {
        start_screen_key(KeyDown, false);
        EXPECT_EQ(g_start.focus, i % rows);
    }
    start_screen_key(KeyUp, false);
    EXPECT_EQ(g_start.focus, rows - 1) << "up from the first row wraps to the last host";

    g_start.focus = StartRowPlayers;
    struct Step {
        int key, players;
    };
    // The steps build on each other and cross both ends of the range 1 to 16: 15, 16, 1, 16, 15.
    // The closing check of this test relies on the 15 left here.
    g_start.players = 15;
    for (Step s : {Step{KeyRight, 16}, Step{KeyRight, 1}, Step{KeyLeft, 16}, Step{KeyLeft, 15}}) {
        start_screen_key(s.key, false);
        EXPECT_EQ(g_start.players, s.players);
    }
    g_start.focus = StartRowBots;
    g_start.bots = BotHard;
    start_screen_key(KeyRight, false);
    EXPECT_EQ(g_start.bots, BotOff);
    start_screen_key(KeyLeft, false);
    EXPECT_EQ(g_start.bots, BotHard);
    g_start.focus = StartRowWindow;
    // Three window sizes, indexed 0 to 2, so Right from 2 wraps to 0.
    g_start.resolution = 2;
    start_screen_key(KeyRight, false);
    EXPECT_EQ(g_start.resolution, 0);
    start_screen_key(KeyLeft, false);
    EXPECT_EQ(g_start.resolution, 2);
    g_start.focus = StartRowSound;
    // Read first, so the check holds whichever way the sound setting starts. The result must be
    // exactly 0 or 1.
    int sound = g_start.sound_on;
    start_screen_key(KeyRight, false);
    EXPECT_EQ(g_start.sound_on, !sound);
    // Arrows elsewhere change nothing.
    g_start.focus = StartRowHost;
    start_screen_key(KeyRight, false);
    EXPECT_EQ(g_start.players, 15);
}

TEST_F(StartScreenTest, TypingEditsOnlyTheFocusedTextWithinItsRules)
{
    g_start.focus = StartRowNick;
    // The nick opens filled from the settings and is emptied by key. The loop ends only because
    // each Backspace shortens the text.
    start_screen_key(KeyBackspace, false);
    while (g_start.nick[0]) start_screen_key(KeyBackspace, false);
    type("A");
    type("BC", true);
    type("12.");
    EXPECT_STREQ(g_start.nick, "aBC12") << "no dots in a nick";
    // Five characters are already there and these are 17 more, so the first ten fit and the last
    // seven are dropped.
    type("DEFGHIJKLMNOPQRST");
    EXPECT_EQ(std::string(g_start.nick).size(), 15u) << "a nick holds 15 characters";
    EXPECT_STREQ(g_start.address, "");

    g_start.focus = StartRowAddress;
    type("10.0.0.5");
    EXPECT_STREQ(g_start.address, "10.0.0.5");
    start_screen_key(KeyBackspace, false);
    EXPECT_STREQ(g_start.address, "10.0.0.");
    EXPECT_EQ(std::string(g_start.nick).size(), 15u);
}

// The keys are the binding table's: a rebound menu key moves and the old one types instead. A focus left on a host
// that has gone is held on the last row first, so what is typed then lands in the address.
TEST_F(StartScreenTest, KeysAreTheBindingTablesAndTheFocusStaysOnARowThatExists)
{
    // The screen is not reopened after this, so the key handler has to look the binding up at each
    // press.
    ASSERT_TRUE(bindings_read_keys(&g_world.config.bindings, ActMenuDown, "J"));
    g_start.focus = StartRowHost;
    start_screen_key(KeyDown, false);
    EXPECT_EQ(g_start.focus, StartRowHost) << "Down is no longer bound";
    start_screen_key('J', false);
    EXPECT_EQ(g_start.focus, StartRowPlayers);

    add_host("Hana", "127.0.0.1", 27960);
    g_start.focus = StartRowFirstHost;
    g_start.host_count = 0;
    // K rather than J, because J now moves the focus instead of typing.
    type("K");
    EXPECT_EQ(g_start.focus, StartRowAddress);
    EXPECT_STREQ(g_start.address, "k");
}

TEST_F(StartScreenTest, EnterAndClicksAskForTheRowsStart)
{
    add_host("Hana", "192.168.1.20", 27961);
    add_host("Olle", "192.168.1.21", 27960);
    // The host case comes last on purpose: the chosen_host check after the loop reads what it
    // left, the focused row minus StartRowFirstHost, here 1.
    struct Case {
        int focus;
        StartAction action;
    } cases[] = {
        {StartRowHost, StartAction::Host},
        {StartRowPlayers, StartAction::Host},
        {StartRowSound, StartAction::Host},
        {StartRowAddress, StartAction::None}, // nothing typed
        {StartRowFirstHost + 1, StartAction::JoinFound},
    };
    for (const Case& c : cases) {
        g_start.focus = c.focus;
        EXPECT_EQ(start_screen_key(KeyEnter, false), c.action) << "row " << c.focus;
    }
    EXPECT_EQ(g_start.chosen_host, 1);
    EXPECT_EQ(start_screen_key(KeyEscape, false), StartAction::Quit);

    // Clicks: a value row changes its value, the host row and a found host start.
    int players = g_start.players;
    EXPECT_EQ(start_screen_click_row(StartRowPlayers), StartAction::None);
    // A click steps the value up as Right does, with the same wrap: 4 becomes 5, and 16 % 16 + 1
    // gives 1.
    EXPECT_EQ(g_start.players, players % 16 + 1);
    EXPECT_EQ(start_screen_click_row(-1), StartAction::None);
    EXPECT_EQ(start_screen_click_row(StartRowFirstHost + 2), StartAction::None) << "no third host";
    EXPECT_EQ(start_screen_click_row(StartRowFirstHost), StartAction::JoinFound);
    EXPECT_EQ(g_start.chosen_host, 0);
    EXPECT_EQ(start_screen_click_row(StartRowHost), StartAction::Host);

    // Without a nick there is nothing to host with.
    g_start.nick[0] = '\0';
    EXPECT_EQ(start_screen_click_row(StartRowHost), StartAction::None);
}

// A full game is listed but never tried: Enter and a click on it say so and start nothing.
TEST_F(StartScreenTest, AFullGameIsListedButNotJoined)
{
    add_host("Solo", "192.168.1.30", 27960);
    g_start.hosts[0].joined = 1;
    g_start.hosts[0].max_players = 1;
    g_start.hosts[0].full = 1;
    add_host("Olle", "192.168.1.21", 27961);
    // No host is chosen beforehand, so a refused start that still stored its row, index 0, would
    // show in the check below.
    g_start.chosen_host = -1;
    g_start.focus = StartRowFirstHost;
    EXPECT_EQ(start_screen_key(KeyEnter, false), StartAction::None);
    EXPECT_STREQ(g_start.note, "That game is full");
    EXPECT_EQ(start_screen_click_row(StartRowFirstHost), StartAction::None);
    EXPECT_EQ(g_start.chosen_host, -1);
    EXPECT_EQ(start_screen_click_row(StartRowFirstHost + 1), StartAction::JoinFound);
    EXPECT_EQ(g_start.chosen_host, 1);
}

// The three starts are applied in turn to the same settings without a reset, so each also shows
// what it leaves alone from the one before.
TEST_F(StartScreenTest, EachStartLeavesItsSettings)
{
    add_host("Hana", "192.168.1.20", 27961);
    g_start.players = 6;
    g_start.bots = BotEasy;
    g_start.resolution = 2;
    g_start.sound_on = 0;
    text_copy(g_start.nick, "Zed");
    start_screen_apply(StartAction::Host);
    EXPECT_EQ(g_world.config.max_players, 6);
    EXPECT_EQ(g_world.config.bots, BotEasy);
    EXPECT_EQ(g_world.config.width, Resolutions[2].width);
    EXPECT_EQ(g_world.config.height, Resolutions[2].height);
    EXPECT_EQ(g_world.config.sound_on, 0);
    EXPECT_STREQ(g_world.config.nick, "Zed");

    // Enter or a click on a host row normally sets this index; applying JoinFound reads the
    // address and port from that row.
    g_start.chosen_host = 0;
    start_screen_apply(StartAction::JoinFound);
    // Zero players marks a client's settings, replacing the 6 that hosting left.
    EXPECT_EQ(g_world.config.max_players, 0);
    EXPECT_STREQ(g_world.config.host_name, "192.168.1.20");
    EXPECT_EQ(g_world.config.port, 27961);

    text_copy(g_start.address, "10.1.1.1");
    start_screen_apply(StartAction::JoinAddress);
    EXPECT_STREQ(g_world.config.host_name, "10.1.1.1");
    EXPECT_EQ(g_world.config.port, 27961) << "a typed address keeps the port";
}

} // namespace
