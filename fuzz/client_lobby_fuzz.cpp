// Fuzzes the client's lobby through its receive loop: lobby, slot and position lists, our seat and
// refusals arrive on the socket of a client that has sent its join.
#include "fuzz_socket.h"
#include "net/client.h"
#include "world/config.h"
#include "world/text.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    world_reset();
    config_defaults();
    client_link_reset();
    fuzz_socket_install();
    text_copy(g_world.config.host_name, "127.0.0.1");
    client_start();
    fuzz_check(g_client.sock >= 0 && g_fuzz_socket.sent.size() == 1);
    // The first byte places the client: seated in slot 1..15 by an earlier list, or (0xF0 and up) just
    // joined, before the first list has told it its slot.
    if (size > 0 && data[0] < 0xF0) {
        g_world.match.local_player = 1 + data[0] % (MaxPlayers - 1);
        g_world.match.player_count = g_world.match.local_player + 1;
    }
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        if (g_world.link.client_in_game) break;
        (void)sender;
        fuzz_socket_push(bytes, len, g_client.host_address);
        client_lobby_step();
        fuzz_check(g_world.match.player_count >= 0 && g_world.match.player_count <= MaxPlayers);
        fuzz_check(g_world.match.local_player >= 0 && g_world.match.local_player < MaxPlayers);
        fuzz_check(g_world.match.host_max_players >= 0 && g_world.match.host_max_players <= MaxPlayers);
        for (const Player& p : g_world.players) fuzz_check(p.position_code >= -1 && p.position_code < MaxPlayers);
        // A refusal the lobby shows in words; "not in this lobby" only makes it join again, and a slot is taken
        // back only in the match.
        fuzz_check(g_client.refusal >= RefusalNone && g_client.refusal <= RefusalRemoved);
        fuzz_check(g_client.refusal != RefusalNotInLobby);
        fuzz_check_names();
    }
    udp_set_backend(nullptr);
    return 0;
}
