// The messages between host and clients, byte for byte: pure encoders and decoders over byte spans.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/chat.h"
#include "world/messages.h"
#include "world/powerup_kinds.h"
#include "world/world.h"

constexpr int HostBufferSize = 1024;
constexpr int ClientBufferSize = 4096;
// Longest name the host puts on the wire: the settings' name width.
constexpr int WireNameMax = 15;
constexpr int SnapshotMax = 297;

enum WireType : uint8_t {
    WireJoin = 'c',
    WireLobbyList = 'p',
    WireSlotList = '+',
    WirePositionList = 'r',
    WirePositionChoice = 'i',
    WireInput = 'k',
    WireTaunt = 'd',
    WireLeave = 'q', // also the host's one-byte shutdown notice
    WireAnnouncement = 'm',
    WireSnapshot = 's',
    // Our own messages. A peer that speaks only the messages above ignores them; DEVELOPERS.md keeps
    // their table.
    WireSeat = 'Y',      // host -> client: your slot, and the last numbered position choice taken from you
    WireRefusal = 'N',   // host -> client: why your join or keep-alive was turned away
    WireKeepAlive = 'A', // client -> host, in the lobby: still here, in this slot
    WireContinue = 'C',  // client -> host, in a break: this player asks to go on
    WireChat = 'W',      // both ways between ours: a chat line (the host relays it to its clients of ours)
    WirePause = 'Z',     // host -> client of ours, each frame of a pause: its state and who paused
};

// Every message, one row per receiving side: X(first byte, plain length, shape, lobby handler, match handler).
// - plain length: the message's own bytes before anything we add (our number, nonce, token); a short message
//   shorter than it is dropped, and a token counts only after it. 0: the message's decoder decides.
// - shape: WireShort, decoded by short_decode (type, slot, value) and checked against its slot's address and
//   token by the host before its handler; WireOwn, the handler decodes and proves it itself. To a client:
//   WireToken, it counts only with our token once we hold one; WireNonce, it proves itself with our nonce.
// - handlers: the receiver's function for the lobby and for the match (nullptr: passed over there). The host
//   defines the first list's, the client the second's; the names stand here only.
// A new message kind is one row here, its handler on the receiving side, its send on the other.
#define SKARVEL_WIRE_TO_HOST(X)                                                                                   \
    X(WireJoin, 0, WireOwn, host_on_join, host_on_game_join)                                                      \
    X(WirePositionChoice, 3, WireShort, host_on_choice, nullptr)                                                  \
    X(WireInput, 3, WireShort, nullptr, host_on_input)                                                            \
    X(WireTaunt, 2, WireShort, nullptr, host_on_taunt)                                                            \
    X(WireLeave, 2, WireShort, host_on_lobby_leave, host_on_leave)                                                \
    X(WireKeepAlive, 2, WireShort, host_on_keep_alive, nullptr)                                                   \
    X(WireContinue, 2, WireOwn, nullptr, host_on_continue)                                                        \
    X(WireChat, 0, WireOwn, host_on_chat, host_on_chat)
#define SKARVEL_WIRE_TO_CLIENT(X)                                                                                 \
    X(WireSeat, 3, WireNonce, client_on_seat, client_on_game_seat)                                                \
    X(WireRefusal, 2, WireNonce, client_on_refusal, client_on_game_refusal)                                       \
    X(WireLobbyList, 0, WireToken, client_on_lobby_list, nullptr)                                                 \
    X(WireSlotList, 0, WireToken, client_on_slot_list, nullptr)                                                   \
    X(WirePositionList, 0, WireToken, client_on_position_list, nullptr)                                           \
    X(WireAnnouncement, 0, WireToken, client_on_lobby_text, client_on_announcement)                               \
    X(WireLeave, 1, WireToken, client_on_lobby_leave, client_on_shutdown)                                         \
    X(WireSnapshot, 0, WireToken, nullptr, client_on_snapshot)                                                    \
    X(WireChat, 0, WireToken, client_on_chat, client_on_chat)                                                     \
    X(WirePause, 0, WireToken, nullptr, client_on_pause)

