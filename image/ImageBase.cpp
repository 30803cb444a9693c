/*
 * Manages the storage behind an image: a block the object owns and frees, or a borrowed pointer it
 * leaves alone. OwnsBuffer tells the two apart, and Create, Attach and GetSubImage call
 * ReleaseBuffer before they overwrite Buffer, so an owned block is freed first. The pixel writers
 * test HasPixels and then step by Pitch, so bytes between rows keep their values. A failed
 * allocation shows as a null Buffer while the width and height stay set.
 */
#include "ImageBase.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ImageMemory.h"
#include "ImageRows.h"
#include "Sinks.h"

namespace ZORImageUtility {

namespace {

// Bytes of a pitch x height block, or 0 when the geometry is not one.
size_t BlockBytes(int pitch, int height) {
    if (pitch <= 0 || height <= 0) return 0;
    // Widened before multiplying: 40000 x 60000 is 2400000000 bytes, more than an int holds.
    return static_cast<size_t>(pitch) * static_cast<size_t>(height);
}

// The allocating constructor's allocation, which tells the debugger when it
// fails (the copy and Create allocate silently).
u8* AllocatePixelsReported(int width, int height, size_t bytes) {
    u8* block = AllocateImageBytes(bytes);
    if (!block) {
        char text[260];
        std::snprintf(text, sizeof(text),
                      "Out of memory! ZORImageUtility::CImageBase create %d*%d image buffer fail.\n",
                      width, height);
        OutputDebugStringA(text);
    }
    return block;
}

}  // namespace

void CImageBase::CheckLayout() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Offset 8 leaves room for the vtable pointer. A field that is moved or resized stops the
    // build here instead of changing the layout shared with the host.
    static_assert(offsetof(CImageBase, Buffer) == 8, "CImageBase layout");
    static_assert(offsetof(CImageBase, Width) == 16, "CImageBase layout");
    static_assert(offsetof(CImageBase, Height) == 20, "CImageBase layout");
    static_assert(offsetof(CImageBase, Pitch) == 24, "CImageBase layout");
    static_assert(offsetof(CImageBase, BytesPerPixel) == 28, "CImageBase layout");
    static_assert(offsetof(CImageBase, OwnsBuffer) == 32, "CImageBase layout");
    static_assert(offsetof(CImageBase, Reserved) == 36, "CImageBase layout");
    static_assert(offsetof(CImageBase, SimdLevel) == 40, "CImageBase layout");
#pragma GCC diagnostic pop
    static_assert(sizeof(CImageBase) == 48, "CImageBase layout");
}

CImageBase::CImageBase()
    : Buffer(nullptr), Width(0), Height(0), Pitch(0), BytesPerPixel(0), OwnsBuffer(0), Reserved(0),
      SimdLevel(1) {}

CImageBase::CImageBase(void* buffer, int width, int height, int pitch, int bytesPerPixel)
    : Buffer(static_cast<u8*>(buffer)), Width(width), Height(height), Pitch(pitch),
      BytesPerPixel(bytesPerPixel), OwnsBuffer(0), Reserved(0), SimdLevel(1) {}

CImageBase::CImageBase(int width, int height, int pitch, int bytesPerPixel, HRESULT* result)
    : Buffer(nullptr), Width(width), Height(height), Pitch(pitch), BytesPerPixel(bytesPerPixel),
      OwnsBuffer(1), Reserved(0), SimdLevel(1) {
    HRESULT hr = S_OK;
    // The product is taken in 64 bits so that a large width cannot wrap and pass the check against
    // pitch. A zero side is not an error: nothing is allocated and the result stays S_OK.
    if (width < 0 || height < 0 || bytesPerPixel < 0 ||
        static_cast<int64_t>(width) * bytesPerPixel > pitch) {
        hr = E_INVALIDARG;
    } else if (size_t bytes = BlockBytes(pitch, height)) {
        Buffer = AllocatePixelsReported(width, height, bytes);
        if (!Buffer) hr = E_OUTOFMEMORY;
    }
    if (result) *result = hr;
}

CImageBase::CImageBase(const CImageBase& source, HRESULT* result)
    : Buffer(nullptr), Width(source.Width), Height(source.Height), Pitch(source.Pitch),
      BytesPerPixel(source.BytesPerPixel), OwnsBuffer(source.OwnsBuffer), Reserved(0), SimdLevel(1) {
    HRESULT hr = S_OK;
    // A shared buffer must outlive this copy as well as the source.
    if (!source.OwnsBuffer) {
        Buffer = source.Buffer;
    } else if (source.Buffer) {
        // The copy keeps the source's pitch, so one memcpy carries the row gaps along with the
        // pixels.
        size_t bytes = BlockBytes(Pitch, Height);
        Buffer = bytes ? AllocateImageBytes(bytes) : nullptr;
        if (Buffer)
            std::memcpy(Buffer, source.Buffer, bytes);
        else if (bytes)
            hr = E_OUTOFMEMORY;
    }
    if (result) *result = hr;
}

