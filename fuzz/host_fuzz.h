// A host in a running match whose slots 1 and up are held by fuzzer addresses: a setup byte's bit s-1 makes
// slot s a client of ours (with a token the inputs can show).
#pragma once

#include <cstdint>

#include "fuzz_socket.h"
#include "match/match.h"
#include "net/host.h"
#include "world/text.h"
#include "world/world.h"

inline void fuzz_host_in_match(int count, uint8_t setup)
{
    g_world.match.player_count = count;
    host_start();
    for (int s = 0; s < count; s++) {
        HostSeat& seat = g_host.seat[s];
        g_world.players[s].position_code = s;
        seat.taken = 1;
        seat.playing = 1;
        if (s == 0) continue;
        g_host.peer_address[s] = fuzz_sender_address(s);
        seat.ours = (setup >> (s - 1)) & 1;
        seat.token = seat.ours ? 0x70C0000u + (uint32_t)s : 0u;
        text_copy(seat.last_nick, g_world.players[s].nick);
    }
    g_world.link.joined_count = count;
    g_world.link.host_in_game = 1;
    g_world.link.lobby_state = LobbyStarted;
    faceoff_place();
}
