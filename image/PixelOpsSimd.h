// The vector kernel tables, one file each (PixelOpsSse41.cpp,
// PixelOpsAvx2.cpp) compiling the kernels of PixelOpsVec.h for its
// instruction set. Only KernelsForLevel picks them, after testing the
// processor.
#pragma once

#include "PixelOps.h"

namespace ZORImageUtility {

const PixelKernels& Sse41Kernels();
const PixelKernels& Avx2Kernels();

// The over-blend's divisions as its vector kernels do them, for the
// exhaustive tests: q[i] = n[i] / d[i] truncated for d[i] in 1..255 and
// n[i] < 256 d[i]; q[i] = n[i] / 255 where d[i] is 0. The processor must have
// the instruction set.
void OverDivideSse41(const u16* n, const u16* d, u16* q, int count);
void OverDivideAvx2(const u16* n, const u16* d, u16* q, int count);

}  // namespace ZORImageUtility
