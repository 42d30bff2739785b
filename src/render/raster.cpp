// The span rasteriser (edge tables, masked affine texture fill, half-strength blend) and the line drawer.
#include "render/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKARVEL_X86 1
#endif

#include "render/framebuffer.h"

PolygonVertices g_polygon;
SpanTables g_spans;

namespace {

// Rows further above the destination than this are jumped over instead of stepped through, so a wild
// vertex cannot stall the frame; every realistic edge is stepped row by row.
constexpr double MaxSteppedRows = SpanRows;
// Integer conversions of values that may lie far outside any image stay within this range.
constexpr double CoordinateLimit = 1e9;
// Lines longer than this many pixels are garbage from a corrupt position and are not drawn.
constexpr float MaxLineSteps = 65536.0f;
// Slack for the rounding of a span's accumulated texture coordinates when proving they stay inside.
constexpr double TexelMargin = 1.0 / 1024.0;
constexpr int MaxTextureShift = 12;
// Spans up to this long keep the accumulated rounding well inside the margin.
constexpr int MaxProvenSpan = 1 << 20;
constexpr uint32_t HalfChannels = 0x7F7F7F;
constexpr uint32_t LineColour = 0x000000;

int trunc_clamped(double value)
{
    if (!(value > -CoordinateLimit)) return (int)-CoordinateLimit;
    if (value > CoordinateLimit) return (int)CoordinateLimit;
    return (int)value;
}

bool finite_end(const EdgeEnd& e)
{
    return std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.u) && std::isfinite(e.v);
}

// Texel coordinate kept inside 0 … last; equal to trunc(a) wherever that is already inside.
int texel_clamped(double a, int last)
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

// Stepping happens before sampling, so the first pixel samples at uL + du.
template <bool Blend>
void span_inside(uint32_t* out, int count, double& u, double& v, double du, double dv, const uint32_t* texture,
                 const uint32_t* mask, int shift)
{
    for (int c = 0; c < count; c++) {
        u += du;
        v += dv;
        int t = ((int)v << shift) + (int)u;
        put_texel<Blend>(out[c], texture[t], mask[t]);
    }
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

// The least and greatest of the samples u + du and u + count·du. Repeated addition of one step is monotone, so
// every sample u + k·du, k = 1 … count, lies between the first and the last, and the last differs from
// u + count·du by far less than the margin.
struct SampleBounds {
    double lo, hi;
};

inline SampleBounds sample_bounds(double u, float du, int count)
{
    const double first = u + du;
    const double last = u + (double)count * du;
    return first < last ? SampleBounds{first, last} : SampleBounds{last, first};
}

// Whether every sample truncates into 0 … size − 1.
inline bool samples_inside(const SampleBounds& b, int count, int size)
{
    return count <= MaxProvenSpan && b.lo >= TexelMargin && b.hi <= size - TexelMargin;
}

// Whether no sample of a row inside the image can truncate into lo … hi: all lie below lo, or at hi + 1 and
// above. Such a row samples only transparent texels around an opaque rectangle, and leaves its pixels alone.
inline bool samples_miss(const SampleBounds& b, int lo, int hi)
{
    return b.hi + TexelMargin < (double)lo || b.lo - TexelMargin >= (double)hi + 1.0;
}

// Steps below this sample each texel for several pixels in a row, which are then written as one run.
constexpr float RunStepLimit = 0.25f;

// A span whose every sample is proven inside the image, queued so that several rows step side by side.
struct SpanJob {
    uint32_t* out;
    int count;
    double u, v, du, dv;
    bool runs;
};
SpanJob g_jobs[SpanRows];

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

void step_portable(LaneState& s, int steps, int shift, int32_t* index)
{
    for (int k = 0; k < steps; k++) {
        for (int i = 0; i < Lanes; i++) {
            s.u[i] += s.du[i];
            s.v[i] += s.dv[i];
            index[k * Lanes + i] = ((int)s.v[i] << shift) + (int)s.u[i];
        }
    }
}

#ifdef SKARVEL_X86
// Both packs keep each lane's additions in the scalar order; the truncations equal (int) for the proven range.
void step_sse2(LaneState& s, int steps, int shift, int32_t* index)
{
    __m128d u0 = _mm_load_pd(s.u), u1 = _mm_load_pd(s.u + 2);
    __m128d v0 = _mm_load_pd(s.v), v1 = _mm_load_pd(s.v + 2);
    const __m128d du0 = _mm_load_pd(s.du), du1 = _mm_load_pd(s.du + 2);
    const __m128d dv0 = _mm_load_pd(s.dv), dv1 = _mm_load_pd(s.dv + 2);
    const __m128i by = _mm_cvtsi32_si128(shift);
    for (int k = 0; k < steps; k++) {
        u0 = _mm_add_pd(u0, du0);
        u1 = _mm_add_pd(u1, du1);
        v0 = _mm_add_pd(v0, dv0);
        v1 = _mm_add_pd(v1, dv1);
        __m128i iu = _mm_unpacklo_epi64(_mm_cvttpd_epi32(u0), _mm_cvttpd_epi32(u1));
        __m128i iv = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v0), _mm_cvttpd_epi32(v1));
        _mm_store_si128((__m128i*)(index + k * Lanes), _mm_add_epi32(_mm_sll_epi32(iv, by), iu));
    }
    _mm_store_pd(s.u, u0);
    _mm_store_pd(s.u + 2, u1);
    _mm_store_pd(s.v, v0);
    _mm_store_pd(s.v + 2, v1);
}

__attribute__((target("avx2"))) void step_avx2(LaneState& s, int steps, int shift, int32_t* index)
{
    __m256d u = _mm256_load_pd(s.u), v = _mm256_load_pd(s.v);
    const __m256d du = _mm256_load_pd(s.du), dv = _mm256_load_pd(s.dv);
    const __m128i by = _mm_cvtsi32_si128(shift);
    for (int k = 0; k < steps; k++) {
        u = _mm256_add_pd(u, du);
        v = _mm256_add_pd(v, dv);
        __m128i iu = _mm256_cvttpd_epi32(u);
        __m128i iv = _mm256_cvttpd_epi32(v);
        _mm_store_si128((__m128i*)(index + k * Lanes), _mm_add_epi32(_mm_sll_epi32(iv, by), iu));
    }
    _mm256_store_pd(s.u, u);
    _mm256_store_pd(s.v, v);
}
#endif

RasterPath best_path()
{
#ifdef SKARVEL_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return RasterPath::Avx2;
    return RasterPath::Sse2;
#else
    return RasterPath::Portable;
#endif
}

// SKARVEL_PORTABLE=1 in the environment forces the plain C++ path, to compare it with the vector ones.
RasterPath initial_path()
{
    const char* forced = std::getenv("SKARVEL_PORTABLE");
    if (forced && *forced && std::strcmp(forced, "0") != 0) return RasterPath::Portable;
    return best_path();
}

RasterPath g_path = initial_path();

StepFn step_fn()
{
    switch (g_path) {
#ifdef SKARVEL_X86
    case RasterPath::Avx2:
        return step_avx2;
    case RasterPath::Sse2:
        return step_sse2;
#endif
    default:
        return step_portable;
    }
}

// Pixel k of out shows texel index[k * stride].
template <bool Blend>
void write_indexed(uint32_t* out, const int32_t* index, int stride, int steps, const uint32_t* texture,
                   const uint32_t* mask)
{
    for (int k = 0; k < steps; k++) {
        int t = index[k * stride];
        put_texel<Blend>(out[k], texture[t], mask[t]);
    }
}

inline void fill_run(uint32_t* out, int n, uint32_t texel)
{
    int c = 0;
#ifdef SKARVEL_X86
    const __m128i four = _mm_set1_epi32((int)texel);
    for (; c + 4 <= n; c += 4) _mm_storeu_si128((__m128i*)(out + c), four);
#endif
    for (; c < n; c++) out[c] = texel;
}

// Magnified rows: equal indices in a row are one texel, fetched once and written as a run.
template <bool Blend>
void write_indexed_runs(uint32_t* out, const int32_t* index, int stride, int steps, const uint32_t* texture,
                        const uint32_t* mask)
{
    int k = 0;
    while (k < steps) {
        const int t = index[k * stride];
        int end = k + 1;
        while (end < steps && index[end * stride] == t) end++;
        if (mask[t] & 1) {
            const uint32_t texel = texture[t];
            if constexpr (Blend) {
                const uint32_t half = (texel >> 1) & HalfChannels;
                for (int c = k; c < end; c++) out[c] = ((out[c] >> 1) & HalfChannels) + half;
            } else {
                fill_run(out + k, end - k, texel);
            }
        }
        k = end;
    }
}

