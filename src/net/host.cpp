// The host link.
#include "net/host.h"

#include <cstring>

#include "shell/config.h"
#include "world/text.h"
#include "world/world.h"

HostLink g_host;

void host_link_reset()
{
    memset(&g_host, 0, sizeof g_host);
}

void host_start()
{
    Player& p = g_players[0];
    p.position_code = -1;
    text_copy(p.name_a, g_config.name_a);
    text_copy(p.name_b, g_config.name_b);
    text_copy(p.nick, g_config.nick);
    g_host.joined_count = 1;
}

static void start_sequence()
{
    g_host.in_game = 1;
    g_host.lobby_state = 3;
}

void host_lobby_step()
{
    if (g_host.lobby_state == 3) return;
    if (g_host.lobby_state == 0) g_host.lobby_state = 1;
    for (int i = 0; i < g_match.player_count; i++) {
        if (g_players[i].position_code == -1) g_host.lobby_state = 0;
    }
    if (g_host.joined_count == g_config.max_players && g_host.lobby_state == 2) {
        start_sequence();
        return;
    }
}

void host_choose_position(int code)
{
    for (int i = 0; i < g_host.joined_count; i++) {
        if (g_players[i].position_code == code) code = -1;
    }
    g_players[0].position_code = code;
}

void host_game_step()
{
}

void host_broadcast_text(const char* text)
{
    (void)text;
}

void host_shutdown()
{
    g_host.in_game = 0;
}
