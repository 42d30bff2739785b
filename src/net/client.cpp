// The client link.
#include "net/client.h"

#include <cstring>

ClientLink g_client;

void client_link_reset()
{
    memset(&g_client, 0, sizeof g_client);
}

void client_start() {}
void client_lobby_step() {}
void client_choose_position(int code) { (void)code; }
void client_taunt(int code) { (void)code; }
void client_game_step() {}

void client_quit()
{
    g_client.in_game = 0;
}
