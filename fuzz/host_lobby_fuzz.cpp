// Fuzzes the host's lobby handling of received datagrams: joins, position choices and the rest.
#include "fuzz_input.h"
#include "net/host.h"
#include "world/config.h"

static NetAddress sender_address(int sender)
{
    // Senders 0..15 are the addresses of slots 0..15 once joined; others are strangers.
    return NetAddress{0x7F000001u, (uint16_t)(40000 + (sender & 31))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    world_reset();
    config_defaults();
    host_link_reset();
    g_config.max_players = size > 0 ? 1 + data[0] % MaxPlayers : 4;
    g_match.player_count = g_config.max_players;
    // No socket: the lists are built but go nowhere.
    g_link.joined_count = 1;
    g_players[0].position_code = -1;
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        if (sender == 0xFF) {
            host_choose_position(len > 0 ? (int8_t)bytes[0] : -1);
        } else if (sender == 0xFE) {
            g_link.lobby_state = g_link.lobby_state == 1 ? 2 : g_link.lobby_state;
            host_lobby_step();
        } else {
            host_handle_lobby_datagram(bytes, len, sender_address(sender));
        }
        fuzz_check(g_link.joined_count >= 1 && g_link.joined_count <= host_slots());
        for (int i = 0; i < MaxPlayers; i++) {
            int code = g_players[i].position_code;
            fuzz_check(code >= -1 && code < MaxPlayers);
            for (int j = i + 1; j < g_link.joined_count; j++) {
                fuzz_check(code == -1 || g_players[j].position_code != code);
            }
        }
        fuzz_check_names();
    }
    return 0;
}
