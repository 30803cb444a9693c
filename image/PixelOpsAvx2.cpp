// The vector kernels at 256 bits: eight pixels per register.
#include "PixelOpsSimd.h"
#include "SimdVec.h"

ZOR_SIMD_REGION_AVX2
#include "PixelOpsVec.h"

namespace ZORImageUtility {

void OverDivideAvx2(const u16* n, const u16* d, u16* q, int count) { OverDivideRow<V256>(n, d, q, count); }

namespace {
constexpr PixelKernels kAvx2 = VectorKernels<V256>();
}  // namespace

const PixelKernels& Avx2Kernels() { return kAvx2; }

}  // namespace ZORImageUtility
ZOR_SIMD_REGION_END
