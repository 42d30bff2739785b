// The host link: admits clients, keeps positions free of conflicts, starts the match, applies the
// clients' inputs and sends every client the world once per frame.
#include "net/host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "bots/bots.h"
#include "match/commands.h"
#include "match/match.h"
#include "world/config.h"
#include "world/lobby_status.h"
#include "world/messages.h"
#include "world/outbox.h"
#include "world/text.h"
#include "world/world.h"

HostLink g_host;

void host_link_reset()
{
    udp_close(g_host.sock);
    g_host = HostLink{};
    g_world.link.host_in_game = 0;
    g_world.link.joined_count = 0;
    g_world.link.lobby_state = LobbyWaiting;
}

int host_slots()
{
    int n = g_world.config.max_players;
    if (n < 1) return 1;
    return n > MaxPlayers ? MaxPlayers : n;
}

static bool host_sends()
{
    return g_host.sock >= 0;
}

// The buffer's len bytes as they stand, without the slot's token.
static void send_bare_to_slot(int slot, int len)
{
    if (!host_sends() || len <= 0 || !g_host.seat[slot].taken || g_host.peer_address[slot].port == 0) return;
    udp_send_to(g_host.sock, g_host.buffer, len, g_host.peer_address[slot]);
}

// A slot of ours gets its token after the message's own bytes, so that nobody else can speak for us to it.
static void send_to_slot(int slot, int len)
{
    uint32_t token = g_host.seat[slot].token;
    if (len > 0 && token != 0) len = token_append(g_host.buffer, sizeof g_host.buffer, len, token);
    // A computer player took over a slot whose address belongs to someone who left.
    if (bot_plays(slot)) return;
    send_bare_to_slot(slot, len);
}

static void send_to_clients(int len, int upto)
{
    if (upto > g_world.link.joined_count) upto = g_world.link.joined_count;
    for (int j = 1; j < upto && j <= MaxPlayers; j++) send_to_slot(j, len);
}

bool host_has_hole()
{
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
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
        int c = g_world.players[i].position_code;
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
    Player& p = g_world.players[slot];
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
    const uint32_t match_seed = g_world.rand_state;
    for (int k = 1; k < slots; k++) {
        if (k < g_world.link.joined_count && g_host.seat[k].taken) continue;
        Player& p = g_world.players[k];
        p.position_code = -1;
        p.position_code = open_position(slots);
        name_bot(k);
        bot_seat(k, g_world.config.bots, match_seed);
    }
}

} // namespace

static void budget_fill(HostBudget& b, int64_t now)
{
    b.lists = HostListBurst;
    b.refill_ms = now;
}

void host_start()
{
    g_host.port = (uint16_t)(g_world.config.port & 0xFFFF);
    if (g_world.match.player_count > MaxPlayers) g_world.match.player_count = MaxPlayers;
    int sock = udp_open();
    bool in_use = false;
    bool bound = sock >= 0 && udp_bind(sock, g_host.port, &in_use);
    if (!bound) {
        udp_close(sock);
        char port[8];
        text_format(port, sizeof port, "%u", (unsigned)g_host.port);
        // Nobody can join a one-player match anyway, so a busy port need not stop its player; a host for more
        // says that it cannot start, and its lobby step holds the start back.
        if (host_slots() > 1) {
            lobby_status_set(sock < 0 ? LobbyNote::HostNoNetwork
                             : in_use ? LobbyNote::HostPortInUse
                                      : LobbyNote::HostPortUnusable,
                             port);
            return;
        }
        lobby_status_set(sock < 0 ? LobbyNote::NoNetwork
                         : in_use ? LobbyNote::PortInUse
                                  : LobbyNote::PortUnusable,
                         port);
    } else {
        g_host.sock = sock;
        g_host.port = udp_local_port(sock);
        g_host.discovery_id = std::random_device{}() ^ (uint32_t)net_now_ms();
    }
    Player& p = g_world.players[0];
    p.position_code = -1;
    text_copy(p.name_a, g_world.config.name_a);
    text_copy(p.name_b, g_world.config.name_b);
    text_copy(p.nick, g_world.config.nick);
    g_world.link.joined_count = 1;
    g_host.seat[0].taken = 1;
    budget_fill(g_host.everyone, net_now_ms());
}

// Has shown that it receives what we send: only our client can carry the token its seat brought.
static bool proven(int slot)
{
    return g_host.seat[slot].ours && g_host.seat[slot].token_used;
}

// One list from the budget, with what the time since brought back; false when none is left.
static bool budget_take(HostBudget& b, int64_t now)
{
    int64_t back = (now - b.refill_ms) / HostListRefillMs;
    if (back > 0) {
        if (b.lists + back >= HostListBurst) {
            budget_fill(b, now);
        } else {
            b.lists += (int32_t)back;
            b.refill_ms += back * HostListRefillMs;
        }
    }
    if (b.lists <= 0) return false;
    if (b.lists == HostListBurst) b.refill_ms = now;
    b.lists--;
    return true;
}

// Whether a list may go to the slot now: always to a proven one, else within its budget.
static bool list_allowed(int slot)
{
    return proven(slot) || budget_take(g_host.seat[slot].budget, net_now_ms());
}

static void send_lobby_list_now(int slot)
{
    g_host.seat[slot].list_owed = 0;
    send_to_slot(slot, lobby_list_encode(g_host.buffer, sizeof g_host.buffer, g_world.link.joined_count, host_slots(),
                                         g_world.players));
}

// The lobby list as an answer to one slot; what its budget does not allow now goes when it does.
static void send_lobby_list_to(int slot)
{
    if (list_allowed(slot)) {
        send_lobby_list_now(slot);
    } else {
        g_host.seat[slot].list_owed = 1;
    }
}

// The lobby changed: every slot hears of it, at most HostListBurst times a refill period in all however
// many changes come; false when it waits.
static bool send_lobby_list()
{
    if (!budget_take(g_host.everyone, net_now_ms())) {
        g_host.everyone_owed = 1;
        return false;
    }
    g_host.everyone_owed = 0;
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
        if (g_host.seat[j].taken) send_lobby_list_to(j);
    }
    return true;
}

