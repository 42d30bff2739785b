// Body contact between players, health loss and the "man down" announcement.
#include "physics/contact.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "physics/lane_math.h"

#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

constexpr double StepBack = 1.5;
constexpr double PushApart = 5;

} // namespace

int32_t trunc_i32(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int32_t)v;
}

int32_t impact_damage(double speed)
{
    return trunc_i32(speed * ImpactDamagePerSpeed);
}

void apply_damage(Player& player, int32_t amount)
{
    if (is_keeper(player)) return;
    // 64-bit so that the magnitude of INT32_MIN and a deep fall cannot overflow.
    int64_t loss = amount < 0 ? -(int64_t)amount : (int64_t)amount;
    int64_t before = player.health;
    int64_t after = before - loss;
    // The floor is applied with the loss; the fall is judged on the unclamped value, which has the same sign.
    player.health = (int32_t)(after < HealthFloor ? HealthFloor : after);
    if (before >= 0 && after < 0) {
        char text[MessageTextSize];
        text_format(text, sizeof text, "Man down!   %s is down!", nick_text(player).text);
        announce(text);
    }
}

namespace {

// The contact of one pair, once their distance is below the contact distance.
void bump(Player& a, Player& b)
{
    a.x -= StepBack * a.vx;
    a.y -= StepBack * a.vy;
    b.x -= StepBack * b.vx;
    b.y -= StepBack * b.vy;

    double vx = a.vx, vy = a.vy;
    a.vx = b.vx;
    a.vy = b.vy;
    b.vx = vx;
    b.vy = vy;

    a.sound_event = SoundBodies;

    double dx = a.x - b.x, dy = a.y - b.y;
    double e = std::sqrt(dx * dx + dy * dy);
    // Coinciding centres give no direction to push along; they stay where they are.
    if (e > 0) {
        a.x += PushApart * dx / e;
        a.y += PushApart * dy / e;
        b.x -= PushApart * dx / e;
        b.y -= PushApart * dy / e;
    }

    int32_t amount = impact_damage(std::sqrt((a.vx - b.vx) * (a.vx - b.vx) + (a.vy - b.vy) * (a.vy - b.vy)));
    apply_damage(a, amount);
    apply_damage(b, amount);
}

// Two lanes of doubles, each computed as the scalar code would be (no fusing under -ffp-contract=off).
typedef double Lanes __attribute__((vector_size(16)));
typedef int64_t LaneMask __attribute__((vector_size(16)));

// Far beyond the rink: slot k past the player count lies at (k + 1) × FarAway on both axes, so any pair with such a
// slot is some 1e300 apart on an axis, its square overflows, and it never counts as a contact.
constexpr double FarAway = 1e300;

// The positions of all sixteen slots, twice over, so that slot k + s is read without wrapping.
struct SlotTable {
    double xs[2 * MaxPlayers], ys[2 * MaxPlayers];
};

// Whether any pair is closer than the contact distance, every pair tested without branches: the pairs (k, k + s mod
// 16) for shifts 1 … 7 and, for shift 8, k below 8, are each unordered pair once. A wrapped pair subtracts the other
// way round, which only flips the signs before squaring, so every real pair gives the bits of the pair loop.
bool any_contact(const SlotTable& t)
{
    const Lanes limit = {ContactLimitSquared, ContactLimitSquared};
    LaneMask any = {0, 0};
    // Unrolled, so the fixed trip counts leave no loop exits to predict.
#pragma GCC unroll 8
    for (int s = 1; s <= MaxPlayers / 2; s++) {
        const int end = s == MaxPlayers / 2 ? MaxPlayers / 2 : MaxPlayers;
#pragma GCC unroll 8
        for (int k = 0; k < end; k += 2) {
            Lanes xa, ya, xb, yb;
            memcpy(&xa, t.xs + k, sizeof xa);
            memcpy(&ya, t.ys + k, sizeof ya);
            memcpy(&xb, t.xs + k + s, sizeof xb);
            memcpy(&yb, t.ys + k + s, sizeof yb);
            const Lanes dx = xa - xb, dy = ya - yb;
            any |= dx * dx + dy * dy < limit;
        }
    }
    return (any[0] | any[1]) != 0;
}

#ifdef SKARVEL_TICK_LANES
// The positions are read one double at a time, so no wide load waits on the narrow stores the steps just made.
[[gnu::target("avx2")]] bool any_contact_lanes(int n)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double px[MaxPlayers], py[MaxPlayers];
    for (int k = 0; k < MaxPlayers; k++) {
        px[k] = k < n ? g_world.players[k].x : nan;
        py[k] = k < n ? g_world.players[k].y : nan;
    }
    const int groups = (n + 3) / 4;
    D4 xs[4], ys[4];
    for (int g = 0; g < groups; g++) {
        const int k = 4 * g;
        xs[g] = (D4)_mm256_set_pd(px[k + 3], px[k + 2], px[k + 1], px[k]);
        ys[g] = (D4)_mm256_set_pd(py[k + 3], py[k + 2], py[k + 1], py[k]);
    }
    return any_pair_near(xs, ys, groups);
}
#endif

} // namespace

// Pairs in the order (0,1), (0,2) … (1,2) …; each pair sees what the pairs before it changed.
void body_contact_step()
{
    body_contact_step(false);
}

void body_contact_step(bool known_apart)
{
    if (known_apart) return;
    int n = g_world.match.player_count < MaxPlayers ? g_world.match.player_count : MaxPlayers;
#ifdef SKARVEL_TICK_LANES
    // Without a contact anywhere no pair acts and no position changes, so the pass below would do nothing.
    if (lanes_on() && !any_contact_lanes(n)) return;
#endif
    SlotTable t;
    for (int k = 0; k < MaxPlayers; k++) {
        t.xs[k] = k < n ? g_world.players[k].x : (k + 1) * FarAway;
        t.ys[k] = k < n ? g_world.players[k].y : (k + 1) * FarAway;
        t.xs[k + MaxPlayers] = t.xs[k];
        t.ys[k + MaxPlayers] = t.ys[k];
    }
    // Without a contact anywhere no pair acts and no position changes, so the pass below would do nothing.
    if (!any_contact(t)) return;
    // The positions in a tight table for the pair test; reread from the records after every contact.
    double* xs = t.xs;
    double* ys = t.ys;
    for (int i = 0; i < n; i++) {
        // Most rows have no contact: a test of the whole row without branches, then the pairs in order.
        bool any = false;
        for (int j = i + 1; j < n; j++) {
            double dx = xs[i] - xs[j], dy = ys[i] - ys[j];
            any |= dx * dx + dy * dy < ContactLimitSquared;
        }
        if (!any) continue;
        for (int j = i + 1; j < n; j++) {
            double dx = xs[i] - xs[j], dy = ys[i] - ys[j];
            // The same as √(dx² + dy²) < 45: see ContactLimitSquared.
            if (!(dx * dx + dy * dy < ContactLimitSquared)) continue;
            bump(g_world.players[i], g_world.players[j]);
            for (int k = 0; k < n; k++) {
                xs[k] = g_world.players[k].x;
                ys[k] = g_world.players[k].y;
            }
        }
    }
}
