// The in-match menu's record and its keys.
#include "world/match_menu.h"

#include "world/bindings.h"
#include "world/world.h"

// Holds the in-match menu's state and changes it in answer to keys and clicks. A key is looked up
// in the bindings and becomes a step back, a focus move or a choice of the focused item; a click
// goes straight to the choice. Choices either change g_menu here or return an action for the
// caller to carry out. The confirm flag decides which of the two item lists the focus refers to.
MatchMenu g_menu;

namespace {

constexpr char ItemTexts[MenuItemCount][20] = {"Resume", "Options", "Leave the match", "Quit the game"};
constexpr char ConfirmTexts[ConfirmItemCount][20] = {"Yes, end it", "No, play on"};

int item_count()
{
    return g_menu.confirm ? (int)ConfirmItemCount : (int)MenuItemCount;
}

bool enabled(int item)
{
    return g_menu.confirm ? item >= 0 && item < ConfirmItemCount : menu_item_enabled(item);
}

} // namespace

const char* menu_item_text(int item)
{
    return item >= 0 && item < MenuItemCount ? ItemTexts[item] : "";
}

const char* confirm_item_text(int item)
{
    return item >= 0 && item < ConfirmItemCount ? ConfirmTexts[item] : "";
}

bool menu_item_enabled(int item)
{
    return item >= 0 && item < MenuItemCount && item != MenuOptions;
}

void match_menu_open()
{
    g_menu = MatchMenu{1, MenuResume, 0};
}

void match_menu_close()
{
    g_menu = MatchMenu{};
}

void match_menu_back()
{
    if (g_menu.confirm) {
        g_menu.confirm = 0;
        // The focus must change along with the flag: ConfirmNo has the value 1, which in the main
        // list is the disabled Options.
        g_menu.focus = MenuLeave;
    } else {
        match_menu_close();
    }
}

void match_menu_move(int step)
{
    const int n = item_count();
    int f = g_menu.focus;
    for (int i = 0; i < n; i++) {
        // Adding n keeps the sum from going negative: up from 0 in the main list gives (0 - 1 + 4)
        // % 4 = 3. Down from Resume lands on 1, Options, which is disabled, so the loop goes on to
        // 2, Leave.
        f = (f + step + n) % n;
        if (enabled(f)) break;
    }
    g_menu.focus = f;
}

MenuAction match_menu_choose(int item)
{
    // Turns away -1 as well as Options, so a click on neither list's items does nothing.
    if (!enabled(item)) return MenuAction::None;
    if (g_menu.confirm) {
        if (item == ConfirmYes) return MenuAction::Leave;
        match_menu_back();
        return MenuAction::None;
    }
    switch (item) {
    case MenuResume:
        match_menu_close();
        return MenuAction::Resume;
    case MenuLeave:
        // The host's leave ends the match for everyone: asked once more.
        if (g_world.mode.is_host) {
            g_menu.confirm = 1;
            // Starts on No, so pressing select twice in a row does not end the match.
            g_menu.focus = ConfirmNo;
            return MenuAction::None;
        }
        // The menu stays open here and for Quit; only Resume closes it before returning.
        return MenuAction::Leave;
    case MenuQuit:
        return MenuAction::Quit;
    default:
        return MenuAction::None;
    }
}

MenuAction match_menu_key(int code)
{
    const Bindings& b = g_world.config.bindings;
    // Back first: Esc must close the menu even if a player bound it to a menu key too.
    if (binding_has_key(b, ActBack, code)) {
        match_menu_back();
        return MenuAction::None;
    }
    if (binding_has_key(b, ActMenuUp, code)) match_menu_move(-1);
    else if (binding_has_key(b, ActMenuDown, code)) match_menu_move(1);
    else if (binding_has_key(b, ActMenuSelect, code)) return match_menu_choose(g_menu.focus);
    return MenuAction::None;
}