// What the budgets held back, once they allow it.
static void send_owed_lists()
{
    if (g_host.everyone_owed) send_lobby_list();
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
        if (g_host.seat[j].taken && g_host.seat[j].list_owed) send_lobby_list_to(j);
    }
}

static void send_seat(int slot)
{
    const HostSeat& seat = g_host.seat[slot];
    send_bare_to_slot(slot, seat_encode(g_host.buffer, sizeof g_host.buffer, slot, seat.choice, seat.token, seat.nonce));
    g_host.seat[slot].seat_sent_ms = net_now_ms();
}

// Refusals go to addresses without a slot; a few a frame at most. Each echoes the nonce of what it answers.
static void refuse(NetAddress to, Refusal reason, uint32_t nonce)
{
    if (!host_sends() || g_host.stranger_answers <= 0) return;
    g_host.stranger_answers--;
    g_host.refusals++;
    g_host.last_refusal = reason;
    g_host.last_refused = to;
    udp_send_to(g_host.sock, g_host.buffer, refusal_encode(g_host.buffer, sizeof g_host.buffer, reason, nonce), to);
}

// A keep-alive without a slot is refused only when it carries a nonce: no bigger than what came, and a
// client of ours can tell it from a forgery.
static void refuse_keep_alive(NetAddress to, const ShortMsg& m)
{
    if (m.nonce != 0) refuse(to, RefusalNotInLobby, m.nonce);
}

// The slot list and the position list to one slot; the names block is the same for all. Counted: a resend,
// within the slot's budget.
static void send_start_lists(int slot, bool counted)
{
    int m = host_slots();
    if (slot >= m) return;
    if (counted && !list_allowed(slot)) return;
    send_to_slot(slot, slot_list_encode(g_host.buffer, sizeof g_host.buffer, m, slot, g_world.players));
    send_to_slot(slot, position_list_encode(g_host.buffer, sizeof g_host.buffer, m, g_world.players));
}

static void start_sequence()
{
    // The names block is built once; only the addressee's slot byte changes per client.
    int m = host_slots();
    if (g_world.config.bots != BotOff) seat_computer_players(m);
    int len = slot_list_encode(g_host.buffer, sizeof g_host.buffer, m, 0, g_world.players);
    if (len > 0) {
        for (int j = 1; j < m && j < g_world.link.joined_count; j++) {
            if (bot_plays(j)) continue;
            g_host.buffer[2] = (uint8_t)j;
            send_to_slot(j, len);
        }
    }
    send_to_clients(position_list_encode(g_host.buffer, sizeof g_host.buffer, m, g_world.players), g_world.link.joined_count);
    // Snapshots wait for each slot's first input; until then the start lists go again.
    // The silence clocks start here: a plain client sends nothing in the lobby.
    int64_t now = net_now_ms();
    for (int j = 0; j <= MaxPlayers; j++) {
        g_host.seat[j].playing = 0;
        g_host.seat[j].heard_ms = now;
    }
    g_host.start_sent_ms = now;
    g_world.link.host_in_game = 1;
    g_world.link.lobby_state = LobbyStarted;
}

// The conflict rule: a position held by anybody, the requester included, leaves the requester with
// none; the requester's old position is released either way.
static void choose(int slot, int code)
{
    for (int i = 0; i < g_world.link.joined_count; i++) {
        if (g_world.players[i].position_code == code) code = -1;
    }
    g_world.players[slot].position_code = code;
    if (g_world.link.joined_count > 1) send_lobby_list();
}

static bool from_slot(int slot, NetAddress from)
{
    return slot >= 1 && slot < g_world.link.joined_count && slot <= MaxPlayers && g_host.seat[slot].taken &&
           net_address_equal(g_host.peer_address[slot], from);
}

// The slot held from this address, or -1.
static int slot_of(NetAddress from)
{
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
        if (from_slot(j, from)) return j;
    }
    return -1;
}

// A token nobody could guess; 0 stands for none.
static uint32_t new_token()
{
    uint32_t token = 0;
    while (token == 0) token = net_random32();
    return token;
}

// Whether a datagram from a slot's own address counts: once the slot's client has used its token, only
// datagrams that carry it do. min_len: the message's own bytes.
static bool token_ok(int slot, const uint8_t* bytes, int len, int min_len)
{
    HostSeat& seat = g_host.seat[slot];
    if (seat.token == 0) return true;
    if (token_carried(bytes, len, min_len, seat.token)) {
        seat.token_used = 1;
        return true;
    }
    if (!seat.token_used) return true;
    // Somebody speaks for the slot with its address but not its token: a forger, or a stale client.
    g_host.wrong_tokens++;
    int64_t now = net_now_ms();
    if (g_host.wrong_token_log_ms == 0 || now - g_host.wrong_token_log_ms >= HostWrongTokenLogMs) {
        const NetAddress& a = g_host.peer_address[slot];
        fprintf(stderr, "skarvel: %u datagrams without their slot's token (%u new; slot %d, %u.%u.%u.%u:%u)\n",
                g_host.wrong_tokens, g_host.wrong_tokens - g_host.wrong_tokens_logged, slot, a.ip >> 24,
                a.ip >> 16 & 0xFF, a.ip >> 8 & 0xFF, a.ip & 0xFF, (unsigned)a.port);
        g_host.wrong_tokens_logged = g_host.wrong_tokens;
        g_host.wrong_token_log_ms = now == 0 ? 1 : now;
    }
    return false;
}

// The plain length of a message to the host, before what we add.
static int short_length(uint8_t type)
{
    const WireRow* row = wire_to_host(type);
    return row ? row->plain_length : 0;
}

// One datagram to the host, with what the dispatch learned of it before its handler.
struct HostDatagram {
    const uint8_t* bytes;
    int len;
    NetAddress from;
    ShortMsg m; // a short message, decoded
    int held;   // the sender's slot, -1 for none
};
// True ends the frame's reading of the queue.
using HostHandler = bool (*)(const HostDatagram&);
struct HostRow {
    uint8_t type;
    WireShape shape;
    HostHandler lobby, match;
};
// The row of a message to the host: its table stands at the end of this file, after every handler.
static const HostRow* host_row(uint8_t type);

