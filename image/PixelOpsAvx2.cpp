// AVX2 row kernels: eight pixels per step, the same lane arithmetic as the
// SSE4.1 kernels in 256-bit registers (unpacking and packing both work within
// 128-bit halves, so pixels keep their order); the last count % 8 pixels go
// through the SSE4.1 kernels.
#include <immintrin.h>

#include "PixelOpsSimd.h"
#include "PixelOpsSse41Inline.h"

#define ZOR_AVX2 __attribute__((target("avx2")))

namespace ZORImageUtility {

namespace {

ZOR_AVX2 inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
ZOR_AVX2 inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
ZOR_AVX2 inline __m256i AlphaMask() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }
ZOR_AVX2 inline __m256i Lo16(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
ZOR_AVX2 inline __m256i Hi16(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }

// The effective alpha (srcA x o1) >> 8 of the pixels of Lo16 (hi: Hi16) of
// px, in every 16-bit lane of its pixel.
ZOR_AVX2 inline __m256i Alpha16(__m256i px, bool hi, __m256i o1v) {
    const char p = hi ? 11 : 3, q = hi ? 15 : 7;
    const __m256i pick = _mm256_setr_epi8(p, -1, p, -1, p, -1, p, -1, q, -1, q, -1, q, -1, q, -1,
                                          p, -1, p, -1, p, -1, p, -1, q, -1, q, -1, q, -1, q, -1);
    return _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(px, pick), o1v), 8);
}

ZOR_AVX2 inline __m256i NormalHalf(__m256i s16, __m256i d16, __m256i a) {
    const __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(256), a);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s16, a), _mm256_mullo_epi16(d16, ia)), 8);
}

ZOR_AVX2 void BlendNormal(u8* dst, const u8* src, int count, int o1) {
    const __m256i o1v = _mm256_set1_epi16(static_cast<short>(o1));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load(src + 4 * i), d = Load(dst + 4 * i);
        const __m256i r = _mm256_packus_epi16(NormalHalf(Lo16(s), Lo16(d), Alpha16(s, false, o1v)),
                                               NormalHalf(Hi16(s), Hi16(d), Alpha16(s, true, o1v)));
        Store(dst + 4 * i, _mm256_blendv_epi8(r, d, AlphaMask()));
    }
    if (i < count) Sse41::BlendNormal(dst + 4 * i, src + 4 * i, count - i, o1);
}

ZOR_AVX2 void BlendAdd(u8* dst, const u8* src, int count, int o1) {
    const __m256i o1v = _mm256_set1_epi16(static_cast<short>(o1));
    const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load(src + 4 * i), d = Load(dst + 4 * i);
        const __m256i tlo = _mm256_srli_epi16(_mm256_mullo_epi16(Lo16(s), Alpha16(s, false, o1v)), 8);
        const __m256i thi = _mm256_srli_epi16(_mm256_mullo_epi16(Hi16(s), Alpha16(s, true, o1v)), 8);
        const __m256i addend = _mm256_and_si256(_mm256_packus_epi16(tlo, thi), colourMask);
        Store(dst + 4 * i, _mm256_adds_epu8(d, addend));
    }
    if (i < count) Sse41::BlendAdd(dst + 4 * i, src + 4 * i, count - i, o1);
}

ZOR_AVX2 void BlendScreen(u8* dst, const u8* src, int count) {
    const __m256i ones = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i d = Load(dst + 4 * i);
        const __m256i is = _mm256_xor_si256(Load(src + 4 * i), ones), id = _mm256_xor_si256(d, ones);
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(Lo16(is), Lo16(id)), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(Hi16(is), Hi16(id)), 8);
        const __m256i r = _mm256_xor_si256(_mm256_packus_epi16(lo, hi), ones);
        Store(dst + 4 * i, _mm256_blendv_epi8(r, d, AlphaMask()));
    }
    if (i < count) Sse41::BlendScreen(dst + 4 * i, src + 4 * i, count - i);
}

// The over-blend's float lanes, as in the SSE4.1 kernel (see there for why
// each step is exact).
ZOR_AVX2 inline __m256 RaisedReciprocal(__m256 d) { return _mm256_div_ps(_mm256_set1_ps(Sse41Inline::kRaise), d); }

ZOR_AVX2 inline __m256i DivideRaised(__m256 n, __m256 raisedRcp) {
    return _mm256_cvttps_epi32(_mm256_mul_ps(n, raisedRcp));
}

ZOR_AVX2 inline __m256 ChannelAsFloat(__m256i px, int c) {
    const char k = static_cast<char>(c);
    const __m256i pick = _mm256_setr_epi8(k, -1, -1, -1, char(k + 4), -1, -1, -1, char(k + 8), -1, -1, -1,
                                          char(k + 12), -1, -1, -1, k, -1, -1, -1, char(k + 4), -1, -1, -1,
                                          char(k + 8), -1, -1, -1, char(k + 12), -1, -1, -1);
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, pick));
}