template <bool Blend> void run_lanes(StepFn step, int n, const uint32_t* texture, const uint32_t* mask, int shift)
{
    LaneState s;
    alignas(32) int32_t index[BlockSteps * Lanes];
    int next = 0;
    auto load = [&](int i) {
        const SpanJob& j = g_jobs[next++];
        s.u[i] = j.u;
        s.v[i] = j.v;
        s.du[i] = j.du;
        s.dv[i] = j.dv;
        s.out[i] = j.out;
        s.left[i] = j.count;
        s.runs[i] = j.runs;
    };
    if (n >= Lanes) {
        for (int i = 0; i < Lanes; i++) load(i);
        for (;;) {
            int steps = BlockSteps;
            for (int i = 0; i < Lanes; i++) steps = s.left[i] < steps ? s.left[i] : steps;
            step(s, steps, shift, index);
            bool refilled = true;
            for (int i = 0; i < Lanes; i++) {
                if (s.runs[i])
                    write_indexed_runs<Blend>(s.out[i], index + i, Lanes, steps, texture, mask);
                else
                    write_indexed<Blend>(s.out[i], index + i, Lanes, steps, texture, mask);
                s.out[i] += steps;
                s.left[i] -= steps;
            }
            for (int i = 0; i < Lanes && refilled; i++) {
                if (s.left[i] > 0) continue;
                if (next < n)
                    load(i);
                else
                    refilled = false;
            }
            if (!refilled) break;
        }
        for (int i = 0; i < Lanes; i++) {
            if (s.left[i] > 0)
                span_inside<Blend>(s.out[i], s.left[i], s.u[i], s.v[i], s.du[i], s.dv[i], texture, mask, shift);
        }
    }
    for (; next < n; next++) {
        SpanJob& j = g_jobs[next];
        span_inside<Blend>(j.out, j.count, j.u, j.v, j.du, j.dv, texture, mask, shift);
    }
}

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

// Masks up to this size are scanned for their opaque rectangle on every polygon; larger ones count as opaque.
constexpr int MaxScannedShift = 7;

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

TexelBox opaque_box(const uint32_t* mask, int shift)
{
    const int size = 1 << shift;
    if (shift > MaxScannedShift) return {0, size - 1, 0, size - 1, 0, 2 * size - 2, 1 - size, size - 1};
    BoxBuilder builder(size);
    for (int r = 0; r < size; r++) {
        const uint32_t* row = mask + (r << shift);
        uint64_t bits[2] = {0, 0};
        int c = 0;
#ifdef SKARVEL_X86
        for (; c + 4 <= size; c += 4) {
            const __m128i m = _mm_slli_epi32(_mm_loadu_si128((const __m128i*)(row + c)), 31);
            bits[c >> 6] |= (uint64_t)_mm_movemask_ps(_mm_castsi128_ps(m)) << (c & 63);
        }
#endif
        for (; c < size; c++) bits[c >> 6] |= (uint64_t)(row[c] & 1) << (c & 63);
        builder.row(r, bits[0], bits[1]);
    }
    return builder.done();
}

// A frame draws few masks many times: each one's rectangle is scanned once a frame (see picture_epoch).
constexpr int KeptBoxCount = 32;
struct KeptBox {
    const uint32_t* mask;
    int shift;
    uint64_t epoch;
    TexelBox box;
};
struct KeptBoxes {
    KeptBox entry[KeptBoxCount];
    int next;
};
KeptBoxes g_kept_boxes;

TexelBox opaque_box_kept(const uint32_t* mask, int shift)
{
    const uint64_t epoch = picture_epoch();
    for (const KeptBox& k : g_kept_boxes.entry)
        if (k.epoch == epoch && k.mask == mask && k.shift == shift) return k.box;
    KeptBox& k = g_kept_boxes.entry[g_kept_boxes.next];
    g_kept_boxes.next = (g_kept_boxes.next + 1) % KeptBoxCount;
    k = {mask, shift, epoch, opaque_box(mask, shift)};
    return k.box;
}

// A texture and its mask as one word a texel, for the gathering writer: the texel where the mask is opaque, else a
// word no opaque texel holds, so one gather tells both. Kept once a frame like the rectangles, and only the
// whole image is filled, since a row's samples are cut to the opaque octagon only within a sample either side.
constexpr int MaxShownShift = 6;
constexpr int KeptShownCount = 24;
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
struct KeptShownTable {
    KeptShown entry[KeptShownCount];
    int next;
};
KeptShownTable g_kept_shown;

#ifdef SKARVEL_X86
// The whole image, eight texels at a time (the rows are at least eight long here), and the mask's rectangle
// and octagon; false when an opaque texel holds the transparent word.
__attribute__((target("avx2"))) bool merge_image(const uint32_t* texture, const uint32_t* mask, int shift,
                                                 uint32_t* merged, TexelBox& box)
{
    const __m256i clear = _mm256_set1_epi32((int)ShownTransparent);
    __m256i clash = _mm256_setzero_si256();
    const int size = 1 << shift;
    BoxBuilder builder(size);
    for (int r = 0; r < size; r++) {
        uint64_t bits = 0;
        for (int c = 0; c < size; c += 8) {
            const int i = (r << shift) + c;
            const __m256i t = _mm256_loadu_si256((const __m256i*)(texture + i));
            const __m256i opaque =
                _mm256_srai_epi32(_mm256_slli_epi32(_mm256_loadu_si256((const __m256i*)(mask + i)), 31), 31);
            clash = _mm256_or_si256(clash, _mm256_and_si256(opaque, _mm256_cmpeq_epi32(t, clear)));
            _mm256_store_si256((__m256i*)(merged + i), _mm256_blendv_epi8(clear, t, opaque));
            bits |= (uint64_t)_mm256_movemask_ps(_mm256_castsi256_ps(opaque)) << c;
        }
        builder.row(r, bits, 0);
    }
    box = builder.done();
    return _mm256_testz_si256(clash, clash);
}
#endif

// Null when the texture has an opaque texel equal to the transparent word, or is larger than the table holds.
const KeptShown* shown_texels(const uint32_t* texture, const uint32_t* mask, int shift)
{
#ifndef SKARVEL_X86
    return nullptr;
#endif
    if (shift > MaxShownShift || shift < 3) return nullptr;
    const uint64_t epoch = picture_epoch();
    for (const KeptShown& k : g_kept_shown.entry)
        if (k.epoch == epoch && k.texture == texture && k.mask == mask && k.shift == shift)
            return k.usable ? &k : nullptr;
    KeptShown& k = g_kept_shown.entry[g_kept_shown.next];
    g_kept_shown.next = (g_kept_shown.next + 1) % KeptShownCount;
    k.texture = texture;
    k.mask = mask;
    k.shift = shift;
    k.epoch = epoch;
    k.usable = merge_image(texture, mask, shift, k.texels, k.box);
    return k.usable ? &k : nullptr;
}

// The first sample k in 1 … count whose value satisfies a test that, along the row, turns from false to true
// once; count + 1 when none does. The estimate is only a start: the answer is settled on exact values.
template <class Test> int first_sample(Test test, double estimate, int count)
{
    // Truncation plus one stands in for the ceiling (no library call); the walks below settle the rest.
    int k = estimate >= 1.0 ? (estimate < (double)count ? (int)estimate + 1 : count + 1) : 1;
    while (k > 1 && test(k - 1)) k--;
    while (k <= count && !test(k)) k++;
    return k;
}

// Samples k0 … k1 − 1 of u + k·du, k from 1 to count, whose truncation lies in lo … hi. Inside the image
// every value is positive, so truncation is the floor and x < hi + 1 means trunc(x) ≤ hi.
void samples_within(double u, double du, int lo, int hi, int count, int* k0, int* k1)
{
    const double a = lo, b = (double)hi + 1.0;
    auto x = [&](int k) { return u + (double)k * du; };
    if (du == 0.0) {
        bool in = u >= a && u < b;
        *k0 = 1;
        *k1 = in ? count + 1 : 1;
        return;
    }
    const double per = 1.0 / du; // estimates only; one division for both ends
    if (du > 0.0) {
        *k0 = first_sample([&](int k) { return x(k) >= a; }, (a - u) * per, count);
        *k1 = first_sample([&](int k) { return x(k) >= b; }, (b - u) * per, count);
    } else {
        *k0 = first_sample([&](int k) { return x(k) < b; }, (b - u) * per, count);
        *k1 = first_sample([&](int k) { return x(k) < a; }, (a - u) * per, count);
    }
}

