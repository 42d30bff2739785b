// Power-ups: the spawner, placement, pickups, gravity timers, the network pull and the team flags.
#pragma once

#include "world/world.h"

struct PowerUpEffect {
    int32_t add_ms;
    const char* text;  // announcement, "%s" takes the taker's nick
};
extern const PowerUpEffect PowerUpEffects[PowerUpKindCount];

// Empties the list (releasing its power-ups) and restarts the countdown at 1000.
void spawner_init(PowerUpSpawner& spawner);
void spawner_step(PowerUpSpawner& spawner);
void power_up_place(PowerUp& power_up);

// Steps of the host's millisecond tick.
void powerup_pickups();
void gravity_countdown();
void network_pull();
// Once per frame after the tick.
void team_flags_update();
