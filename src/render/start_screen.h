// The start screen's picture: its rows in the game's font, and which row a click lands on.
#pragma once

void draw_start_screen();
// The row (a StartRow, or a host row after them) whose text a click at (x, y) lies on; -1 for none.
int start_screen_row_at(int x, int y);
// How many replay rows fit below the hosts listed now.
int start_screen_replays_fit();
