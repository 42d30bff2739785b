// The start screen's keys: the binding table's menu actions and typed characters, turned into the screen's choices
// (world/start_screen.h).
#pragma once

#include "world/start_screen.h"

// One key press (a virtual-key code); shift held makes letters capitals.
StartAction start_screen_key(int code, bool shift);
