// The sprite tint eight pixels at a time: the SSE4.1 rows' arithmetic in
// 256-bit registers. Unpacking, packing and the shuffles all work within
// 128-bit halves, so pixels keep their order.
#include <immintrin.h>

#include "SpriteTint.h"

#define ZOR_AVX2 __attribute__((target("avx2")))

namespace ZORImageUtility {

namespace {

ZOR_AVX2 inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
ZOR_AVX2 inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
ZOR_AVX2 inline __m256i AlphaMask() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }

ZOR_AVX2 inline __m256i Pair(int lo, int hi) {
    return _mm256_set1_epi32(static_cast<int>(static_cast<u32>(static_cast<u16>(hi)) << 16 | static_cast<u16>(lo)));
}

ZOR_AVX2 inline __m256i DarkPass8(__m256i p, __m256i colour) {
    const __m256i ones = _mm256_set1_epi32(-1), alpha = AlphaMask();
    const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(p, _mm256_set1_epi8(100)), p);
    const __m256i shown = _mm256_andnot_si256(_mm256_cmpeq_epi8(p, _mm256_setzero_si256()), ones);
    const __m256i hit = _mm256_cmpeq_epi32(_mm256_blendv_epi8(low, shown, alpha), ones);
    return _mm256_blendv_epi8(p, _mm256_or_si256(_mm256_and_si256(p, alpha), colour), hit);
}

// (pair x (c0, c1) + bias) >> 12.
ZOR_AVX2 inline __m256i PairSum12(__m256i pair, int c0, int c1, int bias) {
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pair, Pair(c0, c1)), _mm256_set1_epi32(bias)), 12);
}

ZOR_AVX2 inline __m256i ToYuv(__m256i rg, __m256i b32, int cr, int cg, int cb, int bias) {
    const __m256i sum =
        _mm256_add_epi32(_mm256_madd_epi16(rg, Pair(cr, cg)), _mm256_madd_epi16(b32, Pair(cb, bias / 32)));
    return _mm256_srai_epi32(sum, 12);
}

ZOR_AVX2 void TintAvx2(u8* dst, int count, u32 factors, u32 dark) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(factors)), zero);
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(dark & 0x00FFFFFFu));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i d = Load(dst + 4 * i);
        if (_mm256_testz_si256(d, AlphaMask())) continue;
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), k), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), k), 8);
        const __m256i hidden = _mm256_cmpeq_epi32(_mm256_and_si256(d, AlphaMask()), zero);
        Store(dst + 4 * i, DarkPass8(_mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), d, hidden), colour));
    }
    if (i < count) Sse41SpriteTintKernels().tint(dst + 4 * i, count - i, factors, dark);
}

ZOR_AVX2 void TintAyuvAvx2(u8* dst, int count, u32 factors, u32 dark) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i kb = _mm256_set1_epi32(factors & 0xFF), kg = _mm256_set1_epi32((factors >> 8) & 0xFF);
    const __m256i kr = _mm256_set1_epi32((factors >> 16) & 0xFF), ka = _mm256_set1_epi32(factors >> 24);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF), b32 = _mm256_set1_epi32(32 << 16);
    const __m256i lowAndThird = _mm256_set1_epi32(0x00FF00FF);
    const __m256i pickUY = _mm256_setr_epi8(1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1, 1, -1, 2, -1, 5,
                                            -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1);
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(dark & 0x00FFFFFFu));
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                           9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i px = Load(dst + 4 * i);
        if (_mm256_testz_si256(px, AlphaMask())) continue;
        // (V, Y) and (U, Y) as 16-bit pairs in each pixel's lane.
        const __m256i vy = _mm256_and_si256(px, lowAndThird), uy = _mm256_shuffle_epi8(px, pickUY);
        // R, G, B lie within -223..480, so each is its own low 16 bits, and
        // a multiply-add against a factor with a zero high half is the product.
        const __m256i r = _mm256_srai_epi32(_mm256_madd_epi16(PairSum12(vy, 6537, 4768, -910976), kr), 8);
        const __m256i gSum = _mm256_add_epi32(_mm256_madd_epi16(uy, Pair(-1602, 4768)), _mm256_madd_epi16(vy, Pair(-3330, 0)));
        const __m256i g = _mm256_srai_epi32(
            _mm256_madd_epi16(_mm256_srai_epi32(_mm256_add_epi32(gSum, _mm256_set1_epi32(557056)), 12), kg), 8);
        const __m256i b = _mm256_srai_epi32(_mm256_madd_epi16(PairSum12(uy, 8266, 4768, -1132288), kb), 8);
        const __m256i rg = _mm256_or_si256(_mm256_and_si256(r, low16), _mm256_slli_epi32(g, 16));
        const __m256i bb = _mm256_or_si256(_mm256_and_si256(b, low16), b32);
        const __m256i y = ToYuv(rg, bb, 1053, 2064, 401, 67584);
        const __m256i u = ToYuv(rg, bb, -606, -1192, 1798, 526336);
        const __m256i v = ToYuv(rg, bb, 1798, -1507, -291, 526336);
        const __m256i a = _mm256_srli_epi32(px, 24);
        const __m256i aOut = _mm256_srli_epi32(_mm256_madd_epi16(a, ka), 8);
        const __m256i planes =
            _mm256_packus_epi16(_mm256_packus_epi32(v, u), _mm256_packus_epi32(y, aOut));
        const __m256i out =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(planes, order), px, _mm256_cmpeq_epi32(a, zero));
        Store(dst + 4 * i, DarkPass8(out, colour));
    }
    if (i < count) Sse41SpriteTintKernels().tintAyuv(dst + 4 * i, count - i, factors, dark);
}

ZOR_AVX2 void DarkPassAvx2(u8* dst, int count, u32 dark) {
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(dark & 0x00FFFFFFu));
    int i = 0;
    for (; i + 8 <= count; i += 8) Store(dst + 4 * i, DarkPass8(Load(dst + 4 * i), colour));
    if (i < count) Sse41SpriteTintKernels().darkPass(dst + 4 * i, count - i, dark);
}

constexpr SpriteTintKernels kAvx2 = {TintAvx2, TintAyuvAvx2, DarkPassAvx2};

}  // namespace

const SpriteTintKernels& Avx2SpriteTintKernels() { return kAvx2; }

}  // namespace ZORImageUtility
