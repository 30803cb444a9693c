// The back-mask emitter's wipe mask: the per-pixel ramp across the band
// between two parallel lines, and the worker jobs that compute it for a range
// of rows. Only byte 3 (alpha) of each pixel is written.
#pragma once

#include "ZorTypes.h"

// The line dx u + dy v + k = 0 in frame fractions.
struct WipeLine {
    float dx, dy, k;
    float At(float u, float v) const { return dx * u + dy * v + k; }
};

// The argument of one worker job; the records of one build live until every
// job of the build has been waited for.
struct WipeMaskJob {
    u8* pixels;
    i32 width, height, pitch;
    const float* xCoord;  // column / width, one per column
    const float* yCoord;  // row / height, one per row
    i32 x0, x1, y0, y1;   // end exclusive
    float norm;           // length of the sweep line's normal
    float band;           // band width in the line's units
    u8 fill;              // 255 when inverse, else 0
    i32 inverse;
    WipeLine sweep, upper, lower;
};

// Alpha of one pixel. Forward: fill beyond the upper line, 255 - fill beyond
// the lower one; reverse swaps the roles of the two lines.
u8 WipeAlphaForward(const WipeMaskJob& job, float u, float v);
u8 WipeAlphaReverse(const WipeMaskJob& job, float u, float v);

// Compute the job's rows and columns. Both answer 0.
u32 WipeMaskJobForward(void* job);
u32 WipeMaskJobReverse(void* job);
