// The four-wide row kernels of the glow: brush stamps and the normalisation.
#include <immintrin.h>

#include <climits>

#include "ParticleLightningStamp.h"

namespace LightningStamp {

__attribute__((target("sse4.1"))) int AddRowSse41(i32* cells, const u8* alpha, int count, i32 amount,
                                                  int previous) {
    const __m128i amountV = _mm_set1_epi32(amount);
    const __m128i top = _mm_set1_epi32(INT_MAX);
    __m128i best = _mm_set1_epi32(previous);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        // The alpha bytes of four B,G,R,A pixels.
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + 4 * k - 3));
        // The load begins three bytes before alpha, at a pixel's first byte, so each 32-bit lane
        // has its alpha on top. Shifting by 24 leaves just that value, 0 to 255. The caller must
        // therefore point alpha at byte 3 of a pixel, never at its start.
        __m128i a = _mm_srli_epi32(pixels, 24);
        __m128i product = _mm_mullo_epi32(a, amountV);
        __m128i cell = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + k));
        __m128i sum = _mm_add_epi32(cell, product);
        // Both terms are not negative: a wrapped sum is below the cell.
        sum = _mm_blendv_epi8(sum, top, _mm_cmpgt_epi32(cell, sum));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + k), sum);
        best = _mm_max_epi32(best, sum);
    }
    alignas(16) i32 lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), best);
    int result = previous;
    for (int lane : lanes) result = lane > result ? lane : result;
    // The last one to three cells go to the plain kernel, which starts from the largest cell found
    // so far.
    if (k < count) result = AddRowPlain(cells + k, alpha + 4 * k, count - k, amount, result);
    return result;
}

void NormalizeRowSse2(const i32* cells, u8* alpha, int count, float m) {
    const __m128i* in = reinterpret_cast<const __m128i*>(cells);
    const __m128 mv = _mm_set1_ps(m), one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128 ratio = _mm_div_ps(_mm_cvtepi32_ps(_mm_loadu_si128(in + k / 4)), mv);
        // The ratio is capped before scaling, so a cell above m gives 255. The conversion drops
        // the fraction: 50 with m 200 is 0.25, then 63.75, stored as 63.
        __m128i a = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(ratio, one), full));
        alignas(16) i32 lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), a);
        // The lanes are stored singly because the colour bytes between the alphas must stay
        // untouched.
        for (int j = 0; j < 4; ++j) alpha[4 * (k + j)] = static_cast<u8>(lanes[j]);
    }
    if (k < count) NormalizeRowPlain(cells + k, alpha + 4 * k, count - k, m);
}

}  // namespace LightningStamp