constexpr int RowBlock = 64;

// Texel indices of samples k … k + n − 1 in closed form; up to three entries past n may be written too.
using IndexFn = void (*)(double u, double v, double du, double dv, int k, int n, int shift, int32_t* index);

void index_portable(double u, double v, double du, double dv, int k, int n, int shift, int32_t* index)
{
    for (int j = 0; j < n; j++) {
        double kk = (double)(k + j);
        index[j] = ((int)(v + kk * dv) << shift) + (int)(u + kk * du);
    }
}

#ifdef SKARVEL_X86
__attribute__((target("avx2"))) void index_avx2(double u, double v, double du, double dv, int k, int n, int shift,
                                                int32_t* index)
{
    const __m256d vu = _mm256_set1_pd(u), vv = _mm256_set1_pd(v);
    const __m256d vdu = _mm256_set1_pd(du), vdv = _mm256_set1_pd(dv);
    const __m256d four = _mm256_set1_pd(4.0);
    const __m128i by = _mm_cvtsi32_si128(shift);
    __m256d kk = _mm256_setr_pd(k, k + 1.0, k + 2.0, k + 3.0);
    for (int j = 0; j < n; j += 4) {
        // Multiply, then add: two roundings, as the scalar line has; nothing is fused.
        __m128i iu = _mm256_cvttpd_epi32(_mm256_add_pd(vu, _mm256_mul_pd(kk, vdu)));
        __m128i iv = _mm256_cvttpd_epi32(_mm256_add_pd(vv, _mm256_mul_pd(kk, vdv)));
        _mm_storeu_si128((__m128i*)(index + j), _mm_add_epi32(_mm_sll_epi32(iv, by), iu));
        kk = _mm256_add_pd(kk, four);
    }
}

void index_sse2(double u, double v, double du, double dv, int k, int n, int shift, int32_t* index)
{
    const __m128d vu = _mm_set1_pd(u), vv = _mm_set1_pd(v);
    const __m128d vdu = _mm_set1_pd(du), vdv = _mm_set1_pd(dv);
    const __m128d four = _mm_set1_pd(4.0);
    const __m128i by = _mm_cvtsi32_si128(shift);
    __m128d k0 = _mm_setr_pd(k, k + 1.0), k1 = _mm_setr_pd(k + 2.0, k + 3.0);
    for (int j = 0; j < n; j += 4) {
        __m128i iu = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(vu, _mm_mul_pd(k0, vdu))),
                                        _mm_cvttpd_epi32(_mm_add_pd(vu, _mm_mul_pd(k1, vdu))));
        __m128i iv = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(vv, _mm_mul_pd(k0, vdv))),
                                        _mm_cvttpd_epi32(_mm_add_pd(vv, _mm_mul_pd(k1, vdv))));
        _mm_storeu_si128((__m128i*)(index + j), _mm_add_epi32(_mm_sll_epi32(iv, by), iu));
        k0 = _mm_add_pd(k0, four);
        k1 = _mm_add_pd(k1, four);
    }
}
#endif

IndexFn index_fn()
{
    switch (g_path) {
#ifdef SKARVEL_X86
    case RasterPath::Avx2:
        return index_avx2;
    case RasterPath::Sse2:
        return index_sse2;
#endif
    default:
        return index_portable;
    }
}

// The first sample after k, and before limit, whose truncation differs from sample k's; limit when none does.
// Values are positive here, so truncation is the floor, and it moves one way along the row.
int next_change(double u, double du, double per, int k, int limit)
{
    if (du == 0.0) return limit;
    const double at = u + (double)k * du;
    const double edge = du > 0.0 ? std::floor(at) + 1.0 : std::floor(at);
    auto changed = [&](int j) {
        const double x = u + (double)j * du;
        return du > 0.0 ? x >= edge : x < edge;
    };
    const double guess = std::ceil((double)k + (edge - at) * per);
    int j = guess > (double)k + 1.0 ? (guess < (double)limit ? (int)guess : limit) : k + 1;
    while (j > k + 1 && changed(j - 1)) j--;
    while (j < limit && !changed(j)) j++;
    return j;
}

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

void column_ends_portable(double u, double du, double per, int first, int step, int n, int lo, int hi, int* ends)
{
    for (int i = 0; i < n; i++) {
        const int col = first + i * step;
        ends[i] = boundary(u, du, per, step > 0 ? (double)col + 1.0 : (double)col, lo, hi);
    }
}

#ifdef SKARVEL_X86
// Four columns at a time: the estimate is checked on exact values in the lanes, and a lane whose estimate is
// not right at once is settled by the scalar search, so the answers are the portable ones.
__attribute__((target("avx2"))) void column_ends_avx2(double u, double du, double per, int first, int step, int n,
                                                      int lo, int hi, int* ends)
{
    const __m256d vu = _mm256_set1_pd(u), vdu = _mm256_set1_pd(du), vper = _mm256_set1_pd(per);
    const __m256d vlo = _mm256_set1_pd((double)lo), vhi = _mm256_set1_pd((double)hi), one = _mm256_set1_pd(1.0);
    const __m256d up = _mm256_castsi256_pd(_mm256_set1_epi64x(du > 0.0 ? -1 : 0));
    const double first_edge = step > 0 ? (double)first + 1.0 : (double)first;
    const __m256d four = _mm256_set1_pd(4.0 * step);
    __m256d edge = _mm256_add_pd(_mm256_set1_pd(first_edge), _mm256_setr_pd(0.0, step, 2.0 * step, 3.0 * step));
    int i = 0;
    for (; i + 4 <= n; i += 4, edge = _mm256_add_pd(edge, four)) {
        // j = trunc(guess) + 1, held inside lo … hi, as the scalar search starts.
        const __m256d guess = _mm256_mul_pd(_mm256_sub_pd(edge, vu), vper);
        __m256d j = _mm256_add_pd(_mm256_round_pd(guess, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), one);
        const __m256d below = _mm256_cmp_pd(guess, vlo, _CMP_NGT_UQ), above = _mm256_cmp_pd(guess, vhi, _CMP_NLT_UQ);
        j = _mm256_blendv_pd(_mm256_blendv_pd(j, vhi, above), vlo, below);
        // passed(k): x(k) >= edge going up, x(k) < edge going down. Right at once when passed(j) (or j = hi)
        // and not passed(j − 1) (or j = lo).
        const __m256d xj = _mm256_add_pd(vu, _mm256_mul_pd(j, vdu));
        const __m256d xb = _mm256_add_pd(vu, _mm256_mul_pd(_mm256_sub_pd(j, one), vdu));
        const __m256d passed_j =
            _mm256_blendv_pd(_mm256_cmp_pd(xj, edge, _CMP_LT_OQ), _mm256_cmp_pd(xj, edge, _CMP_GE_OQ), up);
        const __m256d passed_before =
            _mm256_blendv_pd(_mm256_cmp_pd(xb, edge, _CMP_LT_OQ), _mm256_cmp_pd(xb, edge, _CMP_GE_OQ), up);
        const __m256d at_hi = _mm256_cmp_pd(j, vhi, _CMP_EQ_OQ), at_lo = _mm256_cmp_pd(j, vlo, _CMP_EQ_OQ);
        const __m128i ji = _mm256_cvttpd_epi32(j);
        _mm_storeu_si128((__m128i*)(ends + i), ji);
        const __m256d fine = _mm256_and_pd(
            _mm256_or_pd(passed_j, at_hi),
            _mm256_or_pd(_mm256_andnot_pd(passed_before, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))), at_lo));
        int bad = ~_mm256_movemask_pd(fine) & 0xF;
        while (bad) {
            const int lane = __builtin_ctz(bad);
            bad &= bad - 1;
            const int col = first + (i + lane) * step;
            ends[i + lane] = boundary(u, du, per, step > 0 ? (double)col + 1.0 : (double)col, lo, hi);
        }
    }
    column_ends_portable(u, du, per, first + i * step, step, n - i, lo, hi, ends + i);
}
#endif

