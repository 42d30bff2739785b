// The client's side of the link: join, lobby, inputs and the host's snapshots.
#pragma once

#include <cstdint>

#include "net/udp.h"
#include "net/wire.h"

// The longest a match frame waits for the host before it is drawn without news.
constexpr int ClientWaitMs = 50;
// A host silent this long in the match has gone: the client ends as on its shutdown notice.
constexpr int ClientSilenceMs = 10000;
// A join unanswered this long is said to be so (the client goes on listening).
constexpr int ClientNoAnswerMs = 5000;
// Datagrams drained per match frame; only the newest is acted on.
constexpr int ClientGameDatagramsPerFrame = 256;
// The join goes again while nothing has come back: this often for the first while, then more slowly.
constexpr int ClientJoinResendMs = 250;
constexpr int ClientJoinFastMs = 2000;
constexpr int ClientJoinSlowResendMs = 500;
// A lobby keep-alive to a host of ours; it also brings the current lobby list back.
constexpr int ClientKeepAliveMs = 1000;
// A position choice goes again this often until it is answered.
constexpr int ClientChoiceResendMs = 250;
// The break's continue goes at most this often while its key is held.
constexpr int ClientContinueResendMs = 100;

struct ClientLink {
    int32_t sock = -1; // -1: closed
    uint8_t buffer[ClientBufferSize];
    uint8_t newest_snapshot[ClientBufferSize]; // the frame's newest snapshot while the queue drains
    char host_text[256];
    int64_t pause_heard_ms; // when our host last said the match is paused
    uint16_t port;
    NetAddress host_address;
    int32_t looking_up;                         // 1 while the host's name is being looked up
    int64_t last_heard_ms;                      // when the host was last heard in the match
    int32_t silence_limit_ms = ClientSilenceMs; // lowered by tests
    // The lobby's recovery from lost datagrams.
    int32_t refusal;       // the host's Refusal reason once it has turned us away; 0 before
    uint8_t answered;      // something has come back from the host since the join went
    uint8_t host_ours;     // the host has sent our seat message: our keep-alive and numbered choices
    int64_t join_first_ms; // when the current join first went
    int64_t join_sent_ms;
    int64_t alive_sent_ms;
    uint8_t choice_pending;  // a position choice not yet answered
    uint8_t choice_numbered; // it carries a number, answered by our seat message
    uint8_t choice_sent;     // it has gone with a slot
    int32_t choice_code;
    uint8_t choice_number; // the last number given, 1..255
    int64_t choice_sent_ms;
    // A host of ours: the token it gave our slot, which everything between us carries after its own bytes
    // (0: none yet, or a plain host), and the number of the last block of its snapshots we applied.
    uint32_t token;
    uint32_t acked;
    // Our current join's nonce: a seat or refusal without it is not our host's answer.
    uint32_t nonce;
    // The token of our slot in the host's running match, shown in a join so that the slot comes back to us
    // at once (a restarted client reads it from the shell's rejoin file); 0 for none.
    uint32_t rejoin;
    int32_t no_answer_ms = ClientNoAnswerMs; // lowered by tests
    int32_t host_ended_match;                // the host's shutdown notice ended the match
    int32_t host_left;                       // the host's shutdown notice came in the lobby: the shell leaves it
    int64_t continue_sent_ms;                // the break's continue last went
};

extern ClientLink g_client;

// Where our slot's token outlives this process (the shell's rejoin files): asked before the first join to a
// host, told when the match's token is known and (0) when the match is over for us. Unset: memory only.
struct ClientRejoinStore {
    uint32_t (*load)(NetAddress host, const char* nick) = nullptr;
    void (*save)(NetAddress host, const char* nick, uint32_t token) = nullptr;
};
extern ClientRejoinStore g_client_rejoin_store;

// Closes an open socket and clears the link, its part of the link status included.
void client_link_reset();
void client_start();
void client_lobby_step();
void client_choose_position(int code);
void client_taunt(int code);
// The break's continue to a host of ours (a plain host has no such message); resent while asked, at most every
// ClientContinueResendMs.
void client_continue();
void client_game_step();
void client_quit();
// A chat line to a host of ours (there is no chat with a plain host); false when it cannot go.
bool client_chat(int flags, const char* text);

// One received datagram, without the socket.
void client_handle_lobby_datagram(const uint8_t* bytes, int len);
// With our token known, a datagram counts only when it ends with it; the token is cut off (len shrinks).
bool client_token_strip(const uint8_t* bytes, int* len);
// The lobby's resends: the join, the keep-alive and an unanswered position choice, when they are due.
void client_lobby_timers();
// The match's handling of one datagram: a snapshot, an announcement or the shutdown notice.
void client_apply_game_datagram(const uint8_t* bytes, int len);
// Writes a decoded snapshot into the world records.
void snapshot_apply(const SnapshotMsg& snapshot);
