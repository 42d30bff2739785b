// Game controllers as the game reads them: each one's buttons and axes, and what they ask of the player.
#pragma once

#include "shell/platform.h"
#include "world/bindings.h"

struct PadState {
    bool buttons[PadButtonCount];
    int16_t axes[PadAxisCount];
    bool back_pressed; // Back went down since the driver last asked
};

// What the controllers ask for in one frame: the seven input bits, the taunt, the lobby's start, the break's
// continue and Back (Esc in the lobby).
struct PadCommand {
    int bits;
    bool taunt;
    bool start;
    bool cont;
    bool back = false;
};

// A stick counts as pushed past this much of its travel, so a worn stick at rest steers nothing.
constexpr int PadDeadZone = 12000;

bool pad_action_held(const PadState& pad, const Bindings& b, int action);
PadCommand pad_command(const PadState& pad, const Bindings& b);

// The controllers attached now, fed by the window's Pad events; their commands OR together, since all of them
// steer the one local player.
void pads_event(const WindowEvent& event);
PadCommand pads_command();
// Whether Back was pressed on any controller since the last call.
bool pads_take_back();
void pads_reset();
