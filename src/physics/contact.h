// Body contact between players and the one way health is lost.
#pragma once

#include "world/world.h"

constexpr int32_t HealthFull = 2000;
constexpr int32_t HealthFloor = -5000;
// The contact distance 45, squared for a test without sqrt. sqrt is correctly rounded and monotonic, so √s < 45
// exactly when s lies below the double just under 2025: that one's root is within half an ulp of 45 and rounds to 45.
constexpr double ContactLimitSquared = 0x1.fa3ffffffffffp+10; // std::nextafter(2025.0, 0.0)
// Health lost per pixel/ms of impact speed, for boards, goal boxes and bodies alike.
constexpr double ImpactDamagePerSpeed = 5000;

// Truncates toward zero; values beyond the int32 range saturate and NaN gives 0, so a wild value
// cannot make the conversion undefined.
int32_t trunc_i32(double v);
// trunc(speed × 5000).
int32_t impact_damage(double speed);

void apply_damage(Player& player, int32_t amount);
void body_contact_step();
// The same, told by the skater pass that no two counted players are within the contact distance, so no pair acts.
void body_contact_step(bool known_apart);
