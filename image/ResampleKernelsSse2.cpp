// SSE2 row kernels of the resampler: four output pixels per step in 16-bit
// lanes; the last count % 4 pixels go through the plain kernels.
#include "ResampleKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace ZORImageUtility {

namespace {

// Reads eight bytes, a pixel and its right neighbour, at any alignment. Both must be readable even
// when the neighbour carries no weight.
inline __m128i LoadPair(const u8* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The taps of two output pixels whose first taps are at p0 and p1:
// left = [P[k0], P[k1]] and right = [P[k0 + 1], P[k1 + 1]] in 16-bit lanes.
inline void LoadTaps(const u8* p0, const u8* p1, __m128i* left, __m128i* right) {
    const __m128i zero = _mm_setzero_si128();
    // x0 holds P[k0] in its low four lanes and P[k0 + 1] in its high four, and x1 likewise for k1,
    // so joining equal halves separates left taps from right.
    const __m128i x0 = _mm_unpacklo_epi8(LoadPair(p0), zero);
    const __m128i x1 = _mm_unpacklo_epi8(LoadPair(p1), zero);
    *left = _mm_unpacklo_epi64(x0, x1);
    *right = _mm_unpackhi_epi64(x0, x1);
}

// Two output pixels blended by their weights.
inline __m128i BilinearTwo(const u8* p0, const u8* p1, const int16_t* weights) {
    __m128i left, right;
    LoadTaps(p0, p1, &left, &right);
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
    // |right - left| <= 255 and w <= 127: the product fits in 16 bits.
    const __m128i t = _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(right, left), w), 7);
    // The arithmetic shift keeps the sign, so a falling edge rounds down exactly as in the plain
    // kernel; a logical shift would turn small negative steps into large positive ones.
    return _mm_add_epi16(left, t);
}

void BilinearLine(const u8* row, int count, const int32_t* offsets, const int16_t* weights,
                  int16_t* line) {
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i h = BilinearTwo(row + offsets[i], row + offsets[i + 1], weights + 4 * i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 4 * i), h);
    }
    if (i < count)
        PlainResampleKernels().bilinearLine(row, count - i, offsets + i, weights + 4 * i,
                                            line + 4 * i);
}

void BilinearBlend(const int16_t* h0, const int16_t* h1, int w, int count, u8* out) {
    // One row weight serves every lane. Lines made by bilinearLine differ by at most 255 and w is
    // at most 127, so the products below stay within 32385 either way.
    const __m128i wv = _mm_set1_epi16(short(w));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + 4 * i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + 4 * i + 8));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + 4 * i));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + 4 * i + 8));
        const __m128i r0 = _mm_add_epi16(a0, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b0, a0), wv), 7));
        const __m128i r1 = _mm_add_epi16(a1, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b1, a1), wv), 7));
        // The signed-to-unsigned pack does the plain kernel's clamp to 0..255 and keeps r0's two
        // pixels ahead of r1's.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(r0, r1));
    }
    if (i < count) PlainResampleKernels().bilinearBlend(h0 + 4 * i, h1 + 4 * i, w, count - i, out + 4 * i);
}

void BilinearCopy(const int16_t* h0, int count, u8* out) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + 4 * i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + 4 * i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(a0, a1));
    }
    if (i < count) PlainResampleKernels().bilinearCopy(h0 + 4 * i, count - i, out + 4 * i);
}

// Reads exactly one pixel, so unlike LoadPair it can take a sample on the last pixel of a row. It
// goes through memcpy because p need not be aligned for an int.
inline __m128i Load32(const u8* p) {
    int v;
    __builtin_memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Two output pixels whose samples fall n on a pixel and 4 - n on the next:
// (n P[a] + (4 - n) P[a + 1]) / 4, which is the four samples' mean.
inline __m128i AreaTwoTap(const u8* p0, const u8* p1, const int16_t* near) {
    __m128i left, right;
    LoadTaps(p0, p1, &left, &right);
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(near));
    const __m128i m = _mm_sub_epi16(_mm_set1_epi16(4), n);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(left, n), _mm_mullo_epi16(right, m));
    // With n = 3, left 100 and right 50 the sum is 350 and the result 87, as from samples 100,
    // 100, 100 and 50. A sum is at most 4 x 255 = 1020, so no lane overflows.
    return _mm_srli_epi16(sum, 2);
}

