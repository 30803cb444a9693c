// SSE4.1 building blocks shared by the vector kernels (and inlined into the
// AVX2 ones where those work on 128-bit halves).
#pragma once

#include <immintrin.h>

#include "ZorTypes.h"

#define ZOR_SSE41 __attribute__((target("sse4.1")))

namespace ZORImageUtility {
namespace Sse41Inline {

ZOR_SSE41 inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
ZOR_SSE41 inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
ZOR_SSE41 inline __m128i AlphaMask() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }

// The alpha lane of each of the two pixels, in all four of its lanes.
ZOR_SSE41 inline __m128i BroadcastAlpha16(__m128i px16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// 1 / d in float, per lane.
ZOR_SSE41 inline __m128 Reciprocal(__m128i d) { return _mm_div_ps(_mm_set1_ps(1.0f), _mm_cvtepi32_ps(d)); }

// n / d truncated, exactly, for n in 0..2^17 and d in 1..255: the float
// product is within one of the quotient, and one remainder test on either
// side corrects it.
ZOR_SSE41 inline __m128i DivideExact(__m128i n, __m128i d, __m128 rcp) {
    __m128i q = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n), rcp));
    const __m128i r = _mm_sub_epi32(n, _mm_mullo_epi32(q, d));
    q = _mm_add_epi32(q, _mm_cmplt_epi32(r, _mm_setzero_si128()));
    q = _mm_sub_epi32(q, _mm_cmpgt_epi32(r, _mm_sub_epi32(d, _mm_set1_epi32(1))));
    return q;
}

// Straight-alpha over of four source pixels onto four destination pixels.
ZOR_SSE41 inline __m128i Over4(__m128i s, __m128i d, int o1) {
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    const __m128i sA = _mm_srli_epi32(s, 24), dA = _mm_srli_epi32(d, 24);
    const __m128i a = _mm_srli_epi32(_mm_mullo_epi32(sA, _mm_set1_epi32(o1)), 8);
    // (dA x a) / 255, exact for products up to 65025.
    const __m128i q255 = _mm_srli_epi32(_mm_mullo_epi32(_mm_mullo_epi32(dA, a), _mm_set1_epi32(32897)), 23);
    const __m128i outA = _mm_add_epi32(_mm_sub_epi32(dA, q255), a);
    // Lanes that take another branch may have outA 0; they divide by 1.
    const __m128i divisor = _mm_max_epi32(outA, _mm_set1_epi32(1));
    const __m128 rcp = Reciprocal(divisor);
    const __m128i dAia = _mm_mullo_epi32(dA, _mm_sub_epi32(_mm_set1_epi32(256), a));
    __m128i blended = _mm_slli_epi32(outA, 24);
    for (int c = 0; c < 3; ++c) {
        const __m128i dc = _mm_and_si128(_mm_srli_epi32(d, 8 * c), byteMask);
        const __m128i sc = _mm_and_si128(_mm_srli_epi32(s, 8 * c), byteMask);
        const __m128i n = _mm_add_epi32(_mm_srli_epi32(_mm_mullo_epi32(dc, dAia), 8), _mm_mullo_epi32(sc, a));
        const __m128i q = _mm_min_epi32(DivideExact(n, divisor, rcp), byteMask);
        blended = _mm_or_si128(blended, _mm_slli_epi32(q, 8 * c));
    }
    const __m128i copied = _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(a, 24));
    const __m128i takeSource = _mm_or_si128(_mm_cmpeq_epi32(a, byteMask), _mm_cmpeq_epi32(dA, zero));
    const __m128i r = _mm_blendv_epi8(blended, copied, takeSource);
    return _mm_blendv_epi8(r, d, _mm_cmpeq_epi32(a, zero));
}

// Four B,G,R,A pixels to V,U,Y,A: per pixel, pairs of products summed by
// multiply-add and then horizontally.
ZOR_SSE41 inline __m128i Channel4(__m128i lo, __m128i hi, short cb, short cg, short cr, int bias) {
    const __m128i k = _mm_set_epi16(0, cr, cg, cb, 0, cr, cg, cb);
    const __m128i sum = _mm_hadd_epi32(_mm_madd_epi16(lo, k), _mm_madd_epi16(hi, k));
    const __m128i v = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(bias)), 12);
    return _mm_min_epi32(_mm_max_epi32(v, _mm_setzero_si128()), _mm_set1_epi32(255));
}

ZOR_SSE41 inline __m128i ToAYUV4(__m128i s) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(s, zero), hi = _mm_unpackhi_epi8(s, zero);
    const __m128i y = Channel4(lo, hi, 401, 2064, 1053, 67584);
    const __m128i u = Channel4(lo, hi, 1798, -1192, -606, 526336);
    const __m128i v = Channel4(lo, hi, -291, -1507, 1798, 526336);
    const __m128i a = _mm_and_si128(s, AlphaMask());
    return _mm_or_si128(_mm_or_si128(v, _mm_slli_epi32(u, 8)), _mm_or_si128(_mm_slli_epi32(y, 16), a));
}

}  // namespace Sse41Inline
}  // namespace ZORImageUtility
