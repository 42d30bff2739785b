// Power-ups lying on the ice and what taking them does.
#include "match/powerups.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "physics/lane_math.h"
#include "physics/skater_lanes.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

constexpr int PlaceMinX = 500, PlaceSpanX = 1048;
constexpr int PlaceMinY = 100, PlaceSpanY = 824;

// The open square around a power-up, converted once for all players.
struct Reach {
    double x0, x1, y0, y1;
};
Reach reach_of(const PowerUp& item)
{
    return Reach{(double)(item.x - PickupReach), (double)(item.x + PickupReach), (double)(item.y - PickupReach),
                 (double)(item.y + PickupReach)};
}
// Two lanes of doubles; each comparison is the scalar one, lane by lane.
typedef double Lanes __attribute__((vector_size(16)));
typedef int64_t LaneMask __attribute__((vector_size(16)));

// The players' positions for one millisecond's pickups: taking changes timers and messages, never a position. Slots
// past the count are NaN, which no comparison finds in reach.
struct Positions {
    double xs[MaxPlayers], ys[MaxPlayers];
};

// Who is in the open square, one bit per slot, all four comparisons for two slots at a time and without branches.
uint32_t in_reach_bits(const Reach& r, const Positions& at)
{
    const Lanes x0 = {r.x0, r.x0}, x1 = {r.x1, r.x1}, y0 = {r.y0, r.y0}, y1 = {r.y1, r.y1};
    uint32_t bits = 0;
#pragma GCC unroll 8
    for (int k = 0; k < MaxPlayers; k += 2) {
        Lanes x, y;
        memcpy(&x, at.xs + k, sizeof x);
        memcpy(&y, at.ys + k, sizeof y);
        const LaneMask in = (x0 < x) & (x < x1) & (y0 < y) & (y < y1);
#if defined(__SSE2__)
        bits |= (uint32_t)_mm_movemask_pd((__m128d)in) << k;
#else
        bits |= (uint32_t)((in[0] & 1) | (in[1] & 1) << 1) << k;
#endif
    }
    return bits;
}

#ifdef SKARVEL_TICK_LANES
// Each of `count` players against all four squares at once, with the pickups' own four comparisons. The positions
// are read one double at a time: a table written a double at a time and read a pair at a time would wait on the
// store buffer at every pair.
[[gnu::target("avx2")]] bool none_in_squares(const double* xs, const double* ys, int count, const PickupSquares& q)
{
    static_assert(MaxPowerUps == 4, "one register holds the squares");
    const D4 x0 = (D4)_mm256_load_pd(q.x0), x1 = (D4)_mm256_load_pd(q.x1), y0 = (D4)_mm256_load_pd(q.y0),
             y1 = (D4)_mm256_load_pd(q.y1);
    M4 any = {0, 0, 0, 0};
    for (int k = 0; k < count; k++) {
        const D4 x = (D4)_mm256_broadcast_sd(&xs[k]), y = (D4)_mm256_broadcast_sd(&ys[k]);
        any |= (x0 < x) & (x < x1) & (y0 < y) & (y < y1);
    }
    return _mm256_testz_si256((__m256i)any, (__m256i)any);
}
#endif

} // namespace

#ifdef SKARVEL_TICK_LANES
void pickup_squares(PickupSquares& q)
{
    const PowerUpList& list = g_world.spawner.list;
    for (int j = 0; j < MaxPowerUps; j++) {
        // An empty place gets a square no position lies in: nothing is above +inf and below −inf.
        const bool live = j < list.count;
        const Reach r = live ? reach_of(list.items[j]) : Reach{INFINITY, -INFINITY, INFINITY, -INFINITY};
        q.x0[j] = r.x0;
        q.x1[j] = r.x1;
        q.y0[j] = r.y0;
        q.y1[j] = r.y1;
    }
}

bool pickups_lanes_none(const SkaterLanes& s, const PickupSquares& q)
{
    return none_in_squares(s.x, s.y, s.count, q);
}
#endif

