// Seeded random matches that reach the tick's rare paths: odd line-ups, wild places and speeds, running timers,
// phases at their trigger values, power-ups under skaters and the puck on blades and in the goals.
#pragma once

#include <cstdint>

#include "world/world.h"

// splitmix64: the tool's own source, apart from the match's random15.
struct ProofRandom {
    uint64_t state;

    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // 0 … n - 1.
    int below(int n) { return (int)(next() % (uint64_t)n); }
    // lo … hi, both included.
    int between(int lo, int hi) { return lo + (int)(next() % (uint64_t)((int64_t)hi - lo + 1)); }
    bool percent(int p) { return below(100) < p; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * ((double)(next() >> 11) * 0x1p-53); }
    double sign() { return (next() & 1) ? 1.0 : -1.0; }
};

// What a match keeps between frames: each slot's held keys and how often they change, whether it chases the puck
// instead, and how often the host holds SPACE.
struct MatchPlan {
    ProofRandom random;
    int32_t keys[MaxPlayers];
    int key_change_percent[MaxPlayers];
    bool chases[MaxPlayers]; // keys from chase_keys instead of random ones

    int space_percent;
};

// A fresh world, then a random match on it, from the seed alone.
void random_match_setup(uint64_t seed, MatchPlan& plan);
// The next frame's keys and SPACE; returns its length in milliseconds, 0 … 100.
int32_t random_frame(MatchPlan& plan);
