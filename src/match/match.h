// Match flow: the frame timer, the host's millisecond tick, the period clock, phases and faceoffs.
#pragma once

#include <cstdint>

#include "world/world.h"

struct FaceoffSpot {
    int x, y;
};
// Indexed by position_code.
extern const FaceoffSpot FaceoffSpots[16];

constexpr int32_t PeriodClockMs = 1200000;
constexpr int32_t MatchStartPhaseMs = 4500;
constexpr int32_t PeriodStartPhaseMs = 4000;
constexpr int32_t PeriodEndPhaseMs = 10000;

// Phase timer values that trigger an action when the timer reaches them.
constexpr int32_t PhaseScoreSound = 7999;
constexpr int32_t PhaseGoalMessage = 5700;
constexpr int32_t PhaseBuzzer = 9999;
constexpr int32_t PhaseHold = 8997;
constexpr int32_t PhasePlace = 3500;
constexpr int32_t PhaseDrop = 1;

// What the frame's start leaves to the drawing: a blood decal to stamp, and whether the view turned.
struct FrameStart {
    bool view_turned;
    bool blood;
    int32_t blood_x, blood_y;
    double blood_angle;
};
// Before the mode step, on host and client alike: the discarded random value, the messages' aging, the pending
// decal taken from the match, and the mirror rule (g_world.view.flipped).
FrameStart match_frame_begin();
// Whether this machine's view is to be shown upside down: a player of the other team has a running mirror.
bool mirror_wanted();

// frame_ms from a reading of the monotonic counter and its ticks per second, both taken by the driver. Returns the
// length measured, before the 100 ms cap (what a replay keeps).
int64_t frame_timer_update(int64_t now, int64_t frequency);
void match_init();
void faceoff_place();
// frame_ms simulated milliseconds, then the team flags (also when frame_ms is 0).
void match_tick();
// Whether the host's pause holds the match still (g_world.extras.pause, set at a frame's start).
bool match_paused();
// A paused frame in place of the tick and its sound: nothing moves, the clock stands, and the frame is silent.
// The frame's start (the shared draw, the messages' aging) runs as in play, on every machine alike.
void match_paused_frame();
// One simulated millisecond of the tick.
void match_millisecond();
// Called after every millisecond of match_tick, with every record as the millisecond left it; null for none.
// Tools that check the tick bit for bit hash the records here.
using MillisecondObserver = void (*)();
void match_observe_milliseconds(MillisecondObserver observer);