// A freed slot leaves a hole that the next join of ours fills; the count shrinks only past the top.
static void free_slot(int slot)
{
    g_host.seat[slot] = HostSeat{};
    g_host.peer_address[slot] = NetAddress{0, 0};
    Player& p = g_world.players[slot];
    p.position_code = -1;
    command_bits(slot, 0);
    p.name_a[0] = p.name_b[0] = p.nick[0] = '\0';
    while (g_world.link.joined_count > 1 && !g_host.seat[g_world.link.joined_count - 1].taken) g_world.link.joined_count--;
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

// No two slots carry the same nick: a second one gets a number, cut to fit the fifteen characters.
static void nick_unique(int slot)
{
    char* nick = g_world.players[slot].nick;
    auto taken = [&](const char* text) {
        for (int j = 0; j < MaxPlayers; j++) {
            bool here = j == 0 || (j < g_world.link.joined_count && g_host.seat[j].taken);
            if (j != slot && here && strcmp(g_world.players[j].nick, text) == 0) return true;
        }
        return false;
    };
    if (!taken(nick)) return;
    char base[WireNameMax + 1];
    text_copy(base, nick);
    for (int n = 2; n < 100; n++) {
        char suffix[4];
        text_format(suffix, sizeof suffix, "%d", n);
        size_t keep = std::min(strlen(base), (size_t)WireNameMax - strlen(suffix));
        char candidate[WireNameMax + 1];
        text_format(candidate, sizeof candidate, "%.*s%s", (int)keep, base, suffix);
        if (!taken(candidate)) {
            text_copy(g_world.players[slot].nick, candidate);
            return;
        }
    }
}

// A join's names cut to printable characters; one without a nick is refused (when the client understands
// refusals) and not taken.
static bool names_accepted(JoinMsg& join, bool marked, NetAddress from)
{
    name_printable(join.names.name_a, sizeof join.names.name_a);
    name_printable(join.names.name_b, sizeof join.names.name_b);
    name_printable(join.names.nick, sizeof join.names.nick);
    if (join.names.nick[0] != '\0') return true;
    if (marked) refuse(from, RefusalBadName, join.nonce);
    return false;
}

static void handle_join(const uint8_t* bytes, int len, NetAddress from)
{
    JoinMsg join;
    if (!join_decode(bytes, len, &join)) return;
    bool marked = join.version >= 1;
    // One slot per address: a repeated join is answered again, with what the first one got.
    int held = slot_of(from);
    if (held > 0) {
        if (marked) g_host.seat[held].nonce = join.nonce;
        if (marked) send_seat(held);
        send_lobby_list_to(held);
        return;
    }
    if (host_banned(from, join.names.nick)) {
        if (marked) refuse(from, RefusalRemoved, join.nonce);
        return;
    }
    if (!names_accepted(join, marked, from)) return;
    // A client of ours learns its slot from our answer and may fill a hole; one that speaks only the
    // plain messages takes its slot from the count, so it always goes at the end.
    int k = -1;
    if (marked) {
        for (int j = 1; j < g_world.link.joined_count && k < 0; j++) {
            if (!g_host.seat[j].taken) k = j;
        }
    }
    if (k < 0 && g_world.link.joined_count < host_slots()) k = g_world.link.joined_count;
    if (k < 0) {
        if (marked) refuse(from, RefusalLobbyFull, join.nonce);
        return;
    }
    Player& p = g_world.players[k];
    p.position_code = -1;
    command_bits(k, 0);
    text_copy(p.name_a, join.names.name_a);
    text_copy(p.name_b, join.names.name_b);
    text_copy(p.nick, join.names.nick);
    nick_unique(k);
    g_host.peer_address[k] = from;
    g_host.seat[k] = HostSeat{};
    g_host.seat[k].taken = 1;
    g_host.seat[k].ours = marked;
    g_host.seat[k].heard_ms = net_now_ms();
    budget_fill(g_host.seat[k].budget, net_now_ms());
    if (marked) g_host.seat[k].token = new_token();
    g_host.seat[k].nonce = join.nonce;
    text_copy(g_host.seat[k].last_nick, join.names.nick);
    if (k == g_world.link.joined_count) g_world.link.joined_count++;
    // The seat goes first: a client in a hole would otherwise take the list's last slot for its own.
    if (marked) send_seat(k);
    // A plain client learns its slot from its first list, so that one goes at once; ours asks for it with
    // the keep-alive its seat brings.
    if (!send_lobby_list() && !marked) send_lobby_list_now(k);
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
        refuse_keep_alive(from, m);
        return;
    }
    if (m.slot == held) {
        g_host.seat[held].named = 1;
    } else if (g_host.seat[held].ours) {
        send_seat(held); // it has the wrong slot in mind
    }
    send_lobby_list_to(held);
}

static int match_slots();

// Where a join would be seated now: in the lobby every place no person has (computer players take theirs
// only at the start); in the match the places left, or played by the computer, that a join takes back.
static int free_places(int people)
{
    if (g_world.link.host_in_game != 1) return host_slots() > people ? host_slots() - people : 0;
    int free = 0;
    for (int j = 1; j < match_slots(); j++) free += g_host.seat[j].left || bot_plays(j) ? 1 : 0;
    return free;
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
    // Holes left by leavers are free again, so they are not counted.
    int joined = g_world.link.joined_count >= 1 ? 1 : 0;
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) joined += g_host.seat[j].taken ? 1 : 0;
    a.joined = (uint8_t)joined;
    a.max_players = (uint8_t)host_slots();
    if (a.joined > a.max_players) a.joined = a.max_players;
    a.state = g_world.link.host_in_game == 1 ? DiscoveryMatch : DiscoveryLobby;
    a.free_slots = (int8_t)free_places(joined);
    text_copy(a.nick, g_world.config.nick);
    uint8_t out[DiscoveryAnswerSize];
    int n = discovery_answer_encode(out, sizeof out, a);
    udp_send_to(g_host.sock, out, n, from);
    return true;
}

