// The puck: the faceoff drop and one millisecond of motion.
#pragma once

#include "world/world.h"

void puck_drop(Puck& puck);
void puck_step(Puck& puck);
