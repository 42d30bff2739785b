// Fuzzes the client's match through its receive loop: snapshots, announcements and shutdowns queue on
// the socket between frames, and each frame's step sends the input and acts on what waits.
#include "client_fuzz.h"
#include "net/client.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

// A record from this sender ends a frame; nothing else is sent by the host's address.
constexpr int FrameSender = 0xFD;

static void check_world()
{
    const PowerUpList& list = g_world.spawner.list;
    fuzz_check(list.count >= 0 && list.count <= MaxPowerUps);
    for (int i = 0; i < MaxPowerUps; i++) {
        if (i < list.count) fuzz_check(list.items[i].kind < PowerUpKindCount);
        else fuzz_check(list.items[i] == PowerUp{});
    }
    for (const char* text : g_world.messages.text) fuzz_check(fuzz_text_ok(text, MessageTextSize));
    fuzz_check(g_world.messages.next >= 0 && g_world.messages.next < MessageSlots);
    // What the client sends is its own input or its leave, from its own slot.
    for (const FuzzPacket& p : g_fuzz_socket.sent) {
        ShortMsg m;
        fuzz_check(short_decode(p.bytes.data(), (int)p.bytes.size(), &m));
        fuzz_check(m.type == WireInput || m.type == WireLeave);
        fuzz_check(m.slot == g_world.match.local_player);
    }
    g_fuzz_socket.sent.clear();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    client_fuzz_start_in_match();
    // Includes counts the records cannot hold. The client sits in one of the slots a host gives out.
    g_world.match.player_count = size > 0 ? data[0] % 20 : 4;
    g_world.match.local_player = size > 1 ? 1 + data[1] % (MaxPlayers - 1) : 1;
    FuzzDatagrams in{data, size, size > 1 ? 2u : size};
    int sender, len;
    const uint8_t* bytes;
    while (g_world.link.client_in_game && fuzz_next(in, &sender, &bytes, &len)) {
        if (sender == FrameSender) {
            client_game_step();
            check_world();
        } else {
            fuzz_socket_push(bytes, len, g_client.host_address);
        }
    }
    if (g_world.link.client_in_game) client_game_step();
    check_world();
    udp_set_backend(nullptr);
    return 0;
}
