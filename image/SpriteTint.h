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
// b | g << 8 | r << 16 (byte 3 is not used), as DarkColour makes them.
struct SpriteTintKernels {
    void (*tint)(u8* dst, int count, u32 factors, u32 dark);
    void (*tintAyuv)(u8* dst, int count, u32 factors, u32 dark);
    // tintAyuv of src's pixels written to dst, from rg and b, which
    // PrepareAyuvTint made from those pixels (the plain row does not read
    // them).
    void (*tintAyuvFrom)(u8* dst, const u8* src, const u32* rg, const u32* b, int count, u32 factors, u32 dark);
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

// The dark pass's colour for a tint of r, g, b.
inline u32 DarkColour(u8 r, u8 g, u8 b) {
    return static_cast<u32>(b * 100 >> 8) | static_cast<u32>(g * 100 >> 8) << 8 | static_cast<u32>(r * 100 >> 8) << 16;
}

// What the AYUV tint of count V,U,Y,A pixels needs that does not depend on
// the tint: each pixel's R, G, B (YUVToRGB unclamped) times 16, as 16-bit
// pairs (R, G) in rg and (B, 0x4000) in b.
void PrepareAyuvTint(const u8* src, int count, u32* rg, u32* b);

const SpriteTintKernels& PlainSpriteTintKernels();
// The rows for an image's SIMD level, chosen as KernelsForLevel chooses.
const SpriteTintKernels& SpriteTintKernelsForLevel(int level);

// The vector tables; the processor must have their instructions.
const SpriteTintKernels& Sse41SpriteTintKernels();
const SpriteTintKernels& Avx2SpriteTintKernels();

}  // namespace ZORImageUtility
