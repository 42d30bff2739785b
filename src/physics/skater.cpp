// One millisecond of a skater: regeneration, impacts, friction, keys, gravity, turning, stride, move, timers.
#include "physics/skater.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "physics/skater_lanes.h"
#include "physics/skater_rules.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/lanes.h"
#include "world/world.h"

using namespace skater_rules;

namespace {

// What a key subtracts and adds, indexed by kind and then by whether it acts: +0.0 and −0.0 leave a value as it is.
constexpr double KeyLess[2][2] = {{0.0, SkaterKinds[0].accel}, {0.0, SkaterKinds[1].accel}};
constexpr double KeyMore[2][2] = {{-0.0, SkaterKinds[0].accel}, {-0.0, SkaterKinds[1].accel}};

void impact(Player& p, double v)
{
    p.sound_event = SoundBoards;
    apply_damage(p, impact_damage(std::fabs(v)));
}

// The goal boxes snap to the band's outer edge.
void box_bounce(Player& p)
{
    for (const BoxBand& band : GoalBoxBands) {
        if (!rect_contains(band.rect, p.x, p.y)) continue;
        if (band.reflect == Reflect::X) {
            p.vx = -p.vx;
            p.x = band.edge;
            impact(p, p.vx);
        } else {
            p.vy = -p.vy;
            p.y = band.edge;
            impact(p, p.vy);
        }
    }
}

void turn(Player& p)
{
    int bits = p.input_bits;
    int i = ((bits & InputUp) ? 1 : 0) + ((bits & InputDown) ? 2 : 0) + ((bits & InputLeft) ? 4 : 0) +
            ((bits & InputRight) ? 8 : 0);
    int t = TargetHeading[i];
    if (t < 0) return;
    double d = t * EighthTurn - p.heading;
    if (!(std::fabs(d) < MaxTurnOffset)) return;
    // The first pass of each wrap loop by table, as d − (+0.0) and d + (−0.0) are d; the loops then run only for
    // headings more than a turn away.
    static constexpr double less[2] = {0.0, WholeTurn}, more[2] = {-0.0, WholeTurn};
    d = d - less[d > HalfTurn];
    while (d > HalfTurn) d = d - WholeTurn;
    d = d + more[d < -HalfTurn];
    while (d < -HalfTurn) d = d + WholeTurn;
        // Above the rate max(d, −rate) is d itself, so the clamp to the rate picks the rate as the branch did. maxsd
        // and minsd give their first operand when it compares greater or less and the second otherwise, which is
        // std::max(d, −rate) and std::min(m, rate) to the bit, ±0 included; d is no NaN after the offset test.
#if defined(__SSE2__)
    const __m128d m = _mm_max_sd(_mm_set_sd(-TurnRate), _mm_set_sd(d));
    p.heading = p.heading + _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(TurnRate), m));
#else
    // The same selections written out, for machines without SSE2.
    const double m = -TurnRate > d ? -TurnRate : d;
    p.heading = p.heading + (TurnRate < m ? TurnRate : m);
#endif
}

// Selects and flag arithmetic on copies, so the timers take no branches. Tells whether a swing started.
[[gnu::always_inline]] inline bool swing(int bits, int32_t& weapon_ms, int32_t& swing_ms)
{
    const int32_t w = weapon_ms;
    int32_t s = swing_ms;
    const bool start = ((bits & InputSwing) != 0) & (w > 0) & (s == 0);
    // Masks rather than selects, which the compiler would turn back into branches; a start finds s at 0.
    s |= SwingStartMs & -(int32_t)start;
    s -= s > 0;
    swing_ms = s & -(int32_t)(w != 0);
    weapon_ms = w - (w > 0);
    return start;
}

// In unsigned arithmetic, so the lowest value wraps as the vector lanes' does instead of overflowing.
void count_down(int32_t& ms)
{
    ms = (int32_t)((uint32_t)ms - (ms != 0));
}

} // namespace

