// The span rasteriser (edge tables, masked affine texture fill, half-strength blend) and the line drawer: the
// choice of path, and the code every path shares. The paths' own loops are in raster_portable.cpp,
// raster_sse2.cpp and raster_avx2.cpp.
#include "render/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/framebuffer.h"
#include "render/raster_internal.h"

PolygonVertices g_polygon;
SpanTables g_spans;

using namespace raster_detail;

namespace {

// Rows further above the destination than this are jumped over instead of stepped through, so a wild
// vertex cannot stall the frame; every realistic edge is stepped row by row.
constexpr double MaxSteppedRows = SpanRows;
// Integer conversions of values that may lie far outside any image stay within this range.
constexpr double CoordinateLimit = 1e9;
// Lines longer than this many pixels are garbage from a corrupt position and are not drawn.
constexpr float MaxLineSteps = 65536.0f;
constexpr int MaxTextureShift = 12;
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

// A span whose every sample is proven inside the image, queued so that several rows step side by side.
struct SpanJob {
    uint32_t* out;
    int count;
    double u, v, du, dv;
    bool runs;
};
SpanJob g_jobs[SpanRows];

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

// Masks up to this size are scanned for their opaque rectangle on every polygon; larger ones count as opaque.
constexpr int MaxScannedShift = 7;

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
constexpr int KeptShownCount = 24;
struct KeptShownTable {
    KeptShown entry[KeptShownCount];
    int next;
};
KeptShownTable g_kept_shown;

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

} // namespace

template <bool Blend>
void RowFinish<Blend>::operator()(int r, int xs, int xe, float uL, float vL, float du, float dv) const
{
    uint32_t* row = dest.pixels + (size_t)r * dest.width;
    const int count = xe - xs;
    const bool runs = std::fabs(du) < RunStepLimit && std::fabs(dv) < RunStepLimit;
    if (closed_form_exact(uL, du, count) && closed_form_exact(vL, dv, count))
        span_closed<Blend>(index_of, box, row + xs, count, uL, vL, du, dv, runs, texture, mask,
                           shown ? shown->texels : nullptr, shift);
    else
        g_jobs[jobs++] = {row + xs, count, uL, vL, du, dv, runs};
}
template struct raster_detail::RowFinish<false>;
template struct raster_detail::RowFinish<true>;

namespace {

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

    const RowFinish<Blend> finish{dest, box, shown, index_of, texture, mask, shift, jobs};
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

