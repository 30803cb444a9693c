// AVX2 row kernels: the conversion to AYUV eight pixels per step; the other
// operations use the SSE4.1 kernels.
#include <immintrin.h>

#include "PixelOpsSimd.h"

#define ZOR_AVX2 __attribute__((target("avx2")))

namespace ZORImageUtility {

namespace {

ZOR_AVX2 inline __m256i Channel8(__m256i lo, __m256i hi, short cb, short cg, short cr, int bias) {
    const __m256i k = _mm256_set_epi16(0, cr, cg, cb, 0, cr, cg, cb, 0, cr, cg, cb, 0, cr, cg, cb);
    const __m256i sum = _mm256_hadd_epi32(_mm256_madd_epi16(lo, k), _mm256_madd_epi16(hi, k));
    const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(bias)), 12);
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

ZOR_AVX2 void ToAYUV(u8* dst, const u8* src, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        // Within each 128-bit half: pixels 0,1 in lo and 2,3 in hi; the
        // horizontal add puts them back in order.
        const __m256i lo = _mm256_unpacklo_epi8(s, zero), hi = _mm256_unpackhi_epi8(s, zero);
        const __m256i y = Channel8(lo, hi, 401, 2064, 1053, 67584);
        const __m256i u = Channel8(lo, hi, 1798, -1192, -606, 526336);
        const __m256i v = Channel8(lo, hi, -291, -1507, 1798, 526336);
        const __m256i a = _mm256_and_si256(s, alphaMask);
        const __m256i r = _mm256_or_si256(_mm256_or_si256(v, _mm256_slli_epi32(u, 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(y, 16), a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), r);
    }
    if (i < count) Sse41::ToAYUV(dst + 4 * i, src + 4 * i, count - i);
}

constexpr PixelKernels kAvx2 = {Sse41::BlendNormal, Sse41::BlendAdd,   Sse41::BlendScreen, Sse41::BlendOver,
                                Sse41::Modulate,    Sse41::Brightness, Sse41::AddScaled,   ToAYUV};

}  // namespace

const PixelKernels& Avx2Kernels() { return kAvx2; }

}  // namespace ZORImageUtility
