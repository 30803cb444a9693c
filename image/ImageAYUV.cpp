#include "ImageAYUV.h"

#include "ImageRows.h"
#include "PixelOps.h"

namespace ZORImageUtility {

CImageAYUV::CImageAYUV(int width, int height) : CImageBase(width, height, PackedPitch(width), 4, nullptr) {}

CImageAYUV::CImageAYUV(void* buffer, int width, int height, int pitch)
    : CImageBase(buffer, width, height, pitch, 4) {}

CImageAYUV::CImageAYUV(const CImageAYUV& source) : CImageBase(source, nullptr) {}

void CImageAYUV::BlendNormal(const CImageAYUV& source, u8 opacity) {
    const PixelKernels& k = KernelsForLevel(SimdLevel);
    ForEachRowPair(*this, source, [&](u8* d, const u8* s, int n) { k.blendNormal(d, s, n, opacity + 1); });
}

void CImageAYUV::BlendOver(const CImageAYUV& source, u8 opacity) {
    const PixelKernels& k = KernelsForLevel(SimdLevel);
    ForEachRowPair(*this, source, [&](u8* d, const u8* s, int n) { k.blendOver(d, s, n, opacity + 1); });
}

void CImageAYUV::ModulateColor(u8 r, u8 g, u8 b, u8 a) {
    const u32 factors = b | (g << 8) | (r << 16) | (static_cast<u32>(a) << 24);
    ForEachRow(*this, [&](u8* row, int n) { ModulateAyuvRow(row, n, factors); });
}

}  // namespace ZORImageUtility
