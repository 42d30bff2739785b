// The benchmarks' match: sixteen players on their faceoff spots in live play, the period clock stopped.
#pragma once

#include "match/match.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

inline void bench_live_match()
{
    world_reset();
    config_defaults();
    g_world.config.clock_step = 0; // the period never ends
    messages_reset();
    g_world.mode.is_host = 1;
    match_init();
    g_world.match.player_count = MaxPlayers;
    for (int i = 0; i < MaxPlayers; i++) {
        g_world.players[i].position_code = i;
        text_copy(g_world.players[i].nick, "Bench");
    }
    faceoff_place();
    g_world.match.phase_timer = 0;
}
