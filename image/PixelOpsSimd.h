// The vector kernel tables, each in a file of its own compiled for its
// instruction set through function target attributes. Only KernelsForLevel
// picks them, after testing the processor.
#pragma once

#include "PixelOps.h"

namespace ZORImageUtility {

const PixelKernels& Sse41Kernels();
const PixelKernels& Avx2Kernels();

// The over-blend's division as its vector kernels do it, for the exhaustive
// test: quotient[i] = numerator[i] / divisor[i] truncated, for whole
// divisors 1..255 and numerators whose quotient is at most 255. The processor
// must have the instruction set.
void DivideSse41(const float* numerator, const float* divisor, i32* quotient, int count);
void DivideAvx2(const float* numerator, const float* divisor, i32* quotient, int count);

// Vector SSE4.1 row kernels, which the AVX2 table shares where it has no
// wider form.
namespace Sse41 {
void BlendNormal(u8* dst, const u8* src, int count, int o1);
void BlendAdd(u8* dst, const u8* src, int count, int o1);
void BlendScreen(u8* dst, const u8* src, int count);
void BlendOver(u8* dst, const u8* src, int count, int o1);
void Modulate(u8* dst, int count, u32 factors);
void ModulateAyuv(u8* dst, int count, u32 factors);
void Brightness(u8* dst, int count, int delta);
void AddScaled(u8* dst, const u8* src, int count, int mult, int frac);
void ToAYUV(u8* dst, const u8* src, int count);
}  // namespace Sse41

}  // namespace ZORImageUtility
