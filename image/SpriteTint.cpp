/*
 * Tints sprite rows one pixel at a time, precomputes the tint-independent part of the AYUV form,
 * and picks the kernel table for a SIMD level. The vector tables hand their leftover pixels to
 * these rows, so a change to the arithmetic here must be matched there. No state passes between
 * pixels, so a row can be split at any pixel.
 */
#include "SpriteTint.h"

#include <cstring>

#include "ColorSpace.h"

namespace ZORImageUtility {

namespace {

void TintRow(u8* dst, int count, u32 factors, u32 dark) {
    for (int i = 0; i < count; ++i) {
        Pixel::Modulate(dst + 4 * i, factors);
        // The dark test reads the modulated bytes, so the order matters: 200 at factor 128 becomes
        // 100 and matches.
        Pixel::DarkPass(dst + 4 * i, dark);
    }
}

void TintAyuvRow(u8* dst, int count, u32 factors, u32 dark) {
    for (int i = 0; i < count; ++i) {
        Pixel::ModulateAyuv(dst + 4 * i, factors);
        Pixel::DarkPass(dst + 4 * i, dark);
    }
}

void TintAyuvFromRow(u8* dst, const u8* src, const u32*, const u32*, int count, u32 factors, u32 dark) {
    // Copying with memmove lets dst be src itself.
    std::memmove(dst, src, size_t(count) * 4);
    TintAyuvRow(dst, count, factors, dark);
}

void DarkPassRow(u8* dst, int count, u32 dark) {
    for (int i = 0; i < count; ++i) Pixel::DarkPass(dst + 4 * i, dark);
}

constexpr SpriteTintKernels kPlain = {TintRow, TintAyuvRow, TintAyuvFromRow, DarkPassRow};

}  // namespace

void PrepareAyuvTint(const u8* src, int count, u32* rg, u32* b) {
    // The u16 cast drops the sign bits, which would otherwise overwrite G's half when R is
    // negative: -277 x 16 = -4432 is kept as 0xEEB0.
    auto half = [](int v) { return static_cast<u32>(static_cast<u16>(v * 16)); };
    for (int i = 0; i < count; ++i) {
        const int y = src[4 * i + 2], u = src[4 * i + 1], v = src[4 * i];
        rg[i] = half(RFromYUV(y, u, v)) | half(GFromYUV(y, u, v)) << 16;
        b[i] = half(BFromYUV(y, u, v)) | 0x4000u << 16;
    }
}

const SpriteTintKernels& PlainSpriteTintKernels() { return kPlain; }

const SpriteTintKernels& SpriteTintKernelsForLevel(int level) {
    // Level 5 on a processor without AVX2 falls through to the SSE4.1 test, then to the plain
    // rows.
    if (level >= 5 && CpuHasAvx2()) return Avx2SpriteTintKernels();
    if (level >= 3 && CpuHasSse41()) return Sse41SpriteTintKernels();
    return kPlain;
}

}  // namespace ZORImageUtility