namespace {

void take(const PowerUp& item, Player& p)
{
    if (item.kind >= PowerUpKindCount) return;
    const PowerUpKindRow& k = PowerUpKinds[item.kind];
    // In unsigned arithmetic: a timer already near its top wraps, as it always has, instead of overflowing.
    int32_t& timer = power_up_timer(k, p, g_world.match);
    timer = (int32_t)((uint32_t)timer + (uint32_t)k.add_ms);
    if (k.pickup_sound != SoundNone) p.sound_event = k.pickup_sound;
    char text[MessageTextSize];
    text_format(text, sizeof text, k.announcement, nick_text(p).text);
    announce(text);
}

// The highest slot in reach takes item j, as a search from the last slot down finds it first; the last item fills
// its place, to be looked at in the next millisecond.
void take_item(int j, int slot)
{
    PowerUpList& list = g_world.spawner.list;
    take(list.items[j], g_world.players[slot]);
    list.count--;
    list.items[j] = list.items[list.count];
    list.items[list.count] = PowerUp{};
}

// Pulls i and prev toward each other; positions are left to the skaters' own steps.
void pull_pair(Player& a, Player& b)
{
    a.vx += (b.x - a.x) * NetworkPull;
    a.vy += (b.y - a.y) * NetworkPull;
    b.vx += (a.x - b.x) * NetworkPull;
    b.vy += (a.y - b.y) * NetworkPull;
}

void pull_team(int netted)
{
    int segments[MaxRingSegments][2];
    int n = network_ring(netted, segments);
    for (int s = 0; s < n; s++) pull_pair(g_world.players[segments[s][0]], g_world.players[segments[s][1]]);
}

int32_t team_flags(int32_t Player::*timer)
{
    int32_t flags = 0;
    for (int i = 0; i < g_world.match.player_count; i++) {
        const Player& p = g_world.players[i];
        if (p.*timer == 0) continue;
        flags |= team(p.position_code) == TeamRed ? FlagRedRuns : FlagBlueRuns;
    }
    return flags;
}

} // namespace

void spawner_step(PowerUpSpawner& spawner)
{
    spawner.countdown_ms = spawner.countdown_ms - 1;
    if (spawner.countdown_ms != 0) return;
    spawner.countdown_ms = SpawnerIntervalMs;
    PowerUpList& list = spawner.list;
    if (list.count >= MaxPowerUps) return;
    list.items[list.count] = PowerUp{};
    power_up_place(list.items[list.count]);
    list.count++;
}

void power_up_place(PowerUp& power_up)
{
    int first = random15();
    int second = random15();
    int third = random15();
    power_up.x = first % PlaceSpanX + PlaceMinX;
    power_up.y = second % PlaceSpanY + PlaceMinY;
    power_up.kind = (uint8_t)(third % PowerUpClassicKinds);
}

void powerup_pickups()
{
    PowerUpList& list = g_world.spawner.list;
    if (list.count <= 0) return;
#ifdef SKARVEL_TICK_LANES
    // Most milliseconds nobody is in reach of anything.
    if (lanes_on()) {
        const int n = std::clamp(g_world.match.player_count, 0, MaxPlayers);
        double xs[MaxPlayers], ys[MaxPlayers];
        for (int k = 0; k < n; k++) {
            xs[k] = g_world.players[k].x;
            ys[k] = g_world.players[k].y;
        }
        PickupSquares squares;
        pickup_squares(squares);
        if (none_in_squares(xs, ys, n, squares)) return;
    }
#endif
    Positions at;
    for (int k = 0; k < MaxPlayers; k++) {
        const bool counted = k < g_world.match.player_count;
        at.xs[k] = counted ? g_world.players[k].x : std::numeric_limits<double>::quiet_NaN();
        at.ys[k] = counted ? g_world.players[k].y : std::numeric_limits<double>::quiet_NaN();
    }
    // An item moved into slot j by a removal is looked at in the next millisecond.
    for (int j = 0; j < list.count; j++) {
        const uint32_t hits = in_reach_bits(reach_of(list.items[j]), at);
        if (hits == 0) continue;
        take_item(j, std::bit_width(hits) - 1);
    }
}

void gravity_countdown()
{
    if (g_world.match.gravity_left_ms != 0) g_world.match.gravity_left_ms--;
    if (g_world.match.gravity_right_ms != 0) g_world.match.gravity_right_ms--;
}

int network_ring(int side, int segments[MaxRingSegments][2])
{
    int count = std::clamp(g_world.match.player_count, 0, MaxPlayers);
    int prev = -1;
    for (int i = 0; i < count; i++) {
        if (team(g_world.players[i].position_code) == side) prev = i;
    }
    int n = 0;
    for (int i = 0; i < count; i++) {
        if (team(g_world.players[i].position_code) != side) continue;
        if (i != prev) {
            segments[n][0] = i;
            segments[n][1] = prev;
            n++;
        }
        prev = i;
    }
    return n;
}

void network_pull()
{
    if (g_world.match.network_flags & FlagRedRuns) pull_team(TeamBlue);
    if (g_world.match.network_flags & FlagBlueRuns) pull_team(TeamRed);
}

void team_flags_update()
{
    g_world.match.mirror_flags = team_flags(&Player::mirror_ms);
    g_world.match.network_flags = team_flags(&Player::network_ms);
}
