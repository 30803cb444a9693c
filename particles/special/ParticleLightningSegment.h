// The pieces of a lightning bolt: straight segments in frame fractions, and
// the walks that turn a segment into pixels for the drawing and the host's
// effect record.
#pragma once

#include "Types.h"

struct LightningVec2 {
    float x = 0, y = 0;
};

struct LightningSegment {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float distance = 0;  // of the start point from the bolt origin
    float decay = 0;     // 0 on the main path; the smaller brush above 0
    float decay2 = 0;    // the same value; the intensity factor 1 - decay2
};

// Bolts may hold no more segments than this; a rebuild stops refining once
// another pass would go beyond it (a document can ask for any detail level).
constexpr size_t kMaxLightningSegments = 1u << 16;

// A rectangle of pixels [x0, x1) x [y0, y1); empty when either span is.
struct LightningPixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    void Add(const LightningPixelBox& other) {
        if (other.Empty()) return;
        if (Empty()) {
            *this = other;
            return;
        }
        x0 = x0 < other.x0 ? x0 : other.x0;
        y0 = y0 < other.y0 ? y0 : other.y0;
        x1 = x1 > other.x1 ? x1 : other.x1;
        y1 = y1 > other.y1 ? y1 : other.y1;
    }
};

// A range of pixel coordinates, both ends included.
struct PixelRange {
    long long lo = -(1LL << 40), hi = 1LL << 40;
};

// Calls visit(px, py) for every pixel between (x1, y1) and (x2, y2) by
// Bresenham's walk: the axis with the larger difference is the major one (x
// on a tie), walked from its smaller end to its larger one, that end
// excluded. Only pixels whose major coordinate lies in that axis's range
// are visited (the walk starts at the first of them, so a segment far
// outside a frame costs nothing). Answers whether the full walk visits
// (x1, y1).
template <class Visit>
bool WalkSegmentPixels(int x1, int y1, int x2, int y2, Visit visit, PixelRange xRange = PixelRange(),
                       PixelRange yRange = PixelRange()) {
    long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    bool xMajor = adx >= ady;
    // From the end with the smaller major coordinate.
    long long sx = x1, sy = y1, ex = x2, ey = y2;
    if ((xMajor && x2 < x1) || (!xMajor && y2 < y1)) {
        sx = x2;
        sy = y2;
        ex = x1;
        ey = y1;
    }
    const long long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const long long minorStep = xMajor ? (ey >= sy ? 1 : -1) : (ex >= sx ? 1 : -1);
    const long long e0 = major / 2;
    const PixelRange& range = xMajor ? xRange : yRange;
    const long long sMajor = xMajor ? sx : sy;
    long long kFrom = range.lo - sMajor, kTo = range.hi - sMajor;
    if (kFrom < 0) kFrom = 0;
    if (kTo > major - 1) kTo = major - 1;
    // After k steps the minor coordinate has moved n_k times, the least n
    // with e0 - k minor + n major >= 0; the error term is what remains.
    long long px = 0, py = 0, err = e0;
    if (kFrom <= kTo) {
        __int128 debt = static_cast<__int128>(kFrom) * minor - e0;
        long long moved = debt > 0 ? static_cast<long long>((debt + major - 1) / major) : 0;
        err = static_cast<long long>(e0 - static_cast<__int128>(kFrom) * minor + static_cast<__int128>(moved) * major);
        px = xMajor ? sx + kFrom : sx + moved * minorStep;
        py = xMajor ? sy + moved * minorStep : sy + kFrom;
    }
    for (long long k = kFrom; k <= kTo; ++k) {
        visit(static_cast<int>(px), static_cast<int>(py));
        err -= minor;
        if (err < 0) {
            if (xMajor)
                py += minorStep;
            else
                px += minorStep;
            err += major;
        }
        if (xMajor)
            ++px;
        else
            ++py;
    }
    return major > 0 && sx == x1 && sy == y1;
}
