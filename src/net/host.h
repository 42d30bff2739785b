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
// Answers to addresses without a slot (refusals) per frame, so that the host is no one's amplifier.
constexpr int HostStrangerAnswersPerFrame = 16;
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
    int64_t heard_ms;   // its last datagram (in the match: the last one that counted)
    int64_t seat_sent_ms;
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
    uint16_t name_gen[MaxPlayers]; // bumped whenever a slot's names change in the match
    uint32_t block_seq;            // the number of the last block sent
    uint32_t discovery_id;         // names this start of the host in its answers to finders
    DiscoveryLimiter discovery_limiter;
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
