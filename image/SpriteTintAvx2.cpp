// The sprite tint eight pixels at a time (SpriteTintVec.h at 256 bits).
#include "SimdVec.h"
#include "SpriteTint.h"

// SpriteTintVec.h includes nothing itself, so the two headers above must come first to supply
// V256, u8 and u32.
ZOR_SIMD_REGION_AVX2
#include "SpriteTintVec.h"
ZOR_SIMD_REGION_END

namespace ZORImageUtility {

namespace {

using Vec = SpriteTintVec<V256>;

ZOR_SIMD_REGION_AVX2
void TintAvx2(u8* dst, int count, u32 factors, u32 dark) {
    const int i = Vec::Tint(dst, count, factors, dark);
    // Of 13 pixels, Vec does 8, the SSE4.1 row 4 of the remaining 5, and the plain row the last
    // one.
    if (i < count) Sse41SpriteTintKernels().tint(dst + 4 * i, count - i, factors, dark);
}

void TintAyuvAvx2(u8* dst, int count, u32 factors, u32 dark) {
    const int i = Vec::TintAyuv(dst, count, factors, dark);
    if (i < count) Sse41SpriteTintKernels().tintAyuv(dst + 4 * i, count - i, factors, dark);
}

void TintAyuvFromAvx2(u8* dst, const u8* src, const u32* rg, const u32* b, int count, u32 factors, u32 dark) {
    const int i = Vec::TintAyuvFrom(dst, src, rg, b, count, factors, dark);
    // dst and src advance four bytes a pixel, rg and b one u32 a pixel, so all four stay on pixel
    // i.
    if (i < count)
        Sse41SpriteTintKernels().tintAyuvFrom(dst + 4 * i, src + 4 * i, rg + i, b + i, count - i, factors, dark);
}

void DarkPassAvx2(u8* dst, int count, u32 dark) {
    const int i = Vec::DarkPassRow(dst, count, dark);
    if (i < count) Sse41SpriteTintKernels().darkPass(dst + 4 * i, count - i, dark);
}
ZOR_SIMD_REGION_END

constexpr SpriteTintKernels kAvx2 = {TintAvx2, TintAyuvAvx2, TintAyuvFromAvx2, DarkPassAvx2};

}  // namespace

// Defined outside the region, so fetching the table runs baseline code; calling its rows needs
// AVX2.
const SpriteTintKernels& Avx2SpriteTintKernels() { return kAvx2; }

}  // namespace ZORImageUtility
