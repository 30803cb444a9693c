#include "SpriteTint.h"

namespace ZORImageUtility {

namespace {

void TintRow(u8* dst, int count, u32 factors, u32 dark) {
    for (int i = 0; i < count; ++i) {
        Pixel::Modulate(dst + 4 * i, factors);
        Pixel::DarkPass(dst + 4 * i, dark);
    }
}

void TintAyuvRow(u8* dst, int count, u32 factors, u32 dark) {
    for (int i = 0; i < count; ++i) {
        Pixel::ModulateAyuv(dst + 4 * i, factors);
        Pixel::DarkPass(dst + 4 * i, dark);
    }
}

void DarkPassRow(u8* dst, int count, u32 dark) {
    for (int i = 0; i < count; ++i) Pixel::DarkPass(dst + 4 * i, dark);
}

constexpr SpriteTintKernels kPlain = {TintRow, TintAyuvRow, DarkPassRow};

}  // namespace

const SpriteTintKernels& PlainSpriteTintKernels() { return kPlain; }

const SpriteTintKernels& SpriteTintKernelsForLevel(int level) {
    if (level >= 5 && CpuHasAvx2()) return Avx2SpriteTintKernels();
    if (level >= 3 && CpuHasSse41()) return Sse41SpriteTintKernels();
    return kPlain;
}

}  // namespace ZORImageUtility
