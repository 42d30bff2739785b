// Fuzzes our client's match against a host of ours: the token on every datagram, our block after the
// snapshot and the seat that comes again in the match.
#include "fuzz_input.h"
#include "net/client.h"
#include "world/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    world_reset();
    messages_reset();
    client_link_reset();
    g_link.client_in_game = 1;
    g_client.host_ours = 1;
    g_match.local_player = 1;
    // The first byte: the player count (counts the records cannot hold too) and whether the token is known.
    g_match.player_count = size > 0 ? data[0] % 20 : 4;
    g_client.token = size > 0 && (data[0] & 0x80) ? 0x5EED0001u : 0u;
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        (void)sender;
        uint32_t token = g_client.token, acked = g_client.acked;
        bool seat = len >= 1 && bytes[0] == WireSeat;
        if (seat || client_token_strip(bytes, &len)) client_apply_game_datagram(bytes, len);
        // A token once held is never replaced; blocks are applied in order only.
        fuzz_check(token == 0 || g_client.token == token);
        fuzz_check(g_client.acked >= acked);
        fuzz_check(g_client.acked == 0 || g_extras.sequence == g_client.acked);
        fuzz_check(g_extras.last_scorer >= -1 && g_extras.last_scorer < MaxPlayers);
        fuzz_check_names();
        for (const char* text : g_messages.text) fuzz_check(fuzz_text_ok(text, MessageTextSize));
        g_link.client_in_game = 1;
    }
    return 0;
}
