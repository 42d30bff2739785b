// The tick's AVX2 lanes of the skater's millisecond (physics/skater_lanes.h): four skaters a register, timers eight
// a register, to the bit what skater_step (skater.cpp) gives each.
#include "physics/skater_lanes.h"

#include "physics/lanes.h"

#ifdef SKARVEL_TICK_LANES

#include "physics/lane_math.h"
#include "physics/skater_rules.h"
#include "physics/stick.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "physics/contact.h"
#include "physics/geometry.h"
#include "world/world.h"

using namespace skater_rules;

namespace {

// Four skaters side by side, one in each lane of an AVX2 register. Every lane does the operations of skater_step in
// its order, and where skater_step skips one the lane keeps its old value by a select, so each lane gets skater_step's
// bits for every input, NaNs included.

// The doubles the step reads and writes lie together in the record: x, y, vx, vy, then heading and stride phase.
static_assert(offsetof(Player, y) == offsetof(Player, x) + 8 && offsetof(Player, vx) == offsetof(Player, x) + 16 &&
              offsetof(Player, vy) == offsetof(Player, x) + 24 &&
              offsetof(Player, stride_phase) == offsetof(Player, heading) + 8);

// The key direction's eighths of a turn, 0 where the keys do not turn, one byte each for a shuffle.
constexpr uint8_t eighths_of(int i)
{
    return TargetHeading[i] < 0 ? 0 : (uint8_t)TargetHeading[i];
}
alignas(16) constexpr uint8_t TargetEighths[16] = {
    eighths_of(0),  eighths_of(1),  eighths_of(2),  eighths_of(3),  eighths_of(4),  eighths_of(5),
    eighths_of(6),  eighths_of(7),  eighths_of(8),  eighths_of(9),  eighths_of(10), eighths_of(11),
    eighths_of(12), eighths_of(13), eighths_of(14), eighths_of(15),
};
static_assert(eighths_of(0) == 0, "the shuffle counts on entry 0 being 0");

// The four bits, code, health and puck control lie together too (the control's 16 bits padded to 32).
static_assert(offsetof(Player, position_code) == offsetof(Player, input_bits) + 4 &&
              offsetof(Player, health) == offsetof(Player, input_bits) + 8 &&
              offsetof(Player, puck_control) == offsetof(Player, input_bits) + 12 && sizeof(int16_t) == 2);

// One weapon's swing for eight slots, as skater_step's: a start on the swing key when armed and not swinging, the
// swing counting down while the weapon lasts, the weapon counting down while above 0. Returns the starts.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i swing8(__m256i pressed, __m256i& weapon, __m256i& swing)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w = weapon;
    __m256i s = swing;
    const __m256i start =
        _mm256_and_si256(_mm256_and_si256(pressed, _mm256_cmpgt_epi32(w, zero)), _mm256_cmpeq_epi32(s, zero));
    s = _mm256_or_si256(s, _mm256_and_si256(start, _mm256_set1_epi32(SwingStartMs)));
    s = _mm256_add_epi32(s, _mm256_cmpgt_epi32(s, zero));
    swing = _mm256_andnot_si256(_mm256_cmpeq_epi32(w, zero), s);
    weapon = _mm256_add_epi32(w, _mm256_cmpgt_epi32(w, zero));
    return start;
}

[[gnu::target("avx2"), gnu::always_inline]] inline M4 ld4(const int64_t* a)
{
    return (M4)_mm256_load_si256((const __m256i*)a);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ld8(const int32_t* a)
{
    return _mm256_load_si256((const __m256i*)a);
}

[[gnu::target("avx2"), gnu::always_inline]] inline void st8(int32_t* a, __m256i v)
{
    _mm256_store_si256((__m256i*)a, v);
}

// An effect's countdown for eight slots: down by one while not 0.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i count_down8(__m256i v)
{
    return _mm256_sub_epi32(v,
                            _mm256_andnot_si256(_mm256_cmpeq_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(1)));
}

// The low halves of four 64-bit lane masks as four 32-bit ones.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i lanes32(M4 m)
{
    const __m256i low = _mm256_permutevar8x32_epi32((__m256i)m, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    return _mm256_castsi256_si128(low);
}

// An impact where `c` holds, as the plain step's: the damage trunc(|v| × 5000) taken from skaters' health down to the
// floor, and the boards' sound. A lane is marked odd, for skater_step, when a hit takes a standing skater down (the
// message), or its damage or health lie so far out that 32 bits could overflow.
[[gnu::target("avx2"), gnu::always_inline]] inline void impact_lanes(M4 c, D4 v, __m128i skater, __m128i& health,
                                                                     M4& hit, M4& odd)
{
    const D4 speed = magnitude(v) * ImpactDamagePerSpeed;
    odd |= c & ~(speed < 1e9);
    const __m128i damage = _mm_and_si128(_mm256_cvttpd_epi32((__m256d)((c & (speed < 1e9)) ? speed : D4{})), skater);
    const __m128i after = _mm_sub_epi32(health, damage);
    const __m128i fall =
        _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), health), _mm_cmpgt_epi32(_mm_setzero_si128(), after));
    const __m128i too_low = _mm_cmpgt_epi32(_mm_set1_epi32(-(1 << 30)), health);
    odd |= c & (M4)_mm256_cvtepi32_epi64(_mm_or_si128(fall, too_low));
    // Only a skater's hit touches health, the floor included.
    const __m128i hurt = _mm_and_si128(lanes32(c), skater);
    health = _mm_blendv_epi8(health, _mm_max_epi32(after, _mm_set1_epi32(HealthFloor)), hurt);
    hit |= c;
}