ColumnEndsFn column_ends_fn()
{
#ifdef SKARVEL_X86
    if (g_path == RasterPath::Avx2) return column_ends_avx2;
#endif
    return column_ends_portable;
}

// A magnified row whose v stays in one texel row: only u moves, through whole texel columns in turn.
template <bool Blend>
void span_columns(uint32_t* out, int k0, int k1, double u, double du, int row_index, const uint32_t* texture,
                  const uint32_t* mask)
{
    const int first = (int)(u + (double)k0 * du), last = (int)(u + (double)(k1 - 1) * du);
    const int step = du > 0.0 ? 1 : -1;
    const double per = du == 0.0 ? 0.0 : 1.0 / du;
    const int columns = (last - first) * step + 1;
    // Every column's end first, none waiting for another, then the runs: the two loops keep the run lengths'
    // unpredictable branches out of the searches.
    alignas(32) int ends[(1 << MaxTextureShift) + 4];
    column_ends_fn()(u, du, per, first, step, columns - 1, k0 + 1, k1, ends);
    ends[columns - 1] = k1;
    int start = k0;
    for (int i = 0; i < columns; i++) {
        const int end = ends[i];
        if (end <= start) continue;
        const int t = row_index + first + i * step;
        if (mask[t] & 1) {
            const uint32_t texel = texture[t];
            uint32_t* p = out + (start - 1);
            if constexpr (Blend) {
                const uint32_t half = (texel >> 1) & HalfChannels;
                for (int c = 0; c < end - start; c++) p[c] = ((p[c] >> 1) & HalfChannels) + half;
            } else {
                fill_run(p, end - start, texel);
            }
        }
        start = end;
    }
}

// Magnified rows in closed form: each run of samples in one texel is found by its two ends and written whole.
template <bool Blend>
void span_closed_runs(uint32_t* out, int k0, int k1, double u, double v, double du, double dv, const uint32_t* texture,
                      const uint32_t* mask, int shift)
{
    if ((int)(v + (double)k0 * dv) == (int)(v + (double)(k1 - 1) * dv)) {
        span_columns<Blend>(out, k0, k1, u, du, ((int)(v + (double)k0 * dv) << shift), texture, mask);
        return;
    }
    const double per_u = du == 0.0 ? 0.0 : 1.0 / du, per_v = dv == 0.0 ? 0.0 : 1.0 / dv;
    // Where the v texel next changes is kept until it is passed: most magnified rows keep one v throughout.
    int v_end = next_change(v, dv, per_v, k0, k1);
    for (int k = k0; k < k1;) {
        if (k >= v_end) v_end = next_change(v, dv, per_v, k, k1);
        const int end = std::min(next_change(u, du, per_u, k, k1), v_end);
        const int t = ((int)(v + (double)k * dv) << shift) + (int)(u + (double)k * du);
        if (mask[t] & 1) {
            const uint32_t texel = texture[t];
            uint32_t* p = out + (k - 1);
            if constexpr (Blend) {
                const uint32_t half = (texel >> 1) & HalfChannels;
                for (int c = 0; c < end - k; c++) p[c] = ((p[c] >> 1) & HalfChannels) + half;
            } else {
                fill_run(p, end - k, texel);
            }
        }
        k = end;
    }
}

#ifdef SKARVEL_X86
// Samples k0 … k1 − 1 in closed form, eight at a time: the indices as index_avx2 computes them, then the mask's
// words gathered. A group with no opaque texel leaves its pixels alone; the others gather only their opaque
// texels and store all eight pixels, the transparent ones as they were. The last few go one by one.
// The texel indices of eight samples from kk (samples k … k + 3) on, (v << shift) + u, and kk moved on by eight.
// Multiply, then add, as the scalar line: two roundings, nothing fused.
__attribute__((target("avx2"), always_inline)) inline __m256i texel_indices8(__m256d& kk, __m256d vu, __m256d vv,
                                                                          __m256d vdu, __m256d vdv, __m128i by)
{
    const __m256d kh = _mm256_add_pd(kk, _mm256_set1_pd(4.0));
    const __m128i iu0 = _mm256_cvttpd_epi32(_mm256_add_pd(vu, _mm256_mul_pd(kk, vdu)));
    const __m128i iu1 = _mm256_cvttpd_epi32(_mm256_add_pd(vu, _mm256_mul_pd(kh, vdu)));
    const __m128i iv0 = _mm256_cvttpd_epi32(_mm256_add_pd(vv, _mm256_mul_pd(kk, vdv)));
    const __m128i iv1 = _mm256_cvttpd_epi32(_mm256_add_pd(vv, _mm256_mul_pd(kh, vdv)));
    kk = _mm256_add_pd(kk, _mm256_set1_pd(8.0));
    return _mm256_add_epi32(_mm256_sll_epi32(_mm256_set_m128i(iv1, iv0), by), _mm256_set_m128i(iu1, iu0));
}

// What eight opaque texels make of their pixels: the texel itself, or half of each for a blend.
template <bool Blend>
__attribute__((target("avx2"), always_inline)) inline __m256i drawn8(__m256i dst, __m256i texel)
{
    if constexpr (!Blend) return texel;
    const __m256i half = _mm256_set1_epi32((int)HalfChannels);
    return _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(dst, 1), half),
                            _mm256_and_si256(_mm256_srli_epi32(texel, 1), half));
}

template <bool Blend>
__attribute__((target("avx2"))) void span_gather_avx2(uint32_t* out, int k0, int k1, double u, double v, double du,
                                                      double dv, const uint32_t* texture, const uint32_t* mask,
                                                      int shift)
{
    const __m256d vu = _mm256_set1_pd(u), vv = _mm256_set1_pd(v);
    const __m256d vdu = _mm256_set1_pd(du), vdv = _mm256_set1_pd(dv);
    const __m128i by = _mm_cvtsi32_si128(shift);
    const __m256i one = _mm256_set1_epi32(1);
    __m256d kk = _mm256_setr_pd(k0, k0 + 1.0, k0 + 2.0, k0 + 3.0);
    int k = k0;
    for (; k + 8 <= k1; k += 8) {
        const __m256i t = texel_indices8(kk, vu, vv, vdu, vdv, by);
        const __m256i words = _mm256_i32gather_epi32((const int*)mask, t, 4);
        const __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(words, one), one);
        if (_mm256_testz_si256(opaque, opaque)) continue;
        const __m256i texel = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), (const int*)texture, t, opaque, 4);
        uint32_t* p = out + (k - 1);
        const __m256i dst = _mm256_loadu_si256((const __m256i*)p);
        _mm256_storeu_si256((__m256i*)p, _mm256_blendv_epi8(dst, drawn8<Blend>(dst, texel), opaque));
    }
    for (; k < k1; k++) {
        const double kd = (double)k;
        const int t = ((int)(v + kd * dv) << shift) + (int)(u + kd * du);
        put_texel<Blend>(out[k - 1], texture[t], mask[t]);
    }
}

