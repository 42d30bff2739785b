// Power-ups: the spawner, placement, pickups, gravity timers, the network pull and the team flags.
#pragma once

#include "world/powerup_kinds.h"
#include "world/world.h"

constexpr int32_t SpawnerIntervalMs = 10000;
// A player takes a power-up when his centre is strictly closer than this on both axes.
constexpr int32_t PickupReach = 35;
// Spring constant of the network pull, per pixel of distance per millisecond.
constexpr double NetworkPull = 1.25e-7;

// What taking a kind adds, and to which timer: world/powerup_kinds.h.

// One millisecond of live play: a new power-up every 10000 ms while fewer than four lie on the ice.
void spawner_step(PowerUpSpawner& spawner);
// Three random values: x, then y, then kind.
void power_up_place(PowerUp& power_up);

// The netted side's ring in slot order, last to first, first to second and so on, as slot pairs (from, to):
// the pull and the drawn lines alike. Returns the count; a lone player has none, two share one segment twice.
constexpr int MaxRingSegments = 16;
int network_ring(int side, int segments[MaxRingSegments][2]);

// Steps of the host's millisecond tick.
void powerup_pickups();
// The open squares in which a player takes each power-up on the ice, worked out once while the list stays as it is.
struct PickupSquares {
    alignas(32) double x0[MaxPowerUps], x1[MaxPowerUps], y0[MaxPowerUps], y1[MaxPowerUps];
};
void pickup_squares(PickupSquares& squares);
struct SkaterLanes;
// Whether no counted player in the tick's lanes is in reach of any power-up, so the pickups would do nothing.
bool pickups_lanes_none(const SkaterLanes& s, const PickupSquares& squares);
void gravity_countdown();
void network_pull();
// Once per frame after the tick.
void team_flags_update();