// One board: the overshoot mirrored, the speed reversed, the impact.
[[gnu::target("avx2"), gnu::always_inline]] inline void board(D4& at, D4& v, double limit, bool high, __m128i skater,
                                                              __m128i& health, M4& hit, M4& odd)
{
    const M4 c = high ? at > limit : at < limit;
    if (_mm256_testz_si256((__m256i)c, (__m256i)c)) return;
    at = c ? 2 * limit - at : at;
    v = c ? -v : v;
    impact_lanes(c, v, skater, health, hit, odd);
}

// The goal box bands in their order, each seeing what the ones before left: the speed across the band reversed, the
// coordinate snapped to the band's outer edge, the impact.
[[gnu::target("avx2"), gnu::always_inline]] inline void box_bands(D4& x, D4& y, D4& vx, D4& vy, __m128i skater,
                                                                  __m128i& health, M4& hit, M4& odd)
{
    for (const BoxBand& band : GoalBoxBands) {
        const M4 c = (band.rect.x0 < x) & (x < band.rect.x1) & (band.rect.y0 < y) & (y < band.rect.y1);
        // A band nobody is in changes nothing.
        if (_mm256_testz_si256((__m256i)c, (__m256i)c)) continue;
        if (band.reflect == Reflect::X) {
            vx = c ? -vx : vx;
            x = c ? band.edge + D4{} : x;
            impact_lanes(c, vx, skater, health, hit, odd);
        } else {
            vy = c ? -vy : vy;
            y = c ? band.edge + D4{} : y;
            impact_lanes(c, vy, skater, health, hit, odd);
        }
    }
}

[[gnu::target("avx2"), gnu::always_inline]] inline M4 inside(const RinkRect& r, D4 x, D4 y)
{
    return (r.x0 < x) & (x < r.x1) & (r.y0 < y) & (y < r.y1);
}

// The record's sound and timers beside their rows in the lanes.
struct TimerField {
    int32_t Player::*record;
    int32_t (SkaterLanes::*lanes)[MaxPlayers];
};
constexpr TimerField TimerFields[] = {
    {&Player::sound_event, &SkaterLanes::sound},
    {&Player::baseball_ms, &SkaterLanes::bat},
    {&Player::axe_ms, &SkaterLanes::axe},
    {&Player::mirror_ms, &SkaterLanes::mirror},
    {&Player::network_ms, &SkaterLanes::network},
    {&Player::invisibility_ms, &SkaterLanes::invisibility},
    {&Player::baseball_swing_ms, &SkaterLanes::bat_swing},
    {&Player::axe_swing_ms, &SkaterLanes::axe_swing},
};

// Lane k of group g is counted when 4g + k is below the count.
[[gnu::target("avx2"), gnu::always_inline]] inline M4 counted_lanes(int g, int count)
{
    return (M4)_mm256_cmpgt_epi64(_mm256_set1_epi64x(count - 4 * g), _mm256_setr_epi64x(0, 1, 2, 3));
}

} // namespace

