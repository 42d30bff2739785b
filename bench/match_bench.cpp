// The host's tick: 100 simulated milliseconds of live play with sixteen players.
#include <benchmark/benchmark.h>

#include <cstring>

#include "live_match.h"
#include "match/match.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/outbox.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Sixteen players on their faceoff spots, all skating, half of them armed; the puck in play.
void live_match()
{
    bench_live_match();
    for (int i = 0; i < MaxPlayers; i++) {
        if (i % 2 == 0) g_world.players[i].baseball_ms = 1000000;
        if (i % 4 == 0) g_world.players[i].axe_ms = 1000000;
    }
    g_world.match.frame_ms = 100;
}

} // namespace

static void BM_MatchTick100ms(benchmark::State& state)
{
    live_match();
    Player start_players[MaxPlayers];
    memcpy(start_players, g_world.players, sizeof g_world.players);
    Puck start_puck = g_world.pucks[0];
    MatchState start_match = g_world.match;
    int64_t frame = 0;
    for (auto _ : state) {
        // Every 2 s the line-up is put back, so play never drifts into a goal or a quiet board corner.
        if (frame % 20 == 0) {
            memcpy(g_world.players, start_players, sizeof g_world.players);
            g_world.pucks[0] = start_puck;
            g_world.match = start_match;
        }
        for (int i = 0; i < MaxPlayers; i++) {
            // Toward the middle, the lower slots shooting, everyone swinging from time to time.
            int bits = team(i) == TeamBlue ? InputRight : InputLeft;
            if ((frame + i) % 3 == 0) bits |= InputUp;
            if ((frame + i) % 5 == 0) bits |= InputDown;
            if (i < 4 && frame % 7 == 0) bits |= InputShoot;
            if ((frame + i) % 4 == 0) bits |= InputSwing;
            g_world.players[i].input_bits = bits;
        }
        g_world.match.phase_timer = 0;
        g_world.match.frame_ms = 100;
        match_tick();
        // The host step would send the frame's announcements; without it the outbox would only grow.
        g_world.outbox.texts.clear();
        benchmark::DoNotOptimize(g_world.players[0].x);
        frame++;
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_MatchTick100ms)->Unit(benchmark::kMicrosecond);
