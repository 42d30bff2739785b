// Fuzzes the host's match with clients of ours through its receive loop: tokens, acknowledged inputs,
// leaves, silence and joins that take slots back, and each frame's snapshots with our block and token.
#include <cstring>
#include <vector>

#include "fuzz_socket.h"
#include "host_fuzz.h"
#include "match/match.h"
#include "match/sound.h"
#include "net/host.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

// A record from this sender ends a frame: its first byte is the frame's length in milliseconds (up to 2.5 s,
// so silences pass).
constexpr int FrameSender = 0xFD;
constexpr int Count = 6;

static void start_match(uint8_t setup)
{
    world_reset();
    config_defaults();
    g_world.config.sound_on = 0;
    g_world.config.max_players = Count;
    messages_reset();
    host_link_reset();
    fuzz_socket_install();
    g_world.mode.is_host = 1;
    match_init();
    // setup: bit s-1 makes slot s ours; bit 7 gives slot 5 to the computer.
    fuzz_host_in_match(Count, setup);
    if (setup & 0x80) g_world.extras.bot_flags = 1u << 5;
}

static void frame(int frame_ms)
{
    g_world.match.frame_ms = frame_ms % 101;
    g_fuzz_socket.now_ms += frame_ms;
    match_tick();
    sound_collect();
    g_fuzz_socket.sent.clear();
    int bits0 = g_world.players[0].input_bits;
    host_game_step();
    fuzz_check(g_world.players[0].input_bits == bits0);
    fuzz_check(g_world.link.joined_count == Count);
    fuzz_check_names();
    for (int s = 1; s < Count; s++) {
        const HostSeat& seat = g_host.seat[s];
        // A left slot lets its keys go; a slot of ours always has its token.
        fuzz_check(!seat.left || g_world.players[s].input_bits == 0);
        fuzz_check(!seat.ours || seat.token != 0);
        for (int t = s + 1; t < Count; t++) {
            fuzz_check(g_host.peer_address[s].port == 0 ||
                       !net_address_equal(g_host.peer_address[s], g_host.peer_address[t]));
        }
    }
    // Nothing is larger than the host's buffer. The snapshots, sent after everything was taken in, show the
    // seats as they are now: to a slot of ours they end with its token and carry a readable block of at
    // most four names.
    for (const FuzzPacket& p : g_fuzz_socket.sent) {
        fuzz_check(!p.bytes.empty() && p.bytes.size() <= (size_t)HostBufferSize);
        if (p.bytes[0] != WireSnapshot) continue;
        int slot = -1;
        for (int s = 1; s < Count; s++) {
            if (net_address_equal(g_host.peer_address[s], p.peer)) slot = s;
        }
        fuzz_check(slot > 0 && g_host.seat[slot].playing);
        if (!g_host.seat[slot].ours) continue;
        int len = (int)p.bytes.size();
        fuzz_check(token_carried(p.bytes.data(), len, 1, g_host.seat[slot].token));
        SnapshotMsg m;
        fuzz_check(snapshot_decode(p.bytes.data(), len - TokenSize, Count, &m));
        ExtBlock b;
        fuzz_check(ext_block_decode(p.bytes.data() + m.length, len - TokenSize - m.length, &b));
        fuzz_check(b.name_count <= ExtNameChangesMax && b.sequence == g_host.block_seq);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start_match(size > 0 ? data[0] : 0x1F);
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        if (sender == FrameSender) {
            frame(len > 0 ? bytes[0] * 10 : 16);
        } else {
            fuzz_socket_push(bytes, len, fuzz_sender_address(sender & 15));
        }
    }
    frame(16);
    udp_set_backend(nullptr);
    return 0;
}
