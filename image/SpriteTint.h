// The second pass of the sprite tint: every pixel whose bytes 0 to 2 are all
// 100 or less and whose alpha is not 0 takes a fixed colour in bytes 0 to 2
// (its alpha is kept). The plain row is the definition; the vector rows give
// the same bytes.
#pragma once

#include "ZorTypes.h"

namespace ZORImageUtility {

// dark holds the colour bytes as b | g << 8 | r << 16; byte 3 is not used.
typedef void (*DarkPassRow)(u8* dst, int count, u32 dark);

namespace Pixel {

inline void DarkPass(u8* p, u32 dark) {
    if (p[0] <= 100 && p[1] <= 100 && p[2] <= 100 && p[3] != 0) {
        p[0] = static_cast<u8>(dark);
        p[1] = static_cast<u8>(dark >> 8);
        p[2] = static_cast<u8>(dark >> 16);
    }
}

}  // namespace Pixel

void DarkPassPlain(u8* dst, int count, u32 dark);
// The row for an image's SIMD level, chosen as KernelsForLevel chooses.
DarkPassRow DarkPassForLevel(int level);

// The vector rows; the processor must have their instructions.
void DarkPassSse41(u8* dst, int count, u32 dark);
void DarkPassAvx2(u8* dst, int count, u32 dark);

}  // namespace ZORImageUtility
