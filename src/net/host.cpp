// The host link: admits clients, keeps positions free of conflicts, starts the match, applies the
// clients' inputs and sends every client the world once per frame.
#include "net/host.h"

#include "bots/bots.h"
#include "world/config.h"
#include "world/lobby_status.h"
#include "world/messages.h"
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

static bool host_sends()
{
    return g_host.sock >= 0;
}

static void send_to_slot(int slot, int len)
{
    // A computer player took over a slot whose address belongs to someone who left.
    if (!host_sends() || len <= 0 || !g_host.seat[slot].taken || bot_plays(slot)) return;
    udp_send_to(g_host.sock, g_host.buffer, len, g_host.peer_address[slot]);
}

static void send_to_clients(int len, int upto)
{
    if (upto > g_link.joined_count) upto = g_link.joined_count;
    for (int j = 1; j < upto && j <= MaxPlayers; j++) send_to_slot(j, len);
}

bool host_has_hole()
{
    for (int j = 1; j < g_link.joined_count && j <= MaxPlayers; j++) {
        if (!g_host.seat[j].taken) return true;
    }
    return false;
}

namespace {

// The computer players' names, one per slot, so every one of them has its own in the start lists.
constexpr const char* BotNames[MaxPlayers] = {
    "Ada",  "Bror", "Cilla", "Dag",   "Eja", "Frode", "Greta", "Hjalle",
    "Ines", "Jarl", "Kaisa", "Lasse", "Maj", "Nils",  "Olga",  "Per",
};

// The team with fewer players first, then its lowest position code nobody holds; -1 when every code is held.
int open_position(int slots)
{
    int members[2] = {0, 0};
    bool held[16] = {};
    for (int i = 0; i < slots; i++) {
        int c = g_players[i].position_code;
        if (c < 0 || c >= 16) continue;
        held[c] = true;
        members[team(c)]++;
    }
    int first = members[TeamRed] < members[TeamBlue] ? TeamRed : TeamBlue;
    for (int t : {first, 1 - first})
        for (int c = t; c < 16; c += 2)
            if (!held[c]) return c;
    return -1;
}

void name_bot(int slot)
{
    Player& p = g_players[slot];
    char nick[sizeof p.nick];
    text_format(nick, sizeof nick, "%s (cpu)", BotNames[slot]);
    text_copy(p.nick, nick);
    text_copy(p.name_a, BotNames[slot]);
    text_copy(p.name_b, "Computer");
}

// The holes and the slots above the people, up to the player count, each to a computer player with an open
// position, slot by slot.
void seat_computer_players(int slots)
{
    const uint32_t match_seed = g_rand_state;
    for (int k = 1; k < slots; k++) {
        if (k < g_link.joined_count && g_host.seat[k].taken) continue;
        Player& p = g_players[k];
        p.position_code = -1;
        p.position_code = open_position(slots);
        name_bot(k);
        bot_seat(k, g_config.bots, match_seed);
    }
}

} // namespace

void host_start()
{
    g_host.port = (uint16_t)(g_config.port & 0xFFFF);
    if (g_match.player_count > MaxPlayers) g_match.player_count = MaxPlayers;
    int sock = udp_open();
    bool in_use = false;
    bool bound = sock >= 0 && udp_bind(sock, g_host.port, &in_use);
    if (!bound) {
        udp_close(sock);
        char port[8];
        text_format(port, sizeof port, "%u", (unsigned)g_host.port);
        lobby_status_set(sock < 0 ? LobbyNote::NoNetwork
                         : in_use ? LobbyNote::PortInUse
                                  : LobbyNote::PortUnusable,
                         port);
        // Nobody can join a one-player match anyway, so a busy port need not stop its player.
        if (host_slots() > 1) return;
    } else {
        g_host.sock = sock;
        g_host.port = udp_local_port(sock);
    }
    Player& p = g_players[0];
    p.position_code = -1;
    text_copy(p.name_a, g_config.name_a);
    text_copy(p.name_b, g_config.name_b);
    text_copy(p.nick, g_config.nick);
    g_link.joined_count = 1;
    g_host.seat[0].taken = 1;
}

static void send_lobby_list_to(int slot)
{
    int len = lobby_list_encode(g_host.buffer, sizeof g_host.buffer, g_link.joined_count, host_slots(), g_players);
    if (slot < 0) {
        send_to_clients(len, g_link.joined_count);
    } else {
        send_to_slot(slot, len);
    }
}

