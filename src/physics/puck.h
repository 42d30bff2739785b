// The puck: the faceoff drop and one millisecond of motion.
#pragma once

#include "world/world.h"

// Each millisecond a free puck keeps this share of its speed, less a tiny loss.
constexpr double PuckSpeedKeptPerMs = 0.9996;
// A goal sets the phase timer to this.
constexpr int32_t GoalPhaseMs = 8000;

void puck_drop(Puck& puck);
void puck_step(Puck& puck);
// The same step, told whether anyone holds the puck.
void puck_step(Puck& puck, bool held);
// Whether the step would test the puck for a goal.
bool puck_in_scoring_zone(const Puck& puck);
