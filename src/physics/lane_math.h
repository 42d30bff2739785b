// Four doubles a register for the tick's AVX2 lanes, and the pair test the skater and contact passes share. Only for
// files that check lanes_on() first; every function here is compiled for AVX2.
#pragma once

#include "physics/lanes.h"

#ifdef SKARVEL_TICK_LANES
#include <immintrin.h>

#include <cstdint>

#include "physics/contact.h"

typedef double D4 __attribute__((vector_size(32)));
typedef int64_t M4 __attribute__((vector_size(32)));

// |v| by clearing the sign, as fabs does.
[[gnu::target("avx2"), gnu::always_inline]] inline D4 magnitude(D4 v)
{
    return (D4)((M4)v & INT64_MAX);
}

[[gnu::target("avx2"), gnu::always_inline]] inline void meet_pairs(M4& any, D4 xa, D4 ya, D4 xb, D4 yb)
{
    const D4 dx = xa - xb, dy = ya - yb;
    any |= dx * dx + dy * dy < ContactLimitSquared;
}

// Whether any two of the slots in `groups` registers of four lie closer than the contact distance; slots that do not
// count hold NaN, which no comparison finds near. Group a against group b rotated by r lanes meets the pairs
// (4a + k, 4b + (k + r) mod 4): rotations 1 and 2 of a group against itself and all four of two groups meet every
// pair. A pair met the other way round subtracts with the sign flipped, which squares to the same bits as the
// contact pass's own test.
[[gnu::target("avx2"), gnu::always_inline]] inline bool any_pair_near(const D4* xs, const D4* ys, int groups)
{
    M4 any = {0, 0, 0, 0};
    for (int a = 0; a < groups; a++) {
        const __m256d xa = (__m256d)xs[a], ya = (__m256d)ys[a];
        meet_pairs(any, xs[a], ys[a], (D4)_mm256_permute4x64_pd(xa, 0x39), (D4)_mm256_permute4x64_pd(ya, 0x39));
        meet_pairs(any, xs[a], ys[a], (D4)_mm256_permute4x64_pd(xa, 0x4e), (D4)_mm256_permute4x64_pd(ya, 0x4e));
        for (int b = a + 1; b < groups; b++) {
            const __m256d xb = (__m256d)xs[b], yb = (__m256d)ys[b];
            meet_pairs(any, xs[a], ys[a], xs[b], ys[b]);
            meet_pairs(any, xs[a], ys[a], (D4)_mm256_permute4x64_pd(xb, 0x39), (D4)_mm256_permute4x64_pd(yb, 0x39));
            meet_pairs(any, xs[a], ys[a], (D4)_mm256_permute4x64_pd(xb, 0x4e), (D4)_mm256_permute4x64_pd(yb, 0x4e));
            meet_pairs(any, xs[a], ys[a], (D4)_mm256_permute4x64_pd(xb, 0x93), (D4)_mm256_permute4x64_pd(yb, 0x93));
        }
    }
    return !_mm256_testz_si256((__m256i)any, (__m256i)any);
}
#endif
