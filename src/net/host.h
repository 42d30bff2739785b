// The host's side of the link: lobby, start sequence, inputs and snapshots.
#pragma once

#include <cstdint>

#include "net/discovery.h"
#include "net/udp.h"
#include "net/wire.h"
#include "world/world.h"

// Datagrams taken per frame, in the lobby and in the match: the whole queue of a busy frame, and yet a
// flood cannot hold a frame up.
constexpr int HostDatagramsPerFrame = 256;
// Frames our clients are told a pause is over, so one lost datagram does not leave one showing it.
constexpr int HostPauseTailFrames = 10;
// The lobby drains by time instead: until the queue is empty or this much of the frame is spent (50,000
// datagrams a second at 60 frames is 833 a frame, well inside it), and never more than the cap. A sender with
// more than its share in a frame waits: its datagrams are served after everybody else's.
constexpr int HostLobbyDrainMs = 4;
constexpr int HostLobbyDatagramsMax = 8192;
constexpr int HostLobbyShare = 8;
constexpr int HostLobbyDeferred = 32;
// Answers to addresses without a slot (refusals) per frame, so that the host is no one's amplifier.
constexpr int HostStrangerAnswersPerFrame = 16;
// The shutdown notice goes this many times, this far apart, to each slot of ours: a lost notice would leave a
// client waiting out its silence limit, and at a fifth lost all three of three copies go in 0.8 % of matches;
// seven over 300 ms are all lost once in some 80,000.
constexpr int HostShutdownCopies = 7;
constexpr int HostShutdownGapMs = 50;
// Datagrams from a slot's address that lack its token are counted, and logged at most this often.
constexpr int HostWrongTokenLogMs = 60000;
// Our seat answer goes again this often until the client's keep-alive names its slot.
constexpr int HostSeatResendMs = 250;
// The start lists go again this often to a slot whose first input has not come.
constexpr int HostStartResendMs = 100;
// A client of ours silent this long in the lobby has gone; its slot is freed.
constexpr int HostSeatSilenceMs = 5000;
// In the match: silent this long, a slot's keys are let go (the skater coasts to a stop); this long, it has
// left, as on its leave message. A slot this silent may also be taken back by a rejoin with its nick.
constexpr int HostKeysSilenceMs = 2000;
constexpr int HostLeftSilenceMs = 10000;
// Lists (lobby list, or the pair of start lists) to an address that has not proven it receives what we send
// (our slot whose datagrams have carried its token): a bucket of this many, one back every refill period. The
// lobby list that goes to every slot on a change is held to the same rate in all; what waits goes when a
// list is back, so the newest state is never later than one period.
constexpr int HostListBurst = 4;
constexpr int HostListRefillMs = 250;
// A silent slot in the match gets a snapshot this often, not every frame.
constexpr int HostSilentSnapshotMs = 1000;

// An address the host's person (or a server's console) removed may not take a slot again for this long.
constexpr int HostBanMs = 60000;
constexpr int HostBanSlots = 32;

// An address that may not take a slot until a time: one address and port (and, from that address, the kicked
// person's nick, so a restarted game on a new port stays out too), or every port of an address.
struct HostBan {
    NetAddress address; // ip 0 and port 0: unused
    bool every_port;    // a console's ban of the whole address
    int64_t until_ms;
    char nick[16];      // empty: any port but the banned one may join
};

// Lists that may go now, and when the next comes back.
struct HostBudget {
    int32_t lists;
    int64_t refill_ms;
};

// How a person who took a slot in the running match is announced: back when the nick played in this match.
enum SeatComing : uint8_t { SeatNotComing, SeatBack, SeatJoined };

// What the host knows of the client in one slot besides its address.
struct HostSeat {
    uint8_t taken;      // somebody holds the slot; below the joined count a free one is a hole
    uint8_t ours;       // joined with our marker: gets our answers, and its slot is freed when it goes
    uint8_t named;      // its keep-alive has named the slot, so our seat answer stops
    uint8_t choice;     // number of the last numbered position choice taken from it
    uint8_t playing;    // its first input of the match has come
    uint8_t left;       // match: it has gone (leave message or silence); its nick reads "Inactive player"
    uint8_t back;       // it took a slot in the match: a SeatComing, announced at its first input
    uint8_t token_used; // a datagram has carried the token: from then on only those count
    uint32_t token;     // ours: what its datagrams carry after their own bytes; 0 for a plain client
    uint32_t nonce;     // ours: its latest join's nonce, which our seat echoes
    int64_t heard_ms;   // its last datagram (in the match: the last one that counted)
    int64_t seat_sent_ms;
    int64_t snapshot_sent_ms;
    HostBudget budget; // lists while it has not proven it receives
    uint8_t list_owed; // a lobby list waits for the budget
    char last_nick[16]; // the nick of the last person here, kept through the renaming when it leaves
    // Name changes our block carries to it until its inputs acknowledge them.
    uint32_t acked;                   // the last block it has applied
    uint16_t names_known[MaxPlayers]; // each slot's name generation it is known to have
    uint32_t names_run[MaxPlayers];   // the first block of the unbroken run carrying a change; 0 none
};


