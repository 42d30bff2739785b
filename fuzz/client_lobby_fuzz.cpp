// Fuzzes the client's lobby handling of received datagrams: lobby, slot and position lists.
#include "fuzz_input.h"
#include "net/client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    world_reset();
    client_link_reset();
    FuzzDatagrams in{data, size, 0};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        if (g_link.client_in_game) break;
        client_handle_lobby_datagram(bytes, len);
        fuzz_check(g_match.player_count >= 0 && g_match.player_count <= MaxPlayers);
        fuzz_check(g_match.local_player >= 0 && g_match.local_player < MaxPlayers);
        fuzz_check(g_match.host_max_players >= 0 && g_match.host_max_players <= MaxPlayers);
        for (const Player& p : g_players) fuzz_check(p.position_code >= -1 && p.position_code < MaxPlayers);
        fuzz_check_names();
    }
    return 0;
}
