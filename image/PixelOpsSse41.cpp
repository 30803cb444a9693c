// The vector kernels at 128 bits: four pixels per register.
#include "PixelOpsSimd.h"
#include "SimdVec.h"

ZOR_SIMD_REGION_SSE41
#include "PixelOpsVec.h"

namespace ZORImageUtility {

void OverDivideSse41(const u16* n, const u16* d, u16* q, int count) { OverDivideRow<V128>(n, d, q, count); }

namespace {
constexpr PixelKernels kSse41 = VectorKernels<V128>();
}  // namespace

const PixelKernels& Sse41Kernels() { return kSse41; }

}  // namespace ZORImageUtility
ZOR_SIMD_REGION_END
