// Body contact between players and the one way health is lost.
#pragma once

#include "world/world.h"

constexpr int32_t HealthFull = 2000;
constexpr int32_t HealthFloor = -5000;
// Health lost per pixel/ms of impact speed, for boards, goal boxes and bodies alike.
constexpr double ImpactDamagePerSpeed = 5000;

// Truncates toward zero; values beyond the int32 range saturate and NaN gives 0, so a wild value
// cannot make the conversion undefined.
int32_t trunc_i32(double v);
// trunc(speed × 5000).
int32_t impact_damage(double speed);

void apply_damage(Player& player, int32_t amount);
void body_contact_step();