void host_handle_lobby_datagram(const uint8_t* bytes, int len, NetAddress from)
{
    if (host_answer_query(bytes, len, from)) return;
    if (len < 1 || g_world.link.joined_count < 1) return;
    const HostRow* row = host_row(bytes[0]);
    if (!row) return;
    HostDatagram d{bytes, len, from, ShortMsg{}, slot_of(from)};
    if (row->shape == WireOwn) {
        if (row->lobby) row->lobby(d);
        return;
    }
    if (!short_decode(bytes, len, &d.m)) return;
    if (d.held > 0) {
        if (!token_ok(d.held, bytes, len, short_length(d.m.type))) return;
        g_host.seat[d.held].heard_ms = net_now_ms();
    }
    if (row->lobby) row->lobby(d);
}

// The team a slot plays for, or -1 while it has no position.
static int chat_team(int slot)
{
    const int code = g_world.players[slot].position_code;
    return code >= 0 ? code & 1 : -1;
}

bool host_chat(int slot, int flags, const char* text)
{
    if (slot < 0 || slot > MaxPlayers || slot >= g_world.link.joined_count) return false;
    if ((g_host.chat_muted >> slot & 1) || !chat_text_valid(text, (int)strlen(text))) return false;
    if (!chat_rate_take(&g_host.chat_rate[slot], net_now_ms())) return false;
    const bool team = (flags & ChatTeamOnly) != 0;
    const int from_team = chat_team(slot);
    auto hears = [&](int j) { return !team || j == slot || (from_team >= 0 && chat_team(j) == from_team); };
    if (hears(0)) chat_add(slot, flags, nick_text(g_world.players[slot]).text, text);
    const int len = chat_encode(g_host.buffer, sizeof g_host.buffer, slot, flags, text);
    // Clients of ours only: a plain client would not know the message.
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
        const HostSeat& seat = g_host.seat[j];
        // The sender showed its line when it sent it.
        if (j == slot || !seat.taken || !seat.ours || seat.left || !hears(j)) continue;
        send_to_slot(j, len); // the token goes after the line's own bytes, each slot's over the last one's
    }
    return true;
}

void host_pause_request(int slot)
{
    if (g_world.link.host_in_game == 1 && slot >= 0 && slot < MaxPlayers) g_host.pause_asked = 1 + slot;
}

void host_pause_step()
{
    LinkExtras& e = g_world.extras;
    if (g_world.link.host_in_game != 1) {
        e.pause = PauseOff;
        g_host.pause_asked = 0;
        return;
    }
    if (g_host.pause_asked > 0) {
        if (e.pause == PauseOff) {
            e.pause = PauseOn;
            e.paused_by = (uint8_t)(g_host.pause_asked - 1);
        } else if (e.pause == PauseOn) {
            e.pause = PauseResume3;
            g_host.resume_left_ms = (int32_t)PauseResumeMs;
        }
        g_host.pause_asked = 0;
    }
    // Counted in the frames' lengths (capped as the match's are), so a replay's 3-2-1 lasts its frames too.
    if (e.pause >= PauseResume3) {
        g_host.resume_left_ms -= g_world.match.frame_ms;
        const int32_t left = g_host.resume_left_ms;
        if (left <= 0) {
            e.pause = PauseOff;
            e.paused_by = 0;
            g_host.pause_tail = HostPauseTailFrames;
        } else {
            e.pause = (uint8_t)(PauseResume3 + 2 - (left - 1) / 1000);
        }
    }
}

// Our clients learn the pause from a message of its own each frame it lasts, and for a few frames after.
static void send_pause()
{
    const LinkExtras& e = g_world.extras;
    if (e.pause == PauseOff && g_host.pause_tail <= 0) return;
    if (e.pause == PauseOff) g_host.pause_tail--;
    const int len = pause_encode(g_host.buffer, sizeof g_host.buffer, e.pause, e.paused_by);
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
        const HostSeat& seat = g_host.seat[j];
        if (seat.taken && seat.ours && seat.playing && !seat.left) send_to_slot(j, len);
    }
}

void host_chat_mute(int slot, bool muted)
{
    if (slot < 0 || slot >= 32) return;
    g_host.chat_muted = muted ? g_host.chat_muted | 1u << slot : g_host.chat_muted & ~(1u << slot);
}

// A chat line from a client, in the lobby or the match: only from its seated slot of ours, with its token.
static bool host_on_chat(const HostDatagram& d)
{
    ChatMsg m;
    const int own = chat_decode(d.bytes, d.len, &m);
    const int slot = slot_of(d.from);
    if (own < 0 || slot <= 0 || m.slot != slot) return false;
    const HostSeat& seat = g_host.seat[slot];
    if (!seat.ours || seat.left || bot_plays(slot) || seat.token == 0 || d.len != own + TokenSize ||
        !token_carried(d.bytes, d.len, own, seat.token))
        return false;
    g_host.seat[slot].heard_ms = net_now_ms();
    host_chat(slot, m.flags, m.text);
    return false;
}

static bool host_on_join(const HostDatagram& d)
{
    if (d.held > 0) g_host.seat[d.held].heard_ms = net_now_ms();
    handle_join(d.bytes, d.len, d.from);
    return false;
}

static bool host_on_choice(const HostDatagram& d)
{
    handle_choice(d.m, d.from);
    return false;
}

static bool host_on_keep_alive(const HostDatagram& d)
{
    handle_keep_alive(d.m, d.from);
    return false;
}

static bool host_on_lobby_leave(const HostDatagram& d)
{
    // A client that speaks only the plain messages keeps its slot, as it expects.
    if (from_slot(d.m.slot, d.from) && g_host.seat[d.m.slot].ours) free_slot(d.m.slot);
    return false;
}