// The same from the texels as shown_texels keeps them: one gather a group instead of two.
template <bool Blend>
__attribute__((target("avx2"), always_inline)) inline void span_shown_avx2(uint32_t* out, int k0, int k1, double u,
                                                                           double v, double du, double dv,
                                                                           const uint32_t* shown, int shift)
{
    const __m256d vu = _mm256_set1_pd(u), vv = _mm256_set1_pd(v);
    const __m256d vdu = _mm256_set1_pd(du), vdv = _mm256_set1_pd(dv);
    const __m128i by = _mm_cvtsi32_si128(shift);
    const __m256i clear = _mm256_set1_epi32((int)ShownTransparent);
    // The samples' values move on by eight steps a group: in a closed-form row every u + k·du is exact, so
    // adding 8·du (itself exact) to one gives the next exactly, as the multiply would.
    const __m256d kk = _mm256_setr_pd(k0, k0 + 1.0, k0 + 2.0, k0 + 3.0), kh = _mm256_add_pd(kk, _mm256_set1_pd(4.0));
    __m256d u0 = _mm256_add_pd(vu, _mm256_mul_pd(kk, vdu)), u1 = _mm256_add_pd(vu, _mm256_mul_pd(kh, vdu));
    __m256d v0 = _mm256_add_pd(vv, _mm256_mul_pd(kk, vdv)), v1 = _mm256_add_pd(vv, _mm256_mul_pd(kh, vdv));
    const __m256d eight_du = _mm256_mul_pd(vdu, _mm256_set1_pd(8.0)), eight_dv = _mm256_mul_pd(vdv, _mm256_set1_pd(8.0));
    int k = k0;
    for (; k + 8 <= k1; k += 8) {
        const __m256i iu = _mm256_set_m128i(_mm256_cvttpd_epi32(u1), _mm256_cvttpd_epi32(u0));
        const __m256i iv = _mm256_set_m128i(_mm256_cvttpd_epi32(v1), _mm256_cvttpd_epi32(v0));
        u0 = _mm256_add_pd(u0, eight_du);
        u1 = _mm256_add_pd(u1, eight_du);
        v0 = _mm256_add_pd(v0, eight_dv);
        v1 = _mm256_add_pd(v1, eight_dv);
        const __m256i t = _mm256_add_epi32(_mm256_sll_epi32(iv, by), iu);
        const __m256i texel = _mm256_i32gather_epi32((const int*)shown, t, 4);
        const __m256i transparent = _mm256_cmpeq_epi32(texel, clear);
        uint32_t* p = out + (k - 1);
        const __m256i dst = _mm256_loadu_si256((const __m256i*)p);
        _mm256_storeu_si256((__m256i*)p, _mm256_blendv_epi8(drawn8<Blend>(dst, texel), dst, transparent));
    }
    // The last one to seven one by one (cheaper than a gather, most of whose lanes would lie past the end), their
    // texel indices taken from the next group's values, already at hand and exact.
    if (k < k1) {
        const __m256i iu = _mm256_set_m128i(_mm256_cvttpd_epi32(u1), _mm256_cvttpd_epi32(u0));
        const __m256i iv = _mm256_set_m128i(_mm256_cvttpd_epi32(v1), _mm256_cvttpd_epi32(v0));
        int32_t index[8];
        _mm256_storeu_si256((__m256i*)index, _mm256_add_epi32(_mm256_sll_epi32(iv, by), iu));
        for (int j = 0; k < k1; k++, j++) {
            const uint32_t texel = shown[index[j]];
            uint32_t& pixel = out[k - 1];
            const uint32_t drawn = Blend ? ((pixel >> 1) & HalfChannels) + ((texel >> 1) & HalfChannels) : texel;
            pixel = texel == ShownTransparent ? pixel : drawn;
        }
    }
}

// The same as a call, for callers built without AVX2.
template <bool Blend>
__attribute__((target("avx2"))) void span_shown_avx2_call(uint32_t* out, int k0, int k1, double u, double v,
                                                          double du, double dv, const uint32_t* shown, int shift)
{
    span_shown_avx2<Blend>(out, k0, k1, u, v, du, dv, shown, shift);
}
#endif

// Only the samples that can reach the opaque rectangle are computed and written; the rest are transparent.
template <bool Blend>
void span_closed(IndexFn index_of, const TexelBox& box, uint32_t* out, int count, double u, double v, double du,
                 double dv, bool runs, const uint32_t* texture, const uint32_t* mask, const uint32_t* shown, int shift)
{
    // Every sample is inside the image, so a rectangle reaching its edges cuts nothing on that side.
    const int last = (1 << shift) - 1;
    int a0 = 1, a1 = count + 1, b0 = 1, b1 = count + 1;
    // Truncation moves one way along the row, so a row whose first and last samples fall inside the rectangle
    // has all of them inside, and needs no search.
    auto within = [&](double x, double d, int lo, int hi) {
        const int first = (int)(x + d), end = (int)(x + (double)count * d);
        return first >= lo && first <= hi && end >= lo && end <= hi;
    };
    if ((box.c0 > 0 || box.c1 < last) && !within(u, du, box.c0, box.c1))
        samples_within(u, du, box.c0, box.c1, count, &a0, &a1);
    if ((box.r0 > 0 || box.r1 < last) && !within(v, dv, box.r0, box.r1))
        samples_within(v, dv, box.r0, box.r1, count, &b0, &b1);
    const int k0 = std::max(a0, b0), k1 = std::min(a1, b1);
    if (runs && k0 < k1) {
        span_closed_runs<Blend>(out, k0, k1, u, v, du, dv, texture, mask, shift);
        return;
    }
#ifdef SKARVEL_X86
    if (g_path == RasterPath::Avx2) {
        if (shown)
            span_shown_avx2_call<Blend>(out, k0, k1, u, v, du, dv, shown, shift);
        else
            span_gather_avx2<Blend>(out, k0, k1, u, v, du, dv, texture, mask, shift);
        return;
    }
#endif
    alignas(32) int32_t index[RowBlock + 4];
    for (int k = k0; k < k1; k += RowBlock) {
        const int n = std::min(RowBlock, k1 - k);
        index_of(u, v, du, dv, k, n, shift, index);
        if (runs)
            write_indexed_runs<Blend>(out + (k - 1), index, 1, n, texture, mask);
        else
            write_indexed<Blend>(out + (k - 1), index, 1, n, texture, mask);
    }
}

#ifdef SKARVEL_X86
// Eight rows at a time, each as the row loop starts it: clipped to the destination, its steps, its columns, and
// whether its samples stay inside the image and can reach the opaque rectangle. The same float and double
// operations in the same order, lane by lane, so every value is the scalar one.
struct RowStarts {
    alignas(32) float u[8], v[8], du[8], dv[8];
    alignas(32) int xs[8], xe[8];
    int clamped;   // bit i: row r + i is drawn by the clamping loop
    int candidate; // bit i: row r + i is inside the image and may reach the rectangle
    // From row_cuts_avx2: bit i, row r + i is a closed-form row of single samples, whose samples k0 … k1 − 1
    // are the only ones that may be opaque.
    int direct;
    alignas(32) int k0[8], k1[8];
};