// Four slots a group: each stage runs over all groups before the next, so the groups' long sqrt and divide chains
// overlap.
[[gnu::target("avx2")]] uint32_t skater_lanes_step(const SkaterLanes& in, SkaterLanes& out)
{
    const int count = in.count, groups = (count + 3) / 4;
    D4 x[4], y[4], vx[4], vy[4], heading[4], stride[4], d[4];
    M4 up[4], carry[4], turn[4], rare[4];
    uint32_t boards = 0;
    const M4 zero = {0, 0, 0, 0};
    for (int g = 0; g < groups; g++) {
        const int k0 = 4 * g;
        const __m128i hp = _mm_load_si128((const __m128i*)&in.health[k0]);
        const __m128i control = _mm_load_si128((const __m128i*)&in.control[k0]);
        const __m128i keeper = lanes32(ld4(in.fixed.keeper + k0));
        const __m128i regen = _mm_andnot_si128(keeper, _mm_cmpgt_epi32(_mm_set1_epi32(HealthFull), hp));
        const __m128i hp2 = _mm_sub_epi32(hp, regen);
        up[g] = (M4)_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(hp2, _mm_set1_epi32(-1)));
        carry[g] = (M4)_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(control, _mm_setzero_si128()));
        const D4 target = (D4)_mm256_load_pd(&in.fixed.target[k0]);

        x[g] = (D4)_mm256_load_pd(&in.x[k0]);
        y[g] = (D4)_mm256_load_pd(&in.y[k0]);
        vx[g] = (D4)_mm256_load_pd(&in.vx[k0]);
        vy[g] = (D4)_mm256_load_pd(&in.vy[k0]);
        heading[g] = (D4)_mm256_load_pd(&in.heading[k0]);
        stride[g] = (D4)_mm256_load_pd(&in.stride[k0]);

        rare[g] = zero;
        __m128i hp3 = hp2;
        M4 hit = zero;
        const __m128i skater = _mm_xor_si128(keeper, _mm_set1_epi32(-1));
        // A skater outside both bounds is in no band, as in the plain step.
        const M4 boxed = inside(LeftBandsBound, x[g], y[g]) | inside(RightBandsBound, x[g], y[g]);
        if (!_mm256_testz_si256((__m256i)boxed, (__m256i)boxed))
            box_bands(x[g], y[g], vx[g], vy[g], skater, hp3, hit, rare[g]);
        // Most groups touch no board; then no wall acts, as each would see the position the ones before left.
        const M4 outside = (x[g] < BoardMinX) | (x[g] > BoardMaxX) | (y[g] < BoardMinY) | (y[g] > BoardMaxY);
        if (!_mm256_testz_si256((__m256i)outside, (__m256i)outside)) {
            board(x[g], vx[g], BoardMinX, false, skater, hp3, hit, rare[g]);
            board(x[g], vx[g], BoardMaxX, true, skater, hp3, hit, rare[g]);
            board(y[g], vy[g], BoardMinY, false, skater, hp3, hit, rare[g]);
            board(y[g], vy[g], BoardMaxY, true, skater, hp3, hit, rare[g]);
        }
        _mm_store_si128((__m128i*)&out.health[k0], hp3);
        _mm_store_si128((__m128i*)&out.control[k0], control);
        boards |= (uint32_t)_mm256_movemask_pd((__m256d)hit) << k0;
        // Impacts that do not take anyone down leave the sign of health, so `up` stands.
        rare[g] |= ~up[g] & carry[g];

        // The turn reads only the heading and the keys, so it is decided before anything moves.
        D4 dg = target - heading[g];
        turn[g] = up[g] & (M4)_mm256_load_si256((const __m256i*)&in.fixed.turns[k0]) & (magnitude(dg) < MaxTurnOffset);
        dg = dg > HalfTurn ? dg - WholeTurn : dg - 0.0;
        rare[g] |= turn[g] & (dg > HalfTurn);
        dg = dg < -HalfTurn ? dg + WholeTurn : dg + -0.0;
        rare[g] |= turn[g] & (dg < -HalfTurn);
        d[g] = dg;
    }

    const bool gravity_left = g_world.match.gravity_left_ms != 0, gravity_right = g_world.match.gravity_right_ms != 0;
    uint32_t rare_slots = 0;
    for (int g = 0; g < groups; g++) {
        const int k0 = 4 * g;
        const D4 a = (D4)_mm256_load_pd(&in.fixed.accel[k0]);
        const D4 limit = (D4)_mm256_load_pd(&in.fixed.limit[k0]);
        D4 u = vx[g], v = vy[g];

        const D4 w = (D4)_mm256_sqrt_pd((__m256d)(u * u + v * v));
        D4 w2 = w - a * FrictionShare;
        w2 = w2 < 0.0 ? D4{} : w2;
        const M4 slides = w > 0.0;
        const D4 share = w2 / w;
        u = slides ? u * share : u;
        v = slides ? v * share : v;

        u = (up[g] & ld4(in.fixed.left + k0) & (u > -limit)) ? u - a : u;
        u = (up[g] & ld4(in.fixed.right + k0) & (u < limit)) ? u + a : u;
        v = (up[g] & ld4(in.fixed.upward + k0) & (v > -limit)) ? v - a : v;
        v = (up[g] & ld4(in.fixed.down + k0) & (v < limit)) ? v + a : v;

        if (gravity_left) u = u > -limit ? u - GravityDrift : u;
        if (gravity_right) u = u < limit ? u + GravityDrift : u;
        _mm256_store_pd(&out.vx[k0], (__m256d)u);
        _mm256_store_pd(&out.vy[k0], (__m256d)v);

        const D4 m = -TurnRate > d[g] ? -TurnRate + D4{} : d[g];
        _mm256_store_pd(&out.heading[k0],
                        (__m256d)(turn[g] ? heading[g] + (TurnRate < m ? TurnRate + D4{} : m) : heading[g]));

        const M4 moving = ld4(in.fixed.moving + k0);
        D4 s = moving ? stride[g] + StrideRate : StrideStanding + D4{};
        s = s >= StrideCycle ? s - StrideCycle : s;
        _mm256_store_pd(&out.stride[k0], (__m256d)((up[g] & (stride[g] < StrideCycle)) ? s : stride[g]));

        const D4 step = carry[g] ? CarryStep + D4{} : 1.0 + D4{};
        _mm256_store_pd(&out.x[k0], (__m256d)(x[g] + step * u));
        _mm256_store_pd(&out.y[k0], (__m256d)(y[g] + step * v));

        rare_slots |= (uint32_t)_mm256_movemask_pd((__m256d)(rare[g] & counted_lanes(g, count))) << k0;
    }

    // The timers eight slots a register. The sound is the boards' after a hit and the swing's if either starts; the
    // stick pass's hit test is made on what this leaves: armed, and the swing at its hit.
    uint32_t hitting = 0;
    for (int k0 = 0; k0 < 4 * groups; k0 += 8) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i pressed = _mm256_cmpeq_epi32(
            _mm256_and_si256(ld8(in.fixed.bits + k0), _mm256_set1_epi32(InputSwing)), _mm256_set1_epi32(InputSwing));
        __m256i bat = ld8(in.bat + k0), bat_swing = ld8(in.bat_swing + k0), axe = ld8(in.axe + k0),
                axe_swing = ld8(in.axe_swing + k0);
        const __m256i started = _mm256_or_si256(swing8(pressed, bat, bat_swing), swing8(pressed, axe, axe_swing));
        st8(out.bat + k0, bat);
        st8(out.bat_swing + k0, bat_swing);
        st8(out.axe + k0, axe);
        st8(out.axe_swing + k0, axe_swing);
        st8(out.mirror + k0, count_down8(ld8(in.mirror + k0)));
        st8(out.network + k0, count_down8(ld8(in.network + k0)));
        st8(out.invisibility + k0, count_down8(ld8(in.invisibility + k0)));
        const __m256i hit =
            _mm256_set1_epi32(-1) ^ _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32((int)(boards >> k0)),
                                                                        _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)),
                                                       zero);
        __m256i sound = _mm256_blendv_epi8(ld8(in.sound + k0), _mm256_set1_epi32(SoundBoards), hit);
        sound = _mm256_blendv_epi8(sound, _mm256_set1_epi32(SoundSwing), started);
        st8(out.sound + k0, sound);
        const __m256i at_hit =
            _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(bat, zero),
                                             _mm256_cmpeq_epi32(bat_swing, _mm256_set1_epi32(SwingHitMs))),
                            _mm256_and_si256(_mm256_cmpgt_epi32(axe, zero),
                                             _mm256_cmpeq_epi32(axe_swing, _mm256_set1_epi32(SwingHitMs))));
        hitting |= (uint32_t)_mm256_movemask_ps((__m256)at_hit) << k0;
    }

    out.count = count;
    out.hitting = hitting & ((1u << count) - 1);
    return rare_slots;
}

