// The image-codec component as the bubble kind uses it: measuring an image
// file and telling the frames of an animated image. Only headers are read
// here (PNG and JPEG sizes, the frame count of an animated PNG); the host
// decodes the frames themselves with the decoder object it is handed.
#pragma once

#include <atomic>

#include "Types.h"

// Writes the pixel width and height of a PNG or JPEG file; false (outputs
// untouched) for a file that cannot be read or has neither form.
bool MeasureImageFile(const WCHAR* path, u32* width, u32* height);

class IAnimatedImageDecoder {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // True for an animated image of more than one frame.
    virtual bool IsAnimated(const WCHAR* path) = 0;
    // The decoder holds that image afterwards (no frames when it cannot be read).
    virtual void Open(const WCHAR* path) = 0;
    virtual i32 GetFrameCount() = 0;
    // The frame shown at position 0..1 of the animation (0 without frames).
    virtual i32 FrameAtPosition(float position) = 0;

protected:
    virtual ~IAnimatedImageDecoder() = default;
};

// A new decoder with one reference; null when none can be made.
IAnimatedImageDecoder* CreateAnimatedImageDecoder();
