// Row kernels of the resampler's filters. The plain kernels are the
// definition; the SSE2 ones (x86-64 always has SSE2) give the same bytes.
#pragma once

#include <cstdint>

#include "ZorTypes.h"

namespace ZORImageUtility {

struct ResampleKernels {
    // Filter 0, one source row across: line[4i + c] = P[k] + (((P[k+1] - P[k]) x w) >> 7)
    // for output column i, with P at row + offsets[i] (bytes) and w =
    // weights[4i] (each weight stored four times, once per channel).
    void (*bilinearLine)(const u8* row, int count, const int32_t* offsets, const int16_t* weights,
                         int16_t* line);
    // Filter 0 between two such lines: h0 + (((h1 - h0) x w) >> 7), w in 1..127,
    // saturated to bytes; count pixels.
    void (*bilinearBlend)(const int16_t* h0, const int16_t* h1, int w, int count, u8* out);
    // Filter 0 where the row weight is 0: the first line as bytes.
    void (*bilinearCopy)(const int16_t* h0, int count, u8* out);
    // Filter 2, one source row across: the mean (truncated) of the four pixels
    // at row + offsets[4i .. 4i + 3] (bytes) for each output column i. When
    // every output column's samples fall on two neighbouring pixels, near[4i]
    // (stored four times) says how many fall on the first (1..4); otherwise
    // near is null.
    void (*areaLine)(const u8* row, int count, const int32_t* offsets, const int16_t* near,
                     u8* line);
    // Filter 2 between four lines: their mean, truncated; count pixels.
    void (*areaAverage)(const u8* l0, const u8* l1, const u8* l2, const u8* l3, int count,
                        u8* out);
};

const ResampleKernels& PlainResampleKernels();
// The vector kernels where the build has them, else the plain ones.
const ResampleKernels& VectorResampleKernels();

}  // namespace ZORImageUtility
