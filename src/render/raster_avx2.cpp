// The rasteriser's AVX2 loops, each function built for AVX2 on its own (the rest of the program is not): the
// lanes' stepping, closed-form indices and column ends, the merged texel table, the gathering span writers, rows
// eight at a time and the edges' rows in closed form. Every value is the plain loops' one.
#include "render/raster_internal.h"

#include <algorithm>

#ifdef SKARVEL_X86

namespace raster_detail {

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

namespace {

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

} // namespace

// Samples k0 … k1 − 1 in closed form, eight at a time: the indices as index_avx2 computes them, then the mask's
// words gathered. A group with no opaque texel leaves its pixels alone; the others gather only their opaque
// texels and store all eight pixels, the transparent ones as they were. The last few go one by one.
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

namespace {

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

} // namespace

// The same as a call, for callers built without AVX2.
template <bool Blend>
__attribute__((target("avx2"))) void span_shown_avx2_call(uint32_t* out, int k0, int k1, double u, double v,
                                                          double du, double dv, const uint32_t* shown, int shift)
{
    span_shown_avx2<Blend>(out, k0, k1, u, v, du, dv, shown, shift);
}

template void span_gather_avx2<false>(uint32_t*, int, int, double, double, double, double, const uint32_t*,
                                      const uint32_t*, int);
template void span_gather_avx2<true>(uint32_t*, int, int, double, double, double, double, const uint32_t*,
                                     const uint32_t*, int);
template void span_shown_avx2_call<false>(uint32_t*, int, int, double, double, double, double, const uint32_t*, int);
template void span_shown_avx2_call<true>(uint32_t*, int, int, double, double, double, double, const uint32_t*, int);

namespace {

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

} // namespace

// A polygon's rows eight at a time from row r, while a whole block fits the tables; gives the first row left.
// One function, so that each row's samples are drawn inline.
template <bool Blend>
__attribute__((target("avx2"))) int row_blocks_avx2(const SpanDest& dest, int r, int bottom, float width, int size,
                                                    const TexelBox& box, const KeptShown* shown,
                                                    const uint32_t* texture, const uint32_t* mask, int shift,
                                                    const RowFinish<Blend>& finish)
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

template int row_blocks_avx2<false>(const SpanDest&, int, int, float, int, const TexelBox&, const KeptShown*,
                                    const uint32_t*, const uint32_t*, int, const RowFinish<false>&);
template int row_blocks_avx2<true>(const SpanDest&, int, int, float, int, const TexelBox&, const KeptShown*,
                                   const uint32_t*, const uint32_t*, int, const RowFinish<true>&);

namespace {

// start + k·step for the eight k of k0 and k1 (multiply, then add), as floats.
__attribute__((target("avx2"), always_inline)) inline __m256 edge_values8(__m256d k0, __m256d k1, __m256d start,
                                                                       __m256d step)
{
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(k1, step))),
                           _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(k0, step))));
}

} // namespace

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

} // namespace raster_detail

#endif
