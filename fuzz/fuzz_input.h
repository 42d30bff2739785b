// Splits a fuzz input into a sequence of datagrams, each with the index of its sender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "world/world.h"

// The largest datagram any receive loop takes (the client's buffer).
constexpr size_t FuzzMaxDatagram = 4096;

// Record layout: [sender][length, two bytes little-endian][length bytes]; lengths above FuzzMaxDatagram
// are cut to it, and the last record takes what is left.
struct FuzzDatagrams {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

inline bool fuzz_next(FuzzDatagrams& in, int* sender, const uint8_t** bytes, int* len)
{
    if (in.pos + 3 > in.size) return false;
    *sender = in.data[in.pos];
    size_t n = (size_t)in.data[in.pos + 1] | (size_t)in.data[in.pos + 2] << 8;
    in.pos += 3;
    if (n > FuzzMaxDatagram) n = FuzzMaxDatagram;
    if (n > in.size - in.pos) n = in.size - in.pos;
    *bytes = in.data + in.pos;
    *len = (int)n;
    in.pos += n;
    return true;
}

inline bool fuzz_text_ok(const char* field, size_t cap)
{
    return memchr(field, 0, cap) != nullptr;
}

inline void fuzz_check(bool ok)
{
    if (!ok) __builtin_trap();
}

// Every player's text fields end inside their fields.
inline void fuzz_check_names()
{
    for (const Player& p : g_players) {
        fuzz_check(fuzz_text_ok(p.name_a, sizeof p.name_a));
        fuzz_check(fuzz_text_ok(p.name_b, sizeof p.name_b));
        fuzz_check(fuzz_text_ok(p.nick, sizeof p.nick));
    }
}
