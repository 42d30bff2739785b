// One millisecond of a skater: regeneration, impacts, friction, keys, gravity, turning, stride, move, timers.
#pragma once

#include "world/world.h"

// Top speeds on each axis, pixels per millisecond: keepers push harder but top out lower.
constexpr double SkaterTopSpeed = 0.2;
constexpr double KeeperTopSpeed = 0.15;
// A swing's timer starts here (see SwingHitMs for its hit).
constexpr int32_t SwingStartMs = 600;
// Radians a heading turns per millisecond toward the keys' direction.
constexpr double TurnRate = 0.01;

void skater_step(Player& player);
// The steps of the first `count` of g_world.players in slot order, to the bit what skater_step gives each; with the tick's
// lanes on (physics/lanes.h), groups of four whose step takes no rare path run side by side.
// When `apart` is given, it is set true only if the pass can tell that no two of the `count` players are now within
// the contact distance, for body_contact_step.
void skaters_step(int count, bool* apart = nullptr);