void AreaLine(const u8* row, int count, const int32_t* offsets, const int16_t* near, u8* line) {
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    // With near given, one load per output pixel replaces four. Only the first offset of each
    // pixel is used, so it must point at the left of the two source pixels.
    if (near) {
        for (; i + 4 <= count; i += 4) {
            const int32_t* o = offsets + 4 * i;
            // A hint only: it asks for data 512 bytes past this step's last pixel, changes no
            // result and does not fault beyond the row's end.
            _mm_prefetch(reinterpret_cast<const char*>(row + o[12]) + 512, _MM_HINT_T0);
            const __m128i a = AreaTwoTap(row + o[0], row + o[4], near + 4 * i);
            const __m128i b = AreaTwoTap(row + o[8], row + o[12], near + 4 * i + 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 4 * i), _mm_packus_epi16(a, b));
        }
    } else {
        for (; i + 2 <= count; i += 2) {
            const int32_t* o = offsets + 4 * i;
            // Samples of output pixel i in the low half, of i + 1 in the high half.
            const __m128i s0 = _mm_unpacklo_epi32(Load32(row + o[0]), Load32(row + o[4]));
            const __m128i s1 = _mm_unpacklo_epi32(Load32(row + o[1]), Load32(row + o[5]));
            const __m128i s2 = _mm_unpacklo_epi32(Load32(row + o[2]), Load32(row + o[6]));
            const __m128i s3 = _mm_unpacklo_epi32(Load32(row + o[3]), Load32(row + o[7]));
            __m128i sum = _mm_add_epi16(_mm_unpacklo_epi8(s0, zero), _mm_unpacklo_epi8(s1, zero));
            sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(s2, zero));
            sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(s3, zero));
            const __m128i mean = _mm_packus_epi16(_mm_srli_epi16(sum, 2), zero);
            // Just the low eight bytes hold pixels, and only those are written, so the line is not
            // overrun when exactly two pixels remain.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 4 * i), mean);
        }
    }
    // The plain kernel averages all four offsets and ignores near, so null is enough here and the
    // tail still gets the same mean.
    if (i < count)
        PlainResampleKernels().areaLine(row, count - i, offsets + 4 * i, nullptr, line + 4 * i);
}

// Widens to 16 bits, sums all four lines and truncates once. Chained byte-average instructions
// would round up at each stage and no longer match the plain kernel.
void AreaAverage(const u8* l0, const u8* l1, const u8* l2, const u8* l3, int count, u8* out) {
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l0 + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l1 + 4 * i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l2 + 4 * i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l3 + 4 * i));
        __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
        __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                         _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2)));
    }
    if (i < count)
        PlainResampleKernels().areaAverage(l0 + 4 * i, l1 + 4 * i, l2 + 4 * i, l3 + 4 * i,
                                           count - i, out + 4 * i);
}

}  // namespace

// The table is built on the first call and lasts until the program ends, so the returned reference
// may be kept.
const ResampleKernels& VectorResampleKernels() {
    static const ResampleKernels kernels = {BilinearLine, BilinearBlend, BilinearCopy, AreaLine,
                                            AreaAverage};
    return kernels;
}

}  // namespace ZORImageUtility

#else

namespace ZORImageUtility {
// Without SSE2 the plain table is returned, so a caller needs no build test of its own.
const ResampleKernels& VectorResampleKernels() { return PlainResampleKernels(); }
}  // namespace ZORImageUtility

#endif
