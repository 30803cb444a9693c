// Walks the rows of a destination image, and of a same-size source, for the
// row kernels of the image classes.
#pragma once

#include <cstdint>

#include "ImageBase.h"
#include "PixelOps.h"

namespace ZORImageUtility {

inline bool HasPixels(const CImageBase& image) {
    return image.GetBuffer() != nullptr && image.GetWidth() > 0 && image.GetHeight() > 0;
}

// Rows of width pixels, pitch bytes apart, that follow each other without a
// gap can be walked as one run of width x height pixels.
inline bool RowsAreOneRun(const CImageBase& image) {
    return static_cast<int64_t>(image.GetWidth()) * 4 == image.GetPitch() &&
           static_cast<int64_t>(image.GetWidth()) * image.GetHeight() <= INT32_MAX;
}

// f (pixels, count) over every pixel of image, row by row, or in one run
// when the rows have no gaps; nothing when it has no pixels. For per-pixel
// routines only.
template <class F>
void ForEachRow(CImageBase& image, F f) {
    if (!HasPixels(image)) return;
    if (RowsAreOneRun(image)) return f(image.GetBuffer(), image.GetWidth() * image.GetHeight());
    for (int y = 0; y < image.GetHeight(); ++y) f(image.GetRow(y), image.GetWidth());
}

// f (destination pixels, source pixels, count) over the pixels of dst and a
// same-size src, row by row or in one run as above; otherwise nothing.
template <class F>
void ForEachRowPair(CImageBase& dst, const CImageBase& src, F f) {
    if (!HasPixels(dst) || !HasPixels(src) || !dst.IsSameSize(src)) return;
    if (RowsAreOneRun(dst) && RowsAreOneRun(src))
        return f(dst.GetBuffer(), src.GetBuffer(), dst.GetWidth() * dst.GetHeight());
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
