// The start screen drawn in the game's font over a plain backdrop: choices, the LAN's hosts, help and a note.
#include "render/start_screen.h"

#include <cstdint>

#include "render/framebuffer.h"
#include "render/hud.h"
#include "world/config.h"
#include "world/start_screen.h"
#include "world/text.h"

namespace {

constexpr uint32_t Backdrop = 0x0C1A2C;
constexpr uint32_t TitleColour = 0xF0F0FF;
constexpr uint32_t RowColour = 0xB0B8C8;
constexpr uint32_t FocusColour = 0xFFD040;
constexpr uint32_t HostColour = 0x60E080;
constexpr uint32_t FullHostColour = 0x708078; // a game that has no place is listed dimmed
constexpr uint32_t NoteColour = 0xFF6040;
constexpr uint32_t HelpColour = 0x8090A0;
constexpr int Left = 40;
constexpr int FirstRowY = 70;
constexpr int RowHeight = 20;
// The hosts' list starts below its heading.
constexpr int HostsHeadingGap = 28;
// Bounds the clickable width only; the drawn text is not cut to it.
constexpr int RowWidth = 560;

// The top of a row's text. Host rows are pushed down by one heading gap and replay rows by two.
// Drawing, hit testing and the replay count all go through here, so a layout change reaches them
// together.
int row_y(int row)
{
    int y = FirstRowY + RowHeight * row;
    // With no hosts listed, the first replay row takes the place of the first host row and still
    // gets both gaps, which leaves room for both headings.
    if (row >= StartRowFirstHost + g_start.host_count) y += HostsHeadingGap;
    return row >= StartRowFirstHost ? y + HostsHeadingGap : y;
}

void row_text(int row, char* out, size_t cap)
{
    const StartScreen& s = g_start;
    bool editing = s.focus == row;
    switch (row) {
    case StartRowHost:
        text_copy(out, cap, "Host a match on this machine");
        return;
    case StartRowPlayers:
        text_format(out, cap, "Players: < %d >", s.players);
        return;
    case StartRowBots:
        // The stored choice indexes the name table directly, as the resolution does below, so both
        // must be kept within their tables.
        text_format(out, cap, "Computer players: < %s >", BotLevelNames[s.bots]);
        return;
    case StartRowNick:
        // What the name is for, since a new player meets several names at once (this one, the rows' names).
        text_format(out, cap, "Your nick: %s%s   (over your skater, in the lobby and chat)", s.nick, editing ? "_" : "");
        return;
    case StartRowWindow:
        text_format(out, cap, "Window: < %d x %d >", Resolutions[s.resolution].width, Resolutions[s.resolution].height);
        return;
    case StartRowSound:
        text_format(out, cap, "Sound: %s", s.sound_on ? "on" : "off");
        return;
    case StartRowAddress:
        text_format(out, cap, "Join the address: %s%s", s.address, editing ? "_" : "");
        return;
    default: {
        // Rows past the fixed ones are numbered hosts first, then replays. This test has to come
        // before the host lookup, because a replay's row number lies beyond the listed hosts.
        if (row >= StartRowFirstHost + s.host_count) {
            text_copy(out, cap, s.replays[row - StartRowFirstHost - s.host_count].text);
            return;
        }
        const StartHostRow& h = s.hosts[row - StartRowFirstHost];
        // Short nicks are padded to 15 characters and the counts to two digits, so the later
        // fields start at the same character in every such line.
        text_format(out, cap, "%s %-15s %2d/%-2d  %s  %s:%d", h.full ? "Full" : "Join", h.nick, h.joined,
                    h.max_players, h.in_match ? "match" : "lobby", h.address, h.port);
        return;
    }
    }
}

} // namespace

void draw_start_screen()
{
    int w = g_fb.width, h = g_fb.height;
    // The whole frame is repainted, so nothing of the previous picture shows through when rows
    // move or disappear.
    for (int i = 0; i < w * h; i++) g_fb.pixels[i] = Backdrop;
    draw_shadowed_text(Left, 30, "SKARVEL  -  ice hockey on the LAN", TitleColour, -1);
    int rows = StartRowFirstHost + g_start.host_count + g_start.replay_count;
    for (int row = 0; row < rows; row++) {
        char text[128];
        row_text(row, text, sizeof text);
        bool focus = g_start.focus == row;
        uint32_t colour = RowColour;
        if (row >= StartRowFirstHost) colour = g_start.hosts[row - StartRowFirstHost].full ? FullHostColour : HostColour;
        // Focus is applied last and so overrides the host colours, including the dimmed one of a
        // full game.
        if (focus) colour = FocusColour;
        if (focus) draw_shadowed_text(Left - 16, row_y(row), ">", FocusColour, -1);
        draw_shadowed_text(Left, row_y(row), text, colour, -1);
    }
    const char* heading = g_start.host_count > 0 ? "Games on the LAN:" : "Looking for games on the LAN...";
    // Drawn even with no hosts, when it reports the search. It sits 24 pixels above the first host
    // row: the gap of 28 less 4.
    draw_shadowed_text(Left, FirstRowY + RowHeight * StartRowFirstHost + 4, heading, RowColour, -1);
    if (g_start.replay_count > 0) {
        int first = StartRowFirstHost + g_start.host_count;
        // Taking one gap back from the first replay row puts this heading between the two lists,
        // again 24 pixels above its first row.
        draw_shadowed_text(Left, row_y(first) - HostsHeadingGap + 4, "Replays (Enter or click to watch):", RowColour,
                           -1);
    }
    if (g_start.note[0]) draw_shadowed_text(Left, h - 64, g_start.note, NoteColour, -1);
    draw_shadowed_text(Left, h - 40, "Up/Down: choose   Left/Right: change   Enter or click: start", HelpColour, -1);
    draw_shadowed_text(Left, h - 22, "Type on the nick and address rows.   Esc: quit", HelpColour, -1);
}

// Depends on the host count but not on the current replay count, so the answer stays the same
// however many replays are listed now.
int start_screen_replays_fit()
{
    // Above the note and the help lines at the bottom.
    int first = StartRowFirstHost + g_start.host_count;
    // The 70 pixels kept free clear the note, which starts 64 above the bottom. With a height of
    // 480 and a first replay row at 300, (480 - 70 - 300) / 20 gives 5 rows; a partly fitting row
    // is dropped.
    int room = (g_fb.height - 70 - row_y(first)) / RowHeight;
    // A long host list can push the first replay row past the limit, making room negative; that
    // counts as none.
    return room < 0 ? 0 : room > StartReplaysShown ? StartReplaysShown : room;
}

int start_screen_row_at(int x, int y)
{
    // The left bound takes in the focus marker, so x from 24 to 599 counts.
    if (x < Left - 16 || x >= Left + RowWidth) return -1;
    int rows = StartRowFirstHost + g_start.host_count + g_start.replay_count;
    for (int row = 0; row < rows; row++) {
        int top = row_y(row) - 2;
        // Each row answers for 18 of its 20 pixels: a row at y = 70 takes 68 to 85, and the next
        // starts at 88. Clicks in the slits between rows, or on a heading, fall through to -1.
        if (y >= top && y < top + RowHeight - 2) return row;
    }
    return -1;
}