ZOR_AVX2 inline __m256i Over8(__m256i s, __m256i d, __m256 o1f) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 sA = _mm256_cvtepi32_ps(_mm256_srli_epi32(s, 24));
    const __m256 dA = _mm256_cvtepi32_ps(_mm256_srli_epi32(d, 24));
    const __m256 a = _mm256_floor_ps(_mm256_mul_ps(sA, o1f));
    const __m256i aZero = _mm256_castps_si256(_mm256_cmp_ps(a, zero, _CMP_EQ_OQ));
    const __m256i takeSource = _mm256_castps_si256(
        _mm256_or_ps(_mm256_cmp_ps(a, _mm256_set1_ps(255.0f), _CMP_EQ_OQ), _mm256_cmp_ps(dA, zero, _CMP_EQ_OQ)));
    const __m256i copied = _mm256_or_si256(_mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)),
                                           _mm256_slli_epi32(_mm256_cvttps_epi32(a), 24));
    const int zeroBits = _mm256_movemask_ps(_mm256_castsi256_ps(aZero));
    if (zeroBits == 0xFF) return d;
    if ((zeroBits | _mm256_movemask_ps(_mm256_castsi256_ps(takeSource))) == 0xFF)
        return _mm256_blendv_epi8(copied, d, aZero);
    const __m256 q255 = _mm256_floor_ps(_mm256_mul_ps(_mm256_mul_ps(dA, a), _mm256_set1_ps(Sse41Inline::kRaise / 255)));
    const __m256 outA = _mm256_sub_ps(_mm256_add_ps(dA, a), q255);
    const __m256 rcp = RaisedReciprocal(outA);
    const __m256 w =
        _mm256_mul_ps(_mm256_mul_ps(dA, _mm256_sub_ps(_mm256_set1_ps(256.0f), a)), _mm256_set1_ps(1.0f / 256));
    __m256i blended = _mm256_slli_epi32(_mm256_cvttps_epi32(outA), 24);
    for (int c = 0; c < 3; ++c) {
        const __m256 n = _mm256_add_ps(_mm256_floor_ps(_mm256_mul_ps(ChannelAsFloat(d, c), w)),
                                       _mm256_mul_ps(ChannelAsFloat(s, c), a));
        blended = _mm256_or_si256(blended, _mm256_slli_epi32(DivideRaised(n, rcp), 8 * c));
    }
    return _mm256_blendv_epi8(_mm256_blendv_epi8(blended, copied, takeSource), d, aZero);
}

ZOR_AVX2 void BlendOver(u8* dst, const u8* src, int count, int o1) {
    const __m256 o1f = _mm256_set1_ps(o1 / 256.0f);
    int i = 0;
    for (; i + 8 <= count; i += 8) Store(dst + 4 * i, Over8(Load(src + 4 * i), Load(dst + 4 * i), o1f));
    if (i < count) Sse41::BlendOver(dst + 4 * i, src + 4 * i, count - i, o1);
}

ZOR_AVX2 void Modulate(u8* dst, int count, u32 factors) {
    const __m256i k = Lo16(_mm256_set1_epi32(static_cast<int>(factors)));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i d = Load(dst + 4 * i);
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(Lo16(d), k), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(Hi16(d), k), 8);
        const __m256i hidden = _mm256_cmpeq_epi32(_mm256_and_si256(d, AlphaMask()), _mm256_setzero_si256());
        Store(dst + 4 * i, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), d, hidden));
    }
    if (i < count) Sse41::Modulate(dst + 4 * i, count - i, factors);
}

ZOR_AVX2 inline __m256i Mul(__m256i x, int c) { return _mm256_mullo_epi32(x, _mm256_set1_epi32(c)); }

ZOR_AVX2 inline __m256i Sum12(__m256i x, __m256i y, __m256i z, int bias) {
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(x, y), _mm256_add_epi32(z, _mm256_set1_epi32(bias))), 12);
}

// As the SSE4.1 kernel: 32-bit lanes, packing saturates, and a shuffle within
// each half restores the pixel order.
ZOR_AVX2 inline __m256i ModulateAyuv8(__m256i px, const __m256i k[4]) {
    const __m256i byteMask = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
    const __m256i v = _mm256_and_si256(px, byteMask), u = _mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask);
    const __m256i y = _mm256_and_si256(_mm256_srli_epi32(px, 16), byteMask), a = _mm256_srli_epi32(px, 24);
    const __m256i y4768 = Mul(y, 4768);
    const __m256i r = _mm256_srai_epi32(_mm256_mullo_epi32(Sum12(y4768, Mul(v, 6537), zero, -910976), k[2]), 8);
    const __m256i g =
        _mm256_srai_epi32(_mm256_mullo_epi32(Sum12(y4768, Mul(u, -1602), Mul(v, -3330), 557056), k[1]), 8);
    const __m256i b = _mm256_srai_epi32(_mm256_mullo_epi32(Sum12(y4768, Mul(u, 8266), zero, -1132288), k[0]), 8);
    const __m256i yOut = Sum12(Mul(r, 1053), Mul(g, 2064), Mul(b, 401), 67584);
    const __m256i uOut = Sum12(Mul(r, -606), Mul(g, -1192), Mul(b, 1798), 526336);
    const __m256i vOut = Sum12(Mul(r, 1798), Mul(g, -1507), Mul(b, -291), 526336);
    const __m256i aOut = _mm256_srli_epi32(_mm256_mullo_epi32(a, k[3]), 8);
    const __m256i planes = _mm256_packus_epi16(_mm256_packus_epi32(vOut, uOut), _mm256_packus_epi32(yOut, aOut));
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                           13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_blendv_epi8(_mm256_shuffle_epi8(planes, order), px, _mm256_cmpeq_epi32(a, zero));
}