[[gnu::target("avx2")]] bool skater_lanes_apart(const SkaterLanes& s)
{
    const int groups = (s.count + 3) / 4;
    const D4 nan = D4{} + std::numeric_limits<double>::quiet_NaN();
    D4 x[4], y[4];
    for (int g = 0; g < groups; g++) {
        // Slots past the count are NaN, which no comparison finds near.
        const M4 counted = counted_lanes(g, s.count);
        x[g] = counted ? (D4)_mm256_load_pd(&s.x[4 * g]) : nan;
        y[g] = counted ? (D4)_mm256_load_pd(&s.y[4 * g]) : nan;
    }
    return !any_pair_near(x, y, groups);
}

TickScratch g_tick_scratch;

[[gnu::target("avx2")]] void skater_lanes_load(SkaterLanes& s, int count)
{
    s.count = count;
    for (int g = 0; g < (count + 3) / 4; g++) {
        const int k0 = 4 * g;
        const Player* const p = g_world.players + k0;
        const __m128i b0 = _mm_loadu_si128((const __m128i*)&p[0].input_bits),
                      b1 = _mm_loadu_si128((const __m128i*)&p[1].input_bits),
                      b2 = _mm_loadu_si128((const __m128i*)&p[2].input_bits),
                      b3 = _mm_loadu_si128((const __m128i*)&p[3].input_bits);
        const __m128i l0 = _mm_unpacklo_epi32(b0, b1), l1 = _mm_unpacklo_epi32(b2, b3), q0 = _mm_unpackhi_epi32(b0, b1),
                      q1 = _mm_unpackhi_epi32(b2, b3);
        const __m128i bits = _mm_unpacklo_epi64(l0, l1), code = _mm_unpackhi_epi64(l0, l1);
        _mm_store_si128((__m128i*)&s.fixed.bits[k0], bits);
        _mm_store_si128((__m128i*)&s.fixed.code[k0], code);
        // Keepers are the codes whose role, code / 2, is 3: 6 and 7 (−7 / 2 is −3).
        const __m128i keeper = _mm_or_si128(_mm_cmpeq_epi32(code, _mm_set1_epi32(2 * RoleKeeper)),
                                            _mm_cmpeq_epi32(code, _mm_set1_epi32(2 * RoleKeeper + 1)));
        // The keys' direction index: up 1, down 2, left 4, right 8. The keys turn unless both or neither of each
        // pair is held.
        const auto key = [bits](int bit) {
            return _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(bit)), _mm_set1_epi32(bit));
        };
        const __m128i ku = key(InputUp), kd = key(InputDown), kl = key(InputLeft), kr = key(InputRight);
        const __m128i index =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(ku, _mm_set1_epi32(1)), _mm_and_si128(kd, _mm_set1_epi32(2))),
                         _mm_or_si128(_mm_and_si128(kl, _mm_set1_epi32(4)), _mm_and_si128(kr, _mm_set1_epi32(8))));
        const __m128i turns = _mm_or_si128(_mm_xor_si128(ku, kd), _mm_xor_si128(kl, kr));
        _mm256_store_si256((__m256i*)&s.fixed.keeper[k0], _mm256_cvtepi32_epi64(keeper));
        _mm256_store_si256((__m256i*)&s.fixed.left[k0], _mm256_cvtepi32_epi64(kl));
        _mm256_store_si256((__m256i*)&s.fixed.right[k0], _mm256_cvtepi32_epi64(kr));
        _mm256_store_si256((__m256i*)&s.fixed.upward[k0], _mm256_cvtepi32_epi64(ku));
        _mm256_store_si256((__m256i*)&s.fixed.down[k0], _mm256_cvtepi32_epi64(kd));
        _mm256_store_si256((__m256i*)&s.fixed.moving[k0],
                           _mm256_cvtepi32_epi64(_mm_or_si128(_mm_or_si128(ku, kd), _mm_or_si128(kl, kr))));
        _mm256_store_si256((__m256i*)&s.fixed.turns[k0], _mm256_cvtepi32_epi64(turns));
        const M4 keeper64 = (M4)_mm256_cvtepi32_epi64(keeper);
        _mm256_store_pd(&s.fixed.accel[k0],
                        (__m256d)(keeper64 ? SkaterKinds[1].accel + D4{} : SkaterKinds[0].accel + D4{}));
        _mm256_store_pd(&s.fixed.limit[k0],
                        (__m256d)(keeper64 ? SkaterKinds[1].limit + D4{} : SkaterKinds[0].limit + D4{}));
        // The direction's eighth of a turn by a byte shuffle: each index's upper bytes are 0 and pick entry 0, which
        // is 0, so every lane holds its own entry. Then t × EighthTurn as the turn does it.
        const __m128i eighths = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)TargetEighths), index);
        _mm256_store_pd(&s.fixed.target[k0], (__m256d)((D4)_mm256_cvtepi32_pd(eighths) * EighthTurn));
        _mm_store_si128((__m128i*)&s.health[k0], _mm_unpacklo_epi64(q0, q1));
        // The 16-bit puck control, sign-extended from the low half of its 32-bit cell.
        _mm_store_si128((__m128i*)&s.control[k0], _mm_srai_epi32(_mm_slli_epi32(_mm_unpackhi_epi64(q0, q1), 16), 16));
        // x, y, vx, vy of the four records, transposed into one register each.
        const __m256d r0 = _mm256_loadu_pd(&p[0].x), r1 = _mm256_loadu_pd(&p[1].x), r2 = _mm256_loadu_pd(&p[2].x),
                      r3 = _mm256_loadu_pd(&p[3].x);
        const __m256d u0 = _mm256_unpacklo_pd(r0, r1), u1 = _mm256_unpackhi_pd(r0, r1), u2 = _mm256_unpacklo_pd(r2, r3),
                      u3 = _mm256_unpackhi_pd(r2, r3);
        _mm256_store_pd(&s.x[k0], _mm256_permute2f128_pd(u0, u2, 0x20));
        _mm256_store_pd(&s.vx[k0], _mm256_permute2f128_pd(u0, u2, 0x31));
        _mm256_store_pd(&s.y[k0], _mm256_permute2f128_pd(u1, u3, 0x20));
        _mm256_store_pd(&s.vy[k0], _mm256_permute2f128_pd(u1, u3, 0x31));
        const __m128d h0 = _mm_loadu_pd(&p[0].heading), h1 = _mm_loadu_pd(&p[1].heading),
                      h2 = _mm_loadu_pd(&p[2].heading), h3 = _mm_loadu_pd(&p[3].heading);
        _mm256_store_pd(&s.heading[k0], _mm256_set_m128d(_mm_unpacklo_pd(h2, h3), _mm_unpacklo_pd(h0, h1)));
        _mm256_store_pd(&s.stride[k0], _mm256_set_m128d(_mm_unpackhi_pd(h2, h3), _mm_unpackhi_pd(h0, h1)));
        for (int k = k0; k < k0 + 4; k++)
            for (const TimerField& t : TimerFields) (s.*t.lanes)[k] = g_world.players[k].*t.record;
    }
}

