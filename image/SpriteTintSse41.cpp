// The dark pass four pixels at a time: a pixel qualifies when each of its
// colour bytes equals its minimum with 100 and its alpha byte is not 0.
#include <immintrin.h>

#include "PixelOpsSse41Inline.h"
#include "SpriteTint.h"

namespace ZORImageUtility {

using namespace Sse41Inline;

ZOR_SSE41 void DarkPassSse41(u8* dst, int count, u32 dark) {
    const __m128i limit = _mm_set1_epi8(100);
    const __m128i alpha = AlphaMask();
    const __m128i colour = _mm_set1_epi32(static_cast<int>(dark & 0x00FFFFFFu));
    const __m128i ones = _mm_set1_epi32(-1);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i p = Load(dst + 4 * i);
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(p, limit), p);
        const __m128i opaque = _mm_andnot_si128(_mm_cmpeq_epi8(p, _mm_setzero_si128()), ones);
        const __m128i bytes = _mm_blendv_epi8(low, opaque, alpha);
        const __m128i hit = _mm_cmpeq_epi32(bytes, ones);
        Store(dst + 4 * i, _mm_blendv_epi8(p, _mm_or_si128(_mm_and_si128(p, alpha), colour), hit));
    }
    if (i < count) DarkPassPlain(dst + 4 * i, count - i, dark);
}

}  // namespace ZORImageUtility