static void send_lobby_list()
{
    send_lobby_list_to(-1);
}

static void send_seat(int slot)
{
    send_to_slot(slot, seat_encode(g_host.buffer, sizeof g_host.buffer, slot, g_host.seat[slot].choice));
    g_host.seat[slot].seat_sent_ms = net_now_ms();
}

// Refusals go to addresses without a slot; a few a frame at most.
static void refuse(NetAddress to, Refusal reason)
{
    if (!host_sends() || g_host.stranger_answers <= 0) return;
    g_host.stranger_answers--;
    udp_send_to(g_host.sock, g_host.buffer, refusal_encode(g_host.buffer, sizeof g_host.buffer, reason), to);
}

// The slot list and the position list to one slot; the names block is the same for all.
static void send_start_lists(int slot)
{
    int m = host_slots();
    if (slot >= m) return;
    send_to_slot(slot, slot_list_encode(g_host.buffer, sizeof g_host.buffer, m, slot, g_players));
    send_to_slot(slot, position_list_encode(g_host.buffer, sizeof g_host.buffer, m, g_players));
}

static void start_sequence()
{
    // The names block is built once; only the addressee's slot byte changes per client.
    int m = host_slots();
    if (g_config.bots != BotOff) seat_computer_players(m);
    int len = slot_list_encode(g_host.buffer, sizeof g_host.buffer, m, 0, g_players);
    if (len > 0) {
        for (int j = 1; j < m && j < g_link.joined_count; j++) {
            if (bot_plays(j)) continue;
            g_host.buffer[2] = (uint8_t)j;
            send_to_slot(j, len);
        }
    }
    send_to_clients(position_list_encode(g_host.buffer, sizeof g_host.buffer, m, g_players), g_link.joined_count);
    // Snapshots wait for each slot's first input; until then the start lists go again.
    for (int j = 0; j <= MaxPlayers; j++) g_host.seat[j].playing = 0;
    g_host.start_sent_ms = net_now_ms();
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

static bool from_slot(int slot, NetAddress from)
{
    return slot >= 1 && slot < g_link.joined_count && slot <= MaxPlayers && g_host.seat[slot].taken &&
           net_address_equal(g_host.peer_address[slot], from);
}

// The slot held from this address, or -1.
static int slot_of(NetAddress from)
{
    for (int j = 1; j < g_link.joined_count && j <= MaxPlayers; j++) {
        if (from_slot(j, from)) return j;
    }
    return -1;
}

// A freed slot leaves a hole that the next join of ours fills; the count shrinks only past the top.
static void free_slot(int slot)
{
    g_host.seat[slot] = HostSeat{};
    g_host.peer_address[slot] = NetAddress{0, 0};
    Player& p = g_players[slot];
    p.position_code = -1;
    p.input_bits = 0;
    p.name_a[0] = p.name_b[0] = p.nick[0] = '\0';
    while (g_link.joined_count > 1 && !g_host.seat[g_link.joined_count - 1].taken) g_link.joined_count--;
    send_lobby_list();
}

// Names are shown on every machine: anything but printable ASCII becomes '?'.
static void name_printable(char* name, size_t cap)
{
    for (size_t i = 0; i < cap && name[i] != '\0'; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c < 0x21 || c > 0x7E) name[i] = '?';
    }
}

