// Finding hosts on the LAN: the query and answer bytes, the host's answer limits, and the finder's rounds.
#include "net/discovery.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

Finder g_finder;

namespace {

// Both messages open with their type, our three letters and the version, so a stray datagram that happens
// to start with the type is not taken for one.
constexpr uint8_t Marker[3] = {'S', 'K', 'V'};
constexpr int HeadSize = 5;

void put_u32(uint8_t* out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out[i] = (uint8_t)(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* in)
{
    return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

void put_head(uint8_t* out, uint8_t type)
{
    out[0] = type;
    memcpy(out + 1, Marker, sizeof Marker);
    out[4] = DiscoveryVersion;
}

bool head_fits(const uint8_t* in, uint8_t type)
{
    return in[0] == type && memcmp(in + 1, Marker, sizeof Marker) == 0 && in[4] >= 1;
}

} // namespace

int discovery_query_encode(uint8_t* out, int cap, uint32_t nonce)
{
    if (cap < DiscoveryQuerySize) return 0;
    memset(out, 0, DiscoveryQuerySize);
    put_head(out, DiscoveryQueryType);
    put_u32(out + HeadSize, nonce);
    return DiscoveryQuerySize;
}

bool discovery_query_decode(const uint8_t* in, int len, DiscoveryQuery* out)
{
    if (len != DiscoveryQuerySize || !head_fits(in, DiscoveryQueryType)) return false;
    out->version = in[4];
    out->nonce = get_u32(in + HeadSize);
    return true;
}

// type, S K V, version, nonce (4), host id (4), port (2), joined, max, state, nick (up to 15, then its NUL),
// then in the padding the free places plus one (0: not said), then a zero.
constexpr int FreeSlotsAt = 34;

int discovery_answer_encode(uint8_t* out, int cap, const DiscoveryAnswer& a)
{
    if (cap < DiscoveryAnswerSize) return 0;
    memset(out, 0, DiscoveryAnswerSize);
    put_head(out, DiscoveryAnswerType);
    put_u32(out + 5, a.nonce);
    put_u32(out + 9, a.host_id);
    out[13] = (uint8_t)(a.port & 0xFF);
    out[14] = (uint8_t)(a.port >> 8);
    out[15] = a.joined;
    out[16] = a.max_players;
    out[17] = a.state;
    for (int i = 0; i < DiscoveryNickMax && a.nick[i]; i++) {
        uint8_t c = (uint8_t)a.nick[i];
        out[18 + i] = c >= 0x20 && c <= 0x7E ? c : '?';
    }
    if (a.free_slots >= 0 && a.free_slots <= a.max_players) out[FreeSlotsAt] = (uint8_t)(a.free_slots + 1);
    return DiscoveryAnswerSize;
}

bool discovery_answer_decode(const uint8_t* in, int len, DiscoveryAnswer* out)
{
    if (len != DiscoveryAnswerSize || !head_fits(in, DiscoveryAnswerType)) return false;
    DiscoveryAnswer a{};
    a.version = in[4];
    a.nonce = get_u32(in + 5);
    a.host_id = get_u32(in + 9);
    a.port = (uint16_t)(in[13] | in[14] << 8);
    a.joined = in[15];
    a.max_players = in[16];
    a.state = in[17];
    if (a.port == 0 || a.max_players < 1 || a.max_players > 16 || a.joined > a.max_players || a.state > 1) return false;
    // The nick is shown on screen and in a terminal: printable ASCII only, ended by a NUL within its field.
    int n = 0;
    while (n < DiscoveryNickMax && in[18 + n] != 0) {
        uint8_t c = in[18 + n];
        if (c < 0x20 || c > 0x7E) return false;
        a.nick[n++] = (char)c;
    }
    if (in[18 + n] != 0) return false;
    // More places than players is no sound answer; a host that wrote nothing there did not say.
    if (in[FreeSlotsAt] > a.max_players + 1) return false;
    a.free_slots = (int8_t)(in[FreeSlotsAt] - 1);
    *out = a;
    return true;
}

bool discovery_has_place(const DiscoveryAnswer& a)
{
    if (a.free_slots != DiscoveryFreeUnknown) return a.free_slots > 0;
    return a.joined < a.max_players;
}

void discovery_limiter_reset(DiscoveryLimiter* limiter)
{
    memset(limiter, 0, sizeof *limiter);
}

// A ring of the latest times: a new one fits while the ring is not full or its oldest is a second old.
template <int N> static bool ring_allows(const int64_t (&times)[N], int32_t next, int32_t used, int64_t now_ms)
{
    return used < N || now_ms - times[next] >= 1000;
}

template <int N> static void ring_add(int64_t (&times)[N], int32_t* next, int32_t* used, int64_t now_ms)
{
    times[*next] = now_ms;
    *next = (*next + 1) % N;
    if (*used < N) (*used)++;
}

bool discovery_limiter_allow(DiscoveryLimiter* l, uint32_t ip, int64_t now_ms, int bytes)
{
    DiscoveryLimiter::Sender* s = nullptr;
    for (int i = 0; i < l->sender_count && !s; i++) {
        if (l->senders[i].ip == ip) s = &l->senders[i];
    }
    if (!s) {
        if (l->sender_count < DiscoverySenderSlots) {
            s = &l->senders[l->sender_count++];
        } else {
            // The sender heard from longest ago gives its slot up; the limit on all answers still holds.
            s = &l->senders[0];
            for (int i = 1; i < DiscoverySenderSlots; i++) {
                const DiscoveryLimiter::Sender& c = l->senders[i];
                int64_t newest_c = c.times[(c.next + DiscoveryPerSenderPerSecond - 1) % DiscoveryPerSenderPerSecond];
                int64_t newest_s = s->times[(s->next + DiscoveryPerSenderPerSecond - 1) % DiscoveryPerSenderPerSecond];
                if (newest_c < newest_s) s = &l->senders[i];
            }
        }
        *s = DiscoveryLimiter::Sender{};
        s->ip = ip;
    }
    // The sender's own limit first, so that a flooder spends nothing of everybody's.
    if (!ring_allows(s->times, s->next, s->used, now_ms)) return false;
    // Everybody's bytes come back at their rate, up to a second's worth.
    if (l->all_refill_ms == 0) {
        l->all_bytes = DiscoveryAllBytesPerSecond;
        l->all_refill_ms = now_ms;
    }
    int64_t back = (now_ms - l->all_refill_ms) * DiscoveryAllBytesPerSecond / 1000;
    if (back > 0) {
        l->all_bytes = l->all_bytes + back > DiscoveryAllBytesPerSecond ? DiscoveryAllBytesPerSecond : l->all_bytes + back;
        l->all_refill_ms = now_ms;
    }
    if (l->all_bytes < bytes) return false;
    l->all_bytes -= bytes;
    ring_add(s->times, &s->next, &s->used, now_ms);
    return true;
}

bool discovery_loopback_only()
{
    const char* v = getenv("SKARVEL_DISCOVERY");
    return v && strcmp(v, "loopback") == 0;
}

static uint32_t jitter_next(Finder& f)
{
    // xorshift: only the spacing of the rounds depends on it, never the match.
    uint32_t x = f.jitter_state ? f.jitter_state : 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    f.jitter_state = x;
    return x;
}

static void send_round(Finder& f, int64_t now_ms)
{
    int len = discovery_query_encode(f.buffer, sizeof f.buffer, f.nonce);
    uint32_t broadcast[16];
    int n = f.loopback_only ? 0 : udp_broadcast_addresses(broadcast, 16);
    for (int k = 0; k < DiscoveryPortsAsked && f.port + k <= 65535; k++) {
        uint16_t port = (uint16_t)(f.port + k);
        if (!f.loopback_only) {
            for (int i = 0; i < n; i++) udp_send_to(f.sock, f.buffer, len, NetAddress{broadcast[i], port});
            udp_send_to(f.sock, f.buffer, len, NetAddress{0xFFFFFFFFu, port});
        }
        // Loopback has no broadcast: a host on this machine is asked directly.
        udp_send_to(f.sock, f.buffer, len, NetAddress{NetLoopback, port});
    }
    int jitter = (int)(jitter_next(f) % (2 * DiscoveryJitterMs + 1)) - DiscoveryJitterMs;
    f.next_query_ms = now_ms + DiscoveryIntervalMs + jitter;
}

bool finder_start(uint16_t port)
{
    finder_stop();
    Finder& f = g_finder;
    f.loopback_only = discovery_loopback_only();
    int sock = udp_open();
    if (sock < 0) return false;
    if (!udp_bind(sock, 0) || (!f.loopback_only && !udp_enable_broadcast(sock))) {
        udp_close(sock);
        return false;
    }
    f.sock = sock;
    f.port = port;
    std::random_device device;
    f.nonce = device() ^ (uint32_t)net_now_ms();
    f.jitter_state = device() | 1u;
    send_round(f, net_now_ms());
    return true;
}

void finder_handle_datagram(const uint8_t* bytes, int len, NetAddress from, int64_t now_ms)
{
    Finder& f = g_finder;
    DiscoveryAnswer a;
    if (!discovery_answer_decode(bytes, len, &a) || a.nonce != f.nonce) return;
    NetAddress address{from.ip, a.port};
    for (int i = 0; i < f.count; i++) {
        FoundHost& h = f.hosts[i];
        if (h.answer.host_id == a.host_id || net_address_equal(h.address, address)) {
            // The first address it was heard at stays, so a row never jumps between two routes to one host.
            if (h.answer.host_id != a.host_id) h.address = address;
            h.answer = a;
            h.last_heard_ms = now_ms;
            return;
        }
    }
    if (f.count >= FinderHostsMax) return;
    f.hosts[f.count++] = FoundHost{address, a, now_ms, now_ms};
}

void finder_step()
{
    Finder& f = g_finder;
    if (f.sock < 0) return;
    int64_t now = net_now_ms();
    if (now >= f.next_query_ms) send_round(f, now);
    for (int taken = 0; taken < 256; taken++) {
        NetAddress from;
        int len = udp_receive(f.sock, f.buffer, sizeof f.buffer, &from);
        if (len < 0) break;
        finder_handle_datagram(f.buffer, len, from, now);
    }
    int kept = 0;
    for (int i = 0; i < f.count; i++) {
        if (now - f.hosts[i].last_heard_ms <= DiscoveryForgetMs) f.hosts[kept++] = f.hosts[i];
    }
    f.count = kept;
}

void finder_wait(int timeout_ms)
{
    Finder& f = g_finder;
    if (f.sock < 0) return;
    int64_t until_round = f.next_query_ms - net_now_ms();
    if (until_round < timeout_ms) timeout_ms = until_round < 0 ? 0 : (int)until_round;
    udp_wait(f.sock, timeout_ms);
    finder_step();
}

void finder_stop()
{
    udp_close(g_finder.sock);
    g_finder = Finder{};
}

void found_host_format(const FoundHost& h, char* out, int cap)
{
    uint32_t ip = h.address.ip;
    snprintf(out, (size_t)cap, "%u.%u.%u.%u:%u %s %u/%u %s%s", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
             ip & 0xFF, h.address.port, h.answer.nick, h.answer.joined, h.answer.max_players,
             h.answer.state == DiscoveryMatch ? "match" : "lobby", discovery_has_place(h.answer) ? "" : " full");
}