void skater_step(Player& p)
{
    const int kind_index = is_keeper(p) ? 1 : 0;
    const SkaterKind& kind = SkaterKinds[kind_index];
    const double a = kind.accel;
    const double limit = kind.limit;

    if (p.health < HealthFull && !is_keeper(p)) p.health++;

    // A skater outside both bounds is in no band, and nothing moves him until a band does.
    if (rect_contains(LeftBandsBound, p.x, p.y) || rect_contains(RightBandsBound, p.x, p.y)) box_bounce(p);

        // The boards mirror the overshoot.
#pragma GCC unroll 4
    for (const Wall& wall : Boards) {
        const bool x = wall.axis == Reflect::X;
        double& at = x ? p.x : p.y;
        double& v = x ? p.vx : p.vy;
        if (beyond(wall, at)) [[unlikely]] {
            at = 2 * wall.limit - at;
            v = -v;
            impact(p, v);
        }
    }

    // The velocity stays in registers from friction to the move; nothing in between reads the record's copy.
    double vx = p.vx, vy = p.vy;

    // Friction acts on the speed, not on each component.
    double w = std::sqrt(vx * vx + vy * vy);
    double w2 = w - a * FrictionShare;
    if (w2 < 0) w2 = 0;
    if (w > 0) {
        const double f = w2 / w;
        vx = vx * f;
        vy = vy * f;
    }

    // Health as left by the impacts: a hit that takes the player down removes control at once.
    bool up = p.health >= 0;
    if (up) {
        // The limit is tested before adding, so a component can end up to one step above it.
        // Without branches: subtracting +0.0 and adding −0.0 give back every value (but a signalling NaN, which no
        // arithmetic produces), so a key that does not act changes no bit.
        const int bits = p.input_bits;
        const double* less = KeyLess[kind_index];
        const double* more = KeyMore[kind_index];
        vx = vx - less[((bits & InputLeft) != 0) & (vx > -limit)];
        vx = vx + more[((bits & InputRight) != 0) & (vx < limit)];
        vy = vy - less[((bits & InputUp) != 0) & (vy > -limit)];
        vy = vy + more[((bits & InputDown) != 0) & (vy < limit)];
    }

    if (g_world.match.gravity_left_ms != 0 && vx > -limit) vx = vx - GravityDrift;
    if (g_world.match.gravity_right_ms != 0 && vx < limit) vx = vx + GravityDrift;
    p.vx = vx;
    p.vy = vy;

    if (up) {
        turn(p);
        if (p.stride_phase < StrideCycle) {
            if (p.input_bits & (InputLeft | InputRight | InputUp | InputDown))
                p.stride_phase = p.stride_phase + StrideRate;
            else
                p.stride_phase = StrideStanding;
            if (p.stride_phase >= StrideCycle) p.stride_phase = p.stride_phase - StrideCycle;
        }
    }

    // Carrying shortens the step but keeps the velocity.
    double k = p.puck_control > 0 ? CarryStep : 1.0;
    p.x = p.x + k * vx;
    p.y = p.y + k * vy;

    // A downed carrier keeps the puck only while it lies in a goal area.
    if (p.health < 0 && p.puck_control > 0) {
        Puck& puck = g_world.pucks[0];
        if (!in_goal_area(puck.x, puck.y)) {
            puck.vx = p.vx;
            puck.vy = p.vy;
            p.puck_control = 0;
        }
    }

    // Both weapons start the same sound and nothing reads it in between, so one write after both is the same.
    const bool bat = swing(p.input_bits, p.baseball_ms, p.baseball_swing_ms);
    const bool axe = swing(p.input_bits, p.axe_ms, p.axe_swing_ms);
    if (bat | axe) p.sound_event = SoundSwing;
    count_down(p.mirror_ms);
    count_down(p.network_ms);
    count_down(p.invisibility_ms);
}

void skaters_step(int count, bool* apart)
{
    const int n = std::clamp(count, 0, MaxPlayers);
    if (apart) *apart = false;
#ifdef SKARVEL_TICK_LANES
    if (n >= 2 && lanes_on()) {
        // A last group short of four reads the spare records past the count but leaves them as they are.
        SkaterLanes& before = g_tick_scratch.before;
        SkaterLanes& after = g_tick_scratch.after;
        skater_lanes_load(before, n);
        skater_lanes_share_fixed(before, after);
        const uint32_t rare = skater_lanes_step(before, after);
        const uint32_t counted = (1u << n) - 1;
        skater_lanes_store(after, counted & ~rare);
        for (uint32_t m = rare; m != 0; m &= m - 1) skater_step(g_world.players[std::countr_zero(m)]);
        if (apart && rare == 0) *apart = skater_lanes_apart(after);
        return;
    }
#endif
    for (int i = 0; i < n; i++) skater_step(g_world.players[i]);
}
