/*
 * Changes the colours of B, G, R, A rows in place, or converts them to AYUV. FillColor writes its
 * bytes itself; the other operations run a pixel kernel over the rows, paired with the source's
 * rows where two images take part. Values that hold for the whole image, such as packed factors or
 * a clamped delta, are worked out once before the rows.
 */
#include "ImageARGB.h"

#include "ImageAYUV.h"
#include "ImageRows.h"
#include "PixelOps.h"

namespace ZORImageUtility {

CImageARGB::CImageARGB(int width, int height) : CImageBase(width, height, PackedPitch(width), 4, nullptr) {}

CImageARGB::CImageARGB(void* buffer, int width, int height, int pitch)
    : CImageBase(buffer, width, height, pitch, 4) {}

CImageARGB::CImageARGB(const CImageARGB& source) : CImageBase(source, nullptr) {}

void CImageARGB::FillColor(u8 r, u8 g, u8 b) {
    ForEachRow(*this, [&](u8* row, int width) {
        for (int x = 0; x < width; ++x) {
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
        }
    });
}

void CImageARGB::ConvertToAYUV(CImageAYUV& destination) const {
    const PixelKernels& k = KernelsForLevel(SimdLevel);
    ForEachRowPair(destination, *this, [&](u8* d, const u8* s, int n) { k.toAYUV(d, s, n); });
}

void CImageARGB::BlendNormal(const CImageARGB& source, u8 opacity) {
    BlendRows(*this, source, &PixelKernels::blendNormal, opacity);
}

void CImageARGB::BlendAdd(const CImageARGB& source, u8 opacity) {
    BlendRows(*this, source, &PixelKernels::blendAdd, opacity);
}

void CImageARGB::BlendScreen(const CImageARGB& source) {
    // Screen takes no opacity, so it calls its kernel directly instead of going through BlendRows.
    const PixelKernels& k = KernelsForLevel(SimdLevel);
    ForEachRowPair(*this, source, [&](u8* d, const u8* s, int n) { k.blendScreen(d, s, n); });
}

void CImageARGB::BlendOver(const CImageARGB& source, u8 opacity) {
    BlendRows(*this, source, &PixelKernels::blendOver, opacity);
}

void CImageARGB::ModulateColor(u8 r, u8 g, u8 b, u8 a) {
    const PixelKernels& k = KernelsForLevel(SimdLevel);
    const u32 factors = PackFactors(r, g, b, a);
    ForEachRow(*this, [&](u8* row, int n) { k.modulate(row, n, factors); });
}

void CImageARGB::AdjustBrightness(int delta) {
    if (delta == 0) return;
    // Beyond 255 every channel saturates alike.
    const int clamped = delta > 255 ? 255 : (delta < -255 ? -255 : delta);
    const PixelKernels& k = KernelsForLevel(SimdLevel);
    ForEachRow(*this, [&](u8* row, int n) { k.brightness(row, n, clamped); });
}

void CImageARGB::AddScaled(const CImageARGB& source, float k) {
    // Negated so that NaN, which fails the comparison, returns here too.
    if (!(k >= 0.0f)) return;
    // At most one of the two is nonzero: 2.7 becomes mult 2 with its fraction dropped, and 0.5
    // becomes frac 32768.
    int mult = 0, frac = 0;
    if (k >= 1.0f) {
        // Any whole factor of 255 or more saturates every nonzero channel.
        mult = k >= 255.0f ? 255 : static_cast<int>(k);
    } else {
        frac = static_cast<int>(k * 65536.0f);
    }
    // A k below 1/65536 arrives here with both at 0.
    if (mult == 0 && frac == 0) return;
    const PixelKernels& kernels = KernelsForLevel(SimdLevel);
    ForEachRowPair(*this, source, [&](u8* d, const u8* s, int n) { kernels.addScaled(d, s, n, mult, frac); });
}

}  // namespace ZORImageUtility
