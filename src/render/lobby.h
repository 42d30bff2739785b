// The lobby screen: players connected, the sixteen positions, and a click that asks for one.
#pragma once

#include <cstddef>

constexpr int LobbyRoles = 8;
constexpr int LobbyRowHeight = 13;

void draw_lobby_screen();
// The status line as the lobby shows it, bounded by cap.
void lobby_status_text(char* text, size_t cap);
// The position row's y for team t and role k, relative to the window's centre row.
int lobby_row_offset(int t, int k);
