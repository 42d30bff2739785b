// The lobby screen: players connected, the sixteen positions, and the row a click asks for.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int LobbyRoles = 8;
constexpr int LobbyRowHeight = 13;
// Label 15 + 4 spaces + nick 15 + " (" + two names of 31 + " " + ")" is 100 characters.
constexpr size_t LobbyRowTextSize = 128;
// The shadow's x of every position row, from the window's centre column.
constexpr int LobbyRowDx = -300;

// A lobby text's place: its shadow's point, and the rectangle its shadow and coloured copy cover.
struct LobbyText {
    int x, y;
    int left, top, right, bottom; // right and bottom exclusive
    char text[200];
};
// The status line as placed this frame: the note or player count, wrapped onto a second row when long (cut with
// "..." beyond it), and the host's computer-players switch. The core's texts keep the core's places; a note
// too long for them moves left and down so that nothing overlaps, at every window size.
constexpr int MaxStatusTexts = 3;
struct LobbyStatusLayout {
    int count;
    LobbyText texts[MaxStatusTexts];
    uint32_t colours[MaxStatusTexts];
};
void lobby_status_layout(LobbyStatusLayout* out);
// The lobby's other fixed texts (headings, prompts, the frame-rate corner), placed as drawn, for the layout's
// checks; the position rows are lobby_row_offset's.
int lobby_fixed_texts(LobbyText* out, int cap);
// A shadowed text's rectangle (coloured copy dy rows from its shadow).
LobbyText lobby_text_at(int x, int y, const char* text, int dy);

// The whole lobby screen, as drawn in a frame without a click.
void draw_lobby_screen();
// The lobby in two parts around a click on the row of position `code` (-1: no click): the status line,
// headings, prompt and rows up to the clicked one, then the rows after it and the start prompt.
void draw_lobby_to_click(int code);
void draw_lobby_from_click(int code);
// The position code of the row a click at click_y lies strictly inside, or -1; the click's x is not looked at.
int lobby_click_code(int click_y);
// The status line as the lobby shows it, bounded by cap.
void lobby_status_text(char* text, size_t cap);
// The host's line on its computer players, "Computer players: normal (B)"; false where it is not shown.
bool lobby_bots_text(char* text, size_t cap);
// The slot shown holding a position code: the highest below player_count, or -1.
int lobby_holder_of(int code);
// The row text of a position code into row (bounded by cap); true when someone holds it.
bool lobby_row_text(int code, char* row, size_t cap);
// The position row's y for team t and role k, relative to the window's centre row.
int lobby_row_offset(int t, int k);
