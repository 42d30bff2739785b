// Fuzzes the host's match with clients of ours: tokens, acknowledged inputs, leaves, joins that take slots
// back, and the block built for each slot afterwards.
#include "fuzz_input.h"
#include "net/host.h"
#include "world/config.h"
#include "world/text.h"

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
    // The first byte: which slots are ours (bits 0..2), which the computer's (bits 3..5), who used a token.
    uint8_t setup = size > 0 ? data[0] : 0x07;
    g_extras.bot_flags = (uint16_t)((setup >> 3 & 7) << 1);
    for (int s = 1; s < 4; s++) {
        HostSeat& seat = g_host.seat[s];
        g_host.peer_address[s] = NetAddress{0x7F000001u, (uint16_t)(40000 + s)};
        seat.taken = 1;
        seat.ours = (setup >> (s - 1)) & 1;
        seat.token = seat.ours ? 0x70C0000u + (uint32_t)s : 0u;
        seat.token_used = seat.ours && (setup & 0x40);
        text_copy(seat.last_nick, "Old");
        text_copy(g_players[s].nick, "Old");
    }
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        NetAddress from{0x7F000001u, (uint16_t)(40000 + (sender & 7))};
        int bits0 = g_players[0].input_bits;
        host_handle_game_datagram(bytes, len, from);
        fuzz_check(g_players[0].input_bits == bits0);
        fuzz_check(g_link.joined_count == 4);
        for (int s = 4; s < MaxPlayers; s++) fuzz_check(g_players[s].input_bits == 0);
        for (int s = 1; s < 4; s++) {
            const HostSeat& seat = g_host.seat[s];
            // A slot of ours always has a token; a left one lets its keys go.
            fuzz_check(!seat.ours || seat.token != 0);
            fuzz_check(!seat.left || g_players[s].input_bits == 0);
            fuzz_check(fuzz_text_ok(seat.last_nick, sizeof seat.last_nick));
            for (int t = s + 1; t < 4; t++) {
                fuzz_check(g_host.peer_address[s].port == 0 ||
                           !net_address_equal(g_host.peer_address[s], g_host.peer_address[t]));
            }
        }
        fuzz_check_names();
    }
    // The block every slot of ours would get fits beside the largest snapshot.
    uint8_t out[HostBufferSize];
    int len0 = snapshot_encode(out, sizeof out, g_players, 4, g_pucks[0], g_frame_sound, g_match, g_spawner.list);
    fuzz_check(len0 > 0);
    ExtBlock b{};
    extras_collect(&b.extras, 1);
    fuzz_check(ext_block_append(out, sizeof out, len0, b) > len0);
    return 0;
}
