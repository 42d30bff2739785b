// The lobby screen: the row a click chooses, the holders shown, the status line and the start prompt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/frame_fixture.h"
#include "render/hud.h"
#include "render/lobby.h"
#include "world/lobby_status.h"
#include "world/text.h"
#include "world/world.h"

namespace {

class Lobby : public FrameTest {
  protected:
    // The window re-made at one of the three sizes.
    void at_size(int resolution)
    {
        config_set_resolution(resolution);
        surface_destroy();
        frame_surface_create(false);
        W = g_fb.width;
        H = g_fb.height;
    }
};

struct ClickCase {
    int dy; // click_y relative to the window's centre row
    int code;
};

TEST_F(Lobby, AClickStrictlyInsideARowChoosesItsPosition)
{
    const ClickCase cases[] = {
        {-165, 0},
        {-166, -1},
        {-154, -1},
        {-155, 0},
        {-153, -1},
        {-152, 2}, // BLUE role 0, the gap, role 1
        {25, 1},
        {24, -1},
        {-166 + 13 * 7 + 1, 14}, // RED role 0, BLUE backup (low)
        {24 + 13 * 7 + 11, 15},
        {24 + 13 * 7 + 12, -1}, // RED's last row
    };
    for (const ClickCase& c : cases) {
        start(1);
        on_click(5000, H / 2 + c.dy); // x is never looked at
        ASSERT_TRUE(on_paint());
        EXPECT_EQ(g_world.players[0].position_code, c.code) << "click at H + " << c.dy;
        EXPECT_EQ(g_input.click_pending, 0);
        ASSERT_TRUE(on_paint());
        EXPECT_EQ(g_world.players[0].position_code, c.code) << "a click is acted on once";
        on_destroy();
    }
}

TEST_F(Lobby, ClickingOnesOwnRowGivesItUp)
{
    start(1);
    on_click(0, H / 2 - 165);
    ASSERT_TRUE(on_paint());
    ASSERT_EQ(g_world.players[0].position_code, 0);
    on_click(0, H / 2 - 165);
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_world.players[0].position_code, -1);
}

// The click is acted on just after its row is drawn: in the click's frame the rows up to it still show the old
// holders and the rows after it the new ones; the next frame shows the new ones everywhere.
TEST_F(Lobby, AClickTakesEffectFromTheRowsDrawnAfterItsOwn)
{
    struct MoveCase {
        int from, to;                  // position codes: BLUE rows are drawn before RED ones
        bool from_held_in_click_frame; // the old row, as the click's frame shows it
    };
    const MoveCase cases[] = {
        {1, 0, false}, // RED row 0 comes after the clicked BLUE row 0: already free
        {0, 1, true},  // BLUE row 0 comes before the clicked RED row 0: still held
    };
    auto row_y = [&](int code) { return H / 2 + lobby_row_offset(code & 1, code / 2) + 1; };
    auto shows = [&](int code, bool held) {
        std::string text =
            std::string(RoleLabels[code / 2]) + (held ? "    Skater (Player One)" : "    ------ (------ ------)");
        uint32_t colour = held ? (code & 1 ? 0xC06020 : 0x2060C0) : 0x808080;
        return drawn(W / 2 - 301, row_y(code), text.c_str(), colour);
    };
    for (const MoveCase& c : cases) {
        start(1);
        host_choose_position(c.from);
        ASSERT_TRUE(on_paint());
        on_click(0, row_y(c.to));
        ASSERT_TRUE(on_paint());
        ASSERT_EQ(g_world.players[0].position_code, c.to);
        EXPECT_TRUE(shows(c.to, false)) << c.from << " to " << c.to << ": the clicked row is drawn before the click";
        EXPECT_TRUE(shows(c.from, c.from_held_in_click_frame)) << c.from << " to " << c.to;
        ASSERT_TRUE(on_paint());
        EXPECT_TRUE(shows(c.to, true)) << c.from << " to " << c.to;
        EXPECT_TRUE(shows(c.from, false)) << c.from << " to " << c.to;
        on_destroy();
    }
}