// Our seat answers that have not been confirmed, and clients of ours that have gone quiet.
static void lobby_timers()
{
    int64_t now = net_now_ms();
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
        HostSeat& seat = g_host.seat[j];
        if (!seat.taken || !seat.ours) continue;
        if (now - seat.heard_ms >= HostSeatSilenceMs) {
            free_slot(j);
        } else if (!seat.named && now - seat.seat_sent_ms >= HostSeatResendMs) {
            send_seat(j);
        }
    }
    send_owed_lists();
}

namespace {

// This frame's datagrams per sender, so that one sender's flood cannot crowd a join out; a small open table.
struct SenderCounts {
    static constexpr int Size = 512;
    NetAddress address[Size];
    uint16_t count[Size];
    int used = 0;
    // The sender's count with this datagram; a full table counts everybody new as a first.
    int add(NetAddress a)
    {
        uint32_t h = (a.ip * 2654435761u) ^ (a.port * 40503u);
        for (int probe = 0; probe < 16; probe++) {
            int i = (int)((h + (uint32_t)probe) % Size);
            if (count[i] == 0) {
                if (used >= Size / 2) return 1;
                used++;
                address[i] = a;
                count[i] = 1;
                return 1;
            }
            if (net_address_equal(address[i], a)) return count[i] < 0xFFFF ? ++count[i] : count[i];
        }
        return 1;
    }
};

struct Deferred {
    NetAddress from;
    int len;
    uint8_t bytes[HostBufferSize];
};

} // namespace

// Reads the queue by time: the first HostLobbyShare datagrams of each sender at once, the rest of a
// flooder's kept (a few) for after the queue is empty, then served while time remains.
static void lobby_drain()
{
    // Scratch of this call only (some 36 KB of stack), so the host's records stay as they were.
    SenderCounts counts{};
    Deferred deferred[HostLobbyDeferred];
    int kept = 0;
    const int64_t until = net_now_ms() + HostLobbyDrainMs;
    for (int taken = 0; taken < HostLobbyDatagramsMax; taken++) {
        // The clock is read once every few datagrams: a call per datagram would cost more than the datagram.
        if ((taken & 31) == 31 && net_now_ms() >= until) break;
        NetAddress from;
        int len = udp_receive(g_host.sock, g_host.buffer, sizeof g_host.buffer, &from);
        if (len < 0) break;
        if (counts.add(from) <= HostLobbyShare) {
            host_handle_lobby_datagram(g_host.buffer, len, from);
        } else if (kept < HostLobbyDeferred) {
            Deferred& d = deferred[kept++];
            d.from = from;
            d.len = len < (int)sizeof d.bytes ? len : (int)sizeof d.bytes;
            memcpy(d.bytes, g_host.buffer, (size_t)d.len);
        }
    }
    for (int i = 0; i < kept && net_now_ms() < until; i++) {
        memcpy(g_host.buffer, deferred[i].bytes, (size_t)deferred[i].len);
        host_handle_lobby_datagram(g_host.buffer, deferred[i].len, deferred[i].from);
    }
}

void host_lobby_step()
{
    if (g_world.link.lobby_state == LobbyStarted) return;
    // Without its socket nobody can join, so a host for more than one player never starts.
    if (lobby_status_stops_host()) {
        g_world.link.lobby_state = LobbyWaiting;
        return;
    }
    if (g_world.link.lobby_state == LobbyWaiting) g_world.link.lobby_state = LobbyReady;
    int count = g_world.match.player_count > MaxPlayers ? MaxPlayers : g_world.match.player_count;
    // With computer players to fill the empty places, only the people present need a position.
    const bool bots = g_world.config.bots != BotOff;
    if (bots && count > g_world.link.joined_count) count = g_world.link.joined_count;
    for (int i = 0; i < count; i++) {
        if (bots && i > 0 && !g_host.seat[i].taken) continue; // a hole, for a computer player
        if (g_world.players[i].position_code == -1) g_world.link.lobby_state = LobbyWaiting;
    }
    const bool full = g_world.link.joined_count == host_slots() && !host_has_hole();
    if ((bots || full) && g_world.link.lobby_state == LobbyStartRequested) {
        start_sequence();
        return;
    }
    // The whole queue, up to a bound: one datagram a frame would let any flood starve a real join.
    // Receive until the queue says empty rather than asking for its byte count: an empty datagram
    // reports none and would block every later one.
    g_host.stranger_answers = HostStrangerAnswersPerFrame;
    lobby_drain();
    lobby_timers();
}

bool host_banned(NetAddress address, const char* nick)
{
    int64_t now = net_now_ms();
    for (const HostBan& b : g_host.bans) {
        if (now >= b.until_ms || b.address.ip != address.ip) continue;
        if (b.every_port || b.address.port == address.port) return true;
        if (nick && b.nick[0] && strncmp(nick, b.nick, sizeof b.nick) == 0) return true;
    }
    return false;
}

// The ban goes over one of the same address, else in an unused or expired entry, else over the one that ends
// first: a table full of bans never refuses a new one.
static void ban(NetAddress address, bool every_port, int64_t ms, const char* nick = "")
{
    int64_t now = net_now_ms();
    HostBan* slot = nullptr;
    for (HostBan& b : g_host.bans) {
        if (b.until_ms > now && b.every_port == every_port && b.address.ip == address.ip &&
            (every_port || b.address.port == address.port))
            slot = &b;
    }
    for (HostBan& b : g_host.bans) {
        if (!slot && now >= b.until_ms) slot = &b;
    }
    if (!slot) {
        slot = &g_host.bans[0];
        for (HostBan& b : g_host.bans) {
            if (b.until_ms < slot->until_ms) slot = &b;
        }
    }
    *slot = HostBan{address, every_port, now + ms, {}};
    text_copy(slot->nick, sizeof slot->nick, nick);
}

bool host_ban(uint32_t ip, int64_t ms)
{
    ban(NetAddress{ip, 0}, true, ms);
    return true;
}

static void slot_left(int slot);

