/*
 * Converts colours between plain ARGB and the frame's own 32-bit pixels, which carry Y, U and V in
 * place of R, G and B when ayuv is set. A background goes through ScaledBackground into packed
 * frame-format words, which FillBackground then copies row by row into a frame; ToBGRA takes the
 * frame's rows back to B,G,R,A bytes. Nothing is remembered between calls, so the same ayuv flag
 * has to be passed on the way in and on the way out.
 */
#include "FramePixels.h"

#include <cstring>

#include "ColorSpace.h"

namespace FramePixels {

u32 FromArgb(u32 argb, bool ayuv) {
    if (!ayuv) return argb;
    int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    int y = 0, u = 0, v = 0;
    ZORImageUtility::RGBToYUV(r, g, b, &y, &u, &v);
    return (argb & 0xFF000000u) | (static_cast<u32>(y) << 16) | (static_cast<u32>(u) << 8) | static_cast<u32>(v);
}

std::vector<u32> ScaledBackground(const ImageFiles::Image& image, u32 width, u32 height, bool ayuv) {
    std::vector<u32> out(static_cast<size_t>(width) * height);
    for (u32 y = 0; y < height; ++y) {
        // Rounds down, so an image 2 rows high drawn 4 rows high takes rows 0, 0, 1, 1. The
        // product is formed in 64 bits, and y below height keeps sy below image.height.
        u32 sy = static_cast<u32>(static_cast<u64>(y) * image.height / height);
        for (u32 x = 0; x < width; ++x) {
            u32 sx = static_cast<u32>(static_cast<u64>(x) * image.width / width);
            const u8* p = &image.pixels[(static_cast<size_t>(sy) * image.width + sx) * 4];
            u32 argb = (u32(p[3]) << 24) | (u32(p[2]) << 16) | (u32(p[1]) << 8) | p[0];
            out[static_cast<size_t>(y) * width + x] = FromArgb(argb, ayuv);
        }
    }
    return out;
}

void FillBackground(HostFrame& frame, const std::vector<u32>& background, u32 color) {
    if (background.empty()) {
        frame.Clear(color);
        return;
    }
    u32 w = frame.Width();
    // The background is packed at w pixels a row while the frame's rows lie Pitch bytes apart.
    // Copying only w x 4 bytes leaves the guard bytes behind each row untouched.
    for (u32 y = 0; y < frame.Height(); ++y)
        std::memcpy(frame.Pixels() + static_cast<size_t>(y) * frame.Pitch(), &background[static_cast<size_t>(y) * w],
                    w * 4u);
}

namespace {

u8 Clamp255(int v) { return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void ToBGRA(const u8* pixels, u32 width, u32 height, u32 pitch, bool ayuv, u8* out) {
    for (u32 y = 0; y < height; ++y) {
        const u8* row = pixels + size_t(y) * pitch;
        u8* dst = out + size_t(y) * width * 4;
        if (!ayuv) {
            std::memcpy(dst, row, size_t(width) * 4);
            continue;
        }
        for (u32 x = 0; x < width; ++x) {
            const u8* p = row + 4 * x;
            int r = 0, g = 0, b = 0;
            // 0xAAYYUUVV lies in memory as V, U, Y, A, so Y is byte 2.
            ZORImageUtility::YUVToRGB(p[2], p[1], p[0], &r, &g, &b);
            dst[4 * x] = Clamp255(b);
            dst[4 * x + 1] = Clamp255(g);
            dst[4 * x + 2] = Clamp255(r);
            dst[4 * x + 3] = p[3];
        }
    }
}

std::vector<u8> AsBGRA(HostFrame& frame, bool ayuv) {
    std::vector<u8> out(static_cast<size_t>(frame.Width()) * frame.Height() * 4);
    ToBGRA(frame.Pixels(), frame.Width(), frame.Height(), frame.Pitch(), ayuv, out.data());
    return out;
}

}  // namespace FramePixels
