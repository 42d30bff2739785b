// Sound events: one code per frame chosen from the pending ones; the driver plays it.
#pragma once

#include "world/world.h"

// Indexed by code - 1.
extern const char* const SoundFiles[SoundEventCount];

// frame_sound := the match's code over the puck's over the highest slot's; every pending code is cleared.
void sound_collect();