ZOR_AVX2 void ModulateAyuv(u8* dst, int count, u32 factors) {
    const __m256i k[4] = {_mm256_set1_epi32(factors & 0xFF), _mm256_set1_epi32((factors >> 8) & 0xFF),
                          _mm256_set1_epi32((factors >> 16) & 0xFF), _mm256_set1_epi32(factors >> 24)};
    int i = 0;
    for (; i + 8 <= count; i += 8) Store(dst + 4 * i, ModulateAyuv8(Load(dst + 4 * i), k));
    if (i < count) Sse41::ModulateAyuv(dst + 4 * i, count - i, factors);
}

ZOR_AVX2 void Brightness(u8* dst, int count, int delta) {
    const int m = delta > 0 ? delta : -delta;
    const __m256i step = _mm256_set1_epi32(m | (m << 8) | (m << 16));
    int i = 0;
    if (delta > 0) {
        for (; i + 8 <= count; i += 8) Store(dst + 4 * i, _mm256_adds_epu8(Load(dst + 4 * i), step));
    } else {
        for (; i + 8 <= count; i += 8) Store(dst + 4 * i, _mm256_subs_epu8(Load(dst + 4 * i), step));
    }
    if (i < count) Sse41::Brightness(dst + 4 * i, count - i, delta);
}

ZOR_AVX2 void AddScaled(u8* dst, const u8* src, int count, int mult, int frac) {
    const __m256i k = _mm256_set1_epi16(static_cast<short>(mult ? mult : frac));
    const __m256i max = _mm256_set1_epi16(255);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load(src + 4 * i), d = Load(dst + 4 * i);
        const __m256i tlo = mult ? _mm256_mullo_epi16(Lo16(s), k) : _mm256_mulhi_epu16(Lo16(s), k);
        const __m256i thi = mult ? _mm256_mullo_epi16(Hi16(s), k) : _mm256_mulhi_epu16(Hi16(s), k);
        const __m256i lo = _mm256_min_epu16(_mm256_add_epi16(Lo16(d), tlo), max);
        const __m256i hi = _mm256_min_epu16(_mm256_add_epi16(Hi16(d), thi), max);
        Store(dst + 4 * i, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), d, AlphaMask()));
    }
    if (i < count) Sse41::AddScaled(dst + 4 * i, src + 4 * i, count - i, mult, frac);
}

ZOR_AVX2 inline __m256i Channel8(__m256i lo, __m256i hi, short cb, short cg, short cr, int bias) {
    const __m256i k = _mm256_set_epi16(0, cr, cg, cb, 0, cr, cg, cb, 0, cr, cg, cb, 0, cr, cg, cb);
    const __m256i sum = _mm256_hadd_epi32(_mm256_madd_epi16(lo, k), _mm256_madd_epi16(hi, k));
    const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(bias)), 12);
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

ZOR_AVX2 void ToAYUV(u8* dst, const u8* src, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load(src + 4 * i);
        // Pixels 0,1 in lo and 2,3 in hi of each half; the horizontal add
        // puts them back in order.
        const __m256i lo = Lo16(s), hi = Hi16(s);
        const __m256i y = Channel8(lo, hi, 401, 2064, 1053, 67584);
        const __m256i u = Channel8(lo, hi, 1798, -1192, -606, 526336);
        const __m256i v = Channel8(lo, hi, -291, -1507, 1798, 526336);
        const __m256i a = _mm256_and_si256(s, AlphaMask());
        Store(dst + 4 * i, _mm256_or_si256(_mm256_or_si256(v, _mm256_slli_epi32(u, 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(y, 16), a)));
    }
    if (i < count) Sse41::ToAYUV(dst + 4 * i, src + 4 * i, count - i);
}

constexpr PixelKernels kAvx2 = {BlendNormal,  BlendAdd,   BlendScreen, BlendOver, Modulate,
                                ModulateAyuv, Brightness, AddScaled,   ToAYUV};

}  // namespace

ZOR_AVX2 void DivideAvx2(const float* numerator, const float* divisor, i32* quotient, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8)
        Store(quotient + i, DivideRaised(_mm256_loadu_ps(numerator + i), RaisedReciprocal(_mm256_loadu_ps(divisor + i))));
    if (i < count) DivideSse41(numerator + i, divisor + i, quotient + i, count - i);
}

const PixelKernels& Avx2Kernels() { return kAvx2; }

}  // namespace ZORImageUtility