enum WireShape : uint8_t { WireShort, WireOwn, WireToken, WireNonce };

// What the coders and the links read of a row.
struct WireRow {
    uint8_t type;
    uint8_t plain_length;
    WireShape shape;
};
// The row of a table of such rows (the coders' or a link's own) by the first byte; nullptr for none.
template <class Row, size_t N> const Row* wire_row_of(const Row (&rows)[N], uint8_t type)
{
    for (const Row& r : rows)
        if (r.type == type) return &r;
    return nullptr;
}
// The row of a message to the host, or to a client, by its first byte; nullptr for none.
const WireRow* wire_to_host(uint8_t type);
const WireRow* wire_to_client(uint8_t type);

// The marker our client writes after its join's NUL: three letters and the link version. A host that
// reads the join only up to its NUL never sees it.
constexpr uint8_t JoinMarker[3] = {'S', 'K', 'V'};
constexpr uint8_t LinkVersion = 2;
// Since version 2 a random nonce follows the version; our host echoes it in its seat and refusals, and our
// client believes only those that carry it.
constexpr int NonceSize = 4;

enum Refusal : uint8_t {
    RefusalNone = 0,
    RefusalLobbyFull = 1,
    RefusalMatchRunning = 2,
    RefusalBadName = 3,
    RefusalNotInLobby = 4, // a keep-alive from an address without a slot: join again
    RefusalRemoved = 5,    // the host's person removed the slot; the address may not join again for a while
    RefusalSlotTaken = 6,  // in the match: somebody showing the slot's token took it back
};
constexpr int RefusalLast = RefusalSlotTaken;

// The snapshot's event codes are the kinds' own (PowerUpKindRow::wire_event).
constexpr uint8_t WireEventEnd = 0xFF;

// Field encodings.
constexpr double AngleToWire = 40.743570155334865; // 128 / 3.1416
constexpr double AngleFromWire = 0.02454375;       // 3.1416 / 128

// Truncates toward zero; NaN and values beyond 32 bits give INT32_MIN, as the x86 conversion does.
int32_t wire_trunc(double v);
// Writes value (negative: 0) little-endian at out[0..1].
void put_i16(uint8_t* out, int32_t value);
int32_t get_i16(const uint8_t* in);
int32_t coordinate_to_wire(double v);
uint8_t angle_to_byte(double angle);
double angle_from_byte(uint8_t b);
void clock_to_wire(uint8_t* out, int32_t clock_ms);
int32_t clock_from_wire(const uint8_t* in);
uint8_t health_to_byte(int32_t health);
int32_t health_from_byte(uint8_t b);
uint8_t swing_to_byte(int32_t swing_ms);
int32_t swing_from_byte(uint8_t b);

struct WireNames {
    char name_a[32];
    char name_b[32];
    char nick[16];
};

struct JoinMsg {
    WireNames names;
    int32_t version; // the marker's link version; 0 for a join without our marker
    uint32_t nonce;  // version 2 on: what our answers echo; 0 for none
    uint32_t rejoin; // version 2 on: the token of the slot the client held in this match; 0 for none
};

struct SeatMsg {
    int32_t slot;
    int32_t choice; // number of the last numbered position choice taken; 0 for none
    uint32_t token; // the slot's token; 0 when the seat carries none
    uint32_t nonce; // the join's nonce echoed; 0 when the seat carries none
};

struct LobbyListMsg {
    int32_t count;
    int32_t max_players;
    int32_t position_code[MaxPlayers];
    WireNames names[MaxPlayers];
};

struct SlotListMsg {
    int32_t count;
    int32_t slot;
    WireNames names[MaxPlayers];
};

struct PositionListMsg {
    int32_t count;
    int32_t position_code[MaxPlayers];
};

