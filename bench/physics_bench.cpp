// Physics cost: one simulated millisecond of a full rink, and a frame's worth (100 ms) of them.
#include <benchmark/benchmark.h>

#include "match/match.h"
#include "physics/contact.h"
#include "physics/puck.h"
#include "physics/skater.h"
#include "physics/stick.h"
#include "world/world.h"

// Sixteen players on their faceoff spots, skating about with the puck loose and a bat swinging.
static void physics_setup()
{
    world_reset();
    g_world.match.player_count = MaxPlayers;
    for (int i = 0; i < MaxPlayers; i++) {
        g_world.players[i].position_code = i;
        g_world.players[i].baseball_ms = 1000000;
    }
    faceoff_place();
    for (int i = 0; i < MaxPlayers; i++)
        g_world.players[i].input_bits = (i % 4 == 0 ? InputLeft | InputUp : InputRight | InputDown) | InputSwing;
    puck_drop(g_world.pucks[0]);
    g_world.pucks[0].vx = 0.4;
}

static void physics_millisecond()
{
    puck_step(g_world.pucks[0]);
    for (int i = 0; i < g_world.match.player_count; i++) skater_step(g_world.players[i]);
    body_contact_step();
    stick_step();
}

static void BM_PhysicsMillisecond(benchmark::State& state)
{
    physics_setup();
    for (auto _ : state) {
        physics_millisecond();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PhysicsMillisecond);

static void BM_PhysicsFrame(benchmark::State& state)
{
    physics_setup();
    for (auto _ : state) {
        for (int ms = 0; ms < 100; ms++) physics_millisecond();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PhysicsFrame)->Unit(benchmark::kMicrosecond);