TEST_F(Lobby, RowsShowTheHighestHolderOrDashesInGrey)
{
    start(1);
    g_world.match.player_count = 3; // as the host sees a lobby of three
    g_world.players[0].position_code = 7;
    text_copy(g_world.players[0].nick, "Host");
    g_world.players[1].position_code = 4;
    text_copy(g_world.players[1].nick, "Low");
    text_copy(g_world.players[1].name_a, "A");
    text_copy(g_world.players[1].name_b, "B");
    g_world.players[2].position_code = 4;
    text_copy(g_world.players[2].nick, "High");
    text_copy(g_world.players[2].name_a, "Carl");
    text_copy(g_world.players[2].name_b, "Dahl");
    ASSERT_TRUE(on_paint());
    int x = W / 2 - 301;
    EXPECT_TRUE(
        drawn(x, H / 2 - 166 + 26 + 1, (std::string(RoleLabels[2]) + "    High (Carl Dahl)").c_str(), 0x2060C0));
    EXPECT_FALSE(drawn(x, H / 2 - 166 + 26 + 1, (std::string(RoleLabels[2]) + "    Low (A B)").c_str(), 0x2060C0));
    EXPECT_TRUE(
        drawn(x + 1, H / 2 - 166 + 26, (std::string(RoleLabels[2]) + "    High (Carl Dahl)").c_str(), ShadowColour));
    EXPECT_TRUE(
        drawn(x, H / 2 + 24 + 13 * 3 + 1, (std::string(RoleLabels[3]) + "    Host (Player One)").c_str(), 0xC06020));
    EXPECT_TRUE(
        drawn(x, H / 2 - 166 + 1, (std::string(RoleLabels[0]) + "    ------ (------ ------)").c_str(), 0x808080));
    EXPECT_TRUE(drawn(x, H / 2 + 24 + 13 * 7 + 1, (std::string(RoleLabels[7]) + "    ------ (------ ------)").c_str(),
                      0x808080));
}

TEST_F(Lobby, NamesFillingTheirFieldsCompletelyStayInsideTheRow)
{
    start(1);
    Player& p = g_world.players[0];
    p.position_code = 0;
    memset(p.nick, 'N', sizeof p.nick); // no terminator anywhere
    memset(p.name_a, 'A', sizeof p.name_a);
    memset(p.name_b, 'B', sizeof p.name_b);
    ASSERT_TRUE(on_paint());
    std::string row = std::string("Attack (center)    ") + std::string(15, 'N') + " (" + std::string(31, 'A') + " " +
                      std::string(31, 'B') + ")";
    EXPECT_TRUE(drawn(W / 2 - 301, H / 2 - 166 + 1, row.c_str(), 0x2060C0));
}

TEST_F(Lobby, FixedTextsAndThePromptSitAroundTheCentre)
{
    start(1);
    ASSERT_TRUE(on_paint());
    EXPECT_TRUE(drawn(W / 2 - 241, H / 2 - 181, "BLUE Team:", 0x0060FF));
    EXPECT_TRUE(drawn(W / 2 - 240, H / 2 - 180, "BLUE Team:", ShadowColour));
    EXPECT_TRUE(drawn(W / 2 - 237, H / 2 + 10, "RED Team:", 0xFF6000));
    EXPECT_TRUE(drawn(W / 2 - 127, H / 2 + 170, "Select your team and position.", 0x40FF40));
    EXPECT_FALSE(drawn(W / 2 - 57, H / 2 + 190, "Press S to start", 0xC0A050)) << "no position yet";
    host_choose_position(3);
    ASSERT_TRUE(on_paint()); // the lobby step finds every slot placed
    EXPECT_EQ(g_world.link.lobby_state, 1);
    EXPECT_TRUE(drawn(W / 2 - 57, H / 2 + 190, "Press S to start", 0xC0A050));
    EXPECT_TRUE(drawn(W / 2 - 56, H / 2 + 191, "Press S to start", ShadowColour));
}

