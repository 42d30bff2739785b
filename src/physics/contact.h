// Body contact between players and the one way health is lost.
#pragma once

#include "world/world.h"

void apply_damage(Player& player, int32_t amount);
void body_contact_step();
