// Fuzzes our client's match against a host of ours through its receive loop: the token on every datagram,
// our block after the snapshot, and the seat that comes again in the match.
#include "client_fuzz.h"
#include "net/client.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

// A record from this sender ends a frame; nothing else is sent by the host's address.
constexpr int FrameSender = 0xFD;
constexpr uint32_t Token = 0x5EED0001u;

static void check_world(uint32_t token, uint32_t acked)
{
    // A token once held is never replaced; blocks are applied in order only, and the world shows the last.
    fuzz_check(token == 0 || g_client.token == token);
    fuzz_check(g_client.acked >= acked);
    fuzz_check(g_client.acked == 0 || g_world.extras.sequence == g_client.acked);
    fuzz_check(g_world.extras.last_scorer >= -1 && g_world.extras.last_scorer < MaxPlayers);
    fuzz_check_names();
    for (const char* text : g_world.messages.text) fuzz_check(fuzz_text_ok(text, MessageTextSize));
    // What it sends is its own acknowledged input or its leave.
    for (const FuzzPacket& p : g_fuzz_socket.sent) {
        ShortMsg m;
        int len = (int)p.bytes.size();
        fuzz_check(short_decode(p.bytes.data(), len, &m));
        fuzz_check(m.type == WireInput || m.type == WireLeave);
        fuzz_check(m.slot == g_world.match.local_player);
        // A token known when the frame began goes on all of it (one learnt in the frame only on its leave).
        if (token != 0) fuzz_check(token_carried(p.bytes.data(), len, m.type == WireInput ? 7 : 2, token));
    }
    g_fuzz_socket.sent.clear();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    client_fuzz_start_in_match();
    g_client.host_ours = 1;
    // The first byte: the player count (counts the records cannot hold too) and whether the seat's token
    // came in the lobby; the second: our slot.
    g_world.match.player_count = size > 0 ? data[0] % 20 : 4;
    g_client.token = size > 0 && (data[0] & 0x80) ? Token : 0u;
    g_world.match.local_player = size > 1 ? 1 + data[1] % (MaxPlayers - 1) : 1;
    FuzzDatagrams in{data, size, size > 1 ? 2u : size};
    int sender, len;
    const uint8_t* bytes;
    uint32_t token = g_client.token, acked = 0;
    while (g_world.link.client_in_game && fuzz_next(in, &sender, &bytes, &len)) {
        if (sender == FrameSender) {
            client_game_step();
            check_world(token, acked);
            token = g_client.token;
            acked = g_client.acked;
        } else {
            fuzz_socket_push(bytes, len, g_client.host_address);
        }
    }
    if (g_world.link.client_in_game) client_game_step();
    check_world(token, acked);
    udp_set_backend(nullptr);
    return 0;
}
