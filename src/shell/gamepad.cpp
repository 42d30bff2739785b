// Controllers: each one's state, and what the binding table makes of it.
#include "shell/gamepad.h"

#include <map>

#include "world/world.h"

namespace {

// The binding table names buttons and axes by their place in these enums.
static_assert(PadA == 0 && PadStart == 6 && PadDpadRight == 14 && PadButtonCount == 15);
static_assert(PadLeftX == 0 && PadLeftY == 1 && PadRightTrigger == 5 && PadAxisCount == 6);

std::map<int, PadState> s_pads;

bool source_on(const PadState& pad, PadSource s)
{
    switch (s.kind) {
    case PadSourceKind::Button:
        return s.index < PadButtonCount && pad.buttons[s.index];
    case PadSourceKind::AxisBelow:
        return s.index < PadAxisCount && pad.axes[s.index] < -PadDeadZone;
    case PadSourceKind::AxisAbove:
        return s.index < PadAxisCount && pad.axes[s.index] > PadDeadZone;
    case PadSourceKind::Off:
        break;
    }
    return false;
}

} // namespace

bool pad_action_held(const PadState& pad, const Bindings& b, int action)
{
    for (const PadSource& s : b.pads[action]) {
        if (source_on(pad, s)) return true;
    }
    return false;
}

static uint64_t held_actions(const PadState& pad, const Bindings& b)
{
    uint64_t held = 0;
    for (int a = 0; a < ActionCount; a++) {
        if (pad_action_held(pad, b, a)) held |= uint64_t{1} << a;
    }
    return held;
}

PadCommand pad_command(const PadState& pad, const Bindings& b)
{
    PadCommand c{0, false, false, false};
    for (int a = 0; a < InputActionCount; a++) {
        if (pad_action_held(pad, b, a)) c.bits |= 1 << a;
    }
    c.taunt = pad_action_held(pad, b, ActTaunt);
    c.start = pad_action_held(pad, b, ActStart);
    c.cont = pad_action_held(pad, b, ActContinue);
    c.back = pad_action_held(pad, b, ActBack);
    return c;
}

void pads_event(const WindowEvent& e)
{
    const Bindings& b = g_world.config.bindings;
    switch (e.type) {
    case WindowEventType::PadAdded:
        s_pads[e.pad] = PadState{};
        break;
    case WindowEventType::PadRemoved:
        s_pads.erase(e.pad);
        break;
    case WindowEventType::PadButton:
        if (e.key >= 0 && e.key < PadButtonCount) {
            PadState& pad = s_pads[e.pad];
            // Back and the menu's actions act once per press, as a key press does; a press and release within
            // one frame still counts.
            const uint64_t was = held_actions(pad, b);
            pad.buttons[e.key] = e.value != 0;
            pad.pressed |= held_actions(pad, b) & ~was;
        }
        break;
    case WindowEventType::PadAxis:
        if (e.key >= 0 && e.key < PadAxisCount) {
            PadState& pad = s_pads[e.pad];
            const uint64_t was = held_actions(pad, b);
            int v = e.value < -32768 ? -32768 : e.value > 32767 ? 32767 : e.value;
            pad.axes[e.key] = (int16_t)v;
            pad.pressed |= held_actions(pad, b) & ~was;
        }
        break;
    default:
        break;
    }
}

PadCommand pads_command()
{
    PadCommand all{0, false, false, false};
    for (const auto& [id, pad] : s_pads) {
        PadCommand c = pad_command(pad, g_world.config.bindings);
        all.bits |= c.bits;
        all.taunt = all.taunt || c.taunt;
        all.start = all.start || c.start;
        all.cont = all.cont || c.cont;
        all.back = all.back || c.back;
    }
    return all;
}

bool pads_take_pressed(int action)
{
    if (action < 0 || action >= ActionCount) return false;
    const uint64_t bit = uint64_t{1} << action;
    bool pressed = false;
    for (auto& [id, pad] : s_pads) {
        pressed = pressed || (pad.pressed & bit) != 0;
        pad.pressed &= ~bit;
    }
    return pressed;
}

bool pads_take_back()
{
    return pads_take_pressed(ActBack);
}

void pads_reset()
{
    s_pads.clear();
}
