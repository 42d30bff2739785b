// Fuzzes the client's match handling of the newest datagram: snapshots, announcements, shutdown.
#include "fuzz_input.h"
#include "net/client.h"
#include "world/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    world_reset();
    messages_reset();
    client_link_reset();
    g_link.client_in_game = 1;
    // Includes counts the records cannot hold.
    g_match.player_count = size > 0 ? data[0] % 20 : 4;
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        (void)sender;
        client_apply_game_datagram(bytes, len);
        const PowerUpList& list = g_spawner.list;
        fuzz_check(list.count >= 0 && list.count <= MaxPowerUps);
        for (int i = 0; i < MaxPowerUps; i++) {
            fuzz_check((list.items[i] != nullptr) == (i < list.count));
            if (list.items[i]) fuzz_check(list.items[i]->kind < PowerUpKindCount);
        }
        for (const char* text : g_messages.text) fuzz_check(fuzz_text_ok(text, MessageTextSize));
        fuzz_check(g_messages.next >= 0 && g_messages.next < MessageSlots);
        g_link.client_in_game = 1;
    }
    return 0;
}
