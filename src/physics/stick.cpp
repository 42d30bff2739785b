// The stick pass: keepers' kicks, taking, carrying and shooting the puck, bat and axe hits.
#include "physics/stick.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/lanes.h"
#ifdef SKARVEL_TICK_LANES
#include <immintrin.h>
#endif
#include "world/messages.h"
#include "world/text.h"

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

const HeadingTrig& trig_of(int slot)
{
    const double heading = g_players[slot].heading;
    HeadingTrig& t = heading_trig[slot];
    if (std::bit_cast<uint64_t>(heading) != t.bits) {
        t.bits = std::bit_cast<uint64_t>(heading);
        t.s = std::sin(heading);
        t.c = std::cos(heading);
    }
    return t;
}

BladePoint blade_at(const Player& p, double s, double c)
{
    return {p.x + (28 * s - 12 * c) * 1.28 + 3, p.y - 35.84 * c - 15.36 * s + 3};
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
    for (int j = 0; j < g_match.player_count; j++)
        if (g_players[j].puck_control > 0) g_players[j].puck_control = LostCooldown;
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
    g_match.blood_pending = 1;
    g_match.blood_x = trunc_i32(victim.x);
    g_match.blood_y = trunc_i32(victim.y);
    g_match.blood_angle = attacker.heading;
    victim.sound_event = SoundSmash;
    char text[MessageTextSize];
    text_format(text, sizeof text, "%s has smashed %s with his axe.", nick_text(attacker).text, nick_text(victim).text);
    announce(text);
}

void weapon_pass()
{
    int n = g_match.player_count;
    for (int a = 0; a < n; a++) {
        const Player& attacker = g_players[a];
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
            Player& victim = g_players[v];
            double dist = std::sqrt((hx - victim.x) * (hx - victim.x) + (hy - victim.y) * (hy - victim.y));
            if (!(dist < HitDistance)) continue;
            if (bat) bat_hit(victim, s, c);
            if (axe) axe_hit(attacker, victim, s, c);
        }
    }
}

#ifdef SKARVEL_TICK_LANES
typedef double D4 __attribute__((vector_size(32)));
typedef int64_t M4 __attribute__((vector_size(32)));

[[gnu::target("avx2"), gnu::always_inline]] inline D4 magnitude(D4 v)
{
    return (D4)((M4)v & INT64_MAX);
}

