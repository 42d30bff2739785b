// The stick pass: keepers' kicks, taking, carrying and shooting the puck, bat and axe hits.
#include "physics/stick.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/lane_math.h"
#include "physics/skater_lanes.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

constexpr double KeeperClear = 31;
constexpr double KeeperKickParts = 3;
// The clearing leaves the square within about 190 moves; this only guards against wild positions.
constexpr int KeeperClearMaxMoves = 4096;

constexpr int16_t HoldStart = 250;
constexpr int16_t LostCooldown = -250;
constexpr int16_t ShotCooldown = -500;

constexpr double BatKnockSpeed = 0.3;
constexpr int32_t BatDamage = 1500;
constexpr double AxeKnockSpeed = 0.1;
constexpr int32_t AxeDamage = 10000;

// The blade lies less than 43 pixels from the centre on each axis and catches within 9 more, so a puck 64 or more
// away on an axis cannot be taken. Checked only near the rink, where rounding is far below a pixel.
constexpr double TakeReach = 64;
constexpr double TakeCheckLimit = 1e6;

// sin and cos of each slot's heading, kept from the last heading seen: the same input gives the same bits. The key
// is compared on every use, so a heading written anywhere else is noticed. It starts as sin and cos of +0.0, exact.
struct HeadingTrig {
    uint64_t bits = 0;
    double s = 0.0, c = 1.0;
};
HeadingTrig heading_trig[MaxPlayers];

const HeadingTrig& trig_for(int slot, double heading)
{
    HeadingTrig& t = heading_trig[slot];
    if (std::bit_cast<uint64_t>(heading) != t.bits) {
        t.bits = std::bit_cast<uint64_t>(heading);
        t.s = std::sin(heading);
        t.c = std::cos(heading);
    }
    return t;
}

const HeadingTrig& trig_of(int slot)
{
    return trig_for(slot, g_world.players[slot].heading);
}

BladePoint blade_from(double x, double y, double s, double c)
{
    return {x + (28 * s - 12 * c) * 1.28 + 3, y - 35.84 * c - 15.36 * s + 3};
}

BladePoint blade_at(const Player& p, double s, double c)
{
    return blade_from(p.x, p.y, s, c);
}

void keeper_kick(int i, Player& keeper, Puck& puck)
{
    double dx = puck.x - keeper.x;
    double dy = puck.y - keeper.y;
    if (!(std::fabs(dx) < KeeperReach && std::fabs(dy) < KeeperReach)) return;
    puck.last_toucher = i;
    double d = std::sqrt(dx * dx + dy * dy);
    if (d > 0) {
        puck.vx = dx / (KeeperKickParts * d);
        puck.vy = dy / (KeeperKickParts * d);
    } else {
        // Dead centre has no direction away from the keeper: kick it the way he faces.
        puck.vx = std::sin(keeper.heading) / KeeperKickParts;
        puck.vy = -std::cos(keeper.heading) / KeeperKickParts;
    }
    int moves = 0;
    do {
        puck.x = puck.x + puck.vx;
        puck.y = puck.y + puck.vy;
        moves++;
    } while (keeper.x - KeeperClear < puck.x && puck.x < keeper.x + KeeperClear && keeper.y - KeeperClear < puck.y &&
             puck.y < keeper.y + KeeperClear && moves < KeeperClearMaxMoves);
}

void take_puck(int i, Player& p, Puck& puck)
{
    if (p.puck_control > 1) p.puck_control--;
    if (p.puck_control < 0) p.puck_control++;
    if (p.puck_control != 0 || p.health <= 0) return;
    if (std::fabs(p.x) < TakeCheckLimit && std::fabs(p.y) < TakeCheckLimit &&
        !(std::fabs(puck.x - p.x) < TakeReach && std::fabs(puck.y - p.y) < TakeReach))
        return;
    const HeadingTrig& t = trig_of(i);
    BladePoint b = blade_at(p, t.s, t.c);
    if (!(b.x - BladeCatch < puck.x && puck.x < b.x + BladeCatch && b.y - BladeCatch < puck.y &&
          puck.y < b.y + BladeCatch))
        return;
    // Each blade that reaches the puck takes it from the one before.
    for (int j = 0; j < g_world.match.player_count; j++)
        if (g_world.players[j].puck_control > 0) g_world.players[j].puck_control = LostCooldown;
    p.puck_control = HoldStart;
    puck.last_holder = i;
    puck.last_toucher = i;
}

