// SSE2 row loop of the rotated draw: pairs of interior pixels (all four
// neighbours inside the source) in modes 0, 1 and 8 are sampled and composed
// together in 16-bit lanes; every other pixel takes the plain step.
#include "RotatedDraw.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace ZORImageUtility {

namespace {

inline __m128i Pair(const u8* a, const u8* b) {
    int x, y;
    __builtin_memcpy(&x, a, 4);
    __builtin_memcpy(&y, b, 4);
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(x), _mm_cvtsi32_si128(y)),
                             _mm_setzero_si128());
}

// p0 + (((p1 - p0) x f) >> 16) for f in 0..65535 held as 16-bit lanes: the
// signed high product reads f as f - 65536 when f >= 32768, which the masked
// add of the difference undoes.
inline __m128i Lerp(__m128i p0, __m128i p1, __m128i f) {
    const __m128i d = _mm_sub_epi16(p1, p0);
    __m128i t = _mm_mulhi_epi16(d, f);
    t = _mm_add_epi16(t, _mm_and_si128(d, _mm_srai_epi16(f, 15)));
    return _mm_add_epi16(p0, t);
}

inline bool Interior(int64_t u, int64_t v, int64_t uMax, int64_t vMax) {
    return uint64_t(u) < uint64_t(uMax) && uint64_t(v) < uint64_t(vMax);
}

}  // namespace

void RotatedRowSse2(const RotatedRow& r) {
    if (r.mode == 7) {
        RotatedRowPlain(r);
        return;
    }
    // Interior: 0 <= ix <= sw - 2 and 0 <= iy <= sh - 2.
    const int64_t uMax = int64_t(r.sw - 1) << 16, vMax = int64_t(r.sh - 1) << 16;
    const __m128i a1 = _mm_set1_epi16(short(r.a1));
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i colourMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alpha255 = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    int64_t u = r.u, v = r.v;
    u8* d = r.dst;
    int64_t i = 0;
    for (; i + 2 <= r.count; i += 2, u += 2 * r.du, v += 2 * r.dv, d += 8) {
        const int64_t u1 = u + r.du, v1 = v + r.dv;
        if (!Interior(u, v, uMax, vMax) || !Interior(u1, v1, uMax, vMax)) {
            Rotated::Pixel(r, u, v, d);
            Rotated::Pixel(r, u1, v1, d + 4);
            continue;
        }
        const u8* s0 = r.src + (v >> 16) * r.pitch + (u >> 16) * 4;
        const u8* s1 = r.src + (v1 >> 16) * r.pitch + (u1 >> 16) * 4;
        const __m128i p00 = Pair(s0, s1);
        const __m128i p10 = Pair(s0 + 4, s1 + 4);
        const __m128i p01 = Pair(s0 + r.pitch, s1 + r.pitch);
        const __m128i p11 = Pair(s0 + r.pitch + 4, s1 + r.pitch + 4);
        const __m128i fx = _mm_unpacklo_epi64(_mm_set1_epi16(short(u & 0xFFFF)),
                                              _mm_set1_epi16(short(u1 & 0xFFFF)));
        const __m128i fy = _mm_unpacklo_epi64(_mm_set1_epi16(short(v & 0xFFFF)),
                                              _mm_set1_epi16(short(v1 & 0xFFFF)));
        // Colour and alpha, all bilinear with four neighbours inside.
        const __m128i c = Lerp(Lerp(p00, p10, fx), Lerp(p01, p11, fx), fy);
        // a = (A x (opacity + 1)) >> 8 in every lane of its pixel.
        const __m128i A = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
        const __m128i a = _mm_srli_epi16(_mm_mullo_epi16(A, a1), 8);
        const __m128i dd = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)),
                                             _mm_setzero_si128());
        __m128i out;
        if (r.mode == 0) {
            // d (256 - a) + c a <= 255 x 256: exact in unsigned 16 bits.
            out = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dd, _mm_sub_epi16(k256, a)),
                                               _mm_mullo_epi16(c, a)),
                                 8);
            out = _mm_or_si128(_mm_and_si128(out, colourMask), _mm_andnot_si128(colourMask, dd));
        } else {
            const __m128i add = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(c, a), 8), colourMask);
            out = _mm_add_epi16(dd, add);  // packus saturates at 255
            if (r.mode == 8) out = _mm_or_si128(_mm_and_si128(out, colourMask), alpha255);
        }
        // Where a is 0 this writes back the pixel as it was (mode 8 marks its
        // alpha), as the plain step leaves it.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(out, out));
    }
    for (; i < r.count; ++i, u += r.du, v += r.dv, d += 4) Rotated::Pixel(r, u, v, d);
}

}  // namespace ZORImageUtility

#else

namespace ZORImageUtility {
void RotatedRowSse2(const RotatedRow& row) { RotatedRowPlain(row); }
}  // namespace ZORImageUtility

#endif
