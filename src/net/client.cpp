// The client link: looks the host up, joins, follows the lobby, sends its keys and overwrites the
// world with the host's newest snapshot.
#include "net/client.h"

#include <cctype>
#include <cstring>

#include "net/lookup.h"
#include "world/config.h"
#include "world/lobby_status.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

ClientLink g_client;
ClientRejoinStore g_client_rejoin_store;

// The token a join of ours shows from now on, kept where a restarted client finds it (0: forget it).
static void rejoin_keep(uint32_t token)
{
    if (g_client.rejoin == token) return;
    g_client.rejoin = token;
    if (g_client_rejoin_store.save && g_client.host_address.ip != 0)
        g_client_rejoin_store.save(g_client.host_address, g_world.config.nick, token);
}

void client_link_reset()
{
    udp_close(g_client.sock);
    if (g_client.looking_up) lookup_cancel();
    g_client = ClientLink{};
    g_world.link.client_in_game = 0;
}

static void send_buffer(int len)
{
    if (g_client.sock >= 0 && len > 0) udp_send(g_client.sock, g_client.buffer, len);
}

// Everything but the join goes with our token once the host has given us one.
static void send_with_token(int len)
{
    if (len > 0 && g_client.token != 0)
        len = token_append(g_client.buffer, sizeof g_client.buffer, len, g_client.token);
    send_buffer(len);
}

// A line the host relayed: its sender's nick as this machine knows it.
static void client_on_chat(const uint8_t* bytes, int len)
{
    ChatMsg m;
    if (!g_client.host_ours || chat_decode(bytes, len, &m) != len) return;
    chat_add(m.slot, m.flags, nick_text(g_world.players[m.slot]).text, m.text);
}

bool client_token_strip(const uint8_t* bytes, int* len)
{
    if (g_client.token == 0) return true;
    if (!token_carried(bytes, *len, 1, g_client.token)) return false;
    *len -= TokenSize;
    return true;
}

// Our join carries the marker; a host that does not know it reads the join up to its NUL.
static void send_join(bool first)
{
    int64_t now = net_now_ms();
    if (first) {
        g_client.join_first_ms = now;
        g_client.nonce = 0;
        while (g_client.nonce == 0) g_client.nonce = net_random32();
    }
    g_client.join_sent_ms = now;
    send_buffer(marked_join_encode(g_client.buffer, sizeof g_client.buffer, g_world.config.name_a,
                                   g_world.config.name_b, g_world.config.nick, g_client.nonce, g_client.rejoin));
}

static void send_keep_alive()
{
    g_client.alive_sent_ms = net_now_ms();
    send_with_token(keep_alive_encode(g_client.buffer, sizeof g_client.buffer, g_world.match.local_player, g_client.nonce));
}

// A choice made before the client knows its slot goes out as the plain rule has it, with slot 0, which no
// host takes; it counts as sent once it names a slot.
static void send_choice()
{
    int slot = g_world.match.local_player;
    int len = g_client.choice_numbered
                  ? numbered_choice_encode(g_client.buffer, sizeof g_client.buffer, slot, g_client.choice_code,
                                           g_client.choice_number)
                  : position_choice_encode(g_client.buffer, sizeof g_client.buffer, slot, g_client.choice_code);
    send_with_token(len);
    if (slot > 0) {
        g_client.choice_sent = 1;
        g_client.choice_sent_ms = net_now_ms();
    }
}

// What the lobby's status line says of a refusal; "not in this lobby" only makes the client join again.
static LobbyNote refusal_note(int reason)
{
    switch (reason) {
    case RefusalLobbyFull:
        return LobbyNote::LobbyFull;
    case RefusalMatchRunning:
        return LobbyNote::MatchStarted;
    case RefusalBadName:
        return LobbyNote::BadName;
    case RefusalRemoved:
        return LobbyNote::Removed;
    case RefusalSlotTaken:
        return LobbyNote::SlotTaken;
    default:
        return LobbyNote::None;
    }
}

