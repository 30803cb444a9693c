// The sprite tint four pixels at a time. The AYUV modulation works in 32-bit
// lanes, one per pixel, with multiply-adds of 16-bit halves: (V, Y) and
// (U, Y) pairs against the coefficients to R, G, B, then (r, g) and (b, 32)
// pairs against those of the way back, whose bias 32 x c is the formulas'
// constant.
// Blocks of four transparent pixels, which neither step changes, are skipped.
#include <immintrin.h>

#include "SpriteTint.h"

#define ZOR_SSE41 __attribute__((target("sse4.1")))

namespace ZORImageUtility {

namespace {

ZOR_SSE41 inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
ZOR_SSE41 inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
ZOR_SSE41 inline __m128i AlphaMask() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }

// Every 32-bit lane holding lo in its low half and hi in its high half.
ZOR_SSE41 inline __m128i Pair(int lo, int hi) {
    return _mm_set1_epi32(static_cast<int>(static_cast<u32>(static_cast<u16>(hi)) << 16 | static_cast<u16>(lo)));
}

ZOR_SSE41 inline __m128i DarkPass4(__m128i p, __m128i colour) {
    const __m128i ones = _mm_set1_epi32(-1), alpha = AlphaMask();
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(p, _mm_set1_epi8(100)), p);
    const __m128i shown = _mm_andnot_si128(_mm_cmpeq_epi8(p, _mm_setzero_si128()), ones);
    const __m128i hit = _mm_cmpeq_epi32(_mm_blendv_epi8(low, shown, alpha), ones);
    return _mm_blendv_epi8(p, _mm_or_si128(_mm_and_si128(p, alpha), colour), hit);
}

// (V x cv + U x cu + Y x cy + bias) >> 12 for the pixels of lo (pixels 0, 1)
// and hi (2, 3) unpacked to 16 bits.
// (pair x (c0, c1) + bias) >> 12.
ZOR_SSE41 inline __m128i PairSum12(__m128i pair, int c0, int c1, int bias) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pair, Pair(c0, c1)), _mm_set1_epi32(bias)), 12);
}

ZOR_SSE41 inline __m128i ToYuv(__m128i rg, __m128i b32, int cr, int cg, int cb, int bias) {
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(rg, Pair(cr, cg)), _mm_madd_epi16(b32, Pair(cb, bias / 32)));
    return _mm_srai_epi32(sum, 12);
}

ZOR_SSE41 void TintSse41(u8* dst, int count, u32 factors, u32 dark) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(factors)), zero);
    const __m128i colour = _mm_set1_epi32(static_cast<int>(dark & 0x00FFFFFFu));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i d = Load(dst + 4 * i);
        if (_mm_testz_si128(d, AlphaMask())) continue;
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), k), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), k), 8);
        const __m128i hidden = _mm_cmpeq_epi32(_mm_and_si128(d, AlphaMask()), zero);
        Store(dst + 4 * i, DarkPass4(_mm_blendv_epi8(_mm_packus_epi16(lo, hi), d, hidden), colour));
    }
    if (i < count) PlainSpriteTintKernels().tint(dst + 4 * i, count - i, factors, dark);
}

ZOR_SSE41 void TintAyuvSse41(u8* dst, int count, u32 factors, u32 dark) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i kb = _mm_set1_epi32(factors & 0xFF), kg = _mm_set1_epi32((factors >> 8) & 0xFF);
    const __m128i kr = _mm_set1_epi32((factors >> 16) & 0xFF), ka = _mm_set1_epi32(factors >> 24);
    const __m128i low16 = _mm_set1_epi32(0xFFFF), b32 = _mm_set1_epi32(32 << 16);
    const __m128i lowAndThird = _mm_set1_epi32(0x00FF00FF);
    const __m128i pickUY = _mm_setr_epi8(1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1);
    const __m128i colour = _mm_set1_epi32(static_cast<int>(dark & 0x00FFFFFFu));
    const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i px = Load(dst + 4 * i);
        if (_mm_testz_si128(px, AlphaMask())) continue;
        // (V, Y) and (U, Y) as 16-bit pairs in each pixel's lane.
        const __m128i vy = _mm_and_si128(px, lowAndThird), uy = _mm_shuffle_epi8(px, pickUY);
        // R, G, B lie within -223..480, so each is its own low 16 bits, and
        // a multiply-add against a factor with a zero high half is the product.
        const __m128i r = _mm_srai_epi32(_mm_madd_epi16(PairSum12(vy, 6537, 4768, -910976), kr), 8);
        const __m128i gSum = _mm_add_epi32(_mm_madd_epi16(uy, Pair(-1602, 4768)), _mm_madd_epi16(vy, Pair(-3330, 0)));
        const __m128i g = _mm_srai_epi32(
            _mm_madd_epi16(_mm_srai_epi32(_mm_add_epi32(gSum, _mm_set1_epi32(557056)), 12), kg), 8);
        const __m128i b = _mm_srai_epi32(_mm_madd_epi16(PairSum12(uy, 8266, 4768, -1132288), kb), 8);
        const __m128i rg = _mm_or_si128(_mm_and_si128(r, low16), _mm_slli_epi32(g, 16));
        const __m128i bb = _mm_or_si128(_mm_and_si128(b, low16), b32);
        const __m128i y = ToYuv(rg, bb, 1053, 2064, 401, 67584);
        const __m128i u = ToYuv(rg, bb, -606, -1192, 1798, 526336);
        const __m128i v = ToYuv(rg, bb, 1798, -1507, -291, 526336);
        const __m128i a = _mm_srli_epi32(px, 24);
        const __m128i aOut = _mm_srli_epi32(_mm_madd_epi16(a, ka), 8);
        // Packing saturates to 0..255; the shuffle restores the pixel order.
        const __m128i planes = _mm_packus_epi16(_mm_packus_epi32(v, u), _mm_packus_epi32(y, aOut));
        const __m128i out = _mm_blendv_epi8(_mm_shuffle_epi8(planes, order), px, _mm_cmpeq_epi32(a, zero));
        Store(dst + 4 * i, DarkPass4(out, colour));
    }
    if (i < count) PlainSpriteTintKernels().tintAyuv(dst + 4 * i, count - i, factors, dark);
}

ZOR_SSE41 void DarkPassSse41(u8* dst, int count, u32 dark) {
    const __m128i colour = _mm_set1_epi32(static_cast<int>(dark & 0x00FFFFFFu));
    int i = 0;
    for (; i + 4 <= count; i += 4) Store(dst + 4 * i, DarkPass4(Load(dst + 4 * i), colour));
    if (i < count) PlainSpriteTintKernels().darkPass(dst + 4 * i, count - i, dark);
}

constexpr SpriteTintKernels kSse41 = {TintSse41, TintAyuvSse41, DarkPassSse41};

}  // namespace

const SpriteTintKernels& Sse41SpriteTintKernels() { return kSse41; }

}  // namespace ZORImageUtility
