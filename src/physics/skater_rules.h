// The skater's constants and the goal box bands' bounds, read by the plain step (skater.cpp) and by the tick's lanes
// (skater_lanes.cpp), which must give its bits.
#pragma once

#include <algorithm>

#include "physics/geometry.h"
#include "physics/skater.h"

namespace skater_rules {

struct SkaterKind {
    double accel;
    double limit;
};
// Indexed by is_keeper: skaters, then keepers, which push five times harder but top out lower.
constexpr SkaterKind SkaterKinds[2] = {{0.0002, SkaterTopSpeed}, {0.001, KeeperTopSpeed}};
constexpr double FrictionShare = 0.5;
constexpr double GravityDrift = 0.00007;

constexpr int NoTurn = -1;
// Indexed by up + 2 × down + 4 × left + 8 × right; a target is t × 0.7854 radians.
constexpr int TargetHeading[16] = {NoTurn, 0, 4, NoTurn, 6, 7, 5, 6, 2, 1, 3, 2, NoTurn, 0, 4, NoTurn};
constexpr double EighthTurn = 0.7854;
constexpr double HalfTurn = 3.1416;
// The wrap uses 6.283, not 2π, so headings drift by whole turns of 6.283.
constexpr double WholeTurn = 6.283;
// A heading this far off is not a real one; the wrap loop would not end on it.
constexpr double MaxTurnOffset = 1e9;

constexpr double StrideRate = 0.015;
constexpr double StrideStanding = 2.0;
constexpr double StrideCycle = 8;
constexpr double CarryStep = 0.85;

// The smallest open rectangle around some of the goal box bands, from the table itself.
constexpr RinkRect bands_bound(int first, int count)
{
    RinkRect r = GoalBoxBands[first].rect;
    for (int k = first + 1; k < first + count; k++) {
        const RinkRect& b = GoalBoxBands[k].rect;
        r = {std::min(r.x0, b.x0), std::max(r.x1, b.x1), std::min(r.y0, b.y0), std::max(r.y1, b.y1)};
    }
    return r;
}
// The left goal's four bands, then the right goal's.
constexpr RinkRect LeftBandsBound = bands_bound(0, 4);
constexpr RinkRect RightBandsBound = bands_bound(4, 4);

} // namespace skater_rules
