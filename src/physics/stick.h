// The stick pass: keepers' kicks, taking, carrying and shooting the puck, bat and axe hits.
#pragma once

#include "world/world.h"

// A swing starts at 600 and hits in the one millisecond in which it reads this.
constexpr int32_t SwingHitMs = 550;

// A keeper kicks a puck closer than this on both axes.
constexpr double KeeperReach = 30;
// A blade takes a puck closer than this on both axes.
constexpr double BladeCatch = 9;
// A shot's speed, and the share of it a soft shot keeps.
constexpr double ShotSpeed = 0.65;
constexpr double SoftShotFactor = 0.6;
// A swing hits whoever stands closer than HitDistance to the head: HeadAhead ahead, HeadRight to the right.
constexpr double HeadAhead = 50;
constexpr double HeadRight = 12;
constexpr double HitDistance = 40;

struct BladePoint {
    double x, y;
};
// Where a player's stick takes and carries the puck.
BladePoint blade_point(const Player& player);

void stick_step();

struct SkaterLanes;
// The stick pass on the tick's lanes for a millisecond in which it only counts puck control and carries the puck:
// then done on `s` and `puck`, true; else false, and both are to be thrown away. Needs lanes_on().
bool stick_lanes_quiet(SkaterLanes& s, Puck& puck);
