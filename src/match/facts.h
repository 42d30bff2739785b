// The overlay's facts: what the host knows from its match, and what a client can tell from its snapshots.
#pragma once

#include <cstdint>

#include "physics/puck.h"
#include "world/world.h"

// The spoken countdown: "three" at 3000 ms before the drop, then one word a second.
constexpr int32_t CountdownFromMs = 3000;
constexpr int32_t GoShowMs = 1000;
// A goal's banner shows for its first two seconds, while nobody moves yet.
constexpr int32_t GoalShowMs = 2000;
constexpr int32_t PhaseGoalShownTo = GoalPhaseMs - GoalShowMs;

// The facts that follow from the host's phase timer and the scorer's slot (-1 unknown), after a frame of
// frame_ms: the host passes its own; a client that learns them from its host passes those.
void facts_from_phase(int32_t phase_timer, int32_t scorer, int32_t frame_ms);
// The host's view: its phase timer, the puck's last touches, the local player's and both gravity timers.
void facts_from_match();
// A client's view: the countdown from the spoken words, a goal from the score, a break from the stopped clock,
// and the local player's weapon and invisibility timers counted from when their signs appear.
void facts_from_snapshots();
// The frame's update on this machine, after its mode step.
void facts_update();
