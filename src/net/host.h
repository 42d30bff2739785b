// The host's side of the link: lobby, start sequence, inputs and snapshots.
#pragma once

#include <cstdint>

struct HostLink {
    int32_t joined_count;
    int32_t in_game;
    int32_t lobby_state;  // 0 waiting, 1 ready, 2 start requested, 3 started
};

extern HostLink g_host;

void host_link_reset();
void host_start();
void host_lobby_step();
void host_choose_position(int code);
void host_game_step();
void host_broadcast_text(const char* text);
void host_shutdown();
