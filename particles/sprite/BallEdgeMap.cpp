/*
 * Turns a frame of the host into a black and white edge map and answers whether a point of the
 * frame lies on an edge. Grab decides whether a new map is due, copies the frame into the caller's
 * map and hands that copy to Build, which overwrites it in place. IsEdgeAt then reads single
 * pixels of the result. No state is kept here: the map and the time of the last grab belong to the
 * caller.
 */
#include "BallEdgeMap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "IEffectHost.h"
#include "Numbers.h"

namespace BallEdgeMap {

namespace {

// The weights add up to 0, so an even area answers 0 whatever its brightness. Rows of 10, 10, 20,
// 20 in one column give -20 - 10 + 20 + 40 = 30.
const int kRowWeights[4] = {-2, -1, 1, 2};     // rows -2, -1, 0, +1 (edge type 0)
const int kColumnWeights[4] = {2, 1, -1, -2};  // columns -1, 0, +1, +2 (other edge types)

}  // namespace

bool EdgeAtPlain(const u8* p, ptrdiff_t rowBytes, int edgeType) {
    int sum[3] = {0, 0, 0};
    for (int r = 0; r < 4; ++r) {
        const u8* row = p + (r - 2) * rowBytes - 4;
        for (int c = 0; c < 4; ++c) {
            int weight = edgeType == 0 ? kRowWeights[r] : kColumnWeights[c];
            for (int k = 0; k < 3; ++k) sum[k] += weight * row[4 * c + k];
        }
    }
    int clamped[3];
    for (int k = 0; k < 3; ++k) {
        int magnitude = std::abs(sum[k]);
        clamped[k] = magnitude > 255 ? 255 : magnitude;
    }
    // The factors add up to 4095, not 4096, so equal magnitudes above 0 come out one lower: 201
    // gives 200 and is no edge, 202 gives 201 and is one.
    int luma = (2404 * clamped[1] + 1224 * clamped[2] + 467 * clamped[0]) >> 12;
    return luma > 200;
}

bool Build(u8* bits, int width, int height, int pitch, int edgeType, bool vector) {
    if (!bits || width <= 0 || height <= 0 || static_cast<int64_t>(pitch) != static_cast<int64_t>(width) * 4)
        return true;
    const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    // The results need a second buffer because the windows of neighbouring anchors overlap;
    // writing into bits would feed finished blocks into later sums.
    std::unique_ptr<u8[]> work(new (std::nothrow) u8[bytes]);
    if (!work) {
        std::memset(bits, 0, bytes);
        return false;
    }
    std::memset(work.get(), 0, bytes);

    const int64_t w = width;
    const int64_t pixels = w * height;
    const float q = static_cast<float>(height) * 0.05f;
    const int top = FloatToInt(q);
    // The product takes q before rounding, so the start can fall inside a row: a 100 x 50 image
    // has q = 2.5 and first = 251, which is row 2, column 51.
    const int64_t first = static_cast<int64_t>(FloatToInt(static_cast<float>(width) * q)) + 1;
    // At height 100, top is 5 and pairs is 46: anchor rows 5, 7 and so on to 95, whose windows end
    // at row 96.
    const int pairs = top < height - 3 ? ((height - 3 - top - 1) >> 1) + 1 : 0;
    const int steps = width >= 5 ? ((width - 5) >> 1) + 1 : 0;
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(w) * 4;

    for (int j = 0; j < pairs; ++j) {
        for (int i = 0; i < steps; ++i) {
            const int64_t anchor = first + 2 * w * j + 2 * static_cast<int64_t>(i);
            // The neighbourhood must lie inside the image (frames below 40
            // rows reach above the first row).
            if (anchor - 2 * w - 1 < 0 || anchor + w + 2 >= pixels) continue;
            const u8* p = bits + anchor * 4;
            bool edge = vector ? EdgeAtVector(p, rowBytes, edgeType) : EdgeAtPlain(p, rowBytes, edgeType);
            if (!edge) continue;
            u8* out = work.get() + anchor * 4;
            for (u8* block : {out, out + 4, out + rowBytes, out + rowBytes + 4}) std::memset(block, 255, 3);
        }
    }
    std::memcpy(bits, work.get(), bytes);
    return true;
}

void Grab(IEffectHost* host, ZORImageUtility::CImageARGB& map, int time, int period, i32* lastTime, int edgeType) {
    if (!host || period == 0) return;
    // Without a frame length there is no frame number to count grabs by.
    float frameMs = host->GetFrameDurationF();
    if (!(frameMs > 0)) return;
    int frame = FloatToInt(static_cast<float>(time) / frameMs);
    // With period 3 and frames of 40 ms, time 240 is frame 6 and is grabbed, 280 is frame 7 and is
    // not. A second call for the same time does nothing.
    if (frame % period != 0 || time <= *lastTime) return;

    void* bits = nullptr;
    u32 width = 0, height = 0, pitch = 0;
    host->GetFrameBuffer(&bits, &width, &height, &pitch);
    // A row pitch shorter than a row would make the copy read past the frame.
    if (!bits || width == 0 || height == 0 || width > INT32_MAX / 4 || height > INT32_MAX || pitch > INT32_MAX ||
        pitch < width * 4)
        return;
    ZORImageUtility::CImageARGB frameImage;
    frameImage.Attach(bits, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch));
    if (map.GetWidth() != frameImage.GetWidth() || map.GetHeight() != frameImage.GetHeight() || !map.GetBuffer())
        map.Create(frameImage.GetWidth(), frameImage.GetHeight());
    if (!map.GetBuffer()) return;
    map.CopyFrom(frameImage);
    Build(map.GetBuffer(), map.GetWidth(), map.GetHeight(), map.GetPitch(), edgeType, host->GetSimdLevel() >= 3);
    *lastTime = time;
}

bool IsEdgeAt(const ZORImageUtility::CImageARGB& map, float x, float y) {
    const u8* bits = map.GetBuffer();
    int width = map.GetWidth(), height = map.GetHeight();
    if (!bits || width <= 0 || height <= 0) return false;
    int column = FloatToInt(static_cast<float>(width) * x);
    int row = FloatToInt(static_cast<float>(height) * y);
    // An x of exactly 1 gives column = width, one past the last pixel, so it is pulled back; the
    // same holds for y and the rows.
    if (column > width - 1) column = width - 1;
    if (row > height - 1) row = height - 1;
    if (column < 0) column = 0;
    if (row < 0) row = 0;
    return bits[static_cast<size_t>(row) * static_cast<size_t>(map.GetPitch()) + static_cast<size_t>(column) * 4] >=
           128;
}

}  // namespace BallEdgeMap
