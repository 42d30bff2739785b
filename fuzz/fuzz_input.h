// Splits a fuzz input into a sequence of datagrams, each with the index of its sender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/wire.h"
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

// Every decoder on an exact copy of the datagram. The receive loops read out of the link's fixed buffers,
// where a read past the datagram stays inside the buffer and AddressSanitizer cannot see it; here the
// copy ends where the datagram does.
inline void fuzz_decode_all(const uint8_t* bytes, int len, int player_count)
{
    std::vector<uint8_t> copy(bytes, bytes + len);
    const uint8_t* in = copy.data();
    JoinMsg join;
    LobbyListMsg lobby;
    SlotListMsg slots;
    PositionListMsg positions;
    ShortMsg short_msg;
    AnnouncementMsg announcement;
    SnapshotMsg snapshot;
    (void)join_decode(in, len, &join);
    (void)lobby_list_decode(in, len, &lobby);
    (void)slot_list_decode(in, len, &slots);
    (void)position_list_decode(in, len, &positions);
    (void)short_decode(in, len, &short_msg);
    (void)announcement_decode(in, len, &announcement);
    (void)snapshot_decode(in, len, player_count, &snapshot);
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
    for (const Player& p : g_world.players) {
        fuzz_check(fuzz_text_ok(p.name_a, sizeof p.name_a));
        fuzz_check(fuzz_text_ok(p.name_b, sizeof p.name_b));
        fuzz_check(fuzz_text_ok(p.nick, sizeof p.nick));
    }
}