struct HostLink {
    int32_t sock = -1; // -1: closed (never started, start failed, or shut down)
    uint8_t buffer[HostBufferSize];
    uint16_t port;
    NetAddress peer_address[MaxPlayers + 1]; // entry k: the client in slot k; entry 0 unused
    HostSeat seat[MaxPlayers + 1];
    int64_t start_sent_ms;         // when the start lists last went
    int32_t stranger_answers;      // left in this frame
    HostBudget everyone;           // the lobby list to every slot, after a change
    uint8_t everyone_owed;         // a change waits for that budget
    HostBan bans[HostBanSlots];
    uint32_t wrong_tokens;       // datagrams dropped for lacking their slot's token, since the start
    uint32_t wrong_tokens_logged; // the count at the last log line
    int64_t wrong_token_log_ms;  // when that line went
    uint16_t name_gen[MaxPlayers]; // bumped whenever a slot's names change in the match
    uint32_t block_seq;            // the number of the last block sent
    uint32_t discovery_id;         // names this start of the host in its answers to finders
    DiscoveryLimiter discovery_limiter;
    // For a dedicated server: the slots of ours that asked to end the break (bit s), the banned addresses, and
    // the refusals sent (the last one's reason and address), so it can log them.
    uint32_t continue_asked;
    uint32_t chat_muted;                 // bit s: the host's person muted slot s for everyone: never relayed
    ChatRate chat_rate[MaxPlayers + 1];  // each slot's chat allowance (slot 0: the host's own person)
    int32_t pause_asked;                 // 1 + the slot that asked to pause or go on, 0 for none; taken at a frame's start
    int32_t resume_left_ms;              // what is left of the 3-2-1 of a resume, counted in frame lengths
    int32_t pause_tail;                  // frames left to tell our clients the pause is over
    uint32_t refusals;
    uint8_t last_refusal;
    NetAddress last_refused;
};

extern HostLink g_host;

// Closes an open socket and clears the link, its part of the link status included.
void host_link_reset();
void host_start();
void host_lobby_step();
void host_choose_position(int code);
// Sends the outbox first, before anything is received, then the frame's inputs and snapshot.
void host_game_step();
void host_broadcast_text(const char* text);
void host_shutdown();
// A chat line from slot (0: the host's own person): within the sender's allowance and not muted for all, shown
// here and relayed to every client of ours (for a team line: those of the sender's team); never to a plain
// client. False when dropped.
bool host_chat(int slot, int flags, const char* text);
// The host's person mutes (or unmutes) a slot for everyone.
void host_chat_mute(int slot, bool muted);
// Asks to pause the running match (for slot's person), or, when paused, to go on after 3-2-1; taken at the next
// frame's start by host_pause_step.
void host_pause_request(int slot);
// At a frame's start, before the recorder's: takes the request and counts the resume down.
void host_pause_step();

// One received datagram, without the socket: what the lobby step and the match step do with it.
void host_handle_lobby_datagram(const uint8_t* bytes, int len, NetAddress from);
// True when the datagram ends the frame's step (a leave message).
bool host_handle_game_datagram(const uint8_t* bytes, int len, NetAddress from);
// A person who left the match: a computer player takes the slot over at once and the others are told.
void host_replace_leaver(int slot);
// Answers a finder's query (in the lobby and in the match), within the answer limits; true when the datagram
// was a query, answered or not.
bool host_answer_query(const uint8_t* bytes, int len, NetAddress from);
// The slots of this match: max_players, kept within the records.
int host_slots();
// True while a slot below the joined count is free: the match cannot start with one.
bool host_has_hole();
// The host's person, or a server's console, removes a client: in the lobby a client of ours is told (a plain one
// simply hears nothing more) and the slot is freed; in the match both are sent the host's goodbye and the slot
// counts as left. The address may not take a slot again for HostBanMs. False for slot 0 and for a slot nobody
// holds or the computer plays.
bool host_kick(int slot);
// The client holding a position code, or the newest one without a position (code -1); removed as above.
bool host_kick_position(int code);
// True while the address (or, with a nick, that person from the address) may not take a slot.
bool host_banned(NetAddress address, const char* nick = nullptr);

// A dedicated server's hooks.
// Refuses every port of the address any slot for ms milliseconds (a later ban of it replaces this one).
bool host_ban(uint32_t ip, int64_t ms);
// The first open position (the team with fewer players first), or -1.
int host_open_position();
// Gives the slot an open position, as if it had chosen it; false when none is open.
bool host_place(int slot);
// A line of text for the lobby line of every seated client of ours (empty clears it); plain clients get none.
void host_lobby_text(const char* text);