__attribute__((target("avx2"))) void row_starts_avx2(int r, float width, int size, const TexelBox& box, RowStarts& out)
{
    __m256 L = _mm256_loadu_ps(g_spans.left_x + r), uL = _mm256_loadu_ps(g_spans.left_u + r);
    __m256 vL = _mm256_loadu_ps(g_spans.left_v + r);
    __m256 R = _mm256_loadu_ps(g_spans.right_x + r), uR = _mm256_loadu_ps(g_spans.right_u + r);
    __m256 vR = _mm256_loadu_ps(g_spans.right_v + r);
    const __m256 zero = _mm256_setzero_ps(), w = _mm256_set1_ps(width);
    // Ordered compares: a row holding NaN fails R > L, as in the scalar loop.
    __m256 ok = _mm256_cmp_ps(R, L, _CMP_GT_OQ);
    const __m256 left_cut = _mm256_cmp_ps(L, zero, _CMP_LT_OQ);
    // Most blocks lie inside the picture: the cuts' divisions are skipped when no row needs one.
    if (_mm256_movemask_ps(left_cut)) {
        const __m256 f = _mm256_div_ps(_mm256_xor_ps(L, _mm256_set1_ps(-0.0f)), _mm256_sub_ps(R, L));
        uL = _mm256_blendv_ps(uL, _mm256_add_ps(uL, _mm256_mul_ps(_mm256_sub_ps(uR, uL), f)), left_cut);
        vL = _mm256_blendv_ps(vL, _mm256_add_ps(vL, _mm256_mul_ps(_mm256_sub_ps(vR, vL), f)), left_cut);
        L = _mm256_blendv_ps(L, zero, left_cut);
    }
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(R, L, _CMP_GT_OQ));
    const __m256 right_cut = _mm256_cmp_ps(R, w, _CMP_GT_OQ);
    if (_mm256_movemask_ps(right_cut)) {
        const __m256 f = _mm256_div_ps(_mm256_sub_ps(R, w), _mm256_sub_ps(R, L));
        uR = _mm256_blendv_ps(uR, _mm256_sub_ps(uR, _mm256_mul_ps(_mm256_sub_ps(uR, uL), f)), right_cut);
        vR = _mm256_blendv_ps(vR, _mm256_sub_ps(vR, _mm256_mul_ps(_mm256_sub_ps(vR, vL), f)), right_cut);
        R = _mm256_blendv_ps(R, w, right_cut);
    }
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(R, L, _CMP_GT_OQ));
    const __m256 du = _mm256_div_ps(_mm256_sub_ps(uR, uL), _mm256_sub_ps(R, L));
    const __m256 dv = _mm256_div_ps(_mm256_sub_ps(vR, vL), _mm256_sub_ps(R, L));
    // Lanes already refused may convert to anything; they are masked below.
    const __m256i xs = _mm256_cvttps_epi32(L), xe = _mm256_cvttps_epi32(R);
    ok = _mm256_and_ps(ok, _mm256_castsi256_ps(_mm256_cmpgt_epi32(xe, xs)));
    const __m256i count = _mm256_sub_epi32(xe, xs);
    _mm256_store_ps(out.u, uL);
    _mm256_store_ps(out.v, vL);
    _mm256_store_ps(out.du, du);
    _mm256_store_ps(out.dv, dv);
    _mm256_store_si256((__m256i*)out.xs, xs);
    _mm256_store_si256((__m256i*)out.xe, xe);
    // The bounds in float for all eight rows, against a margin wider by size·2^-20: for values up to the
    // image's size the float sums (two roundings, on terms up to twice the size) lie within size·2^-22 of the
    // double ones the tests are written for, so a row found inside is inside and a row found to miss misses
    // (larger values are never inside). A row refused here only takes the clamping loop: the same pixels.
    const float wide = (float)TexelMargin + (float)size * 0x1p-20f;
    const __m256 n = _mm256_cvtepi32_ps(count); // exact up to the proven length, the only counts kept
    const __m256 u_first = _mm256_add_ps(uL, du), u_last = _mm256_add_ps(uL, _mm256_mul_ps(n, du));
    const __m256 v_first = _mm256_add_ps(vL, dv), v_last = _mm256_add_ps(vL, _mm256_mul_ps(n, dv));
    // As sample_bounds: a pair holding NaN leaves NaN in hi, so the row is not inside.
    const __m256 u_up = _mm256_cmp_ps(u_first, u_last, _CMP_LT_OQ), v_up = _mm256_cmp_ps(v_first, v_last, _CMP_LT_OQ);
    const __m256 ulo = _mm256_blendv_ps(u_last, u_first, u_up), uhi = _mm256_blendv_ps(u_first, u_last, u_up);
    const __m256 vlo = _mm256_blendv_ps(v_last, v_first, v_up), vhi = _mm256_blendv_ps(v_first, v_last, v_up);
    const __m256 margin = _mm256_set1_ps(wide), top = _mm256_set1_ps((float)size - wide);
    const __m256 proven =
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(MaxProvenSpan + 1), count));
    // Ordered compares: a NaN bound is neither inside nor a miss.
    __m256 inside = _mm256_and_ps(proven, _mm256_and_ps(_mm256_cmp_ps(ulo, margin, _CMP_GE_OQ),
                                                        _mm256_cmp_ps(uhi, top, _CMP_LE_OQ)));
    inside = _mm256_and_ps(inside, _mm256_and_ps(_mm256_cmp_ps(vlo, margin, _CMP_GE_OQ),
                                                 _mm256_cmp_ps(vhi, top, _CMP_LE_OQ)));
    const __m256 miss = _mm256_or_ps(
        _mm256_or_ps(_mm256_cmp_ps(_mm256_add_ps(uhi, margin), _mm256_set1_ps((float)box.c0), _CMP_LT_OQ),
                     _mm256_cmp_ps(_mm256_sub_ps(ulo, margin), _mm256_set1_ps(box.c1 + 1.0f), _CMP_GE_OQ)),
        _mm256_or_ps(_mm256_cmp_ps(_mm256_add_ps(vhi, margin), _mm256_set1_ps((float)box.r0), _CMP_LT_OQ),
                     _mm256_cmp_ps(_mm256_sub_ps(vlo, margin), _mm256_set1_ps(box.r1 + 1.0f), _CMP_GE_OQ)));
    const int inside_bits = _mm256_movemask_ps(inside), miss_bits = _mm256_movemask_ps(miss);
    const int ok_bits = _mm256_movemask_ps(ok);
    out.clamped = ok_bits & ~inside_bits;
    out.candidate = ok_bits & inside_bits & ~miss_bits;
}

// closed_form_exact for eight rows, in float and leaning to no: the threshold g·2^52 is built as a float,
// 2^(field − 98) from the smaller operand's exponent field (zero gives infinity, and fields past 225 are held
// there, which only lowers it), and the reach |x| + count·|step| is raised by 2^-20 over its own rounding. A
// row refused here when it is exact only goes the longer way, through span_closed, which checks again.
__attribute__((target("avx2"), always_inline)) inline __m256 exact_limit8(__m256 value)
{
    __m256i field = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(value), 23), _mm256_set1_epi32(0xFF));
    field = _mm256_min_epi32(_mm256_max_epi32(field, _mm256_set1_epi32(1)), _mm256_set1_epi32(225));
    const __m256 power = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(field, _mm256_set1_epi32(29)), 23));
    const __m256 zero = _mm256_cmp_ps(value, _mm256_setzero_ps(), _CMP_EQ_OQ);
    return _mm256_blendv_ps(power, _mm256_set1_ps(INFINITY), zero);
}

__attribute__((target("avx2"), always_inline)) inline __m256 closed_form8(__m256 x, __m256 step, __m256 n)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 limit = _mm256_min_ps(exact_limit8(x), exact_limit8(step));
    const __m256 reach = _mm256_add_ps(_mm256_andnot_ps(sign, x), _mm256_mul_ps(n, _mm256_andnot_ps(sign, step)));
    return _mm256_cmp_ps(_mm256_mul_ps(reach, _mm256_set1_ps(1.0f + 0x1p-20f)), limit, _CMP_LT_OQ);
}

// One of the octagon's four pairs of bounds for eight rows: where x + k·d enters and leaves lo … hi, narrowing
// first and last over the pairs so far. A row whose d is below 2^-60 moves less than 2^-40 over its samples,
// far inside the margin, so it keeps every sample or none by where it starts.
__attribute__((target("avx2"), always_inline)) inline void octagon_pair8(__m256 x, __m256 d, float lo, float hi,
                                                                      __m256& first, __m256& last)
{
    const __m256 vlo = _mm256_set1_ps(lo), vhi = _mm256_set1_ps(hi), zero = _mm256_setzero_ps();
    const __m256 none = _mm256_set1_ps(-INFINITY), all = _mm256_set1_ps(INFINITY);
    const __m256 still = _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), d), _mm256_set1_ps(0x1p-60f), _CMP_LT_OQ);
    const __m256 rising = _mm256_cmp_ps(d, zero, _CMP_GT_OQ);
    const __m256 kept = _mm256_and_ps(_mm256_cmp_ps(x, vlo, _CMP_GE_OQ), _mm256_cmp_ps(x, vhi, _CMP_LT_OQ));
    // Still lanes divide by a tiny or zero d; whatever that gives is replaced below.
    const __m256 per = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_blendv_ps(d, _mm256_set1_ps(1.0f), still));
    const __m256 at_lo = _mm256_mul_ps(_mm256_sub_ps(vlo, x), per), at_hi = _mm256_mul_ps(_mm256_sub_ps(vhi, x), per);
    __m256 f = _mm256_blendv_ps(at_hi, at_lo, rising), l = _mm256_blendv_ps(at_lo, at_hi, rising);
    f = _mm256_blendv_ps(f, _mm256_blendv_ps(all, none, kept), still);
    l = _mm256_blendv_ps(l, _mm256_blendv_ps(none, all, kept), still);
    first = _mm256_max_ps(first, f);
    last = _mm256_min_ps(last, l);
}

