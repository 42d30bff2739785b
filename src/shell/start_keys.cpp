// The start screen's keys: Back, the menu's moves and select from the binding table, anything else typed.
#include "shell/start_keys.h"

#include "world/bindings.h"
#include "world/world.h"

namespace {

constexpr int KeyBackspace = 8;
constexpr int KeyPeriod = 190;
constexpr int KeyMinus = 189;

// Nicks are one word of plain letters and digits; an address also takes dots and dashes (host names).
char typed_char(int code, bool shift, bool address)
{
    if (code >= 'A' && code <= 'Z') return shift ? (char)code : (char)(code - 'A' + 'a');
    if (code >= '0' && code <= '9') return (char)code;
    if (address && code == KeyPeriod) return '.';
    if (code == KeyMinus) return address || !shift ? '-' : '_';
    return 0;
}

} // namespace

StartAction start_screen_key(int code, bool shift)
{
    start_screen_keep_focus();
    const Bindings& keys = g_world.config.bindings;
    if (binding_has_key(keys, ActBack, code)) return StartAction::Quit;
    if (binding_has_key(keys, ActMenuSelect, code)) return start_screen_select();
    if (binding_has_key(keys, ActMenuUp, code)) {
        start_screen_step_focus(-1);
        return StartAction::None;
    }
    if (binding_has_key(keys, ActMenuDown, code)) {
        start_screen_step_focus(+1);
        return StartAction::None;
    }
    if (binding_has_key(keys, ActMenuLeft, code)) {
        start_screen_change(-1);
        return StartAction::None;
    }
    if (binding_has_key(keys, ActMenuRight, code)) {
        start_screen_change(+1);
        return StartAction::None;
    }
    if (code == KeyBackspace)
        start_screen_erase();
    else
        start_screen_type(typed_char(code, shift, g_start.focus == StartRowAddress));
    return StartAction::None;
}
