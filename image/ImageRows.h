// Walks the rows of a destination image, and of a same-size source, for the
// row kernels of the image classes.
#pragma once

#include "ImageBase.h"
#include "PixelOps.h"

namespace ZORImageUtility {

inline bool HasPixels(const CImageBase& image) {
    return image.GetBuffer() != nullptr && image.GetWidth() > 0 && image.GetHeight() > 0;
}

// f (row, width) for every row of image; nothing when it has no pixels.
template <class F>
void ForEachRow(CImageBase& image, F f) {
    if (!HasPixels(image)) return;
    for (int y = 0; y < image.GetHeight(); ++y) f(image.GetRow(y), image.GetWidth());
}

// f (destination row, source row, width) when both have pixels and the same
// size; otherwise nothing.
template <class F>
void ForEachRowPair(CImageBase& dst, const CImageBase& src, F f) {
    if (!HasPixels(dst) || !HasPixels(src) || !dst.IsSameSize(src)) return;
    for (int y = 0; y < dst.GetHeight(); ++y) f(dst.GetRow(y), src.GetRow(y), dst.GetWidth());
}

// One of the blends of PixelKernels that take an opacity.
typedef void (*PixelKernels::*OpacityBlend)(u8* dst, const u8* src, int count, int o1);

// That blend, in the variant of dst's SIMD level, over the rows of dst and a
// same-size src.
inline void BlendRows(CImageBase& dst, const CImageBase& src, OpacityBlend blend, u8 opacity) {
    const PixelKernels& k = KernelsForLevel(dst.GetSimdLevel());
    ForEachRowPair(dst, src, [&](u8* d, const u8* s, int n) { (k.*blend)(d, s, n, opacity + 1); });
}

}  // namespace ZORImageUtility