// The candidate rows that go straight to span_shown_avx2, and the run of their samples that may be opaque,
// eight rows at once in float. A closed-form row's samples (u + k·du, v + k·dv, k from 1 to count) lie on a
// line, so those inside the opaque octagon form one run, found by solving its four pairs of bounds for k. A
// sample in texel (c, r) has u in [c, c + 1), v in [r, r + 1), u + v in [c + r, c + r + 2) and u − v in
// (c − r − 1, c − r + 1). The bounds carry the margin, which covers the rounding of u + v and u − v (below
// 2^-16 for the images the merged table holds, at most 64 texels a side); the quotients' rounding, a few parts
// in 2^24, is covered by widening each end by 2^-20 of itself, and each end is then taken to the whole sample
// outward. Every sample left out lies outside the octagon and hits a transparent texel.
__attribute__((target("avx2"))) void row_cuts_avx2(const TexelBox& box, RowStarts& rows)
{
    const float m = (float)TexelMargin;
    const __m256 u = _mm256_load_ps(rows.u), v = _mm256_load_ps(rows.v);
    const __m256 du = _mm256_load_ps(rows.du), dv = _mm256_load_ps(rows.dv);
    const __m256i count = _mm256_sub_epi32(_mm256_load_si256((const __m256i*)rows.xe),
                                           _mm256_load_si256((const __m256i*)rows.xs));
    const __m256 n = _mm256_cvtepi32_ps(count); // candidates are at most MaxProvenSpan long: exact
    const __m256 sign = _mm256_set1_ps(-0.0f), limit = _mm256_set1_ps(RunStepLimit);
    const __m256 runs = _mm256_and_ps(_mm256_cmp_ps(_mm256_andnot_ps(sign, du), limit, _CMP_LT_OQ),
                                      _mm256_cmp_ps(_mm256_andnot_ps(sign, dv), limit, _CMP_LT_OQ));
    const __m256 closed = _mm256_and_ps(closed_form8(u, du, n), closed_form8(v, dv, n));
    rows.direct = _mm256_movemask_ps(_mm256_andnot_ps(runs, closed)) & rows.candidate;
    if (!rows.direct) return;
    __m256 first = _mm256_set1_ps(-INFINITY), last = _mm256_set1_ps(INFINITY);
    octagon_pair8(u, du, box.c0 - m, box.c1 + 1.0f + m, first, last);
    octagon_pair8(v, dv, box.r0 - m, box.r1 + 1.0f + m, first, last);
    octagon_pair8(_mm256_add_ps(u, v), _mm256_add_ps(du, dv), box.s0 - m, box.s1 + 2.0f + m, first, last);
    octagon_pair8(_mm256_sub_ps(u, v), _mm256_sub_ps(du, dv), box.d0 - 1.0f - m, box.d1 + 1.0f + m, first, last);
    const __m256 slack = _mm256_set1_ps(0x1p-20f);
    first = _mm256_sub_ps(first, _mm256_mul_ps(_mm256_andnot_ps(sign, first), slack));
    last = _mm256_add_ps(last, _mm256_mul_ps(_mm256_andnot_ps(sign, last), slack));
    // Clamped before converting, so neither infinity nor a huge quotient reaches the integer conversion.
    const __m256 one = _mm256_set1_ps(1.0f), end = _mm256_add_ps(n, one);
    const __m256 a = _mm256_min_ps(_mm256_max_ps(_mm256_floor_ps(first), one), end);
    const __m256 b = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(_mm256_floor_ps(last), one), one), end);
    _mm256_store_si256((__m256i*)rows.k0, _mm256_cvttps_epi32(a));
    _mm256_store_si256((__m256i*)rows.k1, _mm256_cvttps_epi32(b));
}

// A polygon's rows eight at a time from row r, while a whole block fits the tables; gives the first row left.
// One function, so that each row's samples are drawn inline.
template <bool Blend, class Finish>
__attribute__((target("avx2"))) int row_blocks_avx2(const SpanDest& dest, int r, int bottom, float width, int size,
                                                    const TexelBox& box, const KeptShown* shown,
                                                    const uint32_t* texture, const uint32_t* mask, int shift,
                                                    Finish& finish)
{
    RowStarts starts;
    // The last block may reach past the polygon's rows (the tables' rows there are stale): those lanes are
    // dropped.
    for (; r < bottom && r + 8 <= SpanRows; r += 8) {
        row_starts_avx2(r, width, size, box, starts);
        if (bottom - r < 8) {
            const int rows = (1 << (bottom - r)) - 1;
            starts.clamped &= rows;
            starts.candidate &= rows;
        }
        starts.direct = 0;
        if (shown && starts.candidate) row_cuts_avx2(box, starts);
        for (int i = 0; i < 8; i++) {
            if (starts.direct >> i & 1) {
                if (starts.k0[i] < starts.k1[i])
                    span_shown_avx2<Blend>(dest.pixels + (size_t)(r + i) * dest.width + starts.xs[i], starts.k0[i],
                                           starts.k1[i], starts.u[i], starts.v[i], starts.du[i], starts.dv[i],
                                           shown->texels, shift);
            } else if (starts.clamped >> i & 1)
                span_clamped<Blend>(dest.pixels + (size_t)(r + i) * dest.width, starts.xs[i], starts.xe[i],
                                    starts.u[i], starts.v[i], starts.du[i], starts.dv[i], texture, mask, shift);
            else if (starts.candidate >> i & 1)
                finish(r + i, starts.xs[i], starts.xe[i], starts.u[i], starts.v[i], starts.du[i], starts.dv[i]);
        }
    }
    return r;
}
#endif

template <bool Blend>
void raster_polygon(const SpanDest& dest, int n, const uint32_t* texture, const uint32_t* mask, int shift)
{
    if (n < 1 || n > MaxPolygonVertices || !dest.pixels || dest.width <= 0 || dest.rows <= 0) return;
    if (shift < 0 || shift > MaxTextureShift) return;

    const float width = (float)dest.width;
    g_spans.span_top = dest.rows;
    g_spans.span_bottom = 0;
    // Only the rows the edges can reach are read: from the highest vertex's row to two below the lowest one's
    // (an edge's last step ends less than one row below its end). A vertex that is not a number resets them all.
    double y_min = g_polygon.y[0], y_max = g_polygon.y[0];
    for (int i = 1; i < n; i++) {
        y_min = g_polygon.y[i] < y_min ? g_polygon.y[i] : y_min;
        y_max = g_polygon.y[i] > y_max ? g_polygon.y[i] : y_max;
    }
    int reset_top = 0, reset_bottom = dest.rows;
    bool numbers = true;
    for (int i = 0; i < n; i++) numbers = numbers && !std::isnan(g_polygon.y[i]);
    if (numbers) {
        reset_top = std::clamp(trunc_clamped(y_min) - 1, 0, dest.rows);
        reset_bottom = std::clamp(trunc_clamped(y_max) + 2, reset_top, dest.rows);
    }
    for (int r = reset_top; r < reset_bottom; r++) {
        g_spans.left_x[r] = width;
        g_spans.right_x[r] = 0.0f;
    }

    for (int i = 0; i < n; i++) {
        int j = (i + 1) % n;
        EdgeEnd a = {g_polygon.x[i], g_polygon.y[i], g_polygon.u[i], g_polygon.v[i]};
        EdgeEnd b = {g_polygon.x[j], g_polygon.y[j], g_polygon.u[j], g_polygon.v[j]};
        walk_edge(a, b, (float)dest.rows);
    }

    int top = g_spans.span_top < 0 ? 0 : g_spans.span_top;
    int bottom = g_spans.span_bottom > dest.rows ? dest.rows : g_spans.span_bottom;
    const int size = 1 << shift;
    int jobs = 0;
    if (top >= bottom) return;
    const KeptShown* shown = g_path == RasterPath::Avx2 ? shown_texels(texture, mask, shift) : nullptr;
    const TexelBox box = shown ? shown->box : opaque_box_kept(mask, shift);
    if (box.c0 > box.c1) return; // nothing opaque: every pixel keeps its colour
    const IndexFn index_of = index_fn();

    // A started row inside the image that may reach the rectangle: closed form, or queued for the lanes.
    auto finish = [&](int r, int xs, int xe, float uL, float vL, float du, float dv) {
        uint32_t* row = dest.pixels + (size_t)r * dest.width;
        const int count = xe - xs;
        const bool runs = std::fabs(du) < RunStepLimit && std::fabs(dv) < RunStepLimit;
        if (closed_form_exact(uL, du, count) && closed_form_exact(vL, dv, count))
            span_closed<Blend>(index_of, box, row + xs, count, uL, vL, du, dv, runs, texture, mask,
                               shown ? shown->texels : nullptr, shift);
        else
            g_jobs[jobs++] = {row + xs, count, uL, vL, du, dv, runs};
    };
    int r = top;
#ifdef SKARVEL_X86
    if (g_path == RasterPath::Avx2)
        r = row_blocks_avx2<Blend>(dest, r, bottom, width, size, box, shown, texture, mask, shift, finish);
#endif
    for (; r < bottom; r++) {
        float L = g_spans.left_x[r], uL = g_spans.left_u[r], vL = g_spans.left_v[r];
        float R = g_spans.right_x[r], uR = g_spans.right_u[r], vR = g_spans.right_v[r];
        // Written as !(R > L) so that a row holding NaN is skipped as well.
        if (!(R > L)) continue;
        if (L < 0.0f) {
            float f = -L / (R - L);
            uL += (uR - uL) * f;
            vL += (vR - vL) * f;
            L = 0.0f;
        }
        if (!(R > L)) continue;
        if (R > width) {
            float f = (R - width) / (R - L);
            uR -= (uR - uL) * f;
            vR -= (vR - vL) * f;
            R = width;
        }
        if (!(R > L)) continue;
        float du = (uR - uL) / (R - L);
        float dv = (vR - vL) / (R - L);
        int xs = (int)L;
        int xe = (int)R;
        if (xs >= xe) continue;

        const int count = xe - xs;
        const SampleBounds bu = sample_bounds(uL, du, count), bv = sample_bounds(vL, dv, count);
        if (!samples_inside(bu, count, size) || !samples_inside(bv, count, size))
            span_clamped<Blend>(dest.pixels + (size_t)r * dest.width, xs, xe, uL, vL, du, dv, texture, mask, shift);
        else if (!samples_miss(bu, box.c0, box.c1) && !samples_miss(bv, box.r0, box.r1))
            finish(r, xs, xe, uL, vL, du, dv);
    }
    run_lanes<Blend>(step_fn(), jobs, texture, mask, shift);
}

