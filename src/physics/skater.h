// One millisecond of a skater: regeneration, impacts, friction, keys, gravity, turning, stride, move, timers.
#pragma once

#include "world/world.h"

void skater_step(Player& player);
