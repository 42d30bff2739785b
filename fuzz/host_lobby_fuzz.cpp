// Fuzzes the host's lobby through its receive loop: joins, position choices and the rest arrive on the
// socket, one taken a frame, and every list the host sends must be one a client reads.
#include "fuzz_socket.h"
#include "net/host.h"
#include "world/config.h"
#include "world/world.h"

// Records from these senders are the host player's own doings, not datagrams.
constexpr int ChooseSender = 0xFF; // picks the position in the record's first byte
constexpr int StartSender = 0xFE;  // presses S

// Per sender address (index sender & 31): lists it was sent, times it was seated, whether it ever proved it
// receives. The clock stands still here, so no budget comes back: an address that never proved itself gets
// at most its first list and its budget per seating, and the lists every slot hears, whose budget is one.
struct ListCount {
    int lists, seatings;
    bool proven, seated;
};
static ListCount g_counts[32];

static int sender_index(NetAddress a)
{
    for (int s = 0; s < 32; s++) {
        if (net_address_equal(fuzz_sender_address(s), a)) return s;
    }
    return -1;
}

static void count_lists()
{
    for (int s = 0; s < 32; s++) {
        NetAddress a = fuzz_sender_address(s);
        bool seated = false;
        for (int j = 1; j < g_world.link.joined_count; j++) {
            if (!g_host.seat[j].taken || !net_address_equal(g_host.peer_address[j], a)) continue;
            seated = true;
            if (g_host.seat[j].ours && g_host.seat[j].token_used) g_counts[s].proven = true;
        }
        if (seated && !g_counts[s].seated) g_counts[s].seatings++;
        g_counts[s].seated = seated;
    }
    for (const FuzzPacket& p : g_fuzz_socket.sent) {
        int s = sender_index(p.peer);
        if (s >= 0 && !p.bytes.empty() && (p.bytes[0] == WireLobbyList || p.bytes[0] == WireSlotList)) g_counts[s].lists++;
    }
    for (const ListCount& c : g_counts) {
        if (!c.proven) fuzz_check(c.lists <= c.seatings * (1 + HostListBurst) + HostListBurst);
    }
}

static void check_sent()
{
    count_lists();
    for (const FuzzPacket& p : g_fuzz_socket.sent) {
        fuzz_check(!p.bytes.empty() && p.bytes.size() <= (size_t)HostBufferSize);
        switch (p.bytes[0]) {
        case WireLobbyList: {
            LobbyListMsg m;
            fuzz_check(lobby_list_decode(p.bytes.data(), (int)p.bytes.size(), &m));
            break;
        }
        case WireSlotList: {
            SlotListMsg m;
            fuzz_check(slot_list_decode(p.bytes.data(), (int)p.bytes.size(), &m));
            fuzz_check(m.slot >= 1 && m.slot < m.count);
            break;
        }
        case WirePositionList: {
            PositionListMsg m;
            fuzz_check(position_list_decode(p.bytes.data(), (int)p.bytes.size(), &m));
            break;
        }
        case WireSeat: {
            SeatMsg m;
            fuzz_check(seat_decode(p.bytes.data(), (int)p.bytes.size(), &m));
            fuzz_check(m.slot >= 1 && m.slot < MaxPlayers);
            break;
        }
        case WireRefusal: {
            Refusal r;
            fuzz_check(refusal_decode(p.bytes.data(), (int)p.bytes.size(), &r));
            break;
        }
        default:
            fuzz_check(false);
        }
    }
    g_fuzz_socket.sent.clear();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    world_reset();
    config_defaults();
    g_world.config.bots = BotOff; // the people-only lobby: S waits for every slot
    host_link_reset();
    fuzz_socket_install();
    g_world.config.max_players = size > 0 ? 1 + data[0] % MaxPlayers : 4;
    g_world.match.player_count = g_world.config.max_players;
    host_start();
    fuzz_check(g_host.sock >= 0 && g_world.link.joined_count == 1);
    for (ListCount& c : g_counts) c = ListCount{};
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        if (sender == ChooseSender) {
            host_choose_position(len > 0 ? (int8_t)bytes[0] : -1);
        } else if (sender == StartSender) {
            if (g_world.link.lobby_state == LobbyReady) g_world.link.lobby_state = LobbyStartRequested;
            host_lobby_step();
        } else {
            // Senders 1..15 are the addresses of slots 1..15 once joined; others are strangers.
            fuzz_socket_push(bytes, len, fuzz_sender_address(sender & 31));
            host_lobby_step();
        }
        fuzz_check(g_world.link.joined_count >= 1 && g_world.link.joined_count <= host_slots());
        for (int i = 0; i < MaxPlayers; i++) {
            int code = g_world.players[i].position_code;
            fuzz_check(code >= -1 && code < MaxPlayers);
            for (int j = i + 1; j < g_world.link.joined_count; j++) {
                fuzz_check(code == -1 || g_world.players[j].position_code != code);
            }
        }
        // One slot per address; a free slot holds no position; joiners' names are printable.
        for (int i = 1; i < g_world.link.joined_count; i++) {
            if (!g_host.seat[i].taken) {
                fuzz_check(g_world.players[i].position_code == -1);
                continue;
            }
            for (const char* c = g_world.players[i].nick; *c; c++) fuzz_check(*c > ' ' && *c < 0x7F);
            fuzz_check(g_world.players[i].nick[0] != '\0');
            for (int j = i + 1; j < g_world.link.joined_count; j++) {
                fuzz_check(!g_host.seat[j].taken || !net_address_equal(g_host.peer_address[i], g_host.peer_address[j]));
            }
        }
        fuzz_check(g_world.link.joined_count == 1 || g_host.seat[g_world.link.joined_count - 1].taken);
        fuzz_check_names();
        check_sent();
    }
    udp_set_backend(nullptr);
    return 0;
}
