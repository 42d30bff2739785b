// Link cost: building the busiest 16-player snapshot, decoding it, and applying it to the world.
#include <benchmark/benchmark.h>

#include <memory>

#include "net/client.h"
#include "net/wire.h"
#include "world/world.h"

// Sixteen players spread over the rink, every weapon swinging, four power-ups and a blood decal.
static void busy_world()
{
    world_reset();
    g_world.match.player_count = MaxPlayers;
    for (int i = 0; i < MaxPlayers; i++) {
        Player& p = g_world.players[i];
        p.x = 100.0 + 120.3 * i;
        p.y = 60.0 + 55.7 * i;
        p.heading = -3.0 + 0.4 * i;
        p.stride_phase = 7.5 * i;
        p.health = 2000 - 90 * i;
        p.baseball_ms = p.axe_ms = p.invisibility_ms = 500;
        p.baseball_swing_ms = 600;
        p.axe_swing_ms = 420;
    }
    for (int i = 0; i < MaxPowerUps; i++) {
        g_world.spawner.list.items[i] = PowerUp{300 * i, 200 + i, (uint8_t)i};
    }
    g_world.spawner.list.count = MaxPowerUps;
    g_world.match.blood_pending = 1;
    g_world.match.blood_x = 1000;
    g_world.match.blood_y = 500;
}

static void BM_SnapshotBuild16(benchmark::State& state)
{
    busy_world();
    uint8_t buf[HostBufferSize];
    for (auto _ : state) {
        int len = snapshot_encode(buf, sizeof buf, g_world.players, MaxPlayers, g_world.pucks[0], 12, g_world.match, g_world.spawner.list);
        benchmark::DoNotOptimize(len);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SnapshotMax);
}
BENCHMARK(BM_SnapshotBuild16);

static void BM_SnapshotDecode16(benchmark::State& state)
{
    busy_world();
    uint8_t buf[HostBufferSize];
    int len = snapshot_encode(buf, sizeof buf, g_world.players, MaxPlayers, g_world.pucks[0], 12, g_world.match, g_world.spawner.list);
    SnapshotMsg s;
    for (auto _ : state) {
        bool ok = snapshot_decode(buf, len, MaxPlayers, &s);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * len);
}
BENCHMARK(BM_SnapshotDecode16);

// What a client does with the frame's newest datagram: decode, then overwrite the world (the four
// power-up records are made again every time).
static void BM_SnapshotApply16(benchmark::State& state)
{
    busy_world();
    uint8_t buf[HostBufferSize];
    int len = snapshot_encode(buf, sizeof buf, g_world.players, MaxPlayers, g_world.pucks[0], 12, g_world.match, g_world.spawner.list);
    for (auto _ : state) {
        client_apply_game_datagram(buf, len);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnapshotApply16);