bool host_kick(int slot)
{
    if (slot < 1 || slot > MaxPlayers || slot >= g_world.link.joined_count || !g_host.seat[slot].taken ||
        g_host.seat[slot].left || bot_plays(slot))
        return false;
    HostSeat& seat = g_host.seat[slot];
    const NetAddress address = g_host.peer_address[slot];
    ban(address, false, HostBanMs, nick_text(g_world.players[slot]).text);
    if (g_world.link.host_in_game == 1) {
        // The host's goodbye is all a client in the match can be told: ours leaves for its start screen, a plain
        // one ends its match.
        send_to_slot(slot, shutdown_encode(g_host.buffer, sizeof g_host.buffer));
        slot_left(slot);
        g_host.peer_address[slot] = NetAddress{0, 0};
        g_host.seat[slot].last_nick[0] = '\0';
        return true;
    }
    // A plain client cannot be told: it simply hears nothing more.
    if (seat.ours && host_sends()) {
        int len = refusal_encode(g_host.buffer, sizeof g_host.buffer, RefusalRemoved, seat.nonce);
        udp_send_to(g_host.sock, g_host.buffer, len, address);
    }
    free_slot(slot);
    return true;
}

bool host_kick_position(int code)
{
    if (code >= 0) {
        for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
            if (g_host.seat[j].taken && g_world.players[j].position_code == code) return host_kick(j);
        }
        return false;
    }
    // Squatters never take a position: the newest of those goes first.
    for (int j = g_world.link.joined_count - 1; j >= 1; j--) {
        if (j <= MaxPlayers && g_host.seat[j].taken && g_world.players[j].position_code == -1) return host_kick(j);
    }
    return false;
}

void host_choose_position(int code)
{
    if (!position_code_valid(code)) return;
    choose(0, code);
}

// The slots of the match: player_count, kept within the records and the joined count.
static int match_slots()
{
    int count = g_world.match.player_count > MaxPlayers ? MaxPlayers : g_world.match.player_count;
    return count < g_world.link.joined_count ? count : g_world.link.joined_count;
}

static bool played_by_computer(int slot)
{
    return bot_plays(slot);
}

// The slots the computer plays, for our clients' block.
static uint16_t computer_slots()
{
    uint16_t flags = 0;
    for (int s = 0; s < MaxPlayers; s++) {
        if (bot_plays(s)) flags = (uint16_t)(flags | 1u << s);
    }
    return flags;
}

// A slot's names changed in the match: our clients hear of it through our block.
static void names_changed(int slot)
{
    g_host.name_gen[slot]++;
    for (HostSeat& seat : g_host.seat) seat.names_run[slot] = 0;
}

// The slot's client has gone: a leave message, or too long a silence.
static void slot_left(int slot)
{
    HostSeat& seat = g_host.seat[slot];
    command_bits(slot, 0);
    if (g_world.config.bots != BotOff) {
        // The computer plays on in the leaver's place, until someone takes the slot back.
        host_replace_leaver(slot);
    } else {
        seat.left = 1;
        text_copy(g_world.players[slot].nick, InactivePlayerName);
    }
    names_changed(slot);
}

// Silent slots let their keys go, then leave; the computer's slots have no client to fall silent.
static void silence_timers()
{
    int64_t now = net_now_ms();
    for (int j = 1; j < match_slots(); j++) {
        HostSeat& seat = g_host.seat[j];
        if (seat.left || played_by_computer(j)) continue;
        int64_t silent = now - seat.heard_ms;
        if (silent >= HostLeftSilenceMs) {
            slot_left(j);
        } else if (silent >= HostKeysSilenceMs) {
            command_bits(j, 0);
        }
    }
}

// The slots a join in the match may take: the match's, computer players' slots above the people included.
static int rejoin_slots()
{
    int count = g_world.match.player_count > MaxPlayers ? MaxPlayers : g_world.match.player_count;
    return count < host_slots() ? count : host_slots();
}

// Where a join in the match goes: the slot whose token it shows, whatever that slot is doing; else the slot its
// nick last played if that one has been left (a leave or 10 s of silence: a merely stalled link keeps its
// slot); else any left slot; else one of the computer's; -1 when there is none.
static int rejoin_slot(const JoinMsg& join)
{
    int n = rejoin_slots();
    if (join.rejoin != 0) {
        for (int j = 1; j < n; j++) {
            if (g_host.seat[j].taken && g_host.seat[j].token == join.rejoin) return j;
        }
    }
    for (int j = 1; j < n; j++) {
        const HostSeat& seat = g_host.seat[j];
        bool left = seat.taken && (seat.left || played_by_computer(j));
        if (left && strcmp(seat.last_nick, join.names.nick) == 0) return j;
    }
    for (int j = 1; j < n; j++) {
        if (g_host.seat[j].taken && g_host.seat[j].left) return j;
    }
    for (int j = 1; j < n; j++) {
        if (played_by_computer(j)) return j;
    }
    return -1;
}

// A rejoiner takes the slot with its position; it gets the start lists until its first input, as at the start.
static void take_back(int k, const JoinMsg& join, NetAddress from, bool marked)
{
    HostSeat& seat = g_host.seat[k];
    // Somebody who played this very slot comes back; anybody else is new to it, even with a nick that some
    // other, merely silent slot still plays with.
    const bool played = strcmp(seat.last_nick, join.names.nick) == 0;
    // Whoever was here from another address is told, once, if it is ours: it ends its match.
    if (seat.taken && seat.ours && !seat.left && !bot_plays(k) && !net_address_equal(g_host.peer_address[k], from) &&
        host_sends()) {
        int len = refusal_encode(g_host.buffer, sizeof g_host.buffer, RefusalSlotTaken, seat.nonce);
        udp_send_to(g_host.sock, g_host.buffer, len, g_host.peer_address[k]);
    }
    seat = HostSeat{};
    seat.taken = 1;
    seat.ours = marked;
    seat.named = 1;
    seat.back = played ? SeatBack : SeatJoined;
    seat.heard_ms = net_now_ms();
    budget_fill(seat.budget, net_now_ms());
    if (marked) seat.token = new_token();
    seat.nonce = join.nonce;
    text_copy(seat.last_nick, join.names.nick);
    // One slot per address: a left slot it played before keeps nothing of it.
    for (int j = 1; j <= MaxPlayers; j++) {
        if (j != k && net_address_equal(g_host.peer_address[j], from)) g_host.peer_address[j] = NetAddress{0, 0};
    }
    g_host.peer_address[k] = from;
    // A computer player's slot above the people who joined: the slots up to it are the computer's.
    if (k >= g_world.link.joined_count) {
        for (int j = g_world.link.joined_count; j < k; j++) g_host.seat[j].taken = 1;
        g_world.link.joined_count = k + 1;
    }
    Player& p = g_world.players[k];
    command_bits(k, 0);
    text_copy(p.name_a, join.names.name_a);
    text_copy(p.name_b, join.names.name_b);
    text_copy(p.nick, join.names.nick);
    nick_unique(k);
    bot_unseat(k);
    names_changed(k);
    if (marked) send_seat(k);
    send_start_lists(k, false);
}

