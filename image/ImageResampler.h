// Resizes a rectangle of a 32-bit image into a rectangle of another with one
// of three filters: 0 bilinear with 7-bit weights, 1 rows only (nearest row,
// widths equal), 2 area average over a 4 x 4 grid of samples. The four bytes
// of a pixel are treated alike.
//
// All filters walk a column table and a row table. Each entry packs the weight
// of the second tap in 1/128 (bits 0-6), the delta of the nearest source index
// (bits 8-15) and the delta of the first tap's source index (bits 16-23),
// relative to the entry before. Entry n (for a target size n) closes the table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorTypes.h"

namespace ZORImageUtility {

struct ResampleKernels;

class CImageResampler {
public:
    CImageResampler();
    ~CImageResampler();
    CImageResampler(const CImageResampler&) = delete;
    CImageResampler& operator=(const CImageResampler&) = delete;

    // Answer false when the table cannot be allocated.
    bool BuildColumnTable(int sourceWidth, int targetWidth);
    bool BuildRowTable(int sourceHeight, int targetHeight);

    // Each answers 0. The source must be at least 2 x 2 pixels.
    int ResampleBilinear(const u8* source, int sourceX, int sourceY, int sourceWidth,
                         int sourceHeight, int sourcePitch, u8* target, int targetX,
                         int targetY, int targetWidth, int targetHeight, int targetPitch);
    int ResampleRows(const u8* source, int sourceX, int sourceY, int sourceWidth,
                     int sourceHeight, int sourcePitch, u8* target, int targetX, int targetY,
                     int targetWidth, int targetHeight, int targetPitch);
    int ResampleArea(const u8* source, int sourceX, int sourceY, int sourceWidth,
                     int sourceHeight, int sourcePitch, u8* target, int targetX, int targetY,
                     int targetWidth, int targetHeight, int targetPitch);

    static uint32_t EntryWeight(uint32_t e) { return e & 127u; }
    static uint32_t EntryNearestDelta(uint32_t e) { return (e >> 8) & 255u; }
    static uint32_t EntryFirstDelta(uint32_t e) { return (e >> 16) & 255u; }

    uint32_t* ColumnTable;
    uint32_t* RowTable;
    void* ColumnTableBlock;
    void* RowTableBlock;
    int32_t ColumnTableCapacity;
    int32_t RowTableCapacity;
    int32_t ColumnSourceSize, ColumnTargetSize;
    int32_t RowSourceSize, RowTargetSize;
    void* LineBlock;
    u8* LineBuffers[4];
    int32_t LineRows[4];
    int32_t LineInUse[4];
    int32_t LineWidth;

    // Absolute first-tap and nearest source indices of each entry, beside the
    // packed tables in the same blocks; the filters step by these.
    int32_t* ColumnFirst;
    int32_t* ColumnNearest;
    int32_t* RowFirst;
    int32_t* RowNearest;
    // Filters 1 and 2 clear each target row's bytes after its last pixel up to
    // the pitch. Callers whose target rows run on into memory that is not
    // theirs to clear (views of a larger image) turn this off.
    bool ClearTails = true;
    // The SSE2 row kernels; off, the plain ones, which define the results.
    bool UseVectorKernels = true;
    // Per-call tables of the filters' row kernels.
    void* ScratchBlock;
    size_t ScratchBytes;

private:
    u8* Scratch(size_t bytes);
    const ResampleKernels& Kernels() const;
    bool BuildTable(int s, int n, uint32_t*& table, int32_t*& first, int32_t*& nearest,
                    void*& block, int32_t& capacity, int32_t& sourceSize, int32_t& targetSize);
};

}  // namespace ZORImageUtility
