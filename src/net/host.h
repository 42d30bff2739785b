// The host's side of the link: lobby, start sequence, inputs and snapshots.
#pragma once

#include <cstdint>

#include "net/discovery.h"
#include "net/udp.h"
#include "net/wire.h"
#include "world/world.h"

// Datagrams taken per match frame; a flood cannot hold a frame up.
constexpr int HostGameDatagramsPerFrame = 256;

struct HostLink {
    int32_t sock = -1; // -1: closed (never started, start failed, or shut down)
    uint8_t buffer[HostBufferSize];
    uint16_t port;
    NetAddress peer_address[MaxPlayers + 1]; // entry k: the client in slot k; entry 0 unused
    uint32_t discovery_id;                   // names this start of the host in its answers to finders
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
// Answers a finder's query (in the lobby and in the match), within the answer limits; true when the datagram
// was a query, answered or not.
bool host_answer_query(const uint8_t* bytes, int len, NetAddress from);
// The slots of this match: max_players, kept within the records.
int host_slots();
