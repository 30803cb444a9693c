// SSE4.1 row kernels: four pixels per step, in 16-bit lanes for the blends
// and 32-bit lanes for the over-blend and the conversion; the last count % 4
// pixels go through the plain per-pixel code.
#include <immintrin.h>

#include "PixelOpsSimd.h"
#include "PixelOpsSse41Inline.h"

namespace ZORImageUtility {
namespace Sse41 {

using namespace Sse41Inline;

ZOR_SSE41 void BlendNormal(u8* dst, const u8* src, int count, int o1) {
    const __m128i o1v = _mm_set1_epi16(static_cast<short>(o1));
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i alphaMask = AlphaMask();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = Load(src + 4 * i), d = Load(dst + 4 * i);
        __m128i r[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i s16 = Unpack16(s, h), d16 = Unpack16(d, h);
            const __m128i a = _mm_srli_epi16(_mm_mullo_epi16(AlphaLanes16(s, h), o1v), 8);
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(k256, a)));
            r[h] = _mm_srli_epi16(sum, 8);
        }
        Store(dst + 4 * i, _mm_blendv_epi8(_mm_packus_epi16(r[0], r[1]), d, alphaMask));
    }
    for (; i < count; ++i) Pixel::Normal(dst + 4 * i, src + 4 * i, o1);
}

ZOR_SSE41 void BlendAdd(u8* dst, const u8* src, int count, int o1) {
    const __m128i o1v = _mm_set1_epi16(static_cast<short>(o1));
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = Load(src + 4 * i), d = Load(dst + 4 * i);
        __m128i t[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i s16 = Unpack16(s, h);
            const __m128i a = _mm_srli_epi16(_mm_mullo_epi16(AlphaLanes16(s, h), o1v), 8);
            t[h] = _mm_srli_epi16(_mm_mullo_epi16(s16, a), 8);
        }
        const __m128i addend = _mm_and_si128(_mm_packus_epi16(t[0], t[1]), colourMask);
        Store(dst + 4 * i, _mm_adds_epu8(d, addend));
    }
    for (; i < count; ++i) Pixel::Add(dst + 4 * i, src + 4 * i, o1);
}

ZOR_SSE41 void BlendScreen(u8* dst, const u8* src, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i alphaMask = AlphaMask();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i d = Load(dst + 4 * i);
        const __m128i is = _mm_xor_si128(Load(src + 4 * i), ones), id = _mm_xor_si128(d, ones);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(is, zero), _mm_unpacklo_epi8(id, zero)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(is, zero), _mm_unpackhi_epi8(id, zero)), 8);
        const __m128i r = _mm_xor_si128(_mm_packus_epi16(lo, hi), ones);
        Store(dst + 4 * i, _mm_blendv_epi8(r, d, alphaMask));
    }
    for (; i < count; ++i) Pixel::Screen(dst + 4 * i, src + 4 * i);
}

ZOR_SSE41 void BlendOver(u8* dst, const u8* src, int count, int o1) {
    const __m128 o1f = _mm_set1_ps(o1 / 256.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4) Store(dst + 4 * i, Over4(Load(src + 4 * i), Load(dst + 4 * i), o1f));
    for (; i < count; ++i) Pixel::Over(dst + 4 * i, src + 4 * i, o1);
}

ZOR_SSE41 void Modulate(u8* dst, int count, u32 factors) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(factors)), zero);
    const __m128i alphaMask = AlphaMask();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i d = Load(dst + 4 * i);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), k), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), k), 8);
        const __m128i hidden = _mm_cmpeq_epi32(_mm_and_si128(d, alphaMask), zero);
        Store(dst + 4 * i, _mm_blendv_epi8(_mm_packus_epi16(lo, hi), d, hidden));
    }
    for (; i < count; ++i) Pixel::Modulate(dst + 4 * i, factors);
}

ZOR_SSE41 void ModulateAyuv(u8* dst, int count, u32 factors) {
    const __m128i k[4] = {_mm_set1_epi32(factors & 0xFF), _mm_set1_epi32((factors >> 8) & 0xFF),
                          _mm_set1_epi32((factors >> 16) & 0xFF), _mm_set1_epi32(factors >> 24)};
    int i = 0;
    for (; i + 4 <= count; i += 4) Store(dst + 4 * i, ModulateAyuv4(Load(dst + 4 * i), k));
    for (; i < count; ++i) Pixel::ModulateAyuv(dst + 4 * i, factors);
}

ZOR_SSE41 void Brightness(u8* dst, int count, int delta) {
    const int m = delta > 0 ? delta : -delta;
    const __m128i step = _mm_set1_epi32(m | (m << 8) | (m << 16));
    int i = 0;
    if (delta > 0) {
        for (; i + 4 <= count; i += 4) Store(dst + 4 * i, _mm_adds_epu8(Load(dst + 4 * i), step));
    } else {
        for (; i + 4 <= count; i += 4) Store(dst + 4 * i, _mm_subs_epu8(Load(dst + 4 * i), step));
    }
    for (; i < count; ++i) Pixel::Brightness(dst + 4 * i, delta);
}

ZOR_SSE41 void AddScaled(u8* dst, const u8* src, int count, int mult, int frac) {
    const __m128i k = _mm_set1_epi16(static_cast<short>(mult ? mult : frac));
    const __m128i max = _mm_set1_epi16(255);
    const __m128i alphaMask = AlphaMask();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = Load(src + 4 * i), d = Load(dst + 4 * i);
        __m128i r[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i t = mult ? _mm_mullo_epi16(Unpack16(s, h), k) : _mm_mulhi_epu16(Unpack16(s, h), k);
            r[h] = _mm_min_epu16(_mm_add_epi16(Unpack16(d, h), t), max);
        }
        Store(dst + 4 * i, _mm_blendv_epi8(_mm_packus_epi16(r[0], r[1]), d, alphaMask));
    }
    for (; i < count; ++i) Pixel::AddScaled(dst + 4 * i, src + 4 * i, mult, frac);
}

ZOR_SSE41 void ToAYUV(u8* dst, const u8* src, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) Store(dst + 4 * i, ToAYUV4(Load(src + 4 * i)));
    if (i < count) PlainKernels().toAYUV(dst + 4 * i, src + 4 * i, count - i);
}

}  // namespace Sse41

ZOR_SSE41 void DivideSse41(const float* numerator, const float* divisor, i32* quotient, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 rcp = Sse41Inline::RaisedReciprocal(_mm_loadu_ps(divisor + i));
        Sse41Inline::Store(quotient + i, Sse41Inline::DivideRaised(_mm_loadu_ps(numerator + i), rcp));
    }
    for (; i < count; ++i) quotient[i] = static_cast<int>(numerator[i]) / static_cast<int>(divisor[i]);
}

namespace {
constexpr PixelKernels kSse41 = {Sse41::BlendNormal, Sse41::BlendAdd,     Sse41::BlendScreen,
                                 Sse41::BlendOver,   Sse41::Modulate,     Sse41::ModulateAyuv,
                                 Sse41::Brightness,  Sse41::AddScaled,    Sse41::ToAYUV};
}  // namespace

const PixelKernels& Sse41Kernels() { return kSse41; }

}  // namespace ZORImageUtility