static void handle_join(const uint8_t* bytes, int len, NetAddress from)
{
    JoinMsg join;
    if (!join_decode(bytes, len, &join)) return;
    bool marked = join.version >= 1;
    // One slot per address: a repeated join is answered again, with what the first one got.
    int held = slot_of(from);
    if (held > 0) {
        if (marked) send_seat(held);
        send_lobby_list_to(held);
        return;
    }
    name_printable(join.names.name_a, sizeof join.names.name_a);
    name_printable(join.names.name_b, sizeof join.names.name_b);
    name_printable(join.names.nick, sizeof join.names.nick);
    if (join.names.nick[0] == '\0') {
        if (marked) refuse(from, RefusalBadName);
        return;
    }
    // A client of ours learns its slot from our answer and may fill a hole; one that speaks only the
    // plain messages takes its slot from the count, so it always goes at the end.
    int k = -1;
    if (marked) {
        for (int j = 1; j < g_link.joined_count && k < 0; j++) {
            if (!g_host.seat[j].taken) k = j;
        }
    }
    if (k < 0 && g_link.joined_count < host_slots()) k = g_link.joined_count;
    if (k < 0) {
        if (marked) refuse(from, RefusalLobbyFull);
        return;
    }
    Player& p = g_players[k];
    p.position_code = -1;
    p.input_bits = 0;
    text_copy(p.name_a, join.names.name_a);
    text_copy(p.name_b, join.names.name_b);
    text_copy(p.nick, join.names.nick);
    g_host.peer_address[k] = from;
    g_host.seat[k] = HostSeat{};
    g_host.seat[k].taken = 1;
    g_host.seat[k].ours = marked;
    g_host.seat[k].heard_ms = net_now_ms();
    if (k == g_link.joined_count) g_link.joined_count++;
    // The seat goes first: a client in a hole would otherwise take the list's last slot for its own.
    if (marked) send_seat(k);
    send_lobby_list();
}

static void handle_choice(const ShortMsg& m, NetAddress from)
{
    if (!from_slot(m.slot, from)) return;
    HostSeat& seat = g_host.seat[m.slot];
    if (m.number != 0 && seat.ours) {
        // A resent choice is answered again but not applied again: a second click on one's own row
        // would give the row up.
        if (m.number != seat.choice) {
            seat.choice = (uint8_t)m.number;
            choose(m.slot, m.value);
        } else {
            send_lobby_list_to(m.slot);
        }
        send_seat(m.slot);
        return;
    }
    choose(m.slot, m.value);
}

static void handle_keep_alive(const ShortMsg& m, NetAddress from)
{
    int held = slot_of(from);
    if (held < 0) {
        refuse(from, RefusalNotInLobby);
        return;
    }
    if (m.slot == held) {
        g_host.seat[held].named = 1;
    } else if (g_host.seat[held].ours) {
        send_seat(held); // it has the wrong slot in mind
    }
    send_lobby_list_to(held);
}

void host_handle_lobby_datagram(const uint8_t* bytes, int len, NetAddress from)
{
    if (len < 1 || g_link.joined_count < 1) return;
    int held = slot_of(from);
    if (held > 0) g_host.seat[held].heard_ms = net_now_ms();
    if (bytes[0] == WireJoin) {
        handle_join(bytes, len, from);
        return;
    }
    ShortMsg m;
    if (!short_decode(bytes, len, &m)) return;
    switch (m.type) {
    case WirePositionChoice:
        handle_choice(m, from);
        return;
    case WireKeepAlive:
        handle_keep_alive(m, from);
        return;
    case WireLeave:
        // A client that speaks only the plain messages keeps its slot, as it expects.
        if (from_slot(m.slot, from) && g_host.seat[m.slot].ours) free_slot(m.slot);
        return;
    default:
        return;
    }
}

// Our seat answers that have not been confirmed, and clients of ours that have gone quiet.
static void lobby_timers()
{
    int64_t now = net_now_ms();
    for (int j = 1; j < g_link.joined_count && j <= MaxPlayers; j++) {
        HostSeat& seat = g_host.seat[j];
        if (!seat.taken || !seat.ours) continue;
        if (now - seat.heard_ms >= HostSeatSilenceMs) {
            free_slot(j);
        } else if (!seat.named && now - seat.seat_sent_ms >= HostSeatResendMs) {
            send_seat(j);
        }
    }
}

void host_lobby_step()
{
    if (g_link.lobby_state == LobbyStarted) return;
    if (g_link.lobby_state == LobbyWaiting) g_link.lobby_state = LobbyReady;
    int count = g_match.player_count > MaxPlayers ? MaxPlayers : g_match.player_count;
    // With computer players to fill the empty places, only the people present need a position.
    const bool bots = g_config.bots != BotOff;
    if (bots && count > g_link.joined_count) count = g_link.joined_count;
    for (int i = 0; i < count; i++) {
        if (bots && i > 0 && !g_host.seat[i].taken) continue; // a hole, for a computer player
        if (g_players[i].position_code == -1) g_link.lobby_state = LobbyWaiting;
    }
    const bool full = g_link.joined_count == host_slots() && !host_has_hole();
    if ((bots || full) && g_link.lobby_state == LobbyStartRequested) {
        start_sequence();
        return;
    }
    // The whole queue, up to a bound: one datagram a frame would let any flood starve a real join.
    // Receive until the queue says empty rather than asking for its byte count: an empty datagram
    // reports none and would block every later one.
    g_host.stranger_answers = HostStrangerAnswersPerFrame;
    for (int taken = 0; taken < HostDatagramsPerFrame; taken++) {
        NetAddress from;
        int len = udp_receive(g_host.sock, g_host.buffer, sizeof g_host.buffer, &from);
        if (len < 0) break;
        host_handle_lobby_datagram(g_host.buffer, len, from);
    }
    lobby_timers();
}