struct StatusCase {
    bool host;
    int max_players;  // the host's setting
    int joined;       // host link
    int player_count; // client: from the lobby list
    int host_max;     // client: from the lobby list
    const char* text;
};

TEST_F(Lobby, StatusLineOnHostAndClient)
{
    const StatusCase cases[] = {
        {true, 4, 2, 0, 0, "Players connected: 2 / 4"},
        {true, 1, 0, 0, 0, "Players connected: 0 / 1"}, // a host whose port could not be opened
        {false, 0, 0, 3, 8, "Players connected: 3 / 8"},
        {false, 0, 0, 0, 1, "Players connected: 0 / 1"},
        {false, 0, 0, 5, 0, "     Server not found."},
    };
    for (const StatusCase& c : cases) {
        start(c.host ? 1 : 0);
        g_world.config.max_players = c.max_players;
        g_world.link.joined_count = c.joined;
        if (!c.host) {
            g_world.match.player_count = c.player_count;
            g_world.match.host_max_players = c.host_max;
        }
        char text[64];
        lobby_status_text(text, sizeof text);
        EXPECT_STREQ(text, c.text);
        draw_lobby_screen();
        EXPECT_TRUE(drawn(W / 2 - 101, H / 2 - 206, c.text, 0xE0C000));
        EXPECT_TRUE(drawn(W / 2 - 100, H / 2 - 205, c.text, ShadowColour));
        on_destroy();
    }
}

// What the link is doing, or what went wrong, takes the status line's place on host and client alike, in
// the status colour, until the note is cleared.
TEST_F(Lobby, LinkNotesTakeTheStatusLine)
{
    const struct {
        LobbyNote note;
        const char* detail;
        const char* text;
    } cases[] = {
        {LobbyNote::LookingUp, "lan-box", "Looking up lan-box..."},
        {LobbyNote::LookingForHost, "192.168.1.20:27960", "Looking for host 192.168.1.20:27960..."},
        {LobbyNote::NoAnswer, "10.0.0.2:27960", "No answer from 10.0.0.2:27960 - is the host running?"},
        {LobbyNote::NoHostNamed, "x", "No host named 'x'"},
        {LobbyNote::PortInUse, "27960", "Port 27960 is in use - is another game running here?"},
        {LobbyNote::PortUnusable, "80", "Port 80 cannot be opened"},
        {LobbyNote::NoNetwork, "", "No network: the game cannot open a socket"},
        {LobbyNote::LobbyFull, "", "The host's lobby is full"},
        {LobbyNote::MatchStarted, "", "The match has already started"},
    };
    for (int host = 0; host < 2; host++) {
        for (const auto& c : cases) {
            start(host);
            g_world.match.host_max_players = 4; // a client that has heard its host would show the count
            testing::internal::CaptureStderr();
            lobby_status_set(c.note, c.detail);
            std::string err = testing::internal::GetCapturedStderr();
            char text[192];
            lobby_status_text(text, sizeof text);
            EXPECT_STREQ(text, c.text);
            ASSERT_TRUE(on_paint());
            EXPECT_TRUE(shown(W / 2 - 101, H / 2 - 206, c.text, 0xE0C000)) << c.text;
            // Failures go to standard error as well; what the link is doing does not.
            bool failure = c.note != LobbyNote::LookingUp && c.note != LobbyNote::LookingForHost;
            EXPECT_EQ(err, failure ? std::string("skarvel: ") + c.text + "\n" : "");
            for (const char* t = c.text; *t; t++) EXPECT_LT((unsigned char)*t, 128) << "the font has no such glyph";
            lobby_status_set(LobbyNote::None);
            ASSERT_TRUE(on_paint());
            EXPECT_TRUE(shown(W / 2 - 101, H / 2 - 206, host ? "Players connected: 1 / 1" : "Players connected: 0 / 4",
                              0xE0C000));
            on_destroy();
        }
    }
}

