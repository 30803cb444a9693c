// The image through which particles draw without caring for the pixel format:
// a host frame, a host-loaded image, or a particle's resized and tinted copy.
// It keeps at most one B,G,R,A and one AYUV image, one of them current, and
// either works on them itself or hands the work to the host's processor.
//
// The host creates objects of this layout too, so the fields, their order and
// their widths are shared with it; the class has no virtual operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorTypes.h"

class IImageProcessor;

namespace ZORImageUtility {
class CImageBase;
class CImageARGB;
class CImageAYUV;
class CBandRunner;
}

class CImageHolder;

// One DrawImage call's arguments, for DrawImageStamps.
struct ImageHolderStamp {
    CImageHolder* source;
    float x, y, w, h;
    u8 opacity;
};

class CImageHolder {
public:
    CImageHolder();
    explicit CImageHolder(IImageProcessor* processor);
    ~CImageHolder();
    CImageHolder(const CImageHolder&) = delete;
    CImageHolder& operator=(const CImageHolder&) = delete;

    // Wraps the caller's buffer in the current format's image, making that
    // image on first use (with simdLevel when it is not 0). Answers pitch, or
    // Format when the format has no image.
    int Attach(void* bits, int width, int height, int pitch, int simdLevel);
    // 1 converts the B,G,R,A image to AYUV once; nothing converts back.
    void SetFormat(int format);

    // Of the current image; null or 0 when there is none.
    u8* GetBuffer();
    int GetWidth();
    int GetHeight();
    int GetSimdLevel();
    // The current format (0 B,G,R,A, 1 AYUV) and its image (null without one).
    int GetFormat() const { return CurrentFormat(); }
    ZORImageUtility::CImageBase* GetCurrentImage() const { return CurrentImage(); }
    // Sets the level of both images; the results are the same at every
    // level, so scratch images may follow the level they are drawn at.
    void SetSimdLevel(int level);

    // Gives target a new image of this holder's format, width x height pixels,
    // holding this image resized with filter 0 (bilinear), 1 (rows only) or
    // 2 (area average).
    void StretchTo(CImageHolder& target, int width, int height, int filter);
    void ModulateColor(u8 r, u8 g, u8 b, u8 a);
    void BlendNormal(CImageHolder& source, u8 opacity);
    void BlendOver(CImageHolder& source, u8 opacity);
    // Blend modes: 0 normal, 1 additive, 5 screen, 7 straight-alpha over,
    // 8 additive with alpha 255.
    void DrawImage(CImageHolder& source, int mode, float x, float y, float w, float h,
                   u8 opacity);
    // The pixels of DrawImage (mode, then each stamp's arguments) called for
    // every stamp in turn; without a processor the unresized stamps are
    // composed a row at a time (CImageARGB::DrawImageStamps), in bands side
    // by side with a runner.
    void DrawImageStamps(int mode, const ImageHolderStamp* stamps, size_t count,
                         ZORImageUtility::CBandRunner* runner = nullptr);
    // angle in radians.
    void DrawImageRotated(CImageHolder& source, int mode, float cx, float cy, float w,
                          float h, float verticalScale, float angle, u8 opacity);

    int32_t Format;
    IImageProcessor* Processor;
    int64_t CounterFrequency;
    ZORImageUtility::CImageARGB* ImageARGB;
    ZORImageUtility::CImageAYUV* ImageAYUV;

private:
    int CurrentFormat() const;
    ZORImageUtility::CImageARGB* LoadARGB() const;
    ZORImageUtility::CImageAYUV* LoadAYUV() const;
    ZORImageUtility::CImageBase* CurrentImage() const;
};

static_assert(sizeof(CImageHolder) == 40, "CImageHolder layout");
