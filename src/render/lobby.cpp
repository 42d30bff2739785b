// The lobby screen: status line, the two teams' position rows with their holders, prompts, the row click.
#include "render/lobby.h"

#include <algorithm>
#include <cstdint>

#include "render/framebuffer.h"
#include "render/hud.h"
#include "world/config.h"
#include "world/lobby_status.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// A fixed lobby text: its shadow's place relative to the window's centre and its colour; the coloured copy
// lies one pixel left of and above the shadow.
struct LobbyText {
    const char* text;
    int dx, dy;
    uint32_t colour;
};

constexpr int StatusDx = -100, StatusDy = -205;
constexpr uint32_t StatusColour = 0xE0C000;
constexpr LobbyText TeamHeadings[2] = {
    {"BLUE Team:", -240, -180, 0x0060FF},
    {"RED Team:", -236, 11, 0xFF6000},
};
constexpr LobbyText Prompt = {"Select your team and position.", -126, 171, 0x40FF40};
constexpr LobbyText StartPrompt = {"Press S to start", -56, 191, 0xC0A050};
// The host's switch for the computer players, beside the status line.
constexpr int BotsDx = 90, BotsDy = -205;
constexpr uint32_t BotsColour = 0x80C0E0;

constexpr int RowDx = LobbyRowDx;
constexpr int FirstRowDy = -166;
constexpr int TeamRowsApart = 190;
// A click counts strictly inside (Y, Y + 12); the two pixel rows between neighbours answer none.
constexpr int RowClickSpan = 12;
constexpr uint32_t FreeRowColour = 0x808080;
constexpr uint32_t HeldRowColours[2] = {0x2060C0, 0xC06020};
constexpr const char* FreeName = "------";

constexpr size_t StatusTextSize = 192;

void draw_fixed(const LobbyText& t, int w, int h)
{
    draw_shadowed_text(w + t.dx, h + t.dy, t.text, t.colour, -1);
}

void draw_position_row(int t, int k, int w, int h)
{
    int code = t + 2 * k;
    char row[LobbyRowTextSize];
    uint32_t colour = lobby_row_text(code, row, sizeof row) ? HeldRowColours[t] : FreeRowColour;
    // Unlike the other lobby texts, the coloured copy lies one pixel below its shadow.
    draw_shadowed_text(w + RowDx, h + lobby_row_offset(t, k), row, colour, 1);
}

constexpr int LobbyRows = 2 * LobbyRoles;

// Rows are drawn BLUE then RED, each by role; this is where the row of a position code comes in that order.
int row_in_order(int code)
{
    return (code & 1) * LobbyRoles + code / 2;
}

// The rows drawn before a click is acted on: up to and including the clicked one, or all without a click.
int rows_before_click(int code)
{
    return code < 0 ? LobbyRows : row_in_order(code) + 1;
}

void draw_rows(int from, int to, int w, int h)
{
    for (int r = from; r < to; r++) draw_position_row(r / LobbyRoles, r % LobbyRoles, w, h);
}

} // namespace

int lobby_holder_of(int code)
{
    int count = std::clamp(g_world.match.player_count, 0, MaxPlayers);
    int holder = -1;
    for (int i = 0; i < count; i++) {
        if (g_world.players[i].position_code == code) holder = i;
    }
    return holder;
}

bool lobby_row_text(int code, char* row, size_t cap)
{
    int holder = lobby_holder_of(code);
    int k = std::clamp(code / 2, 0, LobbyRoles - 1);
    // Names may come from the network unterminated; each is cut to its field.
    char label[sizeof RoleLabels[0]];
    NickText nick;
    char name_a[sizeof g_world.players[0].name_a];
    char name_b[sizeof g_world.players[0].name_b];
    text_copy_n(label, sizeof label, RoleLabels[k], sizeof RoleLabels[k]);
    if (holder >= 0) {
        const Player& p = g_world.players[holder];
        nick = nick_text(p);
        text_copy_n(name_a, sizeof name_a, p.name_a, sizeof p.name_a);
        text_copy_n(name_b, sizeof name_b, p.name_b, sizeof p.name_b);
    } else {
        text_copy(nick.text, FreeName);
        text_copy(name_a, FreeName);
        text_copy(name_b, FreeName);
    }
    text_format(row, cap, "%s    %s (%s %s)", label, nick.text, name_a, name_b);
    return holder >= 0;
}

int lobby_row_offset(int t, int k)
{
    return FirstRowDy + TeamRowsApart * t + LobbyRowHeight * k;
}

void lobby_status_text(char* text, size_t cap)
{
    // What the link is doing or what went wrong comes before the count.
    if (lobby_status_format(text, cap)) return;
    if (g_world.mode.is_host) {
        text_format(text, cap, "Players connected: %d / %d", g_world.link.joined_count, g_world.config.max_players);
    } else if (g_world.match.host_max_players >= 1) {
        text_format(text, cap, "Players connected: %d / %d", g_world.match.player_count, g_world.match.host_max_players);
    } else {
        text_copy(text, cap, "     Server not found.");
    }
}

bool lobby_bots_text(char* text, size_t cap)
{
    // Only a host with places to fill has the switch.
    if (!g_world.mode.is_host || g_world.config.max_players <= 1) return false;
    int level = g_world.config.bots >= 0 && g_world.config.bots < BotLevelCount ? g_world.config.bots : 0;
    text_format(text, cap, "Computer players: %s (B)", BotLevelNames[level]);
    return true;
}

int lobby_click_code(int click_y)
{
    int h = g_fb.height / 2;
    for (int t = 0; t < 2; t++) {
        for (int k = 0; k < LobbyRoles; k++) {
            int y = h + lobby_row_offset(t, k);
            if (y < click_y && click_y < y + RowClickSpan) return t + 2 * k;
        }
    }
    return -1;
}

void draw_lobby_to_click(int code)
{
    int w = g_fb.width / 2;
    int h = g_fb.height / 2;
    char status[StatusTextSize];
    lobby_status_text(status, sizeof status);
    draw_shadowed_text(w + StatusDx, h + StatusDy, status, StatusColour, -1);
    if (lobby_bots_text(status, sizeof status)) draw_shadowed_text(w + BotsDx, h + BotsDy, status, BotsColour, -1);
    for (const LobbyText& heading : TeamHeadings) draw_fixed(heading, w, h);
    draw_fixed(Prompt, w, h);
    draw_rows(0, rows_before_click(code), w, h);
}

void draw_lobby_from_click(int code)
{
    int w = g_fb.width / 2;
    int h = g_fb.height / 2;
    draw_rows(rows_before_click(code), LobbyRows, w, h);
    if (g_world.link.lobby_state == LobbyReady) draw_fixed(StartPrompt, w, h);
}

void draw_lobby_screen()
{
    draw_lobby_to_click(-1);
    draw_lobby_from_click(-1);
}