static void handle_game_join(const uint8_t* bytes, int len, NetAddress from)
{
    JoinMsg join;
    if (!join_decode(bytes, len, &join)) return;
    bool marked = join.version >= 1;
    int held = slot_of(from);
    if (held > 0 && !g_host.seat[held].left) {
        // Ours joins again from its place only when it has started anew: the start lists again. A plain
        // client's join in the match is ignored, as it expects.
        if (!marked || !g_host.seat[held].ours) return;
        g_host.seat[held].playing = 0;
        g_host.seat[held].nonce = join.nonce;
        if (!list_allowed(held)) return;
        send_seat(held);
        send_start_lists(held, false);
        return;
    }
    if (host_banned(from, join.names.nick)) {
        if (marked) refuse(from, RefusalRemoved, join.nonce);
        return;
    }
    if (!names_accepted(join, marked, from)) return;
    int k = rejoin_slot(join);
    if (k < 0) {
        if (marked) refuse(from, RefusalMatchRunning, join.nonce);
        return;
    }
    take_back(k, join, from, marked);
}

// Our input's acknowledgement: the name changes of the runs it covers have arrived.
static void names_acked(HostSeat& seat, uint32_t acked)
{
    seat.acked = acked;
    for (int s = 0; s < MaxPlayers; s++) {
        if (seat.names_run[s] != 0 && acked >= seat.names_run[s]) {
            seat.names_known[s] = g_host.name_gen[s];
            seat.names_run[s] = 0;
        }
    }
}

bool host_handle_game_datagram(const uint8_t* bytes, int len, NetAddress from)
{
    if (host_answer_query(bytes, len, from)) return false;
    const HostRow* row = len >= 1 ? host_row(bytes[0]) : nullptr;
    if (!row) return false;
    HostDatagram d{bytes, len, from, ShortMsg{}, -1};
    if (row->shape == WireOwn) return row->match ? row->match(d) : false;
    if (!short_decode(bytes, len, &d.m)) return false;
    // Every message counts only from its slot's address, and with the slot's token once it has used it.
    d.held = slot_of(from);
    if (d.held < 0) {
        // Still in the lobby there: the start lists are on their way to it.
        if (d.m.type == WireKeepAlive) refuse_keep_alive(from, d.m);
        return false;
    }
    HostSeat& seat = g_host.seat[d.held];
    // A slot the computer took over hears nothing from the address that left it.
    if (seat.left || bot_plays(d.held) || !token_ok(d.held, bytes, len, short_length(d.m.type))) return false;
    seat.heard_ms = net_now_ms();
    return row->match ? row->match(d) : false;
}

static bool host_on_game_join(const HostDatagram& d)
{
    handle_game_join(d.bytes, d.len, d.from);
    return false;
}

// The break's continue: only from a seated client of ours, with its token.
static bool host_on_continue(const HostDatagram& d)
{
    if (d.len != short_length(WireContinue) + TokenSize) return false;
    int slot = slot_of(d.from);
    const HostSeat* seat = slot > 0 ? &g_host.seat[slot] : nullptr;
    if (seat && d.bytes[1] == slot && seat->ours && !seat->left && !bot_plays(slot) &&
        token_carried(d.bytes, d.len, short_length(WireContinue), seat->token)) {
        g_host.continue_asked |= 1u << slot;
    }
    return false;
}

static bool host_on_input(const HostDatagram& d)
{
    const ShortMsg& m = d.m;
    const int held = d.held;
    HostSeat& seat = g_host.seat[held];
    if (m.slot != held) return false;
    command_bits(m.slot, m.value);
    uint32_t acked;
    if (seat.ours && input_acked(d.bytes, d.len, &acked)) names_acked(seat, acked);
    if (!seat.playing && seat.back) {
        char text[MessageTextSize];
        text_format(text, sizeof text, seat.back == SeatBack ? "%s is back." : "%s joined the match.",
                    nick_text(g_world.players[held]).text);
        announce(text);
        seat.back = 0;
    }
    seat.playing = 1;
    return false;
}

// Ends the frame's reading: the slot's leaving changes the records the rest of the queue is read against.
static bool host_on_leave(const HostDatagram& d)
{
    if (d.m.slot != d.held) return false;
    slot_left(d.m.slot);
    return true;
}

static bool host_on_taunt(const HostDatagram& d)
{
    command_taunt(d.held, d.m.value);
    return false;
}

void host_replace_leaver(int slot)
{
    if (slot < 1 || slot >= MaxPlayers || bot_plays(slot)) return;
    char text[MessageTextSize];
    text_format(text, sizeof text, "%s left; the computer plays on.", nick_text(g_world.players[slot]).text);
    name_bot(slot);
    bot_seat(slot, g_world.config.bots, g_world.rand_state);
    command_bits(slot, 0);
    // Through the outbox, so the clients read it at the start of the next step.
    announce(text);
}

// A client that missed the start still gets in: its start lists go again until its first input.
static void resend_start_lists()
{
    int64_t now = net_now_ms();
    if (now - g_host.start_sent_ms < HostStartResendMs) return;
    g_host.start_sent_ms = now;
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
        const HostSeat& seat = g_host.seat[j];
        bool seat_due = seat.taken && seat.token != 0 && !seat.token_used;
        bool lists_due = seat.taken && !seat.playing;
        if (!(seat_due || lists_due) || !list_allowed(j)) continue;
        if (seat_due) send_seat(j);
        if (lists_due) send_start_lists(j, false);
    }
}