// This machine by its name needs no name service (a fresh system may have no hosts file).
static bool is_localhost(const char* text)
{
    const char* name = "localhost";
    size_t i = 0;
    for (; name[i]; i++) {
        if (tolower((unsigned char)text[i]) != name[i]) return false;
    }
    return text[i] == '\0' || (text[i] == '.' && text[i + 1] == '\0');
}

// Opens the socket to the host found and sends the first join; the lobby steps resend it until answered.
static void client_connect(NetAddress host)
{
    host.port = g_client.port;
    g_client.host_address = host;
    int sock = udp_open();
    if (sock < 0) {
        lobby_status_set(LobbyNote::NoNetwork);
        return;
    }
    if (!udp_connect(sock, host)) {
        udp_close(sock);
        lobby_status_set(LobbyNote::NoNetwork);
        return;
    }
    g_client.sock = sock;
    // A client started again in its match shows its slot's token at once.
    if (g_client.rejoin == 0 && g_client_rejoin_store.load)
        g_client.rejoin = g_client_rejoin_store.load(host, g_world.config.nick);
    char where[32];
    text_format(where, sizeof where, "%u.%u.%u.%u:%u", host.ip >> 24, host.ip >> 16 & 0xFF, host.ip >> 8 & 0xFF,
                host.ip & 0xFF, (unsigned)host.port);
    lobby_status_set(LobbyNote::LookingForHost, where);
    send_join(true);
}

