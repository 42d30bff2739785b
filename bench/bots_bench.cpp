// Computer players: their keys for a frame of sixteen, and the host's frame with fifteen of them or none.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bots/bots.h"
#include "match/match.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// A live match of sixteen on their faceoff spots, computer players in the slots from `first_bot` up.
void bot_match(int first_bot)
{
    world_reset();
    bots_reset();
    config_defaults();
    messages_reset();
    g_world.mode.is_host = 1;
    match_init();
    g_world.match.player_count = MaxPlayers;
    for (int i = 0; i < MaxPlayers; i++) {
        g_world.players[i].position_code = i;
        text_copy(g_world.players[i].nick, "Bench");
        if (i >= first_bot) bot_seat(i, BotNormal, 1);
    }
    faceoff_place();
    g_world.match.phase_timer = 0;
    g_world.match.frame_ms = 16;
}

struct Moment {
    Player players[MaxPlayers];
    Puck puck;
    MatchState match;
    Bot bots[MaxPlayers];
};

Moment take_moment()
{
    Moment m;
    memcpy(m.players, g_world.players, sizeof m.players);
    m.puck = g_world.pucks[0];
    m.match = g_world.match;
    memcpy(m.bots, g_bots, sizeof m.bots);
    return m;
}

void restore(const Moment& m)
{
    memcpy(g_world.players, m.players, sizeof g_world.players);
    g_world.pucks[0] = m.puck;
    g_world.match = m.match;
    memcpy(g_bots, m.bots, sizeof g_bots);
}

} // namespace

// The keys of sixteen computer players for one frame, over moments taken from half a minute of their play.
static void BM_BotsStep16(benchmark::State& state)
{
    bot_match(0);
    std::vector<Moment> moments;
    for (int frame = 0; frame < 2000; frame++) {
        if (frame % 8 == 0) moments.push_back(take_moment());
        bots_step();
        match_tick();
        // A goal or the period's end would leave the rink still; play straight on.
        g_world.match.phase_timer = 0;
        g_world.match.frame_ms = 16;
    }
    size_t k = 0;
    for (auto _ : state) {
        restore(moments[k]);
        k = (k + 1) % moments.size();
        bots_step();
        benchmark::DoNotOptimize(g_world.players[0].input_bits);
    }
    state.counters["per_bot"] = benchmark::Counter((double)state.iterations() * MaxPlayers,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BotsStep16);

// The host's frame of 16 ms, keys and tick, with sixteen players of whom the last `range(0)` are computer players.
static void BM_HostFrameWithBots(benchmark::State& state)
{
    int bots = (int)state.range(0);
    bot_match(MaxPlayers - bots);
    Moment start = take_moment();
    int64_t frame = 0;
    for (auto _ : state) {
        // Every 10 s the line-up is put back, so the frames stay frames of play.
        if (frame % 600 == 0) restore(start);
        for (int i = 0; i < MaxPlayers - bots; i++) g_world.players[i].input_bits = (frame + i) % 3 ? InputRight : InputUp;
        bots_step();
        match_tick();
        g_world.match.phase_timer = 0;
        g_world.match.frame_ms = 16;
        frame++;
    }
}
BENCHMARK(BM_HostFrameWithBots)->Arg(0)->Arg(15);
