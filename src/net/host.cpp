// The host link: admits clients, keeps positions free of conflicts, starts the match, applies the
// clients' inputs and sends every client the world once per frame.
#include "net/host.h"

#include <random>

#include "world/config.h"
#include "world/outbox.h"
#include "world/text.h"

HostLink g_host;

void host_link_reset()
{
    udp_close(g_host.sock);
    g_host = HostLink{};
    g_link.host_in_game = 0;
    g_link.joined_count = 0;
    g_link.lobby_state = LobbyWaiting;
}

int host_slots()
{
    int n = g_config.max_players;
    if (n < 1) return 1;
    return n > MaxPlayers ? MaxPlayers : n;
}

static void send_to_clients(int len, int upto)
{
    if (g_host.sock < 0 || len <= 0) return;
    if (upto > g_link.joined_count) upto = g_link.joined_count;
    for (int j = 1; j < upto; j++) udp_send_to(g_host.sock, g_host.buffer, len, g_host.peer_address[j]);
}

void host_start()
{
    g_host.port = (uint16_t)(g_config.port & 0xFFFF);
    if (g_match.player_count > MaxPlayers) g_match.player_count = MaxPlayers;
    int sock = udp_open();
    bool bound = sock >= 0 && udp_bind(sock, g_host.port);
    if (!bound) {
        udp_close(sock);
        // Nobody can join a one-player match anyway, so a busy port need not stop its player.
        if (host_slots() > 1) return;
    } else {
        g_host.sock = sock;
        g_host.port = udp_local_port(sock);
        g_host.discovery_id = std::random_device{}() ^ (uint32_t)net_now_ms();
    }
    Player& p = g_players[0];
    p.position_code = -1;
    text_copy(p.name_a, g_config.name_a);
    text_copy(p.name_b, g_config.name_b);
    text_copy(p.nick, g_config.nick);
    g_link.joined_count = 1;
}

static void send_lobby_list()
{
    int len = lobby_list_encode(g_host.buffer, sizeof g_host.buffer, g_link.joined_count, host_slots(), g_players);
    send_to_clients(len, g_link.joined_count);
}

static void start_sequence()
{
    // The names block is built once; only the addressee's slot byte changes per client.
    int m = host_slots();
    int len = slot_list_encode(g_host.buffer, sizeof g_host.buffer, m, 0, g_players);
    if (len > 0) {
        for (int j = 1; j < m && j < g_link.joined_count; j++) {
            g_host.buffer[2] = (uint8_t)j;
            if (g_host.sock >= 0) udp_send_to(g_host.sock, g_host.buffer, len, g_host.peer_address[j]);
        }
    }
    send_to_clients(position_list_encode(g_host.buffer, sizeof g_host.buffer, m, g_players), g_link.joined_count);
    g_link.host_in_game = 1;
    g_link.lobby_state = LobbyStarted;
}

// The conflict rule: a position held by anybody, the requester included, leaves the requester with
// none; the requester's old position is released either way.
static void choose(int slot, int code)
{
    for (int i = 0; i < g_link.joined_count; i++) {
        if (g_players[i].position_code == code) code = -1;
    }
    g_players[slot].position_code = code;
    if (g_link.joined_count > 1) send_lobby_list();
}

void host_lobby_step()
{
    if (g_link.lobby_state == LobbyStarted) return;
    if (g_link.lobby_state == LobbyWaiting) g_link.lobby_state = LobbyReady;
    int count = g_match.player_count > MaxPlayers ? MaxPlayers : g_match.player_count;
    for (int i = 0; i < count; i++) {
        if (g_players[i].position_code == -1) g_link.lobby_state = LobbyWaiting;
    }
    if (g_link.joined_count == host_slots() && g_link.lobby_state == LobbyStartRequested) {
        start_sequence();
        return;
    }
    // One datagram a frame. Receive until the queue says empty rather than asking for its byte count:
    // an empty datagram reports none and would block every later one.
    NetAddress from;
    int len = udp_receive(g_host.sock, g_host.buffer, sizeof g_host.buffer, &from);
    if (len < 0) return;
    host_handle_lobby_datagram(g_host.buffer, len, from);
}

static bool from_slot(int slot, NetAddress from)
{
    return slot >= 1 && slot < g_link.joined_count && slot <= MaxPlayers &&
           net_address_equal(g_host.peer_address[slot], from);
}

