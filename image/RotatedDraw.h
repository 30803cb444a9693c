// The rotated draw's per-pixel step, shared by its plain row loop (the
// definition) and its SSE2 row loop, which does the interior pixels of modes
// 0, 1 and 8 two at a time and hands every other pixel to this step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorTypes.h"

namespace ZORImageUtility {

struct RotatedRow {
    const u8* src;       // source pixel (0, 0)
    ptrdiff_t pitch;     // source pitch
    int sw, sh;          // source size
    int64_t u, v;        // 16.16 source position of the first pixel
    int64_t du, dv;      // per pixel
    int mode;            // 0, 1, 7 or 8
    int a1;              // opacity + 1
    u8* dst;             // first destination pixel
    int64_t count;       // pixels
};

namespace Rotated {

inline int Lerp16(int p0, int p1, int f) { return p0 + (((p1 - p0) * f) >> 16); }

inline int Min255(int v) { return v < 255 ? v : 255; }

inline void Pixel(const RotatedRow& r, int64_t u, int64_t v, u8* d) {
    static const u8 kZero[4] = {0, 0, 0, 0};
    const int64_t ix = u >> 16, iy = v >> 16;
    const int fx = int(u & 0xFFFF), fy = int(v & 0xFFFF);
    const bool x0In = ix >= 0 && ix < r.sw, x1In = ix + 1 >= 0 && ix + 1 < r.sw;
    const bool y0In = iy >= 0 && iy < r.sh, y1In = iy + 1 >= 0 && iy + 1 < r.sh;
    const int n = int(x0In && y0In) + int(x1In && y0In) + int(x0In && y1In) + int(x1In && y1In);
    if (n == 0) return;
    const u8* p00 = x0In && y0In ? r.src + iy * r.pitch + ix * 4 : kZero;
    const u8* p10 = x1In && y0In ? r.src + iy * r.pitch + (ix + 1) * 4 : kZero;
    const u8* p01 = x0In && y1In ? r.src + (iy + 1) * r.pitch + ix * 4 : kZero;
    const u8* p11 = x1In && y1In ? r.src + (iy + 1) * r.pitch + (ix + 1) * 4 : kZero;
    // Alpha is always bilinear, so it fades where neighbours are missing.
    const int A = Lerp16(Lerp16(p00[3], p10[3], fx), Lerp16(p01[3], p11[3], fx), fy);
    const int a = (A * r.a1) >> 8;
    // Where nothing changes, nothing is written.
    if (a == 0 && r.mode != 8) return;
    int c[3];
    if (n == 4) {
        for (int k = 0; k < 3; ++k)
            c[k] = Lerp16(Lerp16(p00[k], p10[k], fx), Lerp16(p01[k], p11[k], fx), fy);
    } else {
        for (int k = 0; k < 3; ++k) c[k] = (p00[k] + p10[k] + p01[k] + p11[k]) / n;
    }
    switch (r.mode) {
    case 0:
        for (int k = 0; k < 3; ++k) d[k] = u8(Min255((d[k] * (256 - a) + c[k] * a) >> 8));
        break;
    case 1:
        for (int k = 0; k < 3; ++k) d[k] = u8(Min255(d[k] + ((c[k] * a) >> 8)));
        break;
    case 7: {
        const int dA = d[3];
        const int outA = dA - (dA * a) / 255 + a;
        d[3] = u8(outA);
        if (outA != 0)
            for (int k = 0; k < 3; ++k)
                d[k] = u8(Min255((((d[k] * dA * (256 - a)) >> 8) + c[k] * a) / outA));
        break;
    }
    default:  // 8
        d[3] = 255;
        for (int k = 0; k < 3; ++k) d[k] = u8(Min255(d[k] + ((c[k] * a) >> 8)));
        break;
    }
}

}  // namespace Rotated

void RotatedRowPlain(const RotatedRow& row);
void RotatedRowSse2(const RotatedRow& row);

}  // namespace ZORImageUtility
