// Fuzzes the client's lobby handling of received datagrams: lobby, slot and position lists.
#include "fuzz_input.h"
#include "net/client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    world_reset();
    client_link_reset();
    // The first byte places the client: seated in slot 1..15 by an earlier list, or (0xF0 and up) just
    // joined, before the first list has told it its slot.
    if (size > 0 && data[0] < 0xF0) {
        g_match.local_player = 1 + data[0] % (MaxPlayers - 1);
        g_match.player_count = g_match.local_player + 1;
    }
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        if (g_client.in_game) break;
        client_handle_lobby_datagram(bytes, len);
        fuzz_check(g_match.player_count >= 0 && g_match.player_count <= MaxPlayers);
        fuzz_check(g_match.local_player >= 0 && g_match.local_player < MaxPlayers);
        fuzz_check(g_match.host_max_players >= 0 && g_match.host_max_players <= MaxPlayers);
        for (const Player& p : g_players) fuzz_check(p.position_code >= -1 && p.position_code < MaxPlayers);
        fuzz_check_names();
    }
    return 0;
}
