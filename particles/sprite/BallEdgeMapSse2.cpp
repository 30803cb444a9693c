// The edge-map response in 16-bit SSE2 lanes: one 16-byte load takes the four
// columns of a row (two pixels per half), the rows are accumulated with
// saturating additions (edge type 0) or products with the column weights,
// and the halves are added into one sum per channel. No partial sum exceeds
// 3060 in magnitude, so the lanes never saturate and the result equals the
// plain one.
#include "BallEdgeMap.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace BallEdgeMap {

bool EdgeAtVector(const u8* p, ptrdiff_t rowBytes, int edgeType) {
    const __m128i zero = _mm_setzero_si128();
    __m128i low = zero, high = zero;  // columns -1, 0 and +1, +2
    const u8* row = p - 2 * rowBytes - 4;
    if (edgeType == 0) {
        __m128i rows[4][2];
        for (int r = 0; r < 4; ++r) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + r * rowBytes));
            rows[r][0] = _mm_unpacklo_epi8(v, zero);
            rows[r][1] = _mm_unpackhi_epi8(v, zero);
        }
        for (int h = 0; h < 2; ++h) {
            __m128i s = zero;
            s = _mm_subs_epi16(s, rows[0][h]);
            s = _mm_subs_epi16(s, rows[0][h]);
            s = _mm_subs_epi16(s, rows[1][h]);
            s = _mm_adds_epi16(s, rows[2][h]);
            s = _mm_adds_epi16(s, rows[3][h]);
            s = _mm_adds_epi16(s, rows[3][h]);
            (h == 0 ? low : high) = s;
        }
    } else {
        // The negated column weights: the magnitude is the same.
        const __m128i weightsLow = _mm_set_epi16(-1, -1, -1, -1, -2, -2, -2, -2);
        const __m128i weightsHigh = _mm_set_epi16(2, 2, 2, 2, 1, 1, 1, 1);
        for (int r = 0; r < 4; ++r) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + r * rowBytes));
            low = _mm_adds_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
            high = _mm_adds_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
        }
    }
    __m128i sum = _mm_adds_epi16(low, high);
    sum = _mm_adds_epi16(sum, _mm_srli_si128(sum, 8));
    sum = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    sum = _mm_min_epi16(sum, _mm_set1_epi16(255));
    const int b = _mm_extract_epi16(sum, 0);
    const int g = _mm_extract_epi16(sum, 1);
    const int r = _mm_extract_epi16(sum, 2);
    return ((2404 * g + 1224 * r + 467 * b) & ~4095) > 200 * 4096;
}

}  // namespace BallEdgeMap

#else

namespace BallEdgeMap {

bool EdgeAtVector(const u8* p, ptrdiff_t rowBytes, int edgeType) { return EdgeAtPlain(p, rowBytes, edgeType); }

}  // namespace BallEdgeMap

#endif
