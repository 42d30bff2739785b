// The controller map: one table from buttons and stick directions to the player's input bits, taunt and Start.
#include "shell/gamepad.h"

#include <map>

#include "world/world.h"

namespace {

enum class Source { Button, AxisBelow, AxisAbove };
enum Action : int { ActTaunt = 1 << 8, ActStart = 1 << 9, ActBack = 1 << 10 }; // beside the seven input bits

struct PadRow {
    Source source;
    int index; // a PadButton or PadAxis
    int action;
};

// The left stick and the d-pad steer; A shoots hard, B soft, X swings, Y taunts, Back leaves the lobby. Stick y
// grows downwards.
constexpr PadRow PadMap[] = {
    {Source::AxisBelow, PadLeftX, InputLeft}, {Source::AxisAbove, PadLeftX, InputRight},
    {Source::AxisBelow, PadLeftY, InputUp},   {Source::AxisAbove, PadLeftY, InputDown},
    {Source::Button, PadDpadLeft, InputLeft}, {Source::Button, PadDpadRight, InputRight},
    {Source::Button, PadDpadUp, InputUp},     {Source::Button, PadDpadDown, InputDown},
    {Source::Button, PadA, InputShoot},       {Source::Button, PadB, InputSoftShot},
    {Source::Button, PadX, InputSwing},       {Source::Button, PadY, ActTaunt},
    {Source::Button, PadStart, ActStart},     {Source::Button, PadBack, ActBack},
};

std::map<int, PadState> s_pads;

} // namespace

PadCommand pad_command(const PadState& pad)
{
    int actions = 0;
    for (const PadRow& row : PadMap) {
        bool on = false;
        switch (row.source) {
        case Source::Button:
            on = pad.buttons[row.index];
            break;
        case Source::AxisBelow:
            on = pad.axes[row.index] < -PadDeadZone;
            break;
        case Source::AxisAbove:
            on = pad.axes[row.index] > PadDeadZone;
            break;
        }
        if (on) actions |= row.action;
    }
    return {actions & 0x7F, (actions & ActTaunt) != 0, (actions & ActStart) != 0, (actions & ActBack) != 0};
}

void pads_event(const WindowEvent& e)
{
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
            // Back acts once per press, as a key press does; a press and release within one frame still counts.
            if (pad_command(pad).back == false && e.value != 0 && e.key == PadBack) pad.back_pressed = true;
            pad.buttons[e.key] = e.value != 0;
        }
        break;
    case WindowEventType::PadAxis:
        if (e.key >= 0 && e.key < PadAxisCount) {
            int v = e.value < -32768 ? -32768 : e.value > 32767 ? 32767 : e.value;
            s_pads[e.pad].axes[e.key] = (int16_t)v;
        }
        break;
    default:
        break;
    }
}

PadCommand pads_command()
{
    PadCommand all{0, false, false};
    for (const auto& [id, pad] : s_pads) {
        PadCommand c = pad_command(pad);
        all.bits |= c.bits;
        all.taunt = all.taunt || c.taunt;
        all.start = all.start || c.start;
        all.back = all.back || c.back;
    }
    return all;
}

bool pads_take_back()
{
    bool pressed = false;
    for (auto& [id, pad] : s_pads) {
        pressed = pressed || pad.back_pressed;
        pad.back_pressed = false;
    }
    return pressed;
}

void pads_reset()
{
    s_pads.clear();
}