TEST_F(Lobby, ClientBeforeAnyListShowsNoServerAndNoStartPrompt)
{
    start(0);
    ASSERT_TRUE(on_paint());
    EXPECT_TRUE(drawn(W / 2 - 101, H / 2 - 206, "     Server not found.", 0xE0C000));
    for (int k = 0; k < 8; k++) {
        EXPECT_TRUE(drawn(W / 2 - 301, H / 2 - 166 + 13 * k + 1,
                          (std::string(RoleLabels[k]) + "    ------ (------ ------)").c_str(), 0x808080));
    }
    EXPECT_FALSE(drawn(W / 2 - 57, H / 2 + 190, "Press S to start", 0xC0A050));
}

// A host for one player, set up as shipped, plays: a row click, S, the arrows, the shot keys.
TEST_F(Lobby, OnePlayerHostTakesAPositionStartsWithSAndSkates)
{
    start(1);
    on_click(100, H / 2 - 165);
    ASSERT_TRUE(on_paint());
    ASSERT_EQ(g_world.players[0].position_code, 0);
    ASSERT_TRUE(on_paint());
    EXPECT_TRUE(shown(W / 2 - 57, H / 2 + 190, "Press S to start", 0xC0A050));
    on_key(KeyS, true);
    ASSERT_TRUE(on_paint());
    on_key(KeyS, false);
    ASSERT_EQ(g_world.link.host_in_game, 1);
    // Through the countdown into live play, then skate right for two seconds.
    for (int i = 0; i < 400 && g_world.match.phase_timer != 0; i++) {
        headless_advance_ms(20);
        ASSERT_TRUE(on_paint());
    }
    ASSERT_EQ(g_world.match.phase_timer, 0);
    double x0 = g_world.players[0].x;
    on_key(KeyRight, true);
    for (int i = 0; i < 100; i++) {
        headless_advance_ms(20);
        ASSERT_TRUE(on_paint());
    }
    on_key(KeyRight, false);
    EXPECT_GT(g_world.players[0].x, x0 + 50);
    EXPECT_TRUE(shown(W - 81, 2, "period: 1", 0x2050C0));
    EXPECT_FALSE(headless_cursor_visible());
}

} // namespace

namespace {

TEST_F(Lobby, HostStepsTheComputerPlayersWithB)
{
    start(1);
    g_world.config.max_players = 8;
    g_world.config.bots = BotNormal;
    const char* seen[] = {"Computer players: hard (B)", "Computer players: off (B)", "Computer players: easy (B)",
                          "Computer players: normal (B)"};
    for (const char* text : seen) {
        on_key(KeyB, true);
        on_key(KeyB, true); // a held key's repeat steps nothing
        on_key(KeyB, false);
        ASSERT_TRUE(on_paint());
        EXPECT_TRUE(shown(W / 2 + 89, H / 2 - 206, text, 0x80C0E0)) << text;
    }
    // A host for one player has nothing to fill and no switch.
    g_world.config.max_players = 1;
    char text[64];
    EXPECT_FALSE(lobby_bots_text(text, sizeof text));
}

} // namespace

