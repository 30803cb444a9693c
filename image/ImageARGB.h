// A B,G,R,A image with straight alpha, and the routines that apply to it.
#pragma once

#include "ImageBase.h"

namespace ZORImageUtility {

class CImageAYUV;
class CImageARGB;
class CBandRunner;

// One DrawImage call's arguments, for DrawImageStamps.
struct ImageStamp {
    CImageARGB* source;
    float x, y, w, h;
    u8 opacity;
};

class CImageARGB : public CImageBase {
public:
    CImageARGB() = default;
    // Owns a new zero-filled image with pitch width x 4.
    CImageARGB(int width, int height);
    CImageARGB(void* buffer, int width, int height, int pitch);
    CImageARGB(const CImageARGB& source);

    // Sets bytes 2, 1, 0 of every pixel; alpha unchanged.
    void FillColor(u8 r, u8 g, u8 b);
    // Every pixel into a destination of the same size, by this image's level.
    void ConvertToAYUV(CImageAYUV& destination) const;

    // Compositions of a same-size source into this image, chosen by this
    // image's SIMD level. The destination's alpha is kept except by Over.
    void BlendNormal(const CImageARGB& source, u8 opacity);
    void BlendAdd(const CImageARGB& source, u8 opacity);
    void BlendScreen(const CImageARGB& source);
    void BlendOver(const CImageARGB& source, u8 opacity);

    // Colour and alpha times the bytes / 256 where the alpha is not 0.
    void ModulateColor(u8 r, u8 g, u8 b, u8 a);
    // Adds delta to the colour channels, clamped to 0..255.
    void AdjustBrightness(int delta);
    // Adds the source times k (16.16 below 1, else the whole part of k),
    // clamped to 255. A negative or NaN k adds nothing.
    void AddScaled(const CImageARGB& source, float k);

    // Stretched and rotated drawing (ImageDraw.cpp). Blend modes: 0 normal,
    // 1 additive, 5 screen, 7 straight-alpha over, 8 additive with alpha 255.
    // Composes source into the rectangle (x, y, w, h), resized to it and
    // clipped to this image.
    void DrawImage(CImageARGB& source, int mode, float x, float y, float w, float h, u8 opacity);
    // The pixels of DrawImage (mode, then each stamp's arguments) called for
    // every stamp in turn (ImageStamps.cpp). Stamps drawn at their own size
    // are composed a row of this image at a time, every stamp in order on
    // each row, so a long run of overlapping stamps stays in the cache; with
    // a runner, bands of rows are composed side by side.
    void DrawImageStamps(int mode, const ImageStamp* stamps, size_t count, CBandRunner* runner = nullptr);
    // Composes source rotated by angle (radians) about (cx, cy), scaled to
    // w x h and squeezed vertically, sampled bilinearly in 16.16.
    void DrawImageRotated(CImageARGB& source, int mode, float cx, float cy, float w, float h,
                          float verticalScale, float angle, u8 opacity);
    // Resizes into the destination's size with resampler filter 0, 1 or 2.
    void StretchTo(CImageARGB& destination, int filter);
    // B, G, R interpolated at (u, v) in 16.16 into out[0..2]; out[3] untouched.
    void SampleBilinear(int u, int v, u8* out);
};

}  // namespace ZORImageUtility
