/*
 * Wires the V,U,Y,A image to the shared base storage and to the row kernels that do its blending
 * and modulation.
 */
#include "ImageAYUV.h"

#include "ImageRows.h"
#include "PixelOps.h"

namespace ZORImageUtility {

// A width that is negative or above INT32_MAX / 4 yields pitch -1, which the base refuses, so
// Buffer stays null and no result is reported.
CImageAYUV::CImageAYUV(int width, int height) : CImageBase(width, height, PackedPitch(width), 4, nullptr) {}

CImageAYUV::CImageAYUV(void* buffer, int width, int height, int pitch)
    : CImageBase(buffer, width, height, pitch, 4) {}

CImageAYUV::CImageAYUV(const CImageAYUV& source) : CImageBase(source, nullptr) {}

void CImageAYUV::BlendNormal(const CImageAYUV& source, u8 opacity) {
    BlendRows(*this, source, &PixelKernels::blendNormal, opacity);
}

void CImageAYUV::BlendOver(const CImageAYUV& source, u8 opacity) {
    BlendRows(*this, source, &PixelKernels::blendOver, opacity);
}

void CImageAYUV::ModulateColor(u8 r, u8 g, u8 b, u8 a) {
    const PixelKernels& k = KernelsForLevel(SimdLevel);
    const u32 factors = PackFactors(r, g, b, a);
    ForEachRow(*this, [&](u8* row, int n) { k.modulateAyuv(row, n, factors); });
}

}  // namespace ZORImageUtility
