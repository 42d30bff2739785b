// Fuzzes the host's match through its receive loop: datagrams wait on the socket between frames of a
// ticking match (power-ups, events, blood), and each frame's step drains them and sends the snapshot. With
// the first byte's top bit, computer players hold the upper half of the slots (late joiners may take them).
#include <cstring>
#include <vector>

#include "bots/bots.h"
#include "fuzz_socket.h"
#include "match/match.h"
#include "match/sound.h"
#include "net/host.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/world.h"

// A record from this sender ends a frame: its first byte is the frame's length in milliseconds.
constexpr int FrameSender = 0xFD;

static bool g_with_bots;


static void start_match(int count)
{
    world_reset();
    config_defaults();
    bots_reset();
    // Without them, people in every slot: each client gets the snapshot.
    g_world.config.bots = g_with_bots ? BotNormal : BotOff;
    g_world.config.sound_on = 0;
    g_world.config.max_players = count;
    messages_reset();
    host_link_reset();
    fuzz_socket_install();
    g_world.mode.is_host = 1;
    match_init();
    g_world.match.player_count = count;
    host_start();
    for (int s = 0; s < count; s++) {
        g_world.players[s].position_code = s;
        if (g_with_bots && s > 0 && s >= (count + 1) / 2) {
            bot_seat(s, BotNormal, 12345);
            continue;
        }
        if (s > 0) g_host.peer_address[s] = fuzz_sender_address(s);
        // Every client is seated and has sent its first input, so each gets the snapshot.
        g_host.seat[s].taken = 1;
        g_host.seat[s].playing = 1;
    }
    g_world.link.joined_count = count;
    g_world.link.host_in_game = 1;
    g_world.link.lobby_state = LobbyStarted;
    faceoff_place();
}

static void frame(int frame_ms, int count)
{
    g_world.match.frame_ms = frame_ms;
    int bits0_before = g_world.players[0].input_bits;
    // As the driver runs them: the computer players choose their keys before the tick.
    bots_step();
    fuzz_check(g_world.players[0].input_bits == bits0_before);
    match_tick();
    sound_collect();
    const PowerUpList& list = g_world.spawner.list;
    fuzz_check(list.count >= 0 && list.count <= MaxPowerUps);
    g_fuzz_socket.sent.clear();
    int bits0 = g_world.players[0].input_bits;
    host_game_step();
    // Nobody steers the host's player, and slots outside the match stay still.
    fuzz_check(g_world.players[0].input_bits == bits0);
    for (int s = count; s < MaxPlayers; s++) fuzz_check(g_world.players[s].input_bits == 0);
    fuzz_check(g_world.link.joined_count == count);
    fuzz_check_names();
    // The tick's announcements leave first, each to every client; then, unless a leave ended the step, every
    // client gets the same snapshot, and can read it.
    std::vector<const FuzzPacket*> snapshots;
    for (const FuzzPacket& p : g_fuzz_socket.sent) {
        if (p.bytes[0] == WireAnnouncement) {
            fuzz_check(snapshots.empty());
            continue;
        }
        // A join that takes a slot back gets the start lists (and ours its seat, or a refusal).
        uint8_t type = p.bytes[0];
        if (type == WireSlotList || type == WirePositionList || type == WireSeat || type == WireRefusal) continue;
        fuzz_check(type == WireSnapshot);
        snapshots.push_back(&p);
    }
    if (snapshots.empty()) return;
    // Snapshots go to the slots that play: a rejoiner's wait for its first input.
    int playing = 0;
    for (int s = 1; s < count; s++) playing += g_host.seat[s].playing;
    fuzz_check(snapshots.size() == (size_t)playing);
    const std::vector<uint8_t>& snapshot = snapshots[0]->bytes;
    SnapshotMsg m;
    fuzz_check(snapshot_decode(snapshot.data(), (int)snapshot.size(), count, &m));
    fuzz_check(m.length <= SnapshotMax);
    fuzz_check(m.power_up_count == list.count);
    // The same snapshot to all; a client of ours (a rejoiner) gets our block and token after it.
    for (const FuzzPacket* p : snapshots) {
        fuzz_check(p->bytes.size() >= (size_t)m.length && p->bytes.size() <= (size_t)HostBufferSize);
        fuzz_check(memcmp(p->bytes.data(), snapshot.data(), (size_t)m.length) == 0);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte: how many play, 2 to 16, and (its top bit) whether computer players share the match.
    g_with_bots = size > 0 && (data[0] & 0x80) != 0;
    int count = size > 0 ? 2 + (data[0] & 0x7F) % (MaxPlayers - 1) : 4;
    start_match(count);
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        if (sender == FrameSender) {
            frame(len > 0 ? bytes[0] % 101 : 16, count);
        } else {
            fuzz_socket_push(bytes, len, fuzz_sender_address(sender & 31));
        }
    }
    frame(16, count);
    bots_reset();
    udp_set_backend(nullptr);
    return 0;
}
