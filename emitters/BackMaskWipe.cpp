#include "BackMaskWipe.h"

#include <cmath>

#include "Numbers.h"

namespace {

// The ramp between the two band lines; r is the distance from the line the
// ramp starts at. A band of width 0 has no inside: the ramp's end value
// (r = band) stands for it.
u8 Ramp(const WipeMaskJob& job, float r) {
    if (!(job.band > 0.0f)) return job.inverse ? 255 : 0;
    float value = (job.inverse ? r : job.band - r) * 255.0f / job.band;
    int a = FloatToInt(value);
    if (a > 255) a = 255;
    if (a < 0) a = 0;
    return static_cast<u8>(a);
}

template <u8 (*Alpha)(const WipeMaskJob&, float, float)>
void Rows(const WipeMaskJob& job) {
    for (int j = job.y0; j < job.y1; ++j) {
        const float v = job.yCoord[j];
        u8* row = job.pixels + static_cast<ptrdiff_t>(j) * job.pitch;
        for (int i = job.x0; i < job.x1; ++i) row[i * 4 + 3] = Alpha(job, job.xCoord[i], v);
    }
}

}  // namespace

u8 WipeAlphaForward(const WipeMaskJob& job, float u, float v) {
    if (job.upper.At(u, v) < 0.0f) return job.fill;
    const float low = job.lower.At(u, v);
    if (low <= 0.0f) return Ramp(job, std::fabs(low) / job.norm);
    return static_cast<u8>(255 - job.fill);
}

u8 WipeAlphaReverse(const WipeMaskJob& job, float u, float v) {
    if (job.lower.At(u, v) >= 0.0f) return job.fill;
    const float high = job.upper.At(u, v);
    if (high >= 0.0f) return Ramp(job, std::fabs(high) / job.norm);
    return static_cast<u8>(255 - job.fill);
}

u32 WipeMaskJobForward(void* job) {
    if (job) Rows<WipeAlphaForward>(*static_cast<WipeMaskJob*>(job));
    return 0;
}

u32 WipeMaskJobReverse(void* job) {
    if (job) Rows<WipeAlphaReverse>(*static_cast<WipeMaskJob*>(job));
    return 0;
}
