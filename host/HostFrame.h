// The reference host's frame in memory.
#pragma once

#include <memory>

#include "Types.h"

// A 32-bit frame whose rows may be longer than width x 4 bytes. The bytes
// past each row's last pixel are kept at a guard value, so that drawing that
// strays into them shows.
class HostFrame {
public:
    static constexpr u8 kGuardByte = 0xA5;

    // pitch 0 means width x 4. Answers false (and keeps no frame) for a
    // pitch below width x 4 or a size that cannot be held.
    bool Allocate(u32 width, u32 height, u32 pitch = 0);
    void Free();
    // color is the pixel as a little-endian 32-bit value: 0xAARRGGBB gives
    // the bytes B, G, R, A (formats 0, 1) and 0xAAYYUUVV gives V, U, Y, A.
    void Clear(u32 color);

    u8* Pixels() { return pixels_.get(); }
    u32 Width() const { return width_; }
    u32 Height() const { return height_; }
    u32 Pitch() const { return pitch_; }
    u32 Pixel(u32 x, u32 y) const;
    void SetPixel(u32 x, u32 y, u32 color);
    // True while every byte past the rows' pixels still holds the guard.
    bool PaddingIntact() const;

private:
    struct FreeDeleter {
        void operator()(u8* p) const;
    };
    std::unique_ptr<u8, FreeDeleter> pixels_;
    u32 width_ = 0;
    u32 height_ = 0;
    u32 pitch_ = 0;
};
