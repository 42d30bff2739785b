// One chained 64-bit hash of every record the match tick reads or writes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "world/world.h"

// A Murmur3-style word chain: every word is mixed on its own, so a single flipped bit anywhere changes the result.
struct HashChain {
    uint64_t h = 0x243f6a8885a308d3ull;
    uint64_t words = 0;

    void word(uint64_t w)
    {
        w *= 0x87c37b91114253d5ull;
        w = std::rotl(w, 31);
        w *= 0x4cf5ad432745937full;
        h ^= w;
        h = std::rotl(h, 27) * 5 + 0x52dce729;
        words++;
    }
    void pair(uint32_t a, uint32_t b) { word((uint64_t)a | (uint64_t)b << 32); }
    void real(double d) { word(std::bit_cast<uint64_t>(d)); }
    // Whole 8-byte words, then the rest zero-filled, then the length, so "ab" and "ab\0" differ.
    void bytes(const void* data, size_t n)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            memcpy(&w, p + i, 8);
            word(w);
        }
        if (i < n) {
            uint64_t w = 0;
            memcpy(&w, p + i, n - i);
            word(w);
        }
        word(n);
    }
    uint64_t finish() const
    {
        uint64_t x = h ^ words;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return x;
    }
};

// Every field of the players, pucks, match, spawner, random source, extras, frame sound and message ring, then the
// outbox's texts from `outbox_from` on (those before were hashed already).
void hash_records(HashChain& chain, size_t outbox_from);

// One region of record memory the hash must see, for the check that flips every byte of it.
struct RecordRegion {
    char name[32]; // the record as the code names it, "g_world.players[3]"
    void* data;
    size_t size;
};
// The regions as the records stand now (the live power-ups among them); returns how many were written.
constexpr int MaxRecordRegions = 2 * MaxPlayers + MaxPowerUps + 8;
int record_regions(RecordRegion out[MaxRecordRegions]);
