// A 32-bit-per-pixel image: either a buffer it owns, or a view of memory
// owned by someone else (a host frame, a host image, a rectangle of another
// image). The field layout is shared with the host's image objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorTypes.h"

namespace ZORImageUtility {

class CImageBase {
public:
    CImageBase();
    // Refers to the caller's buffer without owning it.
    CImageBase(void* buffer, int width, int height, int pitch, int bytesPerPixel);
    // Owns a new zero-filled buffer of pitch x height bytes. On failure the
    // buffer is null, result (when given) is E_OUTOFMEMORY and one debugger
    // line names the size.
    CImageBase(int width, int height, int pitch, int bytesPerPixel, HRESULT* result);
    // An owning source is copied deeply; a non-owning one is shared. The copy
    // starts at SIMD level 1.
    CImageBase(const CImageBase& source, HRESULT* result = nullptr);
    CImageBase& operator=(const CImageBase&) = delete;
    virtual ~CImageBase();

    u8* GetBuffer() const { return Buffer; }
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    int GetPitch() const { return Pitch; }
    int GetBytesPerPixel() const { return BytesPerPixel; }
    int GetSimdLevel() const { return SimdLevel; }
    bool IsOwner() const { return OwnsBuffer != 0; }
    // No bounds test: callers dereference it only inside the image.
    u8* GetPixelPtr(int x, int y) const {
        return Buffer + static_cast<ptrdiff_t>(y) * Pitch + static_cast<ptrdiff_t>(x) * BytesPerPixel;
    }
    u8* GetRow(int y) const { return Buffer + static_cast<ptrdiff_t>(y) * Pitch; }
    int IsSameSize(const CImageBase& other) const {
        return Width == other.Width && Height == other.Height;
    }
    int SetSimdLevel(int level);

    // Sets the bytes of every pixel of every row to value (row gaps untouched).
    void Clear(u8 value);
    void FillValue(u32 pixel);
    void SetAlpha(u8 a);
    // Owns a new zero-filled width x height buffer with pitch width x 4; the
    // buffer is null when that fails.
    void Create(int width, int height);
    int Attach(void* buffer, int width, int height, int pitch);
    void CopyFrom(const CImageBase& source);
    // Makes view a non-owning view of the rectangle clipped to this image:
    // 1 when the rectangle meets the image; otherwise 0, with view referring
    // to the whole image (or unchanged when this image has no buffer).
    int GetSubImage(CImageBase& view, int x, int y, int w, int h);

protected:
    // width x 4, or -1 (refused by the allocating constructor) when that does
    // not fit.
    static int PackedPitch(int width) { return width >= 0 && width <= INT32_MAX / 4 ? width * 4 : -1; }

    u8* Buffer;
    i32 Width;
    i32 Height;
    i32 Pitch;
    i32 BytesPerPixel;
    u32 OwnsBuffer;
    i32 Reserved;
    i32 SimdLevel;

private:
    void ReleaseBuffer();
    static void CheckLayout();
};

}  // namespace ZORImageUtility