void client_start()
{
    text_copy(g_client.host_text, g_world.config.host_name);
    g_client.port = (uint16_t)(g_world.config.port & 0xFFFF);
    // A name starts with a letter; anything else must be a dotted address and is never sent to a
    // name server.
    const char* text = g_client.host_text;
    bool is_name = (text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z');
    NetAddress host;
    if (is_localhost(text)) {
        client_connect(NetAddress{NetLoopback, 0});
    } else if (is_name) {
        // The answer may take seconds; the lobby steps poll for it while the window keeps drawing.
        g_client.looking_up = 1;
        lookup_start(text);
        lobby_status_set(LobbyNote::LookingUp, text);
    } else if (udp_parse_dotted(text, &host)) {
        client_connect(host);
    } else if (text[0] != '\0') {
        // With no host at all the line keeps saying that no server was found.
        lobby_status_set(LobbyNote::NoHostNamed, text);
    }
}

// The look-up's answer, once it has come: connect, or say that no host has that name.
static void client_lookup_step()
{
    NetAddress host;
    LookupState state = lookup_poll(&host);
    if (state == LookupState::Pending) return;
    g_client.looking_up = 0;
    if (state == LookupState::Found) {
        client_connect(host);
    } else {
        lobby_status_set(LobbyNote::NoHostNamed, g_client.host_text);
    }
}

static void names_apply(const WireNames* names, int count)
{
    for (int i = 0; i < count; i++) {
        text_copy(g_world.players[i].name_a, names[i].name_a);
        text_copy(g_world.players[i].name_b, names[i].name_b);
        text_copy(g_world.players[i].nick, names[i].nick);
    }
}

// The row of a message to a client: its table stands at the end of this file, after every handler.
using ClientHandler = void (*)(const uint8_t* bytes, int len);
struct ClientRow {
    uint8_t type;
    WireShape shape;
    ClientHandler lobby, match;
};
static const ClientRow* client_row(uint8_t type);

void client_handle_lobby_datagram(const uint8_t* bytes, int len)
{
    if (len < 1) return;
    // The seat carries the token itself; refusals go to addresses without a slot, so they cannot: both carry
    // our nonce instead.
    const ClientRow* row = client_row(bytes[0]);
    bool own_proof = row && row->shape == WireNonce;
    if (!own_proof && !client_token_strip(bytes, &len)) return;
    // Anything else from the host answers the join; a seat or a refusal only with our nonce.
    if (!own_proof) g_client.answered = 1;
    if (row && row->lobby) row->lobby(bytes, len);
}

static void client_on_seat(const uint8_t* bytes, int len)
{
    SeatMsg m;
    if (!seat_decode(bytes, len, &m)) return;
    // Without our nonce it answers nothing we sent; once we hold a token, a seat with another is not
    // from our host.
    if (m.nonce != g_client.nonce) return;
    if (g_client.token != 0 && m.token != g_client.token) return;
    g_client.answered = 1;
    g_client.token = m.token;
    g_client.host_ours = 1;
    g_world.match.local_player = m.slot;
    if (g_client.choice_pending && g_client.choice_numbered && g_client.choice_sent &&
        m.choice == g_client.choice_number) {
        g_client.choice_pending = 0;
    }
    // The keep-alive names our slot, which ends the host's resending, and brings a fresh lobby list.
    send_keep_alive();
}

static void client_on_refusal(const uint8_t* bytes, int len)
{
    Refusal reason;
    uint32_t nonce = 0;
    if (!refusal_decode(bytes, len, &reason, &nonce) || nonce != g_client.nonce) return;
    g_client.answered = 1;
    if (reason == RefusalNotInLobby) {
        // The host has no slot for us (it freed it, or it is a new host): join again.
        g_client.answered = 0;
        g_world.match.local_player = 0;
        g_client.choice_sent = 0;
        g_client.token = 0;
        send_join(true);
    } else if (g_client.token == 0 || reason == RefusalRemoved) {
        // Only a join is refused that way, and a seated client has none waiting; a removal ends a seat.
        g_client.refusal = reason;
        g_client.choice_pending = 0;
        rejoin_keep(0); // turned away: no slot of ours is left to come back to
        lobby_status_set(refusal_note(reason));
    }
}

static void client_on_lobby_list(const uint8_t* bytes, int len)
{
    LobbyListMsg m;
    if (!lobby_list_decode(bytes, len, &m)) return;
    // A host that does not number choices answers each with a list; the first after it will do.
    if (g_client.choice_pending && !g_client.choice_numbered && g_client.choice_sent) {
        g_client.choice_pending = 0;
    }
    g_world.match.player_count = m.count;
    // The host seats a joiner in the last slot, so the first list names ours.
    if (g_world.match.local_player == 0) g_world.match.local_player = m.count - 1;
    g_world.match.host_max_players = m.max_players;
    // The host has answered: the line shows the players connected from now on.
    if (g_world.lobby_status.note == LobbyNote::LookingForHost || g_world.lobby_status.note == LobbyNote::NoAnswer) {
        lobby_status_set(LobbyNote::None);
    }
    for (int i = 0; i < m.count; i++) g_world.players[i].position_code = m.position_code[i];
    names_apply(m.names, m.count);
}

static void client_on_slot_list(const uint8_t* bytes, int len)
{
    SlotListMsg m;
    if (!slot_list_decode(bytes, len, &m)) return;
    g_world.match.player_count = m.count;
    g_world.match.local_player = m.slot;
    names_apply(m.names, m.count);
}

static void client_on_position_list(const uint8_t* bytes, int len)
{
    PositionListMsg m;
    if (!position_list_decode(bytes, len, &m)) return;
    g_world.match.player_count = m.count;
    for (int i = 0; i < m.count; i++) g_world.players[i].position_code = m.position_code[i];
    g_world.link.client_in_game = 1;
    g_client.last_heard_ms = net_now_ms();
}

static void client_on_lobby_text(const uint8_t* bytes, int len)
{
    // A host of ours may say something on the lobby line (a dedicated server's countdown); empty clears it.
    AnnouncementMsg m;
    if (!g_client.host_ours || !announcement_decode(bytes, len, &m)) return;
    lobby_status_set(m.text[0] ? LobbyNote::HostText : LobbyNote::None, m.text);
}

static void client_on_lobby_leave(const uint8_t*, int len)
{
    // The lobby's records stay as they are; the shell decides what a gone host means.
    if (len == 1) g_client.host_left = 1;
}

void client_lobby_timers()
{
    if (g_client.sock < 0 || g_client.refusal != 0) return;
    int64_t now = net_now_ms();
    if (!g_client.answered) {
        // Never getting in is worse than the rare ghost a plain host seats for a second copy.
        int every = now - g_client.join_first_ms < ClientJoinFastMs ? ClientJoinResendMs : ClientJoinSlowResendMs;
        if (now - g_client.join_sent_ms >= every) send_join(false);
        return;
    }
    if (g_client.host_ours && g_world.match.local_player > 0 && now - g_client.alive_sent_ms >= ClientKeepAliveMs) {
        send_keep_alive();
    }
    if (g_client.choice_pending && g_world.match.local_player > 0 &&
        (!g_client.choice_sent || now - g_client.choice_sent_ms >= ClientChoiceResendMs)) {
        send_choice();
    }
}

void client_lobby_step()
{
    if (g_client.looking_up) {
        client_lookup_step();
        return;
    }
    int len = udp_receive(g_client.sock, g_client.buffer, sizeof g_client.buffer, nullptr);
    if (len >= 0) {
        client_handle_lobby_datagram(g_client.buffer, len);
    } else if (!g_client.answered && g_client.sock >= 0 && g_world.lobby_status.note == LobbyNote::LookingForHost &&
               net_now_ms() - g_client.join_first_ms > g_client.no_answer_ms) {
        // The joins keep going; a late answer still gets in.
        char where[sizeof g_world.lobby_status.detail];
        text_copy(where, g_world.lobby_status.detail);
        lobby_status_set(LobbyNote::NoAnswer, where);
    }
    if (g_world.link.client_in_game == 0) client_lobby_timers();
}

void client_choose_position(int code)
{
    g_client.choice_pending = 1;
    g_client.choice_code = code;
    g_client.choice_sent = 0;
    // A host of ours tells a resend from a second click on the same row by its number.
    g_client.choice_numbered = g_client.host_ours;
    if (g_client.host_ours) g_client.choice_number = (uint8_t)(g_client.choice_number % 255 + 1);
    send_choice();
}

void client_taunt(int code)
{
    send_with_token(taunt_encode(g_client.buffer, sizeof g_client.buffer, code));
}

bool client_chat(int flags, const char* text)
{
    if (g_client.sock < 0 || !g_client.host_ours || g_client.token == 0) return false;
    const int len = chat_encode(g_client.buffer, sizeof g_client.buffer, g_world.match.local_player, flags, text);
    if (len <= 0) return false;
    send_with_token(len);
    return true;
}

void client_continue()
{
    int64_t now = net_now_ms();
    if (g_client.sock < 0 || !g_client.host_ours || g_client.token == 0 || g_world.link.client_in_game != 1 ||
        now - g_client.continue_sent_ms < ClientContinueResendMs)
        return;
    g_client.continue_sent_ms = now;
    send_with_token(short_encode(g_client.buffer, sizeof g_client.buffer, WireContinue, g_world.match.local_player, 0));
}

// Our block after a snapshot: the extras and the name changes, each block once and in order.
static void ext_block_apply(const ExtBlock& b)
{
    if (b.sequence <= g_client.acked) return;
    g_client.acked = b.sequence;
    // The pause comes in a message of its own.
    const uint8_t pause = g_world.extras.pause, by = g_world.extras.paused_by;
    g_world.extras = b.extras;
    g_world.extras.sequence = b.sequence;
    g_world.extras.pause = pause;
    g_world.extras.paused_by = by;
    for (int i = 0; i < b.name_count; i++) {
        Player& p = g_world.players[b.names[i].slot];
        text_copy(p.name_a, b.names[i].names.name_a);
        text_copy(p.name_b, b.names[i].names.name_b);
        text_copy(p.nick, b.names[i].names.nick);
    }
}

void snapshot_apply(const SnapshotMsg& s)
{
    int n = s.player_count;
    for (int i = 0; i < n; i++) {
        Player& p = g_world.players[i];
        p.x = s.players[i].x;
        p.y = s.players[i].y;
        p.heading = s.players[i].heading;
        p.stride_phase = s.players[i].stride_phase;
        p.health = s.players[i].health;
    }
    g_world.pucks[0].x = s.puck_x;
    g_world.pucks[0].y = s.puck_y;
    g_world.frame_sound = s.sound;
    g_world.match.blue_goals = s.blue_goals;
    g_world.match.red_goals = s.red_goals;
    g_world.match.clock_ms = s.clock_ms;
    g_world.match.period = s.period;
    PowerUpList& list = g_world.spawner.list;
    list = PowerUpList{};
    list.count = s.power_up_count;
    for (int i = 0; i < s.power_up_count; i++) {
        list.items[i].x = s.power_ups[i].x;
        list.items[i].y = s.power_ups[i].y;
        list.items[i].kind = s.power_ups[i].kind;
    }
    // The client runs no tick: a timer of 100 only tells the renderer what to draw until the next
    // snapshot clears or renews it. Swing timers keep their last value when no event renews them.
    // The players' timers are cleared; an event sets its slot's, whether or not the slot is in the match.
    for (int i = 0; i < MaxPlayers; i++) {
        Player& p = g_world.players[i];
        const SnapshotEvents& e = s.events[i];
        for (int k = 0; k < PowerUpKindCount; k++) {
            const PowerUpKindRow& row = PowerUpKinds[k];
            if (row.wire_event == 0) continue;
            if (i < n) p.*row.player_timer = 0;
            if (e.on[k]) p.*row.player_timer = 100;
            if (row.swing_timer && e.swing_ms[k] >= 0) p.*row.swing_timer = e.swing_ms[k];
        }
    }
    g_world.match.mirror_flags = s.mirror_flags;
    g_world.match.network_flags = s.network_flags;
    g_world.match.blood_pending = s.blood_pending;
    if (s.blood_pending != 0) {
        g_world.match.blood_x = s.blood_x;
        g_world.match.blood_y = s.blood_y;
        g_world.match.blood_angle = s.blood_angle;
    }
}

void client_apply_game_datagram(const uint8_t* bytes, int len)
{
    if (len < 1) return;
    const ClientRow* row = client_row(bytes[0]);
    if (row && row->match) row->match(bytes, len);
}

static void client_on_announcement(const uint8_t* bytes, int len)
{
    AnnouncementMsg m;
    if (announcement_decode(bytes, len, &m)) message_add(m.text);
}

static void client_on_snapshot(const uint8_t* bytes, int len)
{
    // Decoded whole before anything is applied: a bad snapshot leaves the world as it was.
    SnapshotMsg m;
    if (!snapshot_decode(bytes, len, g_world.match.player_count, &m, g_client.host_ours)) return;
    snapshot_apply(m);
    ExtBlock block;
    if (g_client.host_ours && m.length < len && ext_block_decode(bytes + m.length, len - m.length, &block)) {
        ext_block_apply(block);
    }
}

// A host of ours says, each frame of a pause and a little after, whether the match stands and who stopped it.
static void client_on_pause(const uint8_t* bytes, int len)
{
    int state, by;
    if (!g_client.host_ours || len != PauseMsgSize || !pause_decode(bytes, len, &state, &by)) return;
    g_world.extras.pause = (uint8_t)state;
    g_world.extras.paused_by = (uint8_t)by;
    g_client.pause_heard_ms = net_now_ms();
}

static void client_on_game_seat(const uint8_t* bytes, int len)
{
    // A seat lost in the lobby comes again in the match: its token.
    SeatMsg m;
    if (g_client.token == 0 && seat_decode(bytes, len, &m) && m.nonce == g_client.nonce &&
        m.slot == g_world.match.local_player) {
        g_client.token = m.token;
        g_client.host_ours = 1;
    }
}

static void client_on_game_refusal(const uint8_t* bytes, int len)
{
    // Somebody showing our slot's token took it back: this machine's match is over, without a leave.
    Refusal reason;
    uint32_t nonce = 0;
    if (refusal_decode(bytes, len, &reason, &nonce) && nonce == g_client.nonce && reason == RefusalSlotTaken) {
        g_client.refusal = reason;
        rejoin_keep(0);
        lobby_status_set(LobbyNote::SlotTaken);
        g_world.link.client_in_game = 0;
        udp_close(g_client.sock);
        g_client.sock = -1;
    }
}

static void client_on_shutdown(const uint8_t*, int)
{
    client_quit();
}

void client_game_step()
{
    if (g_client.sock < 0) {
        g_world.link.client_in_game = 0;
        return;
    }
    // A pause nobody has spoken of for a second is over (the host that said so is gone or said it ended).
    if (g_world.extras.pause != PauseOff && net_now_ms() - g_client.pause_heard_ms > 1000) g_world.extras.pause = PauseOff;
    int slot = g_world.match.local_player;
    int bits = slot >= 0 && slot < MaxPlayers ? g_world.commands[slot].bits : 0;
    // A host of ours learns from our input which block we applied last.
    send_with_token(g_client.host_ours
                        ? acked_input_encode(g_client.buffer, sizeof g_client.buffer, slot, bits, g_client.acked)
                        : input_encode(g_client.buffer, sizeof g_client.buffer, slot, bits));
    // A silent host must not freeze the window: wait briefly, then draw the frame without news.
    udp_wait(g_client.sock, ClientWaitMs);
    // Of the snapshots only the newest matters; a slow client catches up instead of replaying. Every
    // announcement is kept, though: the host sends each just before the same frame's snapshot, so
    // acting on the last datagram alone would lose most of them.
    int heard = 0;
    int snapshot_len = -1;
    bool shutdown = false;
    for (int taken = 0; taken < ClientGameDatagramsPerFrame; taken++) {
        int len = udp_receive(g_client.sock, g_client.buffer, sizeof g_client.buffer, nullptr);
        if (len < 0) break;
        // What lacks our token is nobody's word and does not even count as news from the host.
        // Seats and refusals carry our nonce instead of the token.
        const ClientRow* row = len >= 1 ? client_row(g_client.buffer[0]) : nullptr;
        bool seat = row && row->shape == WireNonce;
        if (len >= 1 && !seat && !client_token_strip(g_client.buffer, &len)) continue;
        heard++;
        if (len < 1) continue;
        if (g_client.buffer[0] == WireSnapshot) {
            memcpy(g_client.newest_snapshot, g_client.buffer, (size_t)len);
            snapshot_len = len;
        } else if (g_client.buffer[0] == WireLeave) {
            shutdown = true;
        } else {
            client_apply_game_datagram(g_client.buffer, len);
            if (g_client.sock < 0) return;
        }
    }
    int64_t now = net_now_ms();
    if (heard == 0) {
        // Nothing heard: the last snapshot's sound must not restart in every waiting frame.
        g_world.frame_sound = 0;
        if (now - g_client.last_heard_ms >= g_client.silence_limit_ms) client_quit();
        return;
    }
    g_client.last_heard_ms = now;
    if (shutdown) {
        g_client.host_ended_match = 1;
        client_quit();
        return;
    }
    if (snapshot_len > 0) client_apply_game_datagram(g_client.newest_snapshot, snapshot_len);
    // The match runs with our token: a join of ours from now on shows it.
    rejoin_keep(g_client.token);
}

void client_quit()
{
    g_world.link.client_in_game = 0;
    // The match is over for us, however it ended: a later start must not show its token.
    rejoin_keep(0);
    if (g_client.sock < 0) return;
    send_with_token(leave_encode(g_client.buffer, sizeof g_client.buffer, g_world.match.local_player));
    udp_close(g_client.sock);
    g_client.sock = -1;
}

// The dispatch table: wire.h's rows of messages to a client, with this side's handlers.
static const ClientRow* client_row(uint8_t type)
{
#define SKARVEL_CLIENT_ROW(type, plain_length, shape, lobby, match) {type, shape, lobby, match},
    static constexpr ClientRow Rows[] = {SKARVEL_WIRE_TO_CLIENT(SKARVEL_CLIENT_ROW)};
#undef SKARVEL_CLIENT_ROW
    return wire_row_of(Rows, type);
}
