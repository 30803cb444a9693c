/*
 * Holds one frame of 32-bit pixels in a single block, with rows pitch_ bytes apart. Allocate sets
 * block and sizes together and Free resets them together, so a null block goes with zero sizes.
 * Clear writes both pixels and guard bytes, and PaddingIntact later checks those guards.
 */
#include "HostFrame.h"

#include <cstdlib>
#include <cstring>

void HostFrame::FreeDeleter::operator()(u8* p) const { std::free(p); }

// The old frame is gone even when the new size is refused.
bool HostFrame::Allocate(u32 width, u32 height, u32 pitch) {
    Free();
    const uint64_t rowBytes = uint64_t(width) * 4;
    if (pitch == 0) pitch = u32(rowBytes);
    // A width of 0x40000000 makes rowBytes 2^32, which would shrink to a pitch of 0; the 64-bit
    // comparison refuses it.
    if (width == 0 || height == 0 || rowBytes > 0xFFFFFFFFull || pitch < rowBytes) return false;
    // Rows start 64-byte aligned when the pitch allows it, as a host's
    // frames usually do; the size is rounded up for aligned_alloc.
    const uint64_t bytes = (uint64_t(pitch) * height + 63) / 64 * 64;
    if (bytes > (uint64_t(1) << 34)) return false;
    u8* p = static_cast<u8*>(std::aligned_alloc(64, size_t(bytes)));
    if (!p) return false;
    pixels_.reset(p);
    width_ = width;
    height_ = height;
    pitch_ = pitch;
    Clear(0);
    return true;
}

void HostFrame::Free() {
    pixels_.reset();
    width_ = height_ = pitch_ = 0;
}

void HostFrame::Clear(u32 color) {
    u8* base = pixels_.get();
    if (!base) return;
    // The first row pixel by pixel, the others copied from it.
    for (u32 x = 0; x < width_; ++x) std::memcpy(base + size_t(x) * 4, &color, 4);
    std::memset(base + size_t(width_) * 4, kGuardByte, pitch_ - size_t(width_) * 4);
    // Copies whole pitches, so the first row's guard bytes reach the other rows too.
    for (u32 y = 1; y < height_; ++y) std::memcpy(base + size_t(y) * pitch_, base, pitch_);
}

u32 HostFrame::Pixel(u32 x, u32 y) const {
    if (!pixels_ || x >= width_ || y >= height_) return 0;
    u32 v;
    std::memcpy(&v, pixels_.get() + size_t(y) * pitch_ + size_t(x) * 4, 4);
    return v;
}

void HostFrame::SetPixel(u32 x, u32 y, u32 color) {
    if (!pixels_ || x >= width_ || y >= height_) return;
    std::memcpy(pixels_.get() + size_t(y) * pitch_ + size_t(x) * 4, &color, 4);
}

bool HostFrame::PaddingIntact() const {
    const u8* base = pixels_.get();
    if (!base) return true;
    for (u32 y = 0; y < height_; ++y) {
        const u8* row = base + size_t(y) * pitch_;
        for (size_t i = size_t(width_) * 4; i < pitch_; ++i)
            if (row[i] != kGuardByte) return false;
    }
    return true;
}