static bool from_any_client(NetAddress from)
{
    for (int j = 1; j < g_link.joined_count && j <= MaxPlayers; j++) {
        if (net_address_equal(g_host.peer_address[j], from)) return true;
    }
    return false;
}

bool host_answer_query(const uint8_t* bytes, int len, NetAddress from)
{
    DiscoveryQuery query;
    if (!discovery_query_decode(bytes, len, &query)) return false;
    if (g_host.sock < 0 || !discovery_limiter_allow(&g_host.discovery_limiter, from.ip, net_now_ms())) return true;
    DiscoveryAnswer a{};
    a.version = DiscoveryVersion;
    a.nonce = query.nonce;
    a.host_id = g_host.discovery_id;
    a.port = g_host.port;
    a.joined = (uint8_t)(g_link.joined_count < 0 ? 0 : g_link.joined_count);
    a.max_players = (uint8_t)host_slots();
    if (a.joined > a.max_players) a.joined = a.max_players;
    a.state = g_link.host_in_game == 1 ? DiscoveryMatch : DiscoveryLobby;
    text_copy(a.nick, g_config.nick);
    uint8_t out[DiscoveryAnswerSize];
    int n = discovery_answer_encode(out, sizeof out, a);
    udp_send_to(g_host.sock, out, n, from);
    return true;
}

void host_handle_lobby_datagram(const uint8_t* bytes, int len, NetAddress from)
{
    if (host_answer_query(bytes, len, from)) return;
    if (len < 1 || g_link.joined_count < 1) return;
    if (bytes[0] == WireJoin) {
        if (g_link.joined_count >= host_slots()) return;
        JoinMsg join;
        if (!join_decode(bytes, len, &join)) return;
        int k = g_link.joined_count;
        Player& p = g_players[k];
        p.position_code = -1;
        text_copy(p.name_a, join.names.name_a);
        text_copy(p.name_b, join.names.name_b);
        text_copy(p.nick, join.names.nick);
        g_host.peer_address[k] = from;
        g_link.joined_count++;
        send_lobby_list();
        return;
    }
    ShortMsg m;
    if (bytes[0] == WirePositionChoice && short_decode(bytes, len, &m) && from_slot(m.slot, from)) {
        choose(m.slot, m.value);
    }
}

void host_choose_position(int code)
{
    if (!position_code_valid(code)) return;
    choose(0, code);
}

bool host_handle_game_datagram(const uint8_t* bytes, int len, NetAddress from)
{
    if (host_answer_query(bytes, len, from)) return false;
    ShortMsg m;
    if (!short_decode(bytes, len, &m)) return false;
    switch (m.type) {
    case WireInput:
        if (from_slot(m.slot, from)) g_players[m.slot].input_bits = m.value;
        return false;
    case WireLeave:
        if (!from_slot(m.slot, from)) return false;
        text_copy(g_players[m.slot].nick, InactivePlayerName);
        return true;
    case WireTaunt:
        if (from_any_client(from)) g_match.sound_event = m.value;
        return false;
    default:
        return false;
    }
}

void host_game_step()
{
    // The match's announcements go out ahead of this frame's traffic, in the order they were made, even
    // when a leave ends the step early.
    for (const std::string& text : g_outbox.texts) host_broadcast_text(text.c_str());
    g_outbox.texts.clear();
    if (g_host.sock < 0) return;
    for (int taken = 0; taken < HostGameDatagramsPerFrame; taken++) {
        NetAddress from;
        int len = udp_receive(g_host.sock, g_host.buffer, sizeof g_host.buffer, &from);
        if (len < 0) break;
        if (host_handle_game_datagram(g_host.buffer, len, from)) return;
    }
    int count = g_match.player_count > MaxPlayers ? MaxPlayers : g_match.player_count;
    int len = snapshot_encode(g_host.buffer, sizeof g_host.buffer, g_players, count, g_pucks[0], g_frame_sound, g_match,
                              g_spawner.list);
    send_to_clients(len, count);
}

void host_broadcast_text(const char* text)
{
    if (g_host.sock < 0 || !text) return;
    send_to_clients(announcement_encode(g_host.buffer, sizeof g_host.buffer, text), g_link.joined_count);
}

void host_shutdown()
{
    g_link.host_in_game = 0;
    if (g_host.sock < 0) return;
    send_to_clients(shutdown_encode(g_host.buffer, sizeof g_host.buffer), g_link.joined_count);
    udp_close(g_host.sock);
    g_host.sock = -1;
}
