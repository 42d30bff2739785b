// The rasteriser's parts that its paths share: the constants, records and small helpers each path's file reads,
// and the path functions raster.cpp chooses between. Only the rasteriser's own files include it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/raster.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKARVEL_X86 1
#endif

namespace raster_detail {

// Slack for the rounding of a span's accumulated texture coordinates when proving they stay inside.
constexpr double TexelMargin = 1.0 / 1024.0;
// Spans up to this long keep the accumulated rounding well inside the margin.
constexpr int MaxProvenSpan = 1 << 20;
constexpr uint32_t HalfChannels = 0x7F7F7F;
// Steps below this sample each texel for several pixels in a row, which are then written as one run.
constexpr float RunStepLimit = 0.25f;

// Texel coordinate kept inside 0 … last; equal to trunc(a) wherever that is already inside.
inline int texel_clamped(double a, int last)
{
    if (!(a >= 0.0)) return 0;
    if (a >= last) return last;
    return (int)a;
}

struct SpanDest {
    uint32_t* pixels;
    int width; // also the row stride
    int rows;  // rows that may be drawn, at most SpanRows
};

template <bool Blend> inline void put_texel(uint32_t& dst, uint32_t texel, uint32_t mask_word)
{
    // A select, not a branch: sprite edges make the mask unpredictable.
    const uint32_t keep = (mask_word & 1) - 1u;
    uint32_t drawn = texel;
    if constexpr (Blend) drawn = ((dst >> 1) & HalfChannels) + ((texel >> 1) & HalfChannels);
    dst = (dst & keep) | (drawn & ~keep);
}

// The same for slivers whose last steps would leave the image: the texel is held at the image border.
template <bool Blend>
void span_clamped(uint32_t* row, int xs, int xe, double u, double v, float du, float dv, const uint32_t* texture,
                  const uint32_t* mask, int shift)
{
    const int last = (1 << shift) - 1;
    for (int c = xs; c < xe; c++) {
        u += du;
        v += dv;
        int t = (texel_clamped(v, last) << shift) + texel_clamped(u, last);
        put_texel<Blend>(row[c], texture[t], mask[t]);
    }
}

// Rows are carried in lanes, each lane stepping its own row's u and v exactly as one row alone would: the
// additions of one row stay in their order, only rows are interleaved. A block of steps fills the texel
// indices of every lane, then each lane's pixels are written from them; a lane whose row ends takes the next
// queued row, and when no more are queued the rows still open finish one at a time.
constexpr int Lanes = 4;
constexpr int BlockSteps = 32;

struct LaneState {
    alignas(32) double u[Lanes], v[Lanes], du[Lanes], dv[Lanes];
    uint32_t* out[Lanes];
    int left[Lanes];
    bool runs[Lanes];
};

// Advances every lane by steps and stores the texel index of each step, step-major: index[k * Lanes + lane].
using StepFn = void (*)(LaneState& s, int steps, int shift, int32_t* index);

// Rows in closed form. The k-th repeated addition of a float step du to a float start u equals u + k·du
// whenever every partial sum is exact: u and du are whole multiples of the finer of their two ulps g, so is
// every u + k·du, and a double holds each exactly while |u| + count·|du| stays below 2^52·g; k·du itself is
// a 24-bit mantissa times k < 2^29, exact too. Such a row's samples are independent of one another, so they
// are computed side by side along the row, and the part of the row that cannot reach an opaque texel is
// found directly instead of being stepped through.
__attribute__((always_inline)) inline double float_ulp(float x)
{
    if (x == 0.0f) return INFINITY;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int field = (int)((bits >> 23) & 0xFF);
    // 2^(field − 150) for normal floats, 2^−149 for subnormals, built as a double's exponent field.
    const uint64_t exponent = (uint64_t)(field == 0 ? 1023 - 149 : 1023 - 150 + field);
    const uint64_t pattern = exponent << 52;
    double ulp;
    std::memcpy(&ulp, &pattern, sizeof ulp);
    return ulp;
}

__attribute__((always_inline)) inline bool closed_form_exact(float u, float du, int count)
{
    if (count > MaxProvenSpan) return false;
    const double gu = float_ulp(u), gd = float_ulp(du);
    const double g = gu < gd ? gu : gd;
    if (g == INFINITY) return true; // both zero
    return (double)std::fabs(u) + (double)count * std::fabs(du) < g * 0x1p52;
}

struct TexelBox {
    int c0, c1, r0, r1; // inclusive; c0 > c1 when no texel is opaque
    // The opaque texels' extremes along the diagonals, c + r in s0 … s1 and c − r in d0 … d1: with the
    // rectangle, an octagon round them that a diagonal sprite (a bat, an axe) fills far better.
    int s0, s1, d0, d1;
};

// The rectangle and octagon of the opaque texels, built a row of bits at a time (two words for the widest
// mask scanned).
struct BoxBuilder {
    TexelBox box;
    uint64_t columns[2] = {0, 0};
    explicit BoxBuilder(int size) : box{size, -1, size, -1, 2 * size, -1, size, -size} {}
    void row(int r, uint64_t low, uint64_t high)
    {
        if (!(low | high)) return;
        columns[0] |= low;
        columns[1] |= high;
        const int first = low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(high);
        const int last = high ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(low);
        if (box.r0 > r) box.r0 = r;
        box.r1 = r;
        box.s0 = std::min(box.s0, first + r);
        box.s1 = std::max(box.s1, last + r);
        box.d0 = std::min(box.d0, first - r);
        box.d1 = std::max(box.d1, last - r);
    }
    TexelBox done()
    {
        if (columns[0] | columns[1]) {
            box.c0 = columns[0] ? __builtin_ctzll(columns[0]) : 64 + __builtin_ctzll(columns[1]);
            box.c1 = columns[1] ? 127 - __builtin_clzll(columns[1]) : 63 - __builtin_clzll(columns[0]);
        }
        return box;
    }
};

// A texture and its mask as one word a texel, for the gathering writer (see shown_texels).
constexpr int MaxShownShift = 6;
constexpr uint32_t ShownTransparent = 0xFF000000; // the pictures' texels are 24-bit: none is this
struct KeptShown {
    const uint32_t* texture;
    const uint32_t* mask;
    int shift;
    uint64_t epoch;
    bool usable; // false when an opaque texel holds the transparent word
    TexelBox box; // the mask's, found in the same pass
    alignas(32) uint32_t texels[1 << (2 * MaxShownShift)];
};

// Texel indices of samples k … k + n − 1 in closed form; up to three entries past n may be written too.
using IndexFn = void (*)(double u, double v, double du, double dv, int k, int n, int shift, int32_t* index);

// The first sample j in lo … hi whose value has reached texel column n (going up: x ≥ n) or left it
// (going down: x < n + 1 ... passed as edge); hi when none has. Each boundary is settled on its own from the
// closed form, so the boundaries of one row do not wait for one another.
inline int boundary(double u, double du, double per, double edge, int lo, int hi)
{
    auto passed = [&](int j) {
        const double x = u + (double)j * du;
        return du > 0.0 ? x >= edge : x < edge;
    };
    // Truncation plus one instead of a ceiling: an estimate either way, and no library call.
    const double guess = (edge - u) * per;
    int j = guess > (double)lo ? (guess < (double)hi ? (int)guess + 1 : hi) : lo;
    while (j > lo && passed(j - 1)) j--;
    while (j < hi && !passed(j)) j++;
    return j;
}

// ends[i] for i below n: the first sample of column first + (i + 1)·step, where x reaches that column going
// up or falls below the current one going down.
using ColumnEndsFn = void (*)(double u, double du, double per, int first, int step, int n, int lo, int hi, int* ends);

// A started row inside the image that may reach the rectangle: closed form, or queued for the lanes.
template <bool Blend> struct RowFinish {
    const SpanDest& dest;
    const TexelBox& box;
    const KeptShown* shown;
    IndexFn index_of;
    const uint32_t* texture;
    const uint32_t* mask;
    int shift;
    int& jobs;
    void operator()(int r, int xs, int xe, float uL, float vL, float du, float dv) const;
};
extern template struct RowFinish<false>;
extern template struct RowFinish<true>;

// The paths' loops, in raster_portable.cpp, raster_sse2.cpp and raster_avx2.cpp.
void step_portable(LaneState& s, int steps, int shift, int32_t* index);
void index_portable(double u, double v, double du, double dv, int k, int n, int shift, int32_t* index);
void column_ends_portable(double u, double du, double per, int first, int step, int n, int lo, int hi, int* ends);

#ifdef SKARVEL_X86
void step_sse2(LaneState& s, int steps, int shift, int32_t* index);
void index_sse2(double u, double v, double du, double dv, int k, int n, int shift, int32_t* index);

__attribute__((target("avx2"))) void step_avx2(LaneState& s, int steps, int shift, int32_t* index);
__attribute__((target("avx2"))) void index_avx2(double u, double v, double du, double dv, int k, int n, int shift,
                                                int32_t* index);
__attribute__((target("avx2"))) void column_ends_avx2(double u, double du, double per, int first, int step, int n,
                                                      int lo, int hi, int* ends);
__attribute__((target("avx2"))) bool merge_image(const uint32_t* texture, const uint32_t* mask, int shift,
                                                 uint32_t* merged, TexelBox& box);
template <bool Blend>
__attribute__((target("avx2"))) void span_gather_avx2(uint32_t* out, int k0, int k1, double u, double v, double du,
                                                      double dv, const uint32_t* texture, const uint32_t* mask,
                                                      int shift);
template <bool Blend>
__attribute__((target("avx2"))) void span_shown_avx2_call(uint32_t* out, int k0, int k1, double u, double v,
                                                          double du, double dv, const uint32_t* shown, int shift);
template <bool Blend>
__attribute__((target("avx2"))) int row_blocks_avx2(const SpanDest& dest, int r, int bottom, float width, int size,
                                                    const TexelBox& box, const KeptShown* shown,
                                                    const uint32_t* texture, const uint32_t* mask, int shift,
                                                    const RowFinish<Blend>& finish);
__attribute__((target("avx2"))) double walk_rows_avx2(const EdgeEnd& s, float dx, float du, float dv, float ye,
                                                      float* table_x, float* table_u, float* table_v);
#endif

} // namespace raster_detail
