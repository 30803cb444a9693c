/*
 * Resamples rows of four-byte pixels in scalar integer code, in two passes. A line kernel works
 * across one source row, then a blend, copy or average kernel turns such lines into output bytes.
 * Bilinear lines stay in 16 bits between the passes, while area lines are already bytes, so the
 * area path truncates twice.
 */
#include "ResampleKernels.h"

namespace ZORImageUtility {

namespace {

void BilinearLine(const u8* row, int count, const int32_t* offsets, const int16_t* weights,
                  int16_t* line) {
    for (int i = 0; i < count; ++i) {
        const u8* p = row + offsets[i];
        const int w = weights[4 * i];
        // With p[c] = 10, p[c + 4] = 5 and w = 64, -320 >> 7 is -3, giving 7. The right tap is
        // read even when w is 0.
        for (int c = 0; c < 4; ++c) line[4 * i + c] = int16_t(p[c] + (((p[c + 4] - p[c]) * w) >> 7));
    }
}

void BilinearBlend(const int16_t* h0, const int16_t* h1, int w, int count, u8* out) {
    for (int i = 0; i < count * 4; ++i) {
        const int v = h0[i] + (((h1[i] - h0[i]) * w) >> 7);
        out[i] = u8(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

void BilinearCopy(const int16_t* h0, int count, u8* out) {
    for (int i = 0; i < count * 4; ++i) {
        const int v = h0[i];
        out[i] = u8(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

void AreaLine(const u8* row, int count, const int32_t* offsets, const int16_t*, u8* line) {
    for (int i = 0; i < count; ++i) {
        const u8* a = row + offsets[4 * i];
        const u8* b = row + offsets[4 * i + 1];
        const u8* c = row + offsets[4 * i + 2];
        const u8* d = row + offsets[4 * i + 3];
        for (int k = 0; k < 4; ++k) line[4 * i + k] = u8((a[k] + b[k] + c[k] + d[k]) >> 2);
    }
}

void AreaAverage(const u8* l0, const u8* l1, const u8* l2, const u8* l3, int count, u8* out) {
    for (int i = 0; i < count * 4; ++i) out[i] = u8((l0[i] + l1[i] + l2[i] + l3[i]) >> 2);
}

}  // namespace

const ResampleKernels& PlainResampleKernels() {
    static const ResampleKernels kernels = {BilinearLine, BilinearBlend, BilinearCopy, AreaLine,
                                            AreaAverage};
    return kernels;
}

}  // namespace ZORImageUtility
