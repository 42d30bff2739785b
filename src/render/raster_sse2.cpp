// The rasteriser's SSE2 loops: the lanes' stepping and closed-form texel indices, two doubles a register.
#include "render/raster_internal.h"

#ifdef SKARVEL_X86

namespace raster_detail {

// Both packs keep each lane's additions in the scalar order; the truncations equal (int) for the proven range.
void step_sse2(LaneState& s, int steps, int shift, int32_t* index)
{
    // The aligned loads and stores need the LaneState arrays and index on 16-byte boundaries. Two
    // registers of two doubles hold one step, so this code relies on Lanes being 4.
    __m128d u0 = _mm_load_pd(s.u), u1 = _mm_load_pd(s.u + 2);
    __m128d v0 = _mm_load_pd(s.v), v1 = _mm_load_pd(s.v + 2);
    const __m128d du0 = _mm_load_pd(s.du), du1 = _mm_load_pd(s.du + 2);
    const __m128d dv0 = _mm_load_pd(s.dv), dv1 = _mm_load_pd(s.dv + 2);
    const __m128i by = _mm_cvtsi32_si128(shift);
    for (int k = 0; k < steps; k++) {
        // The step comes before the truncation, so the first group written is already one step
        // past the positions passed in, as in step_portable.
        u0 = _mm_add_pd(u0, du0);
        u1 = _mm_add_pd(u1, du1);
        v0 = _mm_add_pd(v0, dv0);
        v1 = _mm_add_pd(v1, dv1);
        // Each conversion leaves its two integers in the low half of a register; joining the
        // halves restores lane order 0 to 3.
        __m128i iu = _mm_unpacklo_epi64(_mm_cvttpd_epi32(u0), _mm_cvttpd_epi32(u1));
        __m128i iv = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v0), _mm_cvttpd_epi32(v1));
        _mm_store_si128((__m128i*)(index + k * Lanes), _mm_add_epi32(_mm_sll_epi32(iv, by), iu));
    }
    // Written back so that a following call carries on from the last step.
    _mm_store_pd(s.u, u0);
    _mm_store_pd(s.u + 2, u1);
    _mm_store_pd(s.v, v0);
    _mm_store_pd(s.v + 2, v1);
}

// Works out each position from k + j directly instead of accumulating steps. Results are stored in
// fours: n = 5 writes index[0] to index[7], so the buffer needs room for n rounded up to a
// multiple of 4.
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
        // Row 3, column 5 with shift 6 gives 3 * 64 + 5 = 197. This store accepts an unaligned
        // index, unlike the one in step_sse2.
        _mm_storeu_si128((__m128i*)(index + j), _mm_add_epi32(_mm_sll_epi32(iv, by), iu));
        k0 = _mm_add_pd(k0, four);
        k1 = _mm_add_pd(k1, four);
    }
}

} // namespace raster_detail

#endif
