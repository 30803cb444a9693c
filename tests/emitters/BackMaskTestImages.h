// Images that the mask and back-mask tests hand the reference host: pixels
// the test owns, with optional row padding, wrapped as the host would wrap
// them (an image holder for background images, a bare image for masks).
#pragma once

#include <cstring>
#include <vector>

#include "ImageARGB.h"
#include "ImageHolder.h"
#include "Types.h"

class TestPixels {
public:
    // Every pixel and every padding byte starts as fill (B, G, R, A from the low byte up).
    TestPixels(int width, int height, int padBytes = 0, u32 fill = 0)
        : width_(width), height_(height), pitch_(width * 4 + padBytes),
          bytes_(static_cast<size_t>(pitch_) * static_cast<size_t>(height > 0 ? height : 0) + 4) {
        for (size_t k = 0; k + 4 <= bytes_.size(); k += 4) std::memcpy(&bytes_[k], &fill, 4);
    }
    void Set(int x, int y, u32 bgra) { std::memcpy(Pixel(x, y), &bgra, 4); }
    void FillRect(int x0, int y0, int x1, int y1, u32 bgra) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, bgra);
    }
    u8* Pixel(int x, int y) { return Bits() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * 4; }
    u8* Bits() { return bytes_.data(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return pitch_; }

private:
    int width_, height_, pitch_;
    std::vector<u8> bytes_;
};

// A host-loaded background image: a holder over the test's pixels.
class TestHolderImage : public TestPixels {
public:
    TestHolderImage(int width, int height, int padBytes = 0, u32 fill = 0)
        : TestPixels(width, height, padBytes, fill) {
        holder.Attach(Bits(), width, height, Pitch(), 0);
    }
    CImageHolder holder;
};

// A host-loaded mask image: a bare B,G,R,A image over the test's pixels.
class TestMaskImage : public TestPixels {
public:
    TestMaskImage(int width, int height, int padBytes = 0, u32 fill = 0)
        : TestPixels(width, height, padBytes, fill), image(Bits(), width, height, Pitch()) {}
    ZORImageUtility::CImageARGB image;
};
