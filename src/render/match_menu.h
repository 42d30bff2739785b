// The in-match menu's picture, over the finished frame (also under the classic setting: it is no hint), and
// which item a click lands on.
#pragma once

#include "render/overlay.h"

// The item (a MenuItem, or a ConfirmItem while confirming) whose row a click at (x, y) lies on; -1 for none.
int match_menu_item_at(int x, int y);
// The row of an item on screen, as shown (tests click it and look at it).
ScreenBox match_menu_item_box(int item);
ScreenBox match_menu_panel_box();
// Draws the menu when it is open; nothing otherwise, so a closed menu leaves the frame exactly as it was.
void draw_match_menu();