// Our block for the client in slot j: the extras as it sees them and the name changes it lacks, at most a
// few a block; a change left out ends its run, so an acknowledgement counts only for a block that had it.
static ExtBlock block_for(int j)
{
    ExtBlock b{};
    HostSeat& seat = g_host.seat[j];
    b.sequence = g_host.block_seq;
    extras_collect(&b.extras, j);
    for (int s = 0; s < MaxPlayers; s++) {
        if (seat.names_known[s] == g_host.name_gen[s]) continue;
        if (b.name_count == ExtNameChangesMax) {
            seat.names_run[s] = 0;
            continue;
        }
        if (seat.names_run[s] == 0) seat.names_run[s] = b.sequence;
        ExtNameChange& n = b.names[b.name_count++];
        n.slot = s;
        text_copy(n.names.name_a, g_world.players[s].name_a);
        text_copy(n.names.name_b, g_world.players[s].name_b);
        text_copy(n.names.nick, g_world.players[s].nick);
    }
    return b;
}

void host_game_step()
{
    // The match's announcements go out ahead of this frame's traffic, in the order they were made, even
    // when a leave ends the step early.
    for (const std::string& text : g_world.outbox.texts) host_broadcast_text(text.c_str());
    g_world.outbox.texts.clear();
    g_world.extras.bot_flags = computer_slots();
    if (g_host.sock < 0) return;
    g_host.stranger_answers = HostStrangerAnswersPerFrame;
    silence_timers();
    for (int taken = 0; taken < HostDatagramsPerFrame; taken++) {
        NetAddress from;
        int len = udp_receive(g_host.sock, g_host.buffer, sizeof g_host.buffer, &from);
        if (len < 0) break;
        if (host_handle_game_datagram(g_host.buffer, len, from)) return;
    }
    resend_start_lists();
    int count = g_world.match.player_count > MaxPlayers ? MaxPlayers : g_world.match.player_count;
    // Paused, the frozen world goes out each frame as in play, silent (a client's taunt included).
    const int sound = match_paused() ? 0 : g_world.frame_sound;
    int len = snapshot_encode(g_host.buffer, sizeof g_host.buffer, g_world.players, count, g_world.pucks[0], sound, g_world.match,
                              g_world.spawner.list);
    g_host.block_seq++;
    int64_t now = net_now_ms();
    for (int j = 1; j < count && j < g_world.link.joined_count; j++) {
        HostSeat& seat = g_host.seat[j];
        if (!seat.playing) continue;
        // A silent plain slot's address may be anybody's now: a snapshot now and then keeps a stalled link alive.
        // A slot of ours has proven it receives, and may only be stuck behind a flood the frame did not drain.
        if (!proven(j) && now - seat.heard_ms >= HostKeysSilenceMs &&
            now - seat.snapshot_sent_ms < HostSilentSnapshotMs)
            continue;
        seat.snapshot_sent_ms = now;
        // Our block goes between the snapshot and the token, to our clients only.
        int sent = seat.ours ? ext_block_append(g_host.buffer, sizeof g_host.buffer, len, block_for(j)) : len;
        send_to_slot(j, sent);
    }
    send_pause();
    uint32_t sequence = g_host.block_seq;
    extras_collect(&g_world.extras, 0);
    g_world.extras.sequence = sequence;
}

void host_broadcast_text(const char* text)
{
    if (!host_sends() || !text) return;
    send_to_clients(announcement_encode(g_host.buffer, sizeof g_host.buffer, text), g_world.link.joined_count);
}

void host_shutdown()
{
    g_world.link.host_in_game = 0;
    if (g_host.sock < 0) return;
    send_to_clients(shutdown_encode(g_host.buffer, sizeof g_host.buffer), g_world.link.joined_count);
    // Again to our clients, a little later each time, so that a loss does not leave one waiting for a host
    // that has gone; a plain client gets the one notice it always got. The wait is bounded in calls too, for a
    // clock that stands still (the link harness's).
    for (int copy = 1; copy < HostShutdownCopies; copy++) {
        int64_t until = net_now_ms() + HostShutdownGapMs;
        for (int waits = 0; waits < 16 && net_now_ms() < until; waits++) {
            if (udp_wait(g_host.sock, (int)(until - net_now_ms()))) {
                NetAddress from;
                udp_receive(g_host.sock, g_host.buffer, sizeof g_host.buffer, &from);
            }
        }
        int len = shutdown_encode(g_host.buffer, sizeof g_host.buffer);
        for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
            if (g_host.seat[j].ours) send_to_slot(j, len);
        }
    }
    udp_close(g_host.sock);
    g_host.sock = -1;
}

// ---- A dedicated server's hooks: the lobby's free positions and its line of text.

int host_open_position()
{
    return open_position(host_slots());
}

bool host_place(int slot)
{
    int code = host_open_position();
    if (code < 0 || slot < 0 || slot >= MaxPlayers) return false;
    choose(slot, code);
    return true;
}

void host_lobby_text(const char* text)
{
    if (!host_sends()) return;
    int len = announcement_encode(g_host.buffer, sizeof g_host.buffer, text);
    for (int j = 1; j < g_world.link.joined_count && j <= MaxPlayers; j++) {
        if (g_host.seat[j].taken && g_host.seat[j].ours) send_to_slot(j, len);
    }
}

// The dispatch table: wire.h's rows of messages to the host, with this side's handlers.
static const HostRow* host_row(uint8_t type)
{
#define SKARVEL_HOST_ROW(type, plain_length, shape, lobby, match) {type, shape, lobby, match},
    static constexpr HostRow Rows[] = {SKARVEL_WIRE_TO_HOST(SKARVEL_HOST_ROW)};
#undef SKARVEL_HOST_ROW
    return wire_row_of(Rows, type);
}
