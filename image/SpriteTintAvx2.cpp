// The dark pass eight pixels at a time, the SSE4.1 test in 256-bit registers.
#include <immintrin.h>

#include "SpriteTint.h"

#define ZOR_AVX2 __attribute__((target("avx2")))

namespace ZORImageUtility {

ZOR_AVX2 void DarkPassAvx2(u8* dst, int count, u32 dark) {
    const __m256i limit = _mm256_set1_epi8(100);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(dark & 0x00FFFFFFu));
    const __m256i ones = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(dst + 4 * i);
        const __m256i p = _mm256_loadu_si256(at);
        const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(p, limit), p);
        const __m256i opaque = _mm256_andnot_si256(_mm256_cmpeq_epi8(p, _mm256_setzero_si256()), ones);
        const __m256i bytes = _mm256_blendv_epi8(low, opaque, alpha);
        const __m256i hit = _mm256_cmpeq_epi32(bytes, ones);
        _mm256_storeu_si256(at, _mm256_blendv_epi8(p, _mm256_or_si256(_mm256_and_si256(p, alpha), colour), hit));
    }
    if (i < count) DarkPassSse41(dst + 4 * i, count - i, dark);
}

}  // namespace ZORImageUtility
