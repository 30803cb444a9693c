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

// Pixels 0 and 1 (hi: 2 and 3) of px in 16-bit lanes.
ZOR_SSE41 inline __m128i Unpack16(__m128i px, bool hi) {
    return hi ? _mm_unpackhi_epi8(px, _mm_setzero_si128()) : _mm_unpacklo_epi8(px, _mm_setzero_si128());
}

// The alpha bytes of pixels 0 and 1 (hi: 2 and 3) of px, each in the four
// 16-bit lanes that its pixel has once unpacked.
ZOR_SSE41 inline __m128i AlphaLanes16(__m128i px, bool hi) {
    const char p = hi ? 11 : 3, q = hi ? 15 : 7;
    return _mm_shuffle_epi8(px, _mm_setr_epi8(p, -1, p, -1, p, -1, p, -1, q, -1, q, -1, q, -1, q, -1));
}

// The over-blend works in float lanes: every product and sum it forms is an
// integer below 2^24, so it is exact there, and a multiplication by a power of
// two followed by floor is an exact right shift.
//
// Its divisions n / d (d in 1..255, quotient at most 255) multiply by the
// reciprocal rounded and then raised by a factor 1 + 2^-20, and truncate.
// The rounded product is within 2^-23 of n / d relative to it; the raise
// lifts an exact quotient clear of that, while a quotient that is not whole
// lies at least 1 / (255 x 256) below the next whole number relative to it,
// far more than the raise adds.
constexpr float kRaise = 1.0f + 1.0f / (1 << 20);

// (1 + 2^-20) / d rounded, for DivideRaised.
ZOR_SSE41 inline __m128 RaisedReciprocal(__m128 d) { return _mm_div_ps(_mm_set1_ps(kRaise), d); }

// n / d truncated, for whole n and d in 1..255 with a quotient of at most 255.
ZOR_SSE41 inline __m128i DivideRaised(__m128 n, __m128 raisedRcp) { return _mm_cvttps_epi32(_mm_mul_ps(n, raisedRcp)); }

// Byte c of each pixel as a 32-bit lane.
ZOR_SSE41 inline __m128 ChannelAsFloat(__m128i px, int c) {
    const __m128i pick = _mm_setr_epi8(char(c), -1, -1, -1, char(c + 4), -1, -1, -1, char(c + 8), -1, -1, -1,
                                       char(c + 12), -1, -1, -1);
    return _mm_cvtepi32_ps(_mm_shuffle_epi8(px, pick));
}

// Straight-alpha over of four source pixels onto four destination pixels;
// o1f = (opacity + 1) / 256.
ZOR_SSE41 inline __m128i Over4(__m128i s, __m128i d, __m128 o1f) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 sA = _mm_cvtepi32_ps(_mm_srli_epi32(s, 24)), dA = _mm_cvtepi32_ps(_mm_srli_epi32(d, 24));
    const __m128 a = _mm_floor_ps(_mm_mul_ps(sA, o1f));
    const __m128i aZero = _mm_castps_si128(_mm_cmpeq_ps(a, zero));
    const __m128i takeSource =
        _mm_castps_si128(_mm_or_ps(_mm_cmpeq_ps(a, _mm_set1_ps(255.0f)), _mm_cmpeq_ps(dA, zero)));
    const __m128i copied =
        _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(_mm_cvttps_epi32(a), 24));
    // Blocks of transparent or copied pixels, common in sprites, skip the
    // division.
    const int zeroBits = _mm_movemask_ps(_mm_castsi128_ps(aZero));
    if (zeroBits == 0xF) return d;
    if ((zeroBits | _mm_movemask_ps(_mm_castsi128_ps(takeSource))) == 0xF) return _mm_blendv_epi8(copied, d, aZero);
    // outA = dA + a - (dA x a) / 255. Lanes that take another branch may have
    // outA 0; what they compute is discarded.
    const __m128 q255 = _mm_floor_ps(_mm_mul_ps(_mm_mul_ps(dA, a), _mm_set1_ps(kRaise / 255)));
    const __m128 outA = _mm_sub_ps(_mm_add_ps(dA, a), q255);
    const __m128 rcp = RaisedReciprocal(outA);
    // dA x (256 - a) / 256, so that floor (dc x w) = (dc x dA x (256 - a)) >> 8.
    const __m128 w = _mm_mul_ps(_mm_mul_ps(dA, _mm_sub_ps(_mm_set1_ps(256.0f), a)), _mm_set1_ps(1.0f / 256));
    __m128i blended = _mm_slli_epi32(_mm_cvttps_epi32(outA), 24);
    for (int c = 0; c < 3; ++c) {
        const __m128 n =
            _mm_add_ps(_mm_floor_ps(_mm_mul_ps(ChannelAsFloat(d, c), w)), _mm_mul_ps(ChannelAsFloat(s, c), a));
        blended = _mm_or_si128(blended, _mm_slli_epi32(DivideRaised(n, rcp), 8 * c));
    }
    return _mm_blendv_epi8(_mm_blendv_epi8(blended, copied, takeSource), d, aZero);
}

ZOR_SSE41 inline __m128i Mul(__m128i x, int c) { return _mm_mullo_epi32(x, _mm_set1_epi32(c)); }

// (x + y + z + bias) >> 12, arithmetic.
ZOR_SSE41 inline __m128i Sum12(__m128i x, __m128i y, __m128i z, int bias) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(x, y), _mm_add_epi32(z, _mm_set1_epi32(bias))), 12);
}

// Four V,U,Y,A pixels modulated through RGB, in 32-bit lanes; k holds the
// factors b, g, r, a each in every lane.
ZOR_SSE41 inline __m128i ModulateAyuv4(__m128i px, const __m128i k[4]) {
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i v = _mm_and_si128(px, byteMask), u = _mm_and_si128(_mm_srli_epi32(px, 8), byteMask);
    const __m128i y = _mm_and_si128(_mm_srli_epi32(px, 16), byteMask), a = _mm_srli_epi32(px, 24);
    const __m128i y4768 = Mul(y, 4768), zero = _mm_setzero_si128();
    const __m128i r = _mm_srai_epi32(_mm_mullo_epi32(Sum12(y4768, Mul(v, 6537), zero, -910976), k[2]), 8);
    const __m128i g = _mm_srai_epi32(_mm_mullo_epi32(Sum12(y4768, Mul(u, -1602), Mul(v, -3330), 557056), k[1]), 8);
    const __m128i b = _mm_srai_epi32(_mm_mullo_epi32(Sum12(y4768, Mul(u, 8266), zero, -1132288), k[0]), 8);
    const __m128i yOut = Sum12(Mul(r, 1053), Mul(g, 2064), Mul(b, 401), 67584);
    const __m128i uOut = Sum12(Mul(r, -606), Mul(g, -1192), Mul(b, 1798), 526336);
    const __m128i vOut = Sum12(Mul(r, 1798), Mul(g, -1507), Mul(b, -291), 526336);
    const __m128i aOut = _mm_srli_epi32(_mm_mullo_epi32(a, k[3]), 8);
    // Packing saturates to 0..255: bytes v0..3, u0..3, y0..3, a0..3, then
    // back into pixel order.
    const __m128i planes = _mm_packus_epi16(_mm_packus_epi32(vOut, uOut), _mm_packus_epi32(yOut, aOut));
    const __m128i out = _mm_shuffle_epi8(planes, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    return _mm_blendv_epi8(out, px, _mm_cmpeq_epi32(a, zero));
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
