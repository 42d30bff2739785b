// The world as a keyframe: what a copy, a comparison and a hash of it cost mid-match with sixteen players.
#include <benchmark/benchmark.h>

#include "live_match.h"
#include "match/match.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Sixteen skating players after a second of play, messages in the ring.
void busy_world()
{
    bench_live_match();
    for (int i = 0; i < MaxPlayers; i++)
        g_world.players[i].input_bits = team(i) == TeamBlue ? InputRight | InputUp : InputLeft;
    g_world.match.frame_ms = 1000;
    match_tick();
    for (int k = 0; k < MessageSlots; k++) message_add("Somebody scores a goal from far away!");
    g_world.outbox.texts.clear();
}

} // namespace

static void BM_WorldCopy(benchmark::State& state)
{
    busy_world();
    World copy;
    for (auto _ : state) {
        copy = g_world;
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)WorldBytes);
}
BENCHMARK(BM_WorldCopy)->Unit(benchmark::kNanosecond);

// Equal worlds: the comparison has to look at everything.
static void BM_WorldCompare(benchmark::State& state)
{
    busy_world();
    const World copy = g_world;
    for (auto _ : state) {
        bool same = copy == g_world;
        benchmark::DoNotOptimize(same);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WorldCompare)->Unit(benchmark::kNanosecond);

static void BM_WorldHash(benchmark::State& state)
{
    busy_world();
    for (auto _ : state) {
        uint64_t h = world_hash(g_world);
        benchmark::DoNotOptimize(h);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WorldHash)->Unit(benchmark::kNanosecond);
