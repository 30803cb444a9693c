// The sprite tint four pixels at a time (SpriteTintVec.h at 128 bits).
#include "SimdVec.h"
#include "SpriteTint.h"

ZOR_SIMD_REGION_SSE41
#include "SpriteTintVec.h"
ZOR_SIMD_REGION_END

namespace ZORImageUtility {

namespace {

using Vec = SpriteTintVec<V128>;

// Giving these wrappers the same target as Vec's functions lets the compiler inline the kernels
// into them.
ZOR_SIMD_REGION_SSE41
void TintSse41(u8* dst, int count, u32 factors, u32 dark) {
    const int i = Vec::Tint(dst, count, factors, dark);
    // i is count rounded down to a multiple of 4, so at most 3 pixels are left; a count below 4
    // gives i = 0 and leaves the whole row to the plain code.
    if (i < count) PlainSpriteTintKernels().tint(dst + 4 * i, count - i, factors, dark);
}

void TintAyuvSse41(u8* dst, int count, u32 factors, u32 dark) {
    const int i = Vec::TintAyuv(dst, count, factors, dark);
    if (i < count) PlainSpriteTintKernels().tintAyuv(dst + 4 * i, count - i, factors, dark);
}

void TintAyuvFromSse41(u8* dst, const u8* src, const u32* rg, const u32* b, int count, u32 factors, u32 dark) {
    const int i = Vec::TintAyuvFrom(dst, src, rg, b, count, factors, dark);
    // The plain row works the tail out from src again, giving the bytes the prepared values would.
    if (i < count)
        PlainSpriteTintKernels().tintAyuvFrom(dst + 4 * i, src + 4 * i, rg + i, b + i, count - i, factors, dark);
}

void DarkPassSse41(u8* dst, int count, u32 dark) {
    // Unlike the tint rows, this rewrites wholly transparent blocks too; the alpha test leaves
    // their bytes unchanged.
    const int i = Vec::DarkPassRow(dst, count, dark);
    if (i < count) PlainSpriteTintKernels().darkPass(dst + 4 * i, count - i, dark);
}
ZOR_SIMD_REGION_END

constexpr SpriteTintKernels kSse41 = {TintSse41, TintAyuvSse41, TintAyuvFromSse41, DarkPassSse41};

}  // namespace

const SpriteTintKernels& Sse41SpriteTintKernels() { return kSse41; }

}  // namespace ZORImageUtility
