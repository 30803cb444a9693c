// A V,U,Y,A image (BT.601 limited range) with straight alpha.
#pragma once

#include "ImageBase.h"

namespace ZORImageUtility {

class CImageAYUV : public CImageBase {
public:
    CImageAYUV() = default;
    // Owns a new zero-filled image with pitch width x 4.
    CImageAYUV(int width, int height);
    CImageAYUV(void* buffer, int width, int height, int pitch);
    CImageAYUV(const CImageAYUV& source);

    // The B,G,R,A formulas on V, U, Y, A bytes, chosen by this image's level.
    void BlendNormal(const CImageAYUV& source, u8 opacity);
    void BlendOver(const CImageAYUV& source, u8 opacity);
    // Modulates in RGB: each visible pixel goes to RGB, is scaled by the
    // bytes / 256 and comes back, saturated to bytes; alpha times a / 256.
    void ModulateColor(u8 r, u8 g, u8 b, u8 a);

    // The B,G,R,A image's rotated draw on V, U, Y, A bytes (ImageDraw.cpp).
    void DrawImageRotated(CImageAYUV& source, int mode, float cx, float cy, float w, float h,
                          float verticalScale, float angle, u8 opacity);
    // Always runs the filter, even between equal sizes.
    void StretchTo(CImageAYUV& destination, int filter);
};

}  // namespace ZORImageUtility