void host_choose_position(int code)
{
    if (!position_code_valid(code)) return;
    choose(0, code);
}

static bool from_any_client(NetAddress from)
{
    return slot_of(from) > 0;
}

bool host_handle_game_datagram(const uint8_t* bytes, int len, NetAddress from)
{
    if (len >= 1 && bytes[0] == WireJoin) {
        JoinMsg join;
        if (join_decode(bytes, len, &join) && join.version >= 1 && slot_of(from) < 0) {
            refuse(from, RefusalMatchRunning);
        }
        return false;
    }
    ShortMsg m;
    if (!short_decode(bytes, len, &m)) return false;
    switch (m.type) {
    case WireInput:
        if (!from_slot(m.slot, from) || bot_plays(m.slot)) return false;
        g_players[m.slot].input_bits = m.value;
        g_host.seat[m.slot].playing = 1;
        return false;
    case WireLeave:
        if (!from_slot(m.slot, from) || bot_plays(m.slot)) return false;
        if (g_config.bots != BotOff) {
            host_replace_leaver(m.slot);
            return true;
        }
        text_copy(g_players[m.slot].nick, InactivePlayerName);
        return true;
    case WireTaunt:
        if (from_any_client(from)) g_match.sound_event = m.value;
        return false;
    case WireKeepAlive:
        // Still in the lobby here: the start lists are on their way to it.
        if (slot_of(from) < 0) refuse(from, RefusalNotInLobby);
        return false;
    default:
        return false;
    }
}

void host_replace_leaver(int slot)
{
    if (slot < 1 || slot >= MaxPlayers || bot_plays(slot)) return;
    char text[MessageTextSize];
    text_format(text, sizeof text, "%s left; the computer plays on.", nick_text(g_players[slot]).text);
    name_bot(slot);
    bot_seat(slot, g_config.bots, g_rand_state);
    g_players[slot].input_bits = 0;
    // Through the outbox, so the clients read it at the start of the next step.
    announce(text);
}

// A client that missed the start still gets in: its start lists go again until its first input.
static void resend_start_lists()
{
    int64_t now = net_now_ms();
    if (now - g_host.start_sent_ms < HostStartResendMs) return;
    g_host.start_sent_ms = now;
    for (int j = 1; j < g_link.joined_count && j <= MaxPlayers; j++) {
        if (g_host.seat[j].taken && !g_host.seat[j].playing) send_start_lists(j);
    }
}

void host_game_step()
{
    // The match's announcements go out ahead of this frame's traffic, in the order they were made, even
    // when a leave ends the step early.
    for (const std::string& text : g_outbox.texts) host_broadcast_text(text.c_str());
    g_outbox.texts.clear();
    if (g_host.sock < 0) return;
    g_host.stranger_answers = HostStrangerAnswersPerFrame;
    for (int taken = 0; taken < HostDatagramsPerFrame; taken++) {
        NetAddress from;
        int len = udp_receive(g_host.sock, g_host.buffer, sizeof g_host.buffer, &from);
        if (len < 0) break;
        if (host_handle_game_datagram(g_host.buffer, len, from)) return;
    }
    resend_start_lists();
    int count = g_match.player_count > MaxPlayers ? MaxPlayers : g_match.player_count;
    int len = snapshot_encode(g_host.buffer, sizeof g_host.buffer, g_players, count, g_pucks[0], g_frame_sound, g_match,
                              g_spawner.list);
    for (int j = 1; j < count && j < g_link.joined_count; j++) {
        if (g_host.seat[j].playing) send_to_slot(j, len);
    }
}

void host_broadcast_text(const char* text)
{
    if (!host_sends() || !text) return;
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
