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

// Calls visit(px, py) for every pixel between (x1, y1) and (x2, y2) by
// Bresenham's walk: the axis with the larger difference is the major one (x
// on a tie), walked from its smaller end to its larger one, that end
// excluded. Answers whether (x1, y1) was visited.
template <class Visit>
bool WalkSegmentPixels(int x1, int y1, int x2, int y2, Visit visit) {
    long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    bool xMajor = adx >= ady;
    // From the end with the smaller major coordinate.
    int sx = x1, sy = y1, ex = x2, ey = y2;
    if ((xMajor && x2 < x1) || (!xMajor && y2 < y1)) {
        sx = x2;
        sy = y2;
        ex = x1;
        ey = y1;
    }
    long long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    int minorStep = xMajor ? (ey >= sy ? 1 : -1) : (ex >= sx ? 1 : -1);
    long long err = major / 2;
    bool visitedStart = false;
    int px = sx, py = sy;
    for (long long k = 0; k < major; ++k) {
        if (px == x1 && py == y1) visitedStart = true;
        visit(px, py);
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
    return visitedStart;
}