#ifdef SKARVEL_X86
// start + k·step for the eight k of k0 and k1 (multiply, then add), as floats.
__attribute__((target("avx2"), always_inline)) inline __m256 edge_values8(__m256d k0, __m256d k1, __m256d start,
                                                                       __m256d step)
{
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(k1, step))),
                           _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(k0, step))));
}

// An edge's rows in closed form, eight at a time: where every running sum of the loop below is exact (see
// closed_form_exact), its k-th values are start + k·step, and from a start at y ≥ 0 the rows follow one
// another. Gives the y the loop would end on; the start's y when the sums are not proven, for the loop to
// step through.
__attribute__((target("avx2"))) double walk_rows_avx2(const EdgeEnd& s, float dx, float du, float dv, float ye,
                                                      float* table_x, float* table_u, float* table_v)
{
    const double y0 = s.y;
    // The steps the loop would take: the first n with y0 + n not below ye, from an estimate settled exactly.
    const double span = (double)ye - y0;
    int n = span > 0.0 ? (int)std::min(span, (double)(2 * SpanRows)) : 0;
    while (n > 0 && !(y0 + (double)(n - 1) < ye)) n--;
    while (y0 + (double)n < ye) n++;
    if (n == 0) return y0;
    if (!closed_form_exact(s.y, 1.0f, n) || !closed_form_exact(s.x, dx, n) || !closed_form_exact(s.u, du, n) ||
        !closed_form_exact(s.v, dv, n))
        return y0;
    const int first = (int)y0;
    const __m256d x0 = _mm256_set1_pd(s.x), u0 = _mm256_set1_pd(s.u), v0 = _mm256_set1_pd(s.v);
    const __m256d sx = _mm256_set1_pd(dx), su = _mm256_set1_pd(du), sv = _mm256_set1_pd(dv);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256d k0 = _mm256_setr_pd(k, k + 1.0, k + 2.0, k + 3.0);
        const __m256d k1 = _mm256_add_pd(k0, _mm256_set1_pd(4.0));
        _mm256_storeu_ps(table_x + first + k, edge_values8(k0, k1, x0, sx));
        _mm256_storeu_ps(table_u + first + k, edge_values8(k0, k1, u0, su));
        _mm256_storeu_ps(table_v + first + k, edge_values8(k0, k1, v0, sv));
    }
    for (; k < n; k++) {
        const double kd = (double)k;
        table_x[first + k] = (float)((double)s.x + kd * (double)dx);
        table_u[first + k] = (float)((double)s.u + kd * (double)du);
        table_v[first + k] = (float)((double)s.v + kd * (double)dv);
    }
    return y0 + (double)n;
}
#endif

} // namespace

void walk_edge(const EdgeEnd& first, const EdgeEnd& second, float row_limit)
{
    if (first.y == second.y) return;
    if (!finite_end(first) || !finite_end(second)) return;

    // Downward edges are the polygon's left side, upward ones its right side.
    const bool down = second.y > first.y;
    const EdgeEnd& s = down ? first : second;
    const EdgeEnd& e = down ? second : first;
    float* table_x = down ? g_spans.left_x : g_spans.right_x;
    float* table_u = down ? g_spans.left_u : g_spans.right_u;
    float* table_v = down ? g_spans.left_v : g_spans.right_v;

    const float h = e.y - s.y;
    const float dx = (e.x - s.x) / h;
    const float du = (e.u - s.u) / h;
    const float dv = (e.v - s.v) / h;

    // The tables end at SpanRows whatever the caller's limit; every stored row is below ye.
    float ye = e.y;
    if (ye > row_limit) ye = row_limit;
    if (ye > (float)SpanRows) ye = (float)SpanRows;

    int first_row = trunc_clamped(s.y);
    if (first_row < g_spans.span_top) g_spans.span_top = first_row;

    double y = s.y, x = s.x, u = s.u, v = s.v;
    if (y < -MaxSteppedRows) {
        // The first k with y + k > −1, the first step that can land on row 0 or below it.
        double k = std::floor(-1.0 - y) + 1.0;
        y += k;
        x += k * dx;
        u += k * du;
        v += k * dv;
    }
#ifdef SKARVEL_X86
    else if (g_path == RasterPath::Avx2 && y >= 0.0)
        y = walk_rows_avx2(s, dx, du, dv, ye, table_x, table_u, table_v);
#endif
    while (y < ye) {
        int row = (int)y;
        if (row >= 0) {
            table_x[row] = (float)x;
            table_u[row] = (float)u;
            table_v[row] = (float)v;
        }
        y += 1.0;
        x += dx;
        u += du;
        v += dv;
    }

    int end_row = trunc_clamped(y);
    if (end_row > g_spans.span_bottom) g_spans.span_bottom = end_row;
}

RasterPath raster_path()
{
    return g_path;
}

bool raster_set_path(RasterPath path)
{
    if (path != RasterPath::Portable && (int)path > (int)best_path()) return false;
    g_path = path;
    return true;
}

void fill_polygon(int n, const uint32_t* texture, const uint32_t* mask, int texture_shift)
{
    int rows = g_fb.height < SpanRows ? g_fb.height : SpanRows;
    raster_polygon<false>({g_fb.pixels, g_fb.width, rows}, n, texture, mask, texture_shift);
}

void blend_polygon(int n, const uint32_t* texture, const uint32_t* mask, int texture_shift)
{
    raster_polygon<true>({g_field_canvas, FieldWidth, FieldHeight}, n, texture, mask, texture_shift);
}

void draw_line(float x0, float y0, float x1, float y1)
{
    float dx = x1 - x0;
    float dy = y1 - y0;
    float n = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    if (n < 1.0f) n = 1.0f;
    // Also refuses NaN and infinite ends, which would never finish.
    if (!(n <= MaxLineSteps)) return;
    float sx = dx / n;
    float sy = dy / n;
    // The loop below counts n down by whole steps, exactly: it runs ceil(n) times. Where every running sum
    // x0 + k·sx is exact (and far inside the clamp), the k-th pixel is worked out directly, each on its own
    // instead of after all the sums before it.
    const int steps = (int)std::ceil(n);
    auto reach = [steps](float a, float d) { return (double)std::fabs(a) + (double)steps * std::fabs(d); };
    if (closed_form_exact(x0, sx, steps) && closed_form_exact(y0, sy, steps) && reach(x0, sx) < CoordinateLimit &&
        reach(y0, sy) < CoordinateLimit && g_fb.pixels && g_fb.width > 0 && g_fb.height > 0) {
        const unsigned width = (unsigned)g_fb.width, height = (unsigned)g_fb.height;
        for (int k = 0; k < steps; k++) {
            // Truncation toward zero, as the clamp's; a negative coordinate wraps past the unsigned bounds.
            const unsigned px = (unsigned)(int)((double)x0 + (double)k * sx);
            const unsigned py = (unsigned)(int)((double)y0 + (double)k * sy);
            if (px < width && py < height) g_fb.pixels[(size_t)py * width + px] = LineColour;
        }
        return;
    }
    double x = x0, y = y0, left = n;
    while (left > 0.0) {
        put_pixel(trunc_clamped(x), trunc_clamped(y), LineColour);
        x += sx;
        y += sy;
        left -= 1.0;
    }
}
