// Finding hosts on the LAN: the query and answer datagrams, the host's answer limits and the finder.
#pragma once

#include <cstdint>

#include "net/udp.h"

// Each has a first byte of its own, which a peer that speaks only the plain messages ignores.
constexpr uint8_t DiscoveryQueryType = 'F';
constexpr uint8_t DiscoveryAnswerType = 'H';
constexpr uint8_t DiscoveryVersion = 1;
// Fixed sizes; the query is padded so an answer is never larger than what asked for it.
constexpr int DiscoveryQuerySize = 48;
constexpr int DiscoveryAnswerSize = 36;
constexpr int DiscoveryNickMax = 15;

enum DiscoveryState : uint8_t { DiscoveryLobby = 0, DiscoveryMatch = 1 };

struct DiscoveryQuery {
    uint8_t version;
    uint32_t nonce;
};

struct DiscoveryAnswer {
    uint8_t version;
    uint32_t nonce;   // the query's, echoed
    uint32_t host_id; // one per host start: the same host reached over two interfaces is listed once
    uint16_t port;    // the host's game port
    uint8_t joined;   // players in its lobby or match, its own included
    uint8_t max_players;
    uint8_t state; // a DiscoveryState
    char nick[DiscoveryNickMax + 1];
    // Places a join would get now, computer players' included; DiscoveryFreeUnknown from a host that does
    // not say (it sends zeros there).
    int8_t free_slots;
};

constexpr int8_t DiscoveryFreeUnknown = -1;
// Whether a join to this host can be taken: it says it has a place, or it does not say and is in its lobby
// fewer have joined than its players.
bool discovery_has_place(const DiscoveryAnswer& answer);

// Encoders write exactly the fixed size and return it, or 0 when cap is too small.
int discovery_query_encode(uint8_t* out, int cap, uint32_t nonce);
int discovery_answer_encode(uint8_t* out, int cap, const DiscoveryAnswer& answer);
// Decoders accept only the exact size and a sound body; anything else is not ours.
bool discovery_query_decode(const uint8_t* in, int len, DiscoveryQuery* out);
bool discovery_answer_decode(const uint8_t* in, int len, DiscoveryAnswer* out);

// A host answers one sender at most this often a second, so it cannot be used to multiply a flood (an answer
// is smaller than its query anyway). Everybody together gets at most this many bytes a second, checked only
// after the sender's own limit (a sender over its limit uses none of it): about 1,800 answers, so it would
// take some 450 senders at their full rate to crowd out a finder; the table tracks this many senders.
constexpr int DiscoveryPerSenderPerSecond = 4;
constexpr int DiscoveryAllBytesPerSecond = 64 * 1024;
constexpr int DiscoverySenderSlots = 512;

// The times of a sender's latest answers, and the bytes everybody may still be sent.
struct DiscoveryLimiter {
    struct Sender {
        uint32_t ip;
        int64_t times[DiscoveryPerSenderPerSecond]; // a ring, oldest at next
        int32_t next;
        int32_t used;
    };
    Sender senders[DiscoverySenderSlots];
    int32_t sender_count;
    int64_t all_bytes;   // may go now
    int64_t all_refill_ms; // when all_bytes was last topped up; 0 before the first answer
};

void discovery_limiter_reset(DiscoveryLimiter* limiter);
// True when an answer of `bytes` to ip may go at now_ms; it is then counted.
bool discovery_limiter_allow(DiscoveryLimiter* limiter, uint32_t ip, int64_t now_ms, int bytes = DiscoveryAnswerSize);

// The finder: queries once a second (with a little jitter) to every broadcast address of the interfaces that
// are up, to 255.255.255.255 and straight to 127.0.0.1; SKARVEL_DISCOVERY=loopback keeps it to 127.0.0.1.
// Each round asks the configured port and the ones just above it, where a second game on one machine goes.
constexpr int DiscoveryPortsAsked = 10;
constexpr int DiscoveryIntervalMs = 1000;
constexpr int DiscoveryJitterMs = 100;
// A host not heard for this long has gone from the list.
constexpr int DiscoveryForgetMs = 3500;
constexpr int FinderHostsMax = 32;

struct FoundHost {
    NetAddress address; // where it answered from, with its game port
    DiscoveryAnswer answer;
    int64_t first_heard_ms;
    int64_t last_heard_ms;
};

struct Finder {
    int32_t sock = -1; // -1: not looking
    uint16_t port;     // the first port asked
    uint32_t nonce;
    uint32_t jitter_state;
    bool loopback_only;
    int64_t next_query_ms;
    int32_t count;
    FoundHost hosts[FinderHostsMax]; // in the order first heard
    uint8_t buffer[64];
};

extern Finder g_finder;

// True when SKARVEL_DISCOVERY says loopback.
bool discovery_loopback_only();
// Opens the finder's socket and sends the first round at once; false when no socket could be had.
bool finder_start(uint16_t port);
// Sends a round when one is due and takes every waiting answer; forgets hosts gone quiet.
void finder_step();
// Waits up to timeout_ms for an answer (or the next round), then steps.
void finder_wait(int timeout_ms);
void finder_stop();
// One received datagram: a fitting answer adds or refreshes its host.
void finder_handle_datagram(const uint8_t* bytes, int len, NetAddress from, int64_t now_ms);
// "address:port nick joined/max lobby", then " full" when it has no place, for one host.
void found_host_format(const FoundHost& host, char* out, int cap);