// The short client messages: position choice, input, taunt, leave, keep-alive.
struct ShortMsg {
    uint8_t type;
    int32_t slot;   // choice, input, leave, keep-alive
    int32_t value;  // choice: code; input: bits; taunt: sound code
    int32_t number; // choice: our number after the code (1..255), 0 when the choice has none
    uint32_t nonce; // keep-alive: our nonce after the slot, 0 when it has none
};

struct AnnouncementMsg {
    char text[MessageTextSize];
};

struct SnapshotPlayer {
    int32_t x, y;
    double heading;
    int32_t stride_phase;
    int32_t health;
};

struct SnapshotPowerUp {
    int32_t x, y;
    uint8_t kind;
};

// What the events of a snapshot leave for each slot, by kind: the last entry of a code wins.
struct SnapshotEvents {
    uint8_t on[PowerUpKindCount];
    int32_t swing_ms[PowerUpKindCount]; // -1: no entry, or a kind without a swing
};

struct SnapshotMsg {
    int32_t player_count;
    SnapshotPlayer players[MaxPlayers];
    int32_t puck_x, puck_y;
    int32_t sound;
    int32_t blue_goals, red_goals;
    int32_t clock_ms;
    int32_t period;
    int32_t power_up_count;
    SnapshotPowerUp power_ups[MaxPowerUps];
    SnapshotEvents events[MaxPlayers];
    int32_t mirror_flags, network_flags, blood_pending;
    int32_t blood_x, blood_y;
    double blood_angle;
    int32_t length; // where the snapshot's bytes end: our block follows
};

// Our block after a snapshot to a client of ours, before its token. Its layout is in DEVELOPERS.md.
constexpr uint8_t ExtBlockVersion = 1;
constexpr int ExtNameChangesMax = 4;
// Version, sequence, phase, scorer, computer slots, the timers, the name count, then the names.
constexpr int ExtBlockMax = 1 + 4 + 4 + 1 + 2 + 4 * ExtTimerCount + 1 + ExtNameChangesMax * (1 + 3 * (WireNameMax + 1));

struct ExtNameChange {
    int32_t slot;
    WireNames names;
};

struct ExtBlock {
    uint32_t sequence;
    LinkExtras extras;
    int32_t name_count;
    ExtNameChange names[ExtNameChangesMax];
};

// The token our host gives a slot of ours: 4 bytes little-endian after a message's own bytes.
constexpr int TokenSize = 4;

// Encoders write into out (capacity cap) and return the message length, or 0 when it does not fit.
int join_encode(uint8_t* out, int cap, const char* name_a, const char* name_b, const char* nick);
// The join with our marker after its NUL, then the nonce and, when the client held a slot in the running
// match, that slot's token.
int marked_join_encode(uint8_t* out, int cap, const char* name_a, const char* name_b, const char* nick,
                       uint32_t nonce, uint32_t rejoin = 0);
int seat_encode(uint8_t* out, int cap, int slot, int choice_number, uint32_t token, uint32_t nonce);
int refusal_encode(uint8_t* out, int cap, Refusal reason, uint32_t nonce);
int keep_alive_encode(uint8_t* out, int cap, int slot, uint32_t nonce);
// A position choice with our number after the code, for a host of ours to tell a resend from a new click.
int numbered_choice_encode(uint8_t* out, int cap, int slot, int code, int number);
int lobby_list_encode(uint8_t* out, int cap, int count, int max_players, const Player* players);
int slot_list_encode(uint8_t* out, int cap, int count, int slot, const Player* players);
int position_list_encode(uint8_t* out, int cap, int count, const Player* players);
int position_choice_encode(uint8_t* out, int cap, int slot, int code);
int input_encode(uint8_t* out, int cap, int slot, int bits);
int taunt_encode(uint8_t* out, int cap, int code);
int leave_encode(uint8_t* out, int cap, int slot);
int shutdown_encode(uint8_t* out, int cap);
// A message to the host of up to three plain bytes, by its row: the type, then a and b as far as its plain
// length goes; 0 for a row without such a length.
int short_encode(uint8_t* out, int cap, uint8_t type, int a, int b);
int announcement_encode(uint8_t* out, int cap, const char* text);
int snapshot_encode(uint8_t* out, int cap, const Player* players, int count, const Puck& puck, int frame_sound,
                    const MatchState& match, const PowerUpList& power_ups);
