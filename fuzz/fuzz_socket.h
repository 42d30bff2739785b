// A socket backend for the fuzzers: the link's own receive loops take the fuzz input's datagrams, and
// what the link sends is kept for the target to look at.
#pragma once

#include <cstring>
#include <deque>
#include <vector>

#include "fuzz_input.h"
#include "net/udp.h"
#include "world/world.h"

struct FuzzPacket {
    std::vector<uint8_t> bytes;
    NetAddress peer; // sender of a waiting datagram, addressee of a sent one
};

struct FuzzSocket {
    std::deque<FuzzPacket> inbox;
    std::vector<FuzzPacket> sent;
    int64_t now_ms = 0;
    bool open = false;
};

inline FuzzSocket g_fuzz_socket;

inline const UdpBackend& fuzz_backend()
{
    static const UdpBackend backend = {
        [] {
            g_fuzz_socket.open = true;
            return 3;
        },
        [](int, NetAddress) { return true; },
        [](int) -> uint16_t { return 27960; },
        [](int, NetAddress) { return true; },
        [](int, const uint8_t* data, int len, NetAddress to) {
            g_fuzz_socket.sent.push_back(FuzzPacket{std::vector<uint8_t>(data, data + len), to});
            return true;
        },
        [](int, const uint8_t* data, int len) {
            g_fuzz_socket.sent.push_back(FuzzPacket{std::vector<uint8_t>(data, data + len), NetAddress{}});
            return true;
        },
        [](int, uint8_t* buffer, int cap, NetAddress* from) {
            if (g_fuzz_socket.inbox.empty()) return -1;
            FuzzPacket p = std::move(g_fuzz_socket.inbox.front());
            g_fuzz_socket.inbox.pop_front();
            // As the system does: a longer datagram is cut to the buffer.
            int len = (int)p.bytes.size() < cap ? (int)p.bytes.size() : cap;
            if (len > 0) memcpy(buffer, p.bytes.data(), (size_t)len);
            if (from) *from = p.peer;
            return len;
        },
        [](int, int timeout_ms) {
            if (!g_fuzz_socket.inbox.empty()) return true;
            g_fuzz_socket.now_ms += timeout_ms;
            return false;
        },
        [](int) { g_fuzz_socket.open = false; },
        [] { return g_fuzz_socket.now_ms; },
        // Tokens the same on every run, so that a crash replays.
        []() -> uint32_t { return 0x70C0000u + (uint32_t)g_fuzz_socket.sent.size() + 1u; },
    };
    return backend;
}

// A fresh fabric under the socket layer for one fuzz input.
inline void fuzz_socket_install()
{
    g_fuzz_socket = FuzzSocket{};
    udp_set_backend(&fuzz_backend());
}

inline void fuzz_socket_push(const uint8_t* bytes, int len, NetAddress from)
{
    fuzz_decode_all(bytes, len, g_world.match.player_count);
    g_fuzz_socket.inbox.push_back(FuzzPacket{std::vector<uint8_t>(bytes, bytes + len), from});
}

// The address of sender k of the input: 127.0.0.1, port 40000 + k.
inline NetAddress fuzz_sender_address(int sender)
{
    return NetAddress{NetLoopback, (uint16_t)(40000 + sender)};
}
