// The client's side of the link: join, lobby, inputs and the host's snapshots.
#pragma once

#include <cstdint>

struct ClientLink {
    int32_t in_game;
};

extern ClientLink g_client;

void client_link_reset();
void client_start();
void client_lobby_step();
void client_choose_position(int code);
void client_taunt(int code);
void client_game_step();
void client_quit();
