// Fuzzes the host's match handling of received datagrams, then builds the frame's snapshot.
#include "fuzz_input.h"
#include "net/host.h"
#include "world/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    world_reset();
    config_defaults();
    host_link_reset();
    g_config.max_players = 4;
    g_match.player_count = 4;
    g_link.joined_count = 4;
    g_link.host_in_game = 1;
    g_link.lobby_state = 3;
    for (int s = 1; s < 4; s++) g_host.peer_address[s] = NetAddress{0x7F000001u, (uint16_t)(40000 + s)};
    FuzzDatagrams in{data, size, 0};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        NetAddress from{0x7F000001u, (uint16_t)(40000 + (sender & 7))};
        int bits0 = g_players[0].input_bits;
        host_handle_game_datagram(bytes, len, from);
        fuzz_check(g_players[0].input_bits == bits0);
        fuzz_check(g_link.joined_count == 4);
        for (int s = 4; s < MaxPlayers; s++) fuzz_check(g_players[s].input_bits == 0);
        fuzz_check_names();
    }
    uint8_t out[HostBufferSize];
    fuzz_check(snapshot_encode(out, sizeof out, g_players, 4, g_pucks[0], g_frame_sound, g_match, g_spawner.list) > 0);
    return 0;
}