namespace {

bool apart(const LobbyText& a, const LobbyText& b)
{
    return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
}

std::string boxed(const LobbyText& t)
{
    return "'" + std::string(t.text) + "' at " + std::to_string(t.left) + ".." + std::to_string(t.right) + " x " +
           std::to_string(t.top) + ".." + std::to_string(t.bottom);
}

// The status line at every window size, with every note at its longest detail and the longest note of the table,
// on a host with its computer-players switch and on a client: each text inside the window and clear of every
// other lobby text, the position rows with the longest names included. Drawn in the game's own font.
TEST_F(Lobby, LongNotesLeaveEveryTextReadableAtEveryWindowSize)
{
    load_bitmap("bitmaps/font12.bmp", TextFont, (size_t)TextFontWidth * TextFontHeight);
    char longest[256];
    lobby_status_longest(longest, sizeof longest);
    ASSERT_GT(strlen(longest), 150u) << longest;
    const struct {
        LobbyNote note;
        const char* detail; // nullptr: the longest detail the record holds
    } notes[] = {
        {LobbyNote::None, ""},
        {LobbyNote::HostPortInUse, "42298"},
        {LobbyNote::PortInUse, "42298"},
        {LobbyNote::NoAnswer, "255.255.255.255:65535"},
        {LobbyNote::HostNoNetwork, ""},
        {LobbyNote::NoHostNamed, nullptr},
        {LobbyNote::LookingUp, nullptr},
        {LobbyNote::NoAnswer, nullptr},
    };
    std::string wide(sizeof(LobbyStatus{}.detail) - 1, 'W');
    for (int resolution = 0; resolution < 3; resolution++) {
        for (int host = 0; host < 2; host++) {
            for (const auto& n : notes) {
                SCOPED_TRACE("window size " + std::to_string(resolution) + (host ? " host " : " client ") +
                             std::to_string((int)n.note));
                start(host ? 4 : 0);
                at_size(resolution);
                g_world.config.bots = BotNormal;
                testing::internal::CaptureStderr();
                lobby_status_set(n.note, n.detail ? n.detail : wide.c_str());
                testing::internal::GetCapturedStderr();
                for (int i = 0; i < MaxPlayers; i++) {
                    text_copy(g_world.players[i].nick, "WWWWWWWWWWWWWWW");
                    text_copy(g_world.players[i].name_a, "WWWWWWWWWWWWWWW");
                    text_copy(g_world.players[i].name_b, "WWWWWWWWWWWWWWW");
                    g_world.players[i].position_code = i;
                }
                g_world.match.player_count = MaxPlayers;

                LobbyStatusLayout status;
                lobby_status_layout(&status);
                ASSERT_GE(status.count, host ? 2 : 1);
                std::vector<LobbyText> others(8);
                others.resize(lobby_fixed_texts(others.data(), (int)others.size()));
                for (int code = 0; code < 16; code++) {
                    char row[LobbyRowTextSize];
                    lobby_row_text(code, row, sizeof row);
                    others.push_back(lobby_text_at(W / 2 + LobbyRowDx, H / 2 + lobby_row_offset(code & 1, code / 2),
                                                   row, 1));
                }
                std::string said;
                for (int i = 0; i < status.count; i++) {
                    const LobbyText& t = status.texts[i];
                    EXPECT_GE(t.left, 0) << boxed(t);
                    EXPECT_GE(t.top, 0) << boxed(t);
                    EXPECT_LE(t.right, W) << boxed(t);
                    for (int j = i + 1; j < status.count; j++)
                        EXPECT_TRUE(apart(t, status.texts[j])) << boxed(t) << " / " << boxed(status.texts[j]);
                    for (const LobbyText& o : others) EXPECT_TRUE(apart(t, o)) << boxed(t) << " / " << boxed(o);
                    if (status.colours[i] == 0xE0C000) said += std::string(said.empty() ? "" : " ") + t.text;
                }
                // A note the window has room for is shown whole.
                char text[256];
                lobby_status_text(text, sizeof text);
                if (n.detail) {
                    EXPECT_EQ(said, text);
                }
                on_destroy();
            }
        }
    }
    // The longest note of the table, with the longest detail, on the smallest window: cut, the cut shown.
    start(4);
    at_size(0);
    testing::internal::CaptureStderr();
    lobby_status_set(LobbyNote::HostPortInUse, wide.c_str());
    testing::internal::GetCapturedStderr();
    LobbyStatusLayout status;
    lobby_status_layout(&status);
    ASSERT_EQ(status.count, 3) << status.texts[0].text << " | " << status.texts[1].text;
    EXPECT_NE(std::string(status.texts[1].text).find("..."), std::string::npos) << status.texts[1].text;
    EXPECT_EQ(status.texts[1].y, status.texts[2].y) << "the switch at the second row's end";
}

} // namespace
