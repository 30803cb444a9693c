// Row kernels of the blends and per-pixel operations. Bytes 0..2 of a pixel
// are the colour channels (B,G,R or V,U,Y), byte 3 the alpha. The plain
// kernels are the definition; every vector table gives the same bytes.
#pragma once

#include "ColorSpace.h"
#include "ZorTypes.h"

namespace ZORImageUtility {

// Parameters are prepared once per call by the image classes:
//  o1       opacity + 1 (1..256); the effective alpha is (srcA x o1) >> 8
//  factors  modulation bytes b | g << 8 | r << 16 | a << 24
//  delta    brightness, nonzero, within -255..255
//  mult     weighted addition by a whole number, 0..255 (0: use frac)
//  frac     weighted addition by a fraction in 16.16, 0..65535
struct PixelKernels {
    void (*blendNormal)(u8* dst, const u8* src, int count, int o1);
    void (*blendAdd)(u8* dst, const u8* src, int count, int o1);
    void (*blendScreen)(u8* dst, const u8* src, int count);
    void (*blendOver)(u8* dst, const u8* src, int count, int o1);
    void (*modulate)(u8* dst, int count, u32 factors);
    // The same on V,U,Y,A pixels, through RGB, saturating the bytes.
    void (*modulateAyuv)(u8* dst, int count, u32 factors);
    void (*brightness)(u8* dst, int count, int delta);
    void (*addScaled)(u8* dst, const u8* src, int count, int mult, int frac);
    // B,G,R,A in src to V,U,Y,A in dst.
    void (*toAYUV)(u8* dst, const u8* src, int count);
};

// The modulation bytes as the kernels take them.
inline u32 PackFactors(u8 r, u8 g, u8 b, u8 a) {
    return b | (static_cast<u32>(g) << 8) | (static_cast<u32>(r) << 16) | (static_cast<u32>(a) << 24);
}

const PixelKernels& PlainKernels();
// The kernels for an image's SIMD level: the vector ones from level 3
// (SSE4.1) and 5 (AVX2), each only where the processor has the instructions;
// otherwise the best the processor supports.
const PixelKernels& KernelsForLevel(int level);
bool CpuHasSse41();
bool CpuHasAvx2();

// Per-pixel definitions shared by the plain kernels and the vector tails.
namespace Pixel {

inline u32 EffectiveAlpha(u32 srcA, u32 o1) { return (srcA * o1) >> 8; }

inline void Normal(u8* d, const u8* s, u32 o1) {
    const u32 a = EffectiveAlpha(s[3], o1);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<u8>((s[c] * a + d[c] * (256 - a)) >> 8);
}

inline void Add(u8* d, const u8* s, u32 o1) {
    const u32 a = EffectiveAlpha(s[3], o1);
    for (int c = 0; c < 3; ++c) {
        const u32 v = d[c] + ((s[c] * a) >> 8);
        d[c] = static_cast<u8>(v < 255 ? v : 255);
    }
}

inline void Screen(u8* d, const u8* s) {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<u8>(255 - (((255 - s[c]) * (255 - d[c])) >> 8));
}

inline void Over(u8* d, const u8* s, u32 o1) {
    const u32 a = EffectiveAlpha(s[3], o1);
    if (a == 0) return;
    const u32 dA = d[3];
    if (a == 255 || dA == 0) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = static_cast<u8>(a);
        return;
    }
    const u32 outA = dA - (dA * a) / 255 + a;
    for (int c = 0; c < 3; ++c) {
        const u32 q = (((d[c] * dA * (256 - a)) >> 8) + s[c] * a) / outA;
        d[c] = static_cast<u8>(q < 255 ? q : 255);
    }
    d[3] = static_cast<u8>(outA);
}

inline void Modulate(u8* d, u32 factors) {
    if (d[3] == 0) return;
    for (int c = 0; c < 4; ++c) d[c] = static_cast<u8>((d[c] * ((factors >> (8 * c)) & 0xFF)) >> 8);
}

inline u8 SaturateByte(int v) { return static_cast<u8>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Through RGB: YUVToRGB unclamped, each channel times its factor / 256, back
// with RGBToYUV; triples that no RGB colour produces can leave the byte range
// and saturate rather than wrap.
inline void ModulateAyuv(u8* d, u32 factors) {
    if (d[3] == 0) return;
    const int y = d[2], u = d[1], v = d[0];
    const int kb = factors & 0xFF, kg = (factors >> 8) & 0xFF, kr = (factors >> 16) & 0xFF;
    const int r = (RFromYUV(y, u, v) * kr) >> 8;
    const int g = (GFromYUV(y, u, v) * kg) >> 8;
    const int b = (BFromYUV(y, u, v) * kb) >> 8;
    d[0] = SaturateByte(VFromRGB(r, g, b));
    d[1] = SaturateByte(UFromRGB(r, g, b));
    d[2] = SaturateByte(YFromRGB(r, g, b));
    d[3] = static_cast<u8>((d[3] * (factors >> 24)) >> 8);
}

inline void Brightness(u8* d, int delta) {
    for (int c = 0; c < 3; ++c) {
        const int v = d[c] + delta;
        d[c] = static_cast<u8>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

inline void AddScaled(u8* d, const u8* s, u32 mult, u32 frac) {
    for (int c = 0; c < 3; ++c) {
        const u32 v = d[c] + (mult ? s[c] * mult : (s[c] * frac) >> 16);
        d[c] = static_cast<u8>(v < 255 ? v : 255);
    }
}

}  // namespace Pixel
}  // namespace ZORImageUtility
