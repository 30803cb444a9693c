// The host's frame-image processor, as an image holder calls it, and the two
// records its blits take. The host owns the processor; the module never
// deletes it and reads no result from it.
#pragma once

#include <cstddef>

#include "ZorTypes.h"

// One pixel rectangle handed to the processor.
struct ImageSurface {
    i32 reserved[4];     // zero
    i32 flags;           // zero
    i32 unused20;        // not meaningful
    u8* bits;            // the rectangle's first pixel
    i32 width;           // pixels
    i32 height;          // rows
    i32 pitch;           // bytes from one row to the next
    i32 bytesPerPixel;   // 4
};
static_assert(sizeof(ImageSurface) == 48, "ImageSurface layout");
static_assert(offsetof(ImageSurface, bits) == 24, "ImageSurface layout");
static_assert(offsetof(ImageSurface, width) == 32, "ImageSurface layout");
static_assert(offsetof(ImageSurface, bytesPerPixel) == 44, "ImageSurface layout");

// How a blit composes its source.
struct BlendParams {
    i32 operation;
    u8 opacity;
    u8 unused5[3];       // not meaningful
    i32 kind;
};
static_assert(sizeof(BlendParams) == 12, "BlendParams layout");
static_assert(offsetof(BlendParams, opacity) == 4, "BlendParams layout");
static_assert(offsetof(BlendParams, kind) == 8, "BlendParams layout");

// Buffers are 32-bit pixels with their own pitch; sizes are pixels, pitches
// bytes. The operations are declared in the processor's table order.
class IImageProcessor {
public:
    virtual HRESULT ARGBToAYUV(const u8* source, int width, int height, int pitch,
                               u8* target, int targetPitch) = 0;
    virtual HRESULT StretchArea(u8* target, int width, int height, int targetPitch,
                                const u8* source, int sourceWidth, int sourceHeight,
                                int sourcePitch, int flags) = 0;
    virtual HRESULT Stretch(u8* target, int width, int height, int targetPitch,
                            const u8* source, int sourceWidth, int sourceHeight,
                            int sourcePitch, int flags, int options) = 0;
    virtual HRESULT StretchBilinear(u8* target, int width, int height, int targetPitch,
                                    const u8* source, int sourceWidth, int sourceHeight,
                                    int sourcePitch, int flags) = 0;
    virtual HRESULT AYUVToARGB(const u8* source, int width, int height, int pitch,
                               u8* target, int targetPitch) = 0;
    virtual HRESULT StretchRows(u8* target, int width, int height, int targetPitch,
                                const u8* source, int sourceWidth, int sourceHeight,
                                int sourcePitch) = 0;
    virtual HRESULT Blit(const ImageSurface* destination, const ImageSurface* source,
                         const BlendParams* params) = 0;
    virtual HRESULT ModulateColor(u8* buffer, int width, int height, int pitch,
                                  u8 a, u8 r, u8 g, u8 b) = 0;
    // Note the angle before the vertical scale.
    virtual HRESULT BlitRotated(const ImageSurface* source, const ImageSurface* destination,
                                float cx, float cy, float w, float h, float angle,
                                float verticalScale, const BlendParams* params,
                                int alphaFlag) = 0;

protected:
    ~IImageProcessor() {}
};
