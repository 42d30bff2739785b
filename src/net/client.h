// The client's side of the link: join, lobby, inputs and the host's snapshots.
#pragma once

#include <cstdint>

#include "net/udp.h"
#include "net/wire.h"

// The longest a match frame waits for the host before it is drawn without news.
constexpr int ClientWaitMs = 50;
// A host silent this long in the match has gone: the client ends as on its shutdown notice.
constexpr int ClientSilenceMs = 10000;
// Datagrams drained per match frame; only the newest is acted on.
constexpr int ClientGameDatagramsPerFrame = 256;

struct ClientLink {
    int32_t sock = -1; // -1: closed
    uint8_t buffer[ClientBufferSize];
    uint8_t newest_snapshot[ClientBufferSize]; // the frame's newest snapshot while the queue drains
    char host_text[256];
    uint16_t port;
    NetAddress host_address;
    int64_t last_heard_ms;                      // when the host was last heard in the match
    int32_t silence_limit_ms = ClientSilenceMs; // lowered by tests
    int32_t host_left;                          // the host's shutdown notice came in the lobby: the shell leaves it
};

extern ClientLink g_client;

// Closes an open socket and clears the link, its part of the link status included.
void client_link_reset();
void client_start();
void client_lobby_step();
void client_choose_position(int code);
void client_taunt(int code);
void client_game_step();
void client_quit();

// One received datagram, without the socket.
void client_handle_lobby_datagram(const uint8_t* bytes, int len);
// The match's handling of one datagram: a snapshot, an announcement or the shutdown notice.
void client_apply_game_datagram(const uint8_t* bytes, int len);
// Writes a decoded snapshot into the world records.
void snapshot_apply(const SnapshotMsg& snapshot);
