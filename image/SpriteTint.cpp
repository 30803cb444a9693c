#include "SpriteTint.h"

#include "PixelOps.h"

namespace ZORImageUtility {

void DarkPassPlain(u8* dst, int count, u32 dark) {
    for (int i = 0; i < count; ++i) Pixel::DarkPass(dst + 4 * i, dark);
}

DarkPassRow DarkPassForLevel(int level) {
    if (level >= 5 && CpuHasAvx2()) return DarkPassAvx2;
    if (level >= 3 && CpuHasSse41()) return DarkPassSse41;
    return DarkPassPlain;
}

}  // namespace ZORImageUtility
