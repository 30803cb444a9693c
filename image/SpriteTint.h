// The sprite tint: colour modulation (PixelKernels::modulate, or
// modulateAyuv on V,U,Y,A pixels) followed by the dark pass, in which every
// pixel whose bytes 0 to 2 are all 100 or less and whose alpha is not 0 takes
// a fixed colour in bytes 0 to 2 (its alpha is kept). Each pixel is done in
// one visit. The plain rows are the definition; the vector rows give the same
// bytes.
#pragma once

#include "PixelOps.h"
#include "ZorTypes.h"

namespace ZORImageUtility {

// factors as PackFactors makes them; dark holds the colour bytes as
// b | g << 8 | r << 16 (byte 3 is not used).
struct SpriteTintKernels {
    void (*tint)(u8* dst, int count, u32 factors, u32 dark);
    void (*tintAyuv)(u8* dst, int count, u32 factors, u32 dark);
    void (*darkPass)(u8* dst, int count, u32 dark);
};

namespace Pixel {

inline void DarkPass(u8* p, u32 dark) {
    if (p[0] <= 100 && p[1] <= 100 && p[2] <= 100 && p[3] != 0) {
        p[0] = static_cast<u8>(dark);
        p[1] = static_cast<u8>(dark >> 8);
        p[2] = static_cast<u8>(dark >> 16);
    }
}

}  // namespace Pixel

const SpriteTintKernels& PlainSpriteTintKernels();
// The rows for an image's SIMD level, chosen as KernelsForLevel chooses.
const SpriteTintKernels& SpriteTintKernelsForLevel(int level);

// The vector tables; the processor must have their instructions.
const SpriteTintKernels& Sse41SpriteTintKernels();
const SpriteTintKernels& Avx2SpriteTintKernels();

}  // namespace ZORImageUtility