void carry_and_shoot(int i, Player& p, Puck& puck)
{
    const HeadingTrig& t = trig_of(i);
    BladePoint b = blade_at(p, t.s, t.c);
    puck.x = b.x;
    puck.y = b.y;
    if (!(p.input_bits & (InputShoot | InputSoftShot)) || p.health <= 0 || in_goal_area(puck.x, puck.y)) return;
    p.sound_event = SoundShot;
    p.puck_control = ShotCooldown;
    puck.vx = ShotSpeed * t.s;
    puck.vy = ShotSpeed * -t.c;
    if (p.input_bits & InputSoftShot) {
        puck.vx = puck.vx * SoftShotFactor;
        puck.vy = puck.vy * SoftShotFactor;
    }
}

void bat_hit(Player& victim, double s, double c)
{
    victim.vx = BatKnockSpeed * s;
    victim.vy = BatKnockSpeed * -c;
    apply_damage(victim, BatDamage);
    victim.sound_event = SoundSmash;
    char text[MessageTextSize];
    text_format(text, sizeof text, "%s got the message...", nick_text(victim).text);
    announce(text);
}

void axe_hit(const Player& attacker, Player& victim, double s, double c)
{
    victim.vx = victim.vx + AxeKnockSpeed * s;
    victim.vy = victim.vy + AxeKnockSpeed * -c;
    apply_damage(victim, AxeDamage);
    g_world.match.blood_pending = 1;
    g_world.match.blood_x = trunc_i32(victim.x);
    g_world.match.blood_y = trunc_i32(victim.y);
    g_world.match.blood_angle = attacker.heading;
    victim.sound_event = SoundSmash;
    char text[MessageTextSize];
    text_format(text, sizeof text, "%s has smashed %s with his axe.", nick_text(attacker).text, nick_text(victim).text);
    announce(text);
}

void weapon_pass()
{
    int n = g_world.match.player_count;
    for (int a = 0; a < n; a++) {
        const Player& attacker = g_world.players[a];
        bool bat = attacker.baseball_ms > 0 && attacker.baseball_swing_ms == SwingHitMs;
        bool axe = attacker.axe_ms > 0 && attacker.axe_swing_ms == SwingHitMs;
        if (!bat && !axe) continue;
        // The pass changes only victims' velocities, so the attacker's head is the same for every victim.
        const HeadingTrig& t = trig_of(a);
        const double s = t.s, c = t.c;
        double hx = attacker.x + HeadAhead * s + HeadRight * c;
        double hy = attacker.y - HeadAhead * c + HeadRight * s;
        for (int v = 0; v < n; v++) {
            if (v == a) continue;
            Player& victim = g_world.players[v];
            double dist = std::sqrt((hx - victim.x) * (hx - victim.x) + (hy - victim.y) * (hy - victim.y));
            if (!(dist < HitDistance)) continue;
            if (bat) bat_hit(victim, s, c);
            if (axe) axe_hit(attacker, victim, s, c);
        }
    }
}

} // namespace

