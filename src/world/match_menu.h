// The menu Esc opens during a match: its items, the host's confirmation before ending the match for everyone,
// and what a key or click on it asks for. The match runs on underneath; only this machine's keys stop.
#pragma once

#include <cstdint>

enum MenuItem : int32_t { MenuResume, MenuOptions, MenuLeave, MenuQuit, MenuItemCount };
// The host's confirmation of Leave: two items of its own.
enum ConfirmItem : int32_t { ConfirmYes, ConfirmNo, ConfirmItemCount };

enum class MenuAction { None, Resume, Leave, Quit };

struct MatchMenu {
    int32_t open;
    int32_t focus;   // a MenuItem, or a ConfirmItem while confirming
    int32_t confirm; // the host chose Leave: "End the match for everyone?"
};
extern MatchMenu g_menu;

const char* menu_item_text(int item);
const char* confirm_item_text(int item);
constexpr const char* ConfirmQuestion = "End the match for everyone?";
// Options does not exist yet: shown greyed, never focused.
bool menu_item_enabled(int item);

void match_menu_open();
void match_menu_close();
// Back (Esc, a controller's Back) while the menu is open: out of the confirmation, else the menu closes.
void match_menu_back();
// One key press while the menu is open, through the binding table (menu_up, menu_down, menu_select, back).
MenuAction match_menu_key(int code);
// A click on an item (a MenuItem, or a ConfirmItem while confirming); -1: none.
MenuAction match_menu_choose(int item);
// Moves the focus one enabled item up (step -1) or down (+1), wrapping.
void match_menu_move(int step);
