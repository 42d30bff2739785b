// Fuzzes the host's match: received datagrams between frames of a ticking match (power-ups, events,
// blood), each frame ending in the snapshot the clients get.
#include "fuzz_input.h"
#include "net/host.h"
#include "shell/config.h"
#include "world/match.h"
#include "world/messages.h"
#include "world/sound.h"

// A record from this sender ends a frame: its first byte is the frame's length in milliseconds.
constexpr int FrameSender = 0xFD;

static void start_match(int count)
{
    world_reset();
    config_defaults();
    g_config.sound_on = 0;
    g_config.max_players = count;
    messages_reset();
    host_link_reset();
    g_mode.is_host = 1;
    match_init();
    g_match.player_count = count;
    for (int s = 0; s < count; s++) {
        g_players[s].position_code = s;
        if (s > 0) g_host.peer_address[s] = NetAddress{NetLoopback, (uint16_t)(40000 + s)};
    }
    g_host.joined_count = count;
    g_host.in_game = 1;
    g_host.lobby_state = 3;
    faceoff_place();
}

static void end_frame(int frame_ms, int count)
{
    g_match.frame_ms = frame_ms;
    match_tick();
    sound_collect();
    const PowerUpList& list = g_spawner.list;
    fuzz_check(list.count >= 0 && list.count <= MaxPowerUps);
    uint8_t out[HostBufferSize];
    int len = snapshot_encode(out, sizeof out, g_players, count, g_pucks[0], g_frame_sound, g_match, list);
    fuzz_check(len > 0 && len <= SnapshotMax);
    // What the host sends, every client can read.
    SnapshotMsg m;
    fuzz_check(snapshot_decode(out, len, count, &m));
    fuzz_check(m.power_up_count == list.count);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte: how many play, 2 to 16.
    int count = size > 0 ? 2 + data[0] % (MaxPlayers - 1) : 4;
    start_match(count);
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        if (sender == FrameSender) {
            end_frame(len > 0 ? bytes[0] % 101 : 16, count);
            continue;
        }
        NetAddress from{NetLoopback, (uint16_t)(40000 + (sender & 31))};
        int bits0 = g_players[0].input_bits;
        host_handle_game_datagram(bytes, len, from);
        // Nobody steers the host's player, and slots outside the match stay still.
        fuzz_check(g_players[0].input_bits == bits0);
        fuzz_check(g_host.joined_count == count);
        for (int s = count; s < MaxPlayers; s++) fuzz_check(g_players[s].input_bits == 0);
        fuzz_check_names();
    }
    end_frame(16, count);
    return 0;
}
