// Controllers: each one's state, and what the binding table makes of it.
#include "shell/gamepad.h"

#include <map>

#include "world/world.h"

namespace {

// The binding table names buttons and axes by their place in these enums.
static_assert(PadA == 0 && PadStart == 6 && PadDpadRight == 14 && PadButtonCount == 15);
static_assert(PadLeftX == 0 && PadLeftY == 1 && PadRightTrigger == 5 && PadAxisCount == 6);

// Keyed by the event's pad number. The event cases index it with [], so a button or axis event for
// a number not yet added starts from a zeroed PadState.
std::map<int, PadState> s_pads;

bool source_on(const PadState& pad, PadSource s)
{
    switch (s.kind) {
    case PadSourceKind::Button:
        return s.index < PadButtonCount && pad.buttons[s.index];
    case PadSourceKind::AxisBelow:
        // Both axis comparisons are strict: with PadDeadZone at 12000, a value of -12000 is still
        // off and -12001 is on.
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

PadCommand pad_command(const PadState& pad, const Bindings& b)
{
    PadCommand c{0, false, false, false};
    for (int a = 0; a < InputActionCount; a++) {
        // The action's number is its bit, so action 3 held adds 8.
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
        // Replaces any state the number had, including a Back press not yet taken. The SDL
        // platform relies on this at focus loss, when it sends PadRemoved and PadAdded to let go
        // of everything held.
        s_pads[e.pad] = PadState{};
        break;
    case WindowEventType::PadRemoved:
        s_pads.erase(e.pad);
        break;
    case WindowEventType::PadButton:
        if (e.key >= 0 && e.key < PadButtonCount) {
            PadState& pad = s_pads[e.pad];
            // Back acts once per press, as a key press does; a press and release within one frame still counts.
            const bool was = pad_action_held(pad, b, ActBack);
            pad.buttons[e.key] = e.value != 0;
            // Compares the action, not the button: with two buttons bound to Back, pressing the
            // second while the first is held is no new press.
            if (!was && pad_action_held(pad, b, ActBack)) pad.back_pressed = true;
        }
        break;
    case WindowEventType::PadAxis:
        if (e.key >= 0 && e.key < PadAxisCount) {
            PadState& pad = s_pads[e.pad];
            const bool was = pad_action_held(pad, b, ActBack);
            // Clamped before narrowing: 40000 becomes 32767, where a bare cast would wrap to
            // -25536 and read as a push the other way.
            int v = e.value < -32768 ? -32768 : e.value > 32767 ? 32767 : e.value;
            pad.axes[e.key] = (int16_t)v;
            // A moving stick sends many events, but only the one that crosses the dead zone
            // counts: 11000, 13000, 20000 on an axis bound above gives one press.
            if (!was && pad_action_held(pad, b, ActBack)) pad.back_pressed = true;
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
        // This is Back as held now; pads_take_back reports the press itself, once.
        all.back = all.back || c.back;
    }
    return all;
}

bool pads_take_back()
{
    bool pressed = false;
    for (auto& [id, pad] : s_pads) {
        pressed = pressed || pad.back_pressed;
        // Every pad is cleared even after a press is found; stopping early would report a second
        // pad's press again at the next call.
        pad.back_pressed = false;
    }
    return pressed;
}

void pads_reset()
{
    s_pads.clear();
}