#ifdef SKARVEL_TICK_LANES
// The stick pass on the tick's lanes, for the common millisecond in which no keeper reaches the puck, no blade takes
// it, no carrier shoots and no swing is at its hit: then the pass only moves the skaters' puck control toward 0 and
// carries the puck on its carriers' blades, which this does (into `s` and `puck`) and returns true. Otherwise it
// returns false, and both are to be thrown away. The tests are the pass's own, in its order: a keeper's reach on both
// axes; for a skater, control 0 after the count, health above 0, not ruled out by the quick distance test, and then
// the blade's catch square. Without kicks the puck stays put through the first loop, and a take only sends positive
// controls below 0, so the skaters that may take are found before any of them is looked at.
[[gnu::target("avx2")]] bool stick_lanes_quiet(SkaterLanes& s, Puck& puck)
{
    const int n = s.count;
    uint32_t kicks_any = 0, near = 0;
    const D4 px = (D4)_mm256_set1_pd(puck.x), py = (D4)_mm256_set1_pd(puck.y);
    for (int g = 0; g < (n + 3) / 4; g++) {
        const int k0 = 4 * g;
        const __m128i code = _mm_load_si128((const __m128i*)&s.fixed.code[k0]);
        const __m128i health = _mm_load_si128((const __m128i*)&s.health[k0]);
        __m128i pc = _mm_load_si128((const __m128i*)&s.control[k0]);
        const __m128i keeper = _mm_or_si128(_mm_cmpeq_epi32(code, _mm_set1_epi32(2 * RoleKeeper)),
                                            _mm_cmpeq_epi32(code, _mm_set1_epi32(2 * RoleKeeper + 1)));
        // The skaters' count toward 0: down while above 1, up while below 0; keepers' control is not counted.
        const __m128i zero = _mm_setzero_si128();
        __m128i counted = _mm_add_epi32(pc, _mm_cmpgt_epi32(pc, _mm_set1_epi32(1)));
        counted = _mm_sub_epi32(counted, _mm_cmpgt_epi32(zero, counted));
        pc = _mm_blendv_epi8(counted, pc, keeper);
        _mm_store_si128((__m128i*)&s.control[k0], pc);
        const __m128i may_take =
            _mm_andnot_si128(keeper, _mm_and_si128(_mm_cmpeq_epi32(pc, zero), _mm_cmpgt_epi32(health, zero)));

        const D4 x = (D4)_mm256_load_pd(&s.x[k0]), y = (D4)_mm256_load_pd(&s.y[k0]);
        const D4 dx = magnitude(px - x), dy = magnitude(py - y);
        const M4 kicks = (dx < KeeperReach) & (dy < KeeperReach);
        const M4 ruled_out =
            (magnitude(x) < TakeCheckLimit) & (magnitude(y) < TakeCheckLimit) & ~((dx < TakeReach) & (dy < TakeReach));
        const int keeper_bits = _mm_movemask_ps(_mm_castsi128_ps(keeper));
        const int take_bits = _mm_movemask_ps(_mm_castsi128_ps(may_take));
        kicks_any |= (uint32_t)(keeper_bits & _mm256_movemask_pd((__m256d)kicks)) << k0;
        near |= (uint32_t)(take_bits & ~_mm256_movemask_pd((__m256d)ruled_out)) << k0;
    }
    const uint32_t counted = (1u << n) - 1;
    if (kicks_any & counted) return false;
    for (uint32_t m = near & counted; m != 0; m &= m - 1) {
        const int i = std::countr_zero(m);
        const HeadingTrig& t = trig_for(i, s.heading[i]);
        const BladePoint b = blade_from(s.x[i], s.y[i], t.s, t.c);
        if (b.x - BladeCatch < puck.x && puck.x < b.x + BladeCatch && b.y - BladeCatch < puck.y &&
            puck.y < b.y + BladeCatch)
            return false;
    }
    // The carriers, in slot order, each putting the puck on its blade; a shot is left to the pass itself.
    for (int i = 0; i < n; i++) {
        if (s.control[i] <= 0) continue;
        const HeadingTrig& t = trig_for(i, s.heading[i]);
        const BladePoint b = blade_from(s.x[i], s.y[i], t.s, t.c);
        puck.x = b.x;
        puck.y = b.y;
        if ((s.fixed.bits[i] & (InputShoot | InputSoftShot)) && s.health[i] > 0 && !in_goal_area(puck.x, puck.y))
            return false;
    }
    return (s.hitting & counted) == 0;
}
#endif

BladePoint blade_point(const Player& p)
{
    return blade_at(p, std::sin(p.heading), std::cos(p.heading));
}

void stick_step()
{
    Puck& puck = g_world.pucks[0];
    int n = g_world.match.player_count;
    for (int i = 0; i < n; i++) {
        Player& p = g_world.players[i];
        if (is_keeper(p))
            keeper_kick(i, p, puck);
        else
            take_puck(i, p, puck);
    }
    for (int i = 0; i < n; i++)
        if (g_world.players[i].puck_control > 0) carry_and_shoot(i, g_world.players[i], puck);
    weapon_pass();
}
