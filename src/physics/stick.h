// The stick pass: keepers' kicks, taking, carrying and shooting the puck, bat and axe hits.
#pragma once

#include "world/world.h"

// A swing starts at 600 and hits in the one millisecond in which it reads this.
constexpr int32_t SwingHitMs = 550;

struct BladePoint {
    double x, y;
};
// Where a player's stick takes and carries the puck.
BladePoint blade_point(const Player& player);

void stick_step();