// The first loop of the stick pass four slots a register, for the common millisecond in which no keeper reaches the
// puck and no skater's blade takes it: then the loop only moves the skaters' puck control toward 0, which this does
// and returns true. Otherwise it changes nothing and returns false, for the loop itself, whose takes depend on slot
// order. The tests are the loop's own: a keeper's reach on both axes; for a skater, control 0 after the count,
// health above 0, not ruled out by the quick distance test, and then the blade's catch square.
[[gnu::target("avx2")]] bool quiet_sticks(int n, const Puck& puck)
{
    int16_t control[MaxPlayers];
    uint32_t kicks_any = 0, near = 0, keepers = 0;
    const D4 px = (D4)_mm256_set1_pd(puck.x), py = (D4)_mm256_set1_pd(puck.y);
    for (int g = 0; g < (n + 3) / 4; g++) {
        const Player* const p = g_players + 4 * g;
        const __m128i b0 = _mm_loadu_si128((const __m128i*)&p[0].input_bits),
                      b1 = _mm_loadu_si128((const __m128i*)&p[1].input_bits),
                      b2 = _mm_loadu_si128((const __m128i*)&p[2].input_bits),
                      b3 = _mm_loadu_si128((const __m128i*)&p[3].input_bits);
        const __m128i l0 = _mm_unpacklo_epi32(b0, b1), l1 = _mm_unpacklo_epi32(b2, b3), h0 = _mm_unpackhi_epi32(b0, b1),
                      h1 = _mm_unpackhi_epi32(b2, b3);
        const __m128i code = _mm_unpackhi_epi64(l0, l1), health = _mm_unpacklo_epi64(h0, h1);
        __m128i pc = _mm_srai_epi32(_mm_slli_epi32(_mm_unpackhi_epi64(h0, h1), 16), 16);
        const __m128i keeper = _mm_or_si128(_mm_cmpeq_epi32(code, _mm_set1_epi32(2 * RoleKeeper)),
                                            _mm_cmpeq_epi32(code, _mm_set1_epi32(2 * RoleKeeper + 1)));
        // The skaters' count toward 0: down while above 1, up while below 0.
        const __m128i zero = _mm_setzero_si128();
        pc = _mm_add_epi32(pc, _mm_cmpgt_epi32(pc, _mm_set1_epi32(1)));
        pc = _mm_sub_epi32(pc, _mm_cmpgt_epi32(zero, pc));
        const __m128i may_take =
            _mm_andnot_si128(keeper, _mm_and_si128(_mm_cmpeq_epi32(pc, zero), _mm_cmpgt_epi32(health, zero)));
        const __m128i packed = _mm_packs_epi32(pc, pc);
        _mm_storel_epi64((__m128i*)&control[4 * g], packed);

        const D4 x = (D4)_mm256_set_pd(p[3].x, p[2].x, p[1].x, p[0].x);
        const D4 y = (D4)_mm256_set_pd(p[3].y, p[2].y, p[1].y, p[0].y);
        const D4 dx = magnitude(px - x), dy = magnitude(py - y);
        const M4 kicks = (dx < KeeperReach) & (dy < KeeperReach);
        const M4 ruled_out =
            (magnitude(x) < TakeCheckLimit) & (magnitude(y) < TakeCheckLimit) & ~((dx < TakeReach) & (dy < TakeReach));
        const int keeper_bits = _mm_movemask_ps(_mm_castsi128_ps(keeper));
        const int take_bits = _mm_movemask_ps(_mm_castsi128_ps(may_take));
        kicks_any |= (uint32_t)(keeper_bits & _mm256_movemask_pd((__m256d)kicks)) << (4 * g);
        near |= (uint32_t)(take_bits & ~_mm256_movemask_pd((__m256d)ruled_out)) << (4 * g);
        keepers |= (uint32_t)keeper_bits << (4 * g);
    }
    const uint32_t counted = (1u << n) - 1;
    // A kick moves the puck, which every later test reads: the loop itself must run.
    if (kicks_any & counted) return false;
    // Without kicks the puck stays put, and a take only sends positive controls below 0, so the skaters that may
    // take are these whatever happens before them; if no blade of theirs reaches the puck, none takes it.
    for (uint32_t m = near & counted; m != 0; m &= m - 1) {
        const int i = std::countr_zero(m);
        const HeadingTrig& t = trig_of(i);
        const BladePoint b = blade_at(g_players[i], t.s, t.c);
        if (b.x - BladeCatch < puck.x && puck.x < b.x + BladeCatch && b.y - BladeCatch < puck.y &&
            puck.y < b.y + BladeCatch)
            return false;
    }
    for (int i = 0; i < n; i++)
        if (!(keepers & (1u << i))) g_players[i].puck_control = control[i];
    return true;
}
#endif

} // namespace

BladePoint blade_point(const Player& p)
{
    return blade_at(p, std::sin(p.heading), std::cos(p.heading));
}

void stick_step()
{
    Puck& puck = g_pucks[0];
    int n = g_match.player_count;
#ifdef SKARVEL_TICK_LANES
    const bool quiet = n >= 1 && n <= MaxPlayers && lanes_on() && quiet_sticks(n, puck);
#else
    const bool quiet = false;
#endif
    for (int i = 0; i < n && !quiet; i++) {
        Player& p = g_players[i];
        if (is_keeper(p))
            keeper_kick(i, p, puck);
        else
            take_puck(i, p, puck);
    }
    for (int i = 0; i < n; i++)
        if (g_players[i].puck_control > 0) carry_and_shoot(i, g_players[i], puck);
    weapon_pass();
}
