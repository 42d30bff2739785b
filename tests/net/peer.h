// A bare UDP socket on the loopback interface that plays the other end of a link in the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/udp.h"
#include "net/wire.h"

struct Peer {
    int sock = -1;
    NetAddress address{};

    Peer()
    {
        sock = udp_open();
        udp_bind_address(sock, NetAddress{NetLoopback, 0});
        address = NetAddress{NetLoopback, udp_local_port(sock)};
    }
    ~Peer() { udp_close(sock); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool send(uint16_t port, const std::vector<uint8_t>& bytes) const
    {
        return udp_send_to(sock, bytes.data(), (int)bytes.size(), NetAddress{NetLoopback, port});
    }
    bool send(uint16_t port, const std::string& text_with_nul) const
    {
        return send(port, std::vector<uint8_t>(text_with_nul.begin(), text_with_nul.end()));
    }
    // The next datagram, waiting at most timeout_ms; empty with ok false when none came.
    std::vector<uint8_t> receive(bool* ok = nullptr, int timeout_ms = 1000, NetAddress* from = nullptr) const
    {
        uint8_t buf[4096];
        int len = -1;
        if (udp_wait(sock, timeout_ms)) len = udp_receive(sock, buf, sizeof buf, from);
        if (ok) *ok = len >= 0;
        return len < 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(buf, buf + len);
    }
    // True when nothing is waiting after a short grace.
    bool silent(int timeout_ms = 30) const { return !udp_wait(sock, timeout_ms); }
    void drain() const
    {
        uint8_t buf[4096];
        while (udp_receive(sock, buf, sizeof buf, nullptr) >= 0) {
        }
    }
};

inline std::vector<uint8_t> join_bytes(const char* a, const char* b, const char* nick)
{
    std::string s = std::string("c") + a + " " + b + " " + nick;
    return std::vector<uint8_t>((const uint8_t*)s.c_str(), (const uint8_t*)s.c_str() + s.size() + 1);
}

// The nonce the tests' marked joins carry unless they name one.
constexpr uint32_t PeerNonce = 0x5EED0001u;

// The join our client sends: the plain one with our marker and the nonce after its NUL.
inline std::vector<uint8_t> marked_join_bytes(const char* a, const char* b, const char* nick,
                                              uint32_t nonce = PeerNonce)
{
    std::vector<uint8_t> bytes = join_bytes(a, b, nick);
    bytes.insert(bytes.end(), JoinMarker, JoinMarker + sizeof JoinMarker);
    bytes.push_back(LinkVersion);
    for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(nonce >> (8 * i)));
    return bytes;
}

// A refusal as our host sends it in answer to something that carried nonce.
inline std::vector<uint8_t> refusal_bytes(Refusal reason, uint32_t nonce = PeerNonce)
{
    std::vector<uint8_t> bytes = {WireRefusal, (uint8_t)reason};
    for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(nonce >> (8 * i)));
    return bytes;
}

// Our keep-alive for a slot, with the nonce (and no token: the tests' peers seldom hold one).
inline std::vector<uint8_t> keep_alive_bytes(int slot, uint32_t nonce = PeerNonce)
{
    std::vector<uint8_t> bytes = {WireKeepAlive, (uint8_t)slot};
    for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(nonce >> (8 * i)));
    return bytes;
}
