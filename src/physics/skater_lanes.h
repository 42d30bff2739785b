// The players' fields a millisecond of the tick reads and writes, sixteen slots in a row for each, so the tick's
// AVX2 lanes load four slots at a time. The tick copies the records in once, steps these copies, and copies them
// back; every function here needs lanes_on().
#pragma once

#include <cstdint>

#include "world/world.h"

struct alignas(32) SkaterLanes {
    alignas(32) double x[MaxPlayers], y[MaxPlayers], vx[MaxPlayers], vy[MaxPlayers];
    alignas(32) double heading[MaxPlayers], stride[MaxPlayers];
    alignas(32) int32_t health[MaxPlayers], control[MaxPlayers];
    alignas(32) int32_t sound[MaxPlayers], bat[MaxPlayers], axe[MaxPlayers], mirror[MaxPlayers];
    alignas(32) int32_t network[MaxPlayers], invisibility[MaxPlayers], bat_swing[MaxPlayers], axe_swing[MaxPlayers];
    // Fixed through a tick: bits and codes, and worked out once from them the keys' heading, the kind's push and top
    // speed, and lane masks (all bits set for yes) of the keys, whether they turn, and keepers.
    struct Fixed {
        alignas(32) int32_t bits[MaxPlayers], code[MaxPlayers];
        alignas(32) double target[MaxPlayers], accel[MaxPlayers], limit[MaxPlayers];
        alignas(32) int64_t left[MaxPlayers], right[MaxPlayers], upward[MaxPlayers], down[MaxPlayers];
        alignas(32) int64_t moving[MaxPlayers], turns[MaxPlayers], keeper[MaxPlayers];
    } fixed;
    // The slots whose bat or axe swing is at its hit, after the last step.
    uint32_t hitting;
    int count;
};

// The tick's scratch: the lane copies it steps, never state of the match (each is loaded from the records before
// use and written back after), in one record so nothing else mistakes it for a part of the world.
struct TickScratch {
    SkaterLanes tick[2];          // the tick's current and next millisecond
    SkaterLanes before, after;    // skaters_step's, for a millisecond played on the records
};
extern TickScratch g_tick_scratch;

// The first `count` records (2 … 16) into `s`; the slots past them up to a multiple of four come along unused.
void skater_lanes_load(SkaterLanes& s, int count);
// What stays through a tick (bits, codes and what follows from them), from `from` into `to`, which a step writes.
inline void skater_lanes_share_fixed(const SkaterLanes& from, SkaterLanes& to)
{
    to.fixed = from.fixed;
}
// The slots of `slots` (bit k for slot k) back into their records.
void skater_lanes_store(const SkaterLanes& s, uint32_t slots);
// One millisecond of skater_step for every counted slot, from `in` into `out`, which must share its fixed part. Returns
// the slots that may take a path the lanes leave out (their `out` is not to be used): a goal box or board hit that
// takes a standing skater down (the message), a downed carrier (the puck), or a heading more than a turn from its keys'
// direction.
uint32_t skater_lanes_step(const SkaterLanes& in, SkaterLanes& out);
// Whether no two counted slots lie within the contact distance.
bool skater_lanes_apart(const SkaterLanes& s);
