// Stretched and rotated drawing of the image classes: DrawImage,
// DrawImageRotated, StretchTo and SampleBilinear.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ImageARGB.h"
#include "ClippedPart.h"
#include "ImageAYUV.h"
#include "ImageResampler.h"
#include "RotatedDraw.h"
#include "Numbers.h"

namespace ZORImageUtility {

namespace {

bool Finite(float v) { return std::isfinite(v); }

// Resizes source into destination with one of the resampler's filters.
// Answers false when the resize cannot run (a null buffer, a side below 2
// pixels, an unknown filter, or rows-only between different widths).
bool Resample(const CImageBase& source, CImageBase& destination, int filter) {
    if (!source.GetBuffer() || !destination.GetBuffer()) return false;
    if (source.GetWidth() < 2 || source.GetHeight() < 2 || destination.GetWidth() < 2 ||
        destination.GetHeight() < 2)
        return false;
    if (filter < 0 || filter > 2) return false;
    // The rows-only filter changes the height alone, so both widths have to agree.
    if (filter == 1 && source.GetWidth() != destination.GetWidth()) return false;
    CImageResampler resampler;
    // Row tails of a buffer the image does not own may be someone else's
    // pixels (a view's rows run on into its parent's).
    resampler.ClearTails = destination.IsOwner();
    const u8* src = source.GetBuffer();
    u8* dst = destination.GetBuffer();
    const int sw = source.GetWidth(), sh = source.GetHeight(), sp = source.GetPitch();
    const int dw = destination.GetWidth(), dh = destination.GetHeight(),
              dp = destination.GetPitch();
    switch (filter) {
    case 0: resampler.ResampleBilinear(src, 0, 0, sw, sh, sp, dst, 0, 0, dw, dh, dp); break;
    case 1: resampler.ResampleRows(src, 0, 0, sw, sh, sp, dst, 0, 0, dw, dh, dp); break;
    default: resampler.ResampleArea(src, 0, 0, sw, sh, sp, dst, 0, 0, dw, dh, dp); break;
    }
    return true;
}

// Copies the pixels of a same-size source, one block when neither image has
// bytes between its rows, else row by row.
void CopyPixels(const CImageBase& source, CImageBase& destination) {
    // StretchImage has already checked that the sizes match and that both buffers exist.
    const int w = destination.GetWidth(), h = destination.GetHeight();
    const size_t rowBytes = size_t(w) * 4;
    if (source.GetPitch() == destination.GetPitch() && size_t(source.GetPitch()) == rowBytes) {
        std::memcpy(destination.GetBuffer(), source.GetBuffer(), rowBytes * size_t(h));
        return;
    }
    for (int y = 0; y < h; ++y) std::memcpy(destination.GetRow(y), source.GetRow(y), rowBytes);
}

// The B,G,R,A image's StretchTo: a copy between equal sizes, else a filter.
// Answers false when nothing could be written.
bool StretchImage(const CImageBase& source, CImageBase& destination, int filter) {
    // This test comes before the equal-size copy, so a side of 1 pixel is refused even when no
    // resizing is needed.
    if (!source.GetBuffer() || !destination.GetBuffer() || source.GetWidth() < 2 ||
        source.GetHeight() < 2 || destination.GetWidth() < 2 || destination.GetHeight() < 2)
        return false;
    if (source.IsSameSize(destination)) {
        CopyPixels(source, destination);
        return true;
    }
    return Resample(source, destination, filter);
}

// Box sizes beyond this draw nothing; it keeps every 16.16 position of the box
// inside 64-bit arithmetic.
constexpr int64_t kMaxRotatedBox = int64_t(1) << 30;

// The rotated draw on the four bytes of a pixel, for both layouts.
void DrawRotatedPixels(CImageBase& dst, const CImageBase& src, int mode, float cx, float cy,
                       float w, float h, float verticalScale, float angle, u8 opacity) {
    if (!dst.GetBuffer() || !src.GetBuffer()) return;
    if (mode != 0 && mode != 1 && mode != 7 && mode != 8) return;
    if (!Finite(cx) || !Finite(cy) || !Finite(w) || !Finite(h) || !Finite(verticalScale) ||
        !Finite(angle))
        return;
    // All three are divisors in the step calculations below.
    if (w == 0.0f || h == 0.0f || verticalScale == 0.0f) return;
    const int sw = src.GetWidth(), sh = src.GetHeight();
    if (sw <= 0 || sh <= 0) return;

    // The order of these float and double operations is part of the result.
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    // The box that encloses the turned rectangle. With w 100, h 50 and a quarter turn, c is about
    // 0 and s is 1, so the box is about 50 wide and 100 high before verticalScale is applied.
    const double boxW = double(std::fabs(c * w)) + double(std::fabs(s * h));
    const double boxH = (double(std::fabs(s * w)) + double(std::fabs(c * h))) * verticalScale;
    // Written as a negated less-than so that a NaN would be refused too. It has to precede the
    // casts to int, which cannot hold larger values.
    if (!(boxW < double(kMaxRotatedBox)) || !(boxH < double(kMaxRotatedBox))) return;
    const int W = static_cast<int>(boxW);
    const int H = static_cast<int>(boxH);
    // A box that truncates to no whole pixel on one side, such as a width of 0.8, draws nothing.
    if (W <= 0 || H <= 0) return;
    // Centres the box on cx, cy: cx 100 with W 50 puts the left edge at 75.
    const int x0 = DoubleToInt(double(cx) - W * 0.5);
    const int y0 = DoubleToInt(double(cy) - H * 0.5);

    // 65536 is 1.0 in 16.16 fixed point, so su and sv are the source's sides in that form.
    const float su = static_cast<float>(sw) * 65536.0f;
    const float sv = static_cast<float>(sh) * 65536.0f;
    // du and dv are the source steps for one destination pixel to the right, eu and ev for one
    // pixel down. Without rotation, a source 200 wide drawn 100 wide gives du = 13107200 / 100 =
    // 131072, which is two source pixels per step.
    const int64_t du = FloatToInt(su * c / w);
    const int64_t dv = FloatToInt(sv * s / h);
    const int64_t eu = FloatToInt(-(su * s / w / verticalScale));
    const int64_t ev = FloatToInt(sv * c / h / verticalScale);
    // Minus half the box in 16.16, as 32768 is one half: the offset from the centre to the top
    // left corner. Dividing gy by verticalScale undoes the vertical stretch before the turn is
    // undone.
    const float gx = -(static_cast<float>(W) * 32768.0f);
    const float gy = -(static_cast<float>(H) * 32768.0f) / verticalScale;
    // Turns the corner offset back into the source's axes, scales it to source pixels and adds
    // half the source. Without rotation, with W and w 100 and sw 200, gx is -3276800, the scaled
    // offset is -6553600 and the added half is 6553600, so sampling starts at 0.
    const int64_t uStart = FloatToInt(((gx * c - gy * s) / w) * static_cast<float>(sw) +
                                      static_cast<float>(sw) * 32768.0f);
    const int64_t vStart = FloatToInt(((gy * c + gx * s) / h) * static_cast<float>(sh) +
                                      static_cast<float>(sh) * 32768.0f);

    const int dw = dst.GetWidth(), dh = dst.GetHeight();
    // Clips in box coordinates: with x0 = -20 and W = 50, drawing starts at box column 20, which
    // lands on destination column 0.
    const int64_t iBegin = std::max<int64_t>(0, -int64_t(x0));
    const int64_t iEnd = std::min<int64_t>(W, int64_t(dw) - x0);
    const int64_t jBegin = std::max<int64_t>(0, -int64_t(y0));
    const int64_t jEnd = std::min<int64_t>(H, int64_t(dh) - y0);
    if (iBegin >= iEnd || jBegin >= jEnd) return;

    RotatedRow row;
    row.src = src.GetBuffer();
    row.pitch = src.GetPitch();
    row.sw = sw;
    row.sh = sh;
    row.du = du;
    row.dv = dv;
    row.mode = mode;
    // Runs from 1 to 256, so opacity 255 becomes 256.
    row.a1 = int(opacity) + 1;
    row.count = iEnd - iBegin;
    void (*drawRow)(const RotatedRow&) = dst.GetSimdLevel() >= 3 ? RotatedRowSse2 : RotatedRowPlain;
    for (int64_t j = jBegin; j < jEnd; ++j) {
        // The start is worked out from the box corner, with the clipped rows and columns counted
        // in, so clipping does not shift what the visible pixels sample.
        row.u = uStart + j * eu + iBegin * du;
        row.v = vStart + j * ev + iBegin * dv;
        row.dst = dst.GetPixelPtr(int(x0 + iBegin), int(y0 + j));
        drawRow(row);
    }
}

}  // namespace

// Walks one destination row, 4 bytes a pixel, while the 16.16 source position moves by du and dv.
// DrawRotatedPixels uses it below SIMD level 3.
void RotatedRowPlain(const RotatedRow& row) {
    int64_t u = row.u, v = row.v;
    u8* d = row.dst;
    for (int64_t i = 0; i < row.count; ++i, u += row.du, v += row.dv, d += 4)
        Rotated::Pixel(row, u, v, d);
}

// Takes the destination rectangle as a view clipped to this image, brings the source to exactly
// the view's size, then runs the blend for the mode between the two.
void CImageARGB::DrawImage(CImageARGB& source, int mode, float x, float y, float w, float h,
                           u8 opacity) {
    if (!Buffer || !source.GetBuffer()) return;
    if (!Finite(x) || !Finite(y) || !Finite(w) || !Finite(h)) return;
    const int xi = FloatToInt(x), yi = FloatToInt(y), wi = FloatToInt(w), hi = FloatToInt(h);
    if (wi < 1 || hi < 1) return;

    CImageARGB view;
    if (!GetSubImage(view, xi, yi, wi, hi)) return;
    // A fresh image starts at level 1, so without this the blends would not follow this image's
    // level.
    view.SetSimdLevel(SimdLevel);

    CImageARGB temporary;
    const CImageARGB* composed = &source;
    // Nothing was clipped, so a source that already has this size is blended directly and needs no
    // temporary.
    if (view.GetWidth() == wi && view.GetHeight() == hi) {
        if (source.GetWidth() != wi || source.GetHeight() != hi) {
            temporary.Create(wi, hi);
            if (!StretchImage(source, temporary, 0)) return;
            composed = &temporary;
        }
    } else {
        // Only the part of the source behind the visible area is stretched, so the temporary has
        // the view's size and not the full wi x hi.
        ClippedPart clip;
        if (!ClipSourcePart(source.GetWidth(), source.GetHeight(), xi, yi, wi, hi, view.GetWidth(),
                            view.GetHeight(), clip))
            return;
        CImageARGB part;
        source.GetSubImage(part, clip.left, clip.top, clip.width, clip.height);
        temporary.Create(view.GetWidth(), view.GetHeight());
        if (!StretchImage(part, temporary, 0)) return;
        composed = &temporary;
    }

    switch (mode) {
    case 0: view.BlendNormal(*composed, opacity); break;
    case 1: view.BlendAdd(*composed, opacity); break;
    case 5: view.BlendScreen(*composed); break;
    case 7: view.BlendOver(*composed, opacity); break;
    case 8:
        // Mode 8 is mode 1 followed by setting alpha to 255 over the whole visible rectangle, even
        // where the source was transparent.
        view.BlendAdd(*composed, opacity);
        view.SetAlpha(255);
        break;
    default:
        // An unlisted mode does not leave the target alone: the visible rectangle is filled with
        // one colour at full alpha.
        view.FillColor(255, 0, 0);
        view.SetAlpha(255);
        break;
    }
}

void CImageARGB::DrawImageRotated(CImageARGB& source, int mode, float cx, float cy, float w,
                                  float h, float verticalScale, float angle, u8 opacity) {
    DrawRotatedPixels(*this, source, mode, cx, cy, w, h, verticalScale, angle, opacity);
}

void CImageAYUV::DrawImageRotated(CImageAYUV& source, int mode, float cx, float cy, float w,
                                  float h, float verticalScale, float angle, u8 opacity) {
    DrawRotatedPixels(*this, source, mode, cx, cy, w, h, verticalScale, angle, opacity);
}

void CImageARGB::StretchTo(CImageARGB& destination, int filter) {
    // The answer is dropped, so destination keeps its old pixels when the stretch cannot run.
    StretchImage(*this, destination, filter);
}

void CImageAYUV::StretchTo(CImageAYUV& destination, int filter) {
    Resample(*this, destination, filter);
}

// Takes a 16.16 position and writes three bytes, leaving out[3] alone. A position outside the
// image writes nothing at all.
void CImageARGB::SampleBilinear(int u, int v, u8* out) {
    if (!Buffer || !out) return;
    const int ix = u >> 16, iy = v >> 16;
    if (ix < 0 || ix >= Width || iy < 0 || iy >= Height) return;
    const int fx = u & 0xFFFF, fy = v & 0xFFFF;
    const ptrdiff_t stride = ptrdiff_t(Width) * 4;
    const u8* p00 = Buffer + iy * stride + ptrdiff_t(ix) * 4;
    // In the last column or row the missing neighbour is replaced by the pixel beside it inside
    // the image, so the edge blends with itself.
    const u8* p10 = ix + 1 < Width ? p00 + 4 : p00;
    const u8* p01 = iy + 1 < Height ? p00 + stride : p00;
    const u8* p11 = iy + 1 < Height ? p10 + stride : p10;
    for (int k = 0; k < 3; ++k) {
        // With fx 32768, halfway, and neighbours 10 and 20, this is (10 * 32768 + 655360) >> 16 =
        // 15.
        const int top = (((p10[k] - p00[k]) * fx) + (p00[k] << 16)) >> 16;
        const int bottom = (((p11[k] - p01[k]) * fx) + (p01[k] << 16)) >> 16;
        out[k] = u8((((bottom - top) * fy) + (top << 16)) >> 16);
    }
}

}  // namespace ZORImageUtility