[[gnu::target("avx2")]] void skater_lanes_store(const SkaterLanes& s, uint32_t slots)
{
    for (int g = 0; g < (s.count + 3) / 4; g++) {
        const int k0 = 4 * g;
        const int lanes = (int)(slots >> k0) & 0xf;
        if (lanes == 0) continue;
        const __m256d x = _mm256_load_pd(&s.x[k0]), y = _mm256_load_pd(&s.y[k0]), vx = _mm256_load_pd(&s.vx[k0]),
                      vy = _mm256_load_pd(&s.vy[k0]);
        const __m256d u0 = _mm256_unpacklo_pd(x, y), u1 = _mm256_unpackhi_pd(x, y), u2 = _mm256_unpacklo_pd(vx, vy),
                      u3 = _mm256_unpackhi_pd(vx, vy);
        const __m256d h = _mm256_load_pd(&s.heading[k0]), st = _mm256_load_pd(&s.stride[k0]);
        const __m256d g0 = _mm256_unpacklo_pd(h, st), g1 = _mm256_unpackhi_pd(h, st);
        const __m256d moved[4] = {_mm256_permute2f128_pd(u0, u2, 0x20), _mm256_permute2f128_pd(u1, u3, 0x20),
                                  _mm256_permute2f128_pd(u0, u2, 0x31), _mm256_permute2f128_pd(u1, u3, 0x31)};
        const __m128d turned[4] = {_mm256_castpd256_pd128(g0), _mm256_castpd256_pd128(g1), _mm256_extractf128_pd(g0, 1),
                                   _mm256_extractf128_pd(g1, 1)};
        for (int k = 0; k < 4; k++) {
            if (!(lanes & (1 << k))) continue;
            Player& q = g_world.players[k0 + k];
            _mm256_storeu_pd(&q.x, moved[k]);
            _mm_storeu_pd(&q.heading, turned[k]);
            q.health = s.health[k0 + k];
            q.puck_control = (int16_t)s.control[k0 + k];
            for (const TimerField& t : TimerFields) q.*t.record = (s.*t.lanes)[k0 + k];
        }
    }
}

#endif
