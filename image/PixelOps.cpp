/*
 * Applies the per-pixel definitions of Pixel to rows of four-byte pixels and gathers those loops
 * into the portable kernel table. KernelsForLevel returns that table or a vector one, so callers
 * use the same function pointers at each level. The processor tests it relies on run once and keep
 * their answer in a function-local static.
 */
#include "PixelOps.h"

#include "ColorSpace.h"
#include "PixelOpsSimd.h"

namespace ZORImageUtility {

namespace {

void BlendNormalRow(u8* dst, const u8* src, int count, int o1) {
    for (int i = 0; i < count; ++i) Pixel::Normal(dst + 4 * i, src + 4 * i, o1);
}

void BlendAddRow(u8* dst, const u8* src, int count, int o1) {
    for (int i = 0; i < count; ++i) Pixel::Add(dst + 4 * i, src + 4 * i, o1);
}

void BlendScreenRow(u8* dst, const u8* src, int count) {
    for (int i = 0; i < count; ++i) Pixel::Screen(dst + 4 * i, src + 4 * i);
}

void BlendOverRow(u8* dst, const u8* src, int count, int o1) {
    for (int i = 0; i < count; ++i) Pixel::Over(dst + 4 * i, src + 4 * i, o1);
}

void ModulateRow(u8* dst, int count, u32 factors) {
    for (int i = 0; i < count; ++i) Pixel::Modulate(dst + 4 * i, factors);
}

void ModulateAyuvRow(u8* dst, int count, u32 factors) {
    for (int i = 0; i < count; ++i) Pixel::ModulateAyuv(dst + 4 * i, factors);
}

void BrightnessRow(u8* dst, int count, int delta) {
    for (int i = 0; i < count; ++i) Pixel::Brightness(dst + 4 * i, delta);
}

void AddScaledRow(u8* dst, const u8* src, int count, int mult, int frac) {
    for (int i = 0; i < count; ++i) Pixel::AddScaled(dst + 4 * i, src + 4 * i, mult, frac);
}

void ToAYUVRow(u8* dst, const u8* src, int count) {
    for (int i = 0; i < count; ++i) {
        const u8* s = src + 4 * i;
        u8* d = dst + 4 * i;
        // All four source bytes are read before the first write, so a row can be converted in
        // place.
        const int b = s[0], g = s[1], r = s[2];
        const u8 a = s[3];
        d[0] = static_cast<u8>(VFromRGB(r, g, b));
        d[1] = static_cast<u8>(UFromRGB(r, g, b));
        d[2] = static_cast<u8>(YFromRGB(r, g, b));
        d[3] = a;
    }
}

// Entries follow the member order of PixelKernels; the three blends taking o1 share a signature,
// so swapping them would still compile.
constexpr PixelKernels kPlain = {BlendNormalRow,  BlendAddRow,   BlendScreenRow, BlendOverRow, ModulateRow,
                                 ModulateAyuvRow, BrightnessRow, AddScaledRow,   ToAYUVRow};

}  // namespace

const PixelKernels& PlainKernels() { return kPlain; }

bool CpuHasSse41() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.1") != 0;
    }();
    return has;
}

bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && CpuHasSse41();
    }();
    return has;
}

const PixelKernels& KernelsForLevel(int level) {
    // Level 5 without AVX2 falls through to the SSE4.1 test and then to the plain table; levels
    // below 3 get the plain table on any processor.
    if (level >= 5 && CpuHasAvx2()) return Avx2Kernels();
    if (level >= 3 && CpuHasSse41()) return Sse41Kernels();
    return kPlain;
}

}  // namespace ZORImageUtility
