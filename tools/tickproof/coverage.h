// How often the rare rules acted, read from the records and the outbox after every millisecond: the proof is only
// as good as the paths its matches reach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/world.h"

enum CoverageItem : int {
    CoverGoals,
    CoverContacts,
    CoverBoxBounces,
    CoverBoardImpacts,
    CoverFrameBounces,
    CoverWallBounces,
    CoverTakes,
    CoverShots,
    CoverSoftShots,
    CoverKeeperKicks,
    CoverCentreKicks, // the puck dead on the keeper's centre: kicked the way he faces
    CoverFarKicks,    // so far out that the clearing stops at its bound
    CoverFarTakes,    // a take a million pixels or more from the rink
    CoverPuckGuard,   // the puck put back on the rink's edge at 0
    CoverDownedKeeps, // a downed carrier keeping the puck in a goal area
    CoverSwings,
    CoverBatHits,
    CoverAxeHits,
    CoverManDown,
    CoverPickups,
    CoverPickupKinds, // one per kind from here
    CoverSpawns = CoverPickupKinds + PowerUpKindCount,
    CoverPeriodEnds,
    CoverMatchEnds,
    CoverGoalMessages,
    CoverContinues,
    CoverNetworkMs,
    CoverGravityMs,
    CoverLiveMs,
    CoverageCount,
};

// The names printed in the summary, indexed by CoverageItem.
extern const char* const CoverageNames[CoverageCount];

struct Coverage {
    uint64_t counts[CoverageCount] = {};
    void add(const Coverage& other)
    {
        for (int k = 0; k < CoverageCount; k++) counts[k] += other.counts[k];
    }
};

// Compares each millisecond's records with the last ones seen.
class CoverageTracker {
  public:
    // The records as a match starts, and again after the frame's sounds were collected.
    void remember();
    void millisecond();
    // The frame's announcements, in order.
    void frame(const std::vector<std::string>& texts);

    Coverage coverage;

  private:
    struct Seen {
        double x, y;
        int16_t puck_control;
        int32_t sound_event, baseball_swing_ms, axe_swing_ms;
    };
    Seen players_[MaxPlayers];
    double puck_x_, puck_y_;
    int32_t phase_, goals_, countdown_;
};