// Our input: the plain three bytes, then the sequence number of the last block the client applied.
int acked_input_encode(uint8_t* out, int cap, int slot, int bits, uint32_t acked);
// Appends our block at out[len..]; the new length, or 0 when it does not fit.
int ext_block_append(uint8_t* out, int cap, int len, const ExtBlock& block);
// Appends the token at out[len..]; the new length, or 0 when it does not fit.
int token_append(uint8_t* out, int cap, int len, uint32_t token);

// Decoders read only in[0..len) and fill out only when the whole message is sound; false drops it.
// Join: names cut to WireNameMax characters; it needs its two spaces and its NUL. The marker, when it
// follows the NUL, gives the version.
bool join_decode(const uint8_t* in, int len, JoinMsg* out);
bool seat_decode(const uint8_t* in, int len, SeatMsg* out);
// A reason this side knows, 1..RefusalLast; nonce, when given, gets the echoed nonce (0 when none).
bool refusal_decode(const uint8_t* in, int len, Refusal* out, uint32_t* nonce = nullptr);
bool lobby_list_decode(const uint8_t* in, int len, LobbyListMsg* out);
bool slot_list_decode(const uint8_t* in, int len, SlotListMsg* out);
bool position_list_decode(const uint8_t* in, int len, PositionListMsg* out);
// Position choice (its code within -1..15, its number when a fourth byte is there), input, taunt,
// leave (with its slot byte; the one-byte shutdown notice is not a leave) or keep-alive.
bool short_decode(const uint8_t* in, int len, ShortMsg* out);
bool announcement_decode(const uint8_t* in, int len, AnnouncementMsg* out);
// player_count is not carried: the receiver knows it from the lobby. A kind beyond PowerUpKindCount drops the
// snapshot, as a plain peer must; from a host of ours (any_kind) it is kept, for the picture to pass over.
bool snapshot_decode(const uint8_t* in, int len, int player_count, SnapshotMsg* out, bool any_kind = false);
// Our block at in[0..len): a version this side knows, at most ExtNameChangesMax names, slots within the records.
bool ext_block_decode(const uint8_t* in, int len, ExtBlock* out);
// True when the datagram is longer than min_len and its last TokenSize bytes are the token.
bool token_carried(const uint8_t* in, int len, int min_len, uint32_t token);
// The sequence number after our input's three bytes; false when the input has none.
bool input_acked(const uint8_t* in, int len, uint32_t* acked);
uint32_t get_u32(const uint8_t* in);
void put_u32(uint8_t* out, uint32_t value);

// A chat line: `W`, the sender's slot, flags (ChatTeamOnly), 1..60 printable characters, NUL; the token follows.
struct ChatMsg {
    uint8_t slot;
    uint8_t flags;
    char text[ChatTextMax + 1];
};
int chat_encode(uint8_t* out, int cap, int slot, int flags, const char* text);
// The line's own length (the token's bytes may follow), or -1 when the bytes are no valid chat line.
int chat_decode(const uint8_t* in, int len, ChatMsg* out);

// The pause: `Z`, the PauseState, the slot whose person paused; then (from our host) the token.
constexpr int PauseMsgSize = 3;
int pause_encode(uint8_t* out, int cap, int state, int by);
// False unless the first PauseMsgSize bytes are a pause with a known state.
bool pause_decode(const uint8_t* in, int len, int* state, int* by);

inline bool position_code_valid(int code)
{
    return code >= -1 && code < MaxPlayers;
}
