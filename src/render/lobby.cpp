// The lobby screen: status line, the two teams' position rows with their holders, prompts, the row click.
#include "render/lobby.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "render/framebuffer.h"
#include "render/hud.h"
#include "world/config.h"
#include "world/lobby_status.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// A fixed lobby text: its shadow's place relative to the window's centre and its colour; the coloured copy
// lies one pixel left of and above the shadow.
struct FixedText {
    const char* text;
    int dx, dy;
    uint32_t colour;
};

constexpr int StatusDx = -100, StatusDy = -205;
constexpr uint32_t StatusColour = 0xE0C000;
constexpr FixedText TeamHeadings[2] = {
    {"BLUE Team:", -240, -180, 0x0060FF},
    {"RED Team:", -236, 11, 0xFF6000},
};
constexpr FixedText Prompt = {"Select your team and position.", -126, 171, 0x40FF40};
constexpr FixedText StartPrompt = {"Press S to start", -56, 191, 0xC0A050};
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

// A long note's rows: the core's status row and the one below it, above the BLUE heading; kept this far from
// the window's sides, the frame-rate text and each other.
constexpr int StatusRowApart = 13;
constexpr int StatusMargin = 4;
constexpr int StatusGap = 12;
constexpr int FpsCornerRight = 70, FpsCornerBottom = 17;

int glyph_rows_bottom(int y, int dy)
{
    return y + 13 + (dy > 0 ? dy : 0);
}

// The longest head of text, cut at a space where one is, that fits width; at least one character.
size_t fitting_head(const char* text, int width, bool* at_space)
{
    size_t n = strlen(text), fit = 0, space = 0;
    char head[StatusTextSize];
    for (size_t k = 1; k <= n && k < sizeof head; k++) {
        memcpy(head, text, k);
        head[k] = '\0';
        if (text_width(head) > width) break;
        fit = k;
        if (k < n && text[k] == ' ') space = k;
    }
    *at_space = fit < n && space > 0;
    if (fit == n) return n;
    if (*at_space) return space;
    return fit > 0 ? fit : 1;
}

void draw_fixed(const FixedText& t, int w, int h)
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

LobbyText lobby_text_at(int x, int y, const char* text, int dy)
{
    LobbyText t;
    t.x = x;
    t.y = y;
    text_copy(t.text, text);
    t.left = x - 1;
    t.right = x + text_width(text);
    t.top = y + (dy < 0 ? dy : 0) + 1;
    t.bottom = glyph_rows_bottom(y, dy);
    return t;
}

int lobby_fixed_texts(LobbyText* out, int cap)
{
    int w = g_fb.width / 2, h = g_fb.height / 2, n = 0;
    for (const FixedText& t : TeamHeadings)
        if (n < cap) out[n++] = lobby_text_at(w + t.dx, h + t.dy, t.text, -1);
    if (n < cap) out[n++] = lobby_text_at(w + Prompt.dx, h + Prompt.dy, Prompt.text, -1);
    if (n < cap) out[n++] = lobby_text_at(w + StartPrompt.dx, h + StartPrompt.dy, StartPrompt.text, -1);
    // The frame rate, drawn by the HUD at (4, 3), three digits at most.
    if (n < cap) out[n++] = lobby_text_at(4, 3, "999 fps", -1);
    return n;
}

void lobby_status_layout(LobbyStatusLayout* out)
{
    out->count = 0;
    const int W = g_fb.width, w = W / 2, h = g_fb.height / 2;
    char status[StatusTextSize], bots[StatusTextSize];
    lobby_status_text(status, sizeof status);
    const bool has_bots = lobby_bots_text(bots, sizeof bots);
    auto put = [&](int x, int y, const char* text, uint32_t colour) {
        out->texts[out->count] = lobby_text_at(x, y, text, -1);
        out->colours[out->count++] = colour;
    };
    const int sx = w + StatusDx, bx = w + BotsDx, row = h + StatusDy;
    const int right = W - StatusMargin;
    const int ws = text_width(status), wb = has_bots ? text_width(bots) : 0;
    // The core's places for the core's own texts, and for a note while they hold it.
    char note[StatusTextSize];
    const bool noted = lobby_status_format(note, sizeof note);
    if (!noted || (has_bots ? sx + ws + StatusGap <= bx : sx + ws <= right)) {
        put(sx, row, status, StatusColour);
        if (has_bots) put(bx, row, bots, BotsColour);
        return;
    }
    // Clear of the frame rate where the row reaches the top corner.
    const int left = row < FpsCornerBottom ? FpsCornerRight : StatusMargin;
    // One row still: the note moved left, the switch kept in its place or moved just after the note.
    if (has_bots) {
        int x = std::max(left, std::min(sx, bx - StatusGap - ws));
        int after = std::max(bx, x + ws + StatusGap);
        if (after + wb <= right) {
            put(x, row, status, StatusColour);
            put(after, row, bots, BotsColour);
            return;
        }
    }
    // Two rows for the note, the most the band above the BLUE heading holds; the switch at the second's end.
    // Each row's shadow and coloured copy take 13 pixel rows; the second ends just above the BLUE heading.
    const int rows_y[2] = {row - 1, row - 1 + StatusRowApart};
    char lines[2][StatusTextSize] = {"", ""};
    const char* rest = status;
    for (int r = 0; r < 2 && *rest; r++) {
        int room = right - left;
        if (r == 1 && has_bots) room -= wb + StatusGap;
        bool at_space = false;
        size_t take = fitting_head(rest, room, &at_space);
        if (r == 1 && take < strlen(rest)) {
            // What does not fit is cut, the cut shown.
            take = fitting_head(rest, room - text_width("..."), &at_space);
            text_copy_n(lines[r], sizeof lines[r], rest, take);
            size_t len = strlen(lines[r]);
            text_copy(lines[r] + len, sizeof lines[r] - len, "...");
            break;
        }
        text_copy_n(lines[r], sizeof lines[r], rest, take);
        rest += take;
        if (at_space) rest++;
    }
    const int w1 = text_width(lines[1]);
    const int widest = std::max(text_width(lines[0]), w1);
    int x = std::max(left, std::min(sx, right - widest));
    // The second row's end leaves the switch its room; further left is always free down to `left`.
    if (has_bots && lines[1][0] && x + w1 + StatusGap + wb > right) x = std::max(left, right - wb - StatusGap - w1);
    put(x, rows_y[0], lines[0], StatusColour);
    if (lines[1][0]) put(x, rows_y[1], lines[1], StatusColour);
    if (has_bots) {
        int at = lines[1][0] ? std::max(bx, x + w1 + StatusGap) : bx;
        put(std::min(right - wb, at), rows_y[1], bots, BotsColour);
    }
}

void draw_lobby_to_click(int code)
{
    int w = g_fb.width / 2;
    int h = g_fb.height / 2;
    LobbyStatusLayout status;
    lobby_status_layout(&status);
    for (int i = 0; i < status.count; i++)
        draw_shadowed_text(status.texts[i].x, status.texts[i].y, status.texts[i].text, status.colours[i], -1);
    for (const FixedText& heading : TeamHeadings) draw_fixed(heading, w, h);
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