CImageBase::~CImageBase() { ReleaseBuffer(); }

void CImageBase::ReleaseBuffer() {
    if (OwnsBuffer && Buffer) FreeImageBytes(Buffer);
    // A borrowed pointer is left in place; apart from the destructor, the callers overwrite it
    // next.
    if (OwnsBuffer) Buffer = nullptr;
    // With the flag cleared, a second call frees nothing.
    OwnsBuffer = 0;
}

int CImageBase::SetSimdLevel(int level) {
    SimdLevel = level;
    return 0;
}

void CImageBase::Clear(u8 value) {
    if (!HasPixels(*this)) return;
    const size_t rowBytes = static_cast<size_t>(Width) * BytesPerPixel;
    if (Pitch == static_cast<int64_t>(rowBytes)) {
        std::memset(Buffer, value, rowBytes * Height);
        return;
    }
    for (int y = 0; y < Height; ++y) std::memset(GetRow(y), value, rowBytes);
}

void CImageBase::FillValue(u32 pixel) {
    if (!HasPixels(*this)) return;
    for (int y = 0; y < Height; ++y) {
        u8* row = GetRow(y);
        // memcpy stores the four bytes without needing the row to be aligned for a u32.
        for (int x = 0; x < Width; ++x) std::memcpy(row + 4 * x, &pixel, 4);
    }
}

void CImageBase::SetAlpha(u8 a) {
    if (!HasPixels(*this)) return;
    for (int y = 0; y < Height; ++y) {
        u8* row = GetRow(y);
        // Byte 3 is alpha in both the B,G,R,A and the V,U,Y,A order.
        for (int x = 0; x < Width; ++x) row[4 * x + 3] = a;
    }
}

void CImageBase::Create(int width, int height) {
    ReleaseBuffer();
    // The bound keeps width * 4 inside an int. A refused size is still stored in Width and Height,
    // but with pitch 0 and no buffer.
    const bool valid = width >= 0 && height >= 0 && width <= INT32_MAX / 4;
    Width = width;
    Height = height;
    Pitch = valid ? width * 4 : 0;
    BytesPerPixel = 4;
    OwnsBuffer = 1;
    size_t bytes = valid ? BlockBytes(Pitch, height) : 0;
    Buffer = bytes ? AllocateImageBytes(bytes) : nullptr;
}

int CImageBase::Attach(void* buffer, int width, int height, int pitch) {
    ReleaseBuffer();
    Buffer = static_cast<u8*>(buffer);
    Width = width;
    Height = height;
    Pitch = pitch;
    BytesPerPixel = 4;
    OwnsBuffer = 0;
    return pitch;
}

void CImageBase::CopyFrom(const CImageBase& source) {
    // Images of different sizes are left alone, not clipped. Two images with the same start
    // address are skipped, and memmove copes with views whose rows overlap.
    if (!HasPixels(*this) || !HasPixels(source) || !IsSameSize(source) || source.Buffer == Buffer) return;
    const size_t rowBytes = static_cast<size_t>(Width) * BytesPerPixel;
    for (int y = 0; y < Height; ++y) std::memmove(GetRow(y), source.GetRow(y), rowBytes);
}

int CImageBase::GetSubImage(CImageBase& view, int x, int y, int w, int h) {
    if (!Buffer) return 0;
    // The view would free the memory it is about to point into.
    if (&view == this && OwnsBuffer) return 0;
    // Summed in 64 bits so that x + w cannot overflow.
    const int64_t right = static_cast<int64_t>(x) + w;
    const int64_t bottom = static_cast<int64_t>(y) + h;
    const bool meets = w > 0 && h > 0 && x < Width && y < Height && right > 0 && bottom > 0;
    // Everything is read from this image before view (which may be this
    // image) is changed.
    u8* buffer = Buffer;
    int width = Width, height = Height;
    if (meets) {
        // With x = -10, w = 50 and Width = 100, x0 is 0 and right is 40, so the view is 40 pixels
        // wide.
        const int x0 = x > 0 ? x : 0;
        const int y0 = y > 0 ? y : 0;
        buffer = GetPixelPtr(x0, y0);
        width = static_cast<int>((right < Width ? right : Width) - x0);
        height = static_cast<int>((bottom < Height ? bottom : Height) - y0);
    }
    const int pitch = Pitch, bytesPerPixel = BytesPerPixel;
    view.ReleaseBuffer();
    view.Buffer = buffer;
    view.Width = width;
    view.Height = height;
    view.Pitch = pitch;
    view.BytesPerPixel = bytesPerPixel;
    // The view does not keep the pixels alive, so it must not be used once this image's buffer is
    // freed.
    view.OwnsBuffer = 0;
    return meets ? 1 : 0;
}

}  // namespace ZORImageUtility
