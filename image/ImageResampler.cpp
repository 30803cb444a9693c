#include "ImageResampler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ZORImageUtility {

namespace {

// A block with room for entries 32-bit entries plus 32 bytes of slack, so the
// table can start on a 32-byte boundary inside it.
void* AllocBlock(size_t bytes) { return std::calloc(1, bytes + 32); }

template <typename T>
T* Align32(void* block) {
    uintptr_t p = reinterpret_cast<uintptr_t>(block);
    return reinterpret_cast<T*>((p + 31) & ~uintptr_t(31));
}

// Builds the packed entries and the absolute indices of one table.
//
// The packed deltas hold at most 255; the absolute first-tap and nearest
// indices are kept beside them, and the filters step by those, so a shrink of
// more than 255 to 1 still walks the whole source. Below that ratio the deltas
// are exact and both readings agree.
void FillTable(uint32_t* table, int32_t* first, int32_t* nearest, int s, int n) {
    int64_t prevK = 0, prevK2 = 0;
    for (int i = 0; i < n; ++i) {
        int64_t p = (int64_t(i) * 256 * s) / n;
        int64_t k = p >> 8;
        uint32_t w = uint32_t((p >> 1) & 127);
        int64_t k2 = w >= 64 ? k + 1 : k;
        if (k == s - 1) {
            w = 127;
            k2 = s - 1;
            k = s - 2;
        }
        uint32_t d1 = uint32_t(std::min<int64_t>(k - prevK, 255));
        uint32_t d2 = uint32_t(std::min<int64_t>(k2 - prevK2, 255));
        table[i] = (d1 << 16) | (d2 << 8) | w;
        first[i] = int32_t(k);
        nearest[i] = int32_t(k2);
        prevK = k;
        prevK2 = k2;
    }
    uint32_t d1 = uint32_t(std::min<int64_t>((s - 1) - prevK, 255));
    uint32_t d2 = uint32_t(std::min<int64_t>((s - 1) - prevK2, 255));
    table[n > 0 ? n : 0] = (d1 << 16) | (d2 << 8) | 127u;
    first[n > 0 ? n : 0] = s - 1;
    nearest[n > 0 ? n : 0] = s - 1;
}

}  // namespace

CImageResampler::CImageResampler()
    : ColumnTable(nullptr),
      RowTable(nullptr),
      ColumnTableBlock(nullptr),
      RowTableBlock(nullptr),
      ColumnTableCapacity(0),
      RowTableCapacity(0),
      ColumnSourceSize(0),
      ColumnTargetSize(0),
      RowSourceSize(0),
      RowTargetSize(0),
      LineBlock(nullptr),
      LineBuffers{},
      LineRows{-1, -1, -1, -1},
      LineInUse{},
      LineWidth(0),
      ColumnFirst(nullptr),
      ColumnNearest(nullptr),
      RowFirst(nullptr),
      RowNearest(nullptr) {}

CImageResampler::~CImageResampler() {
    std::free(ColumnTableBlock);
    std::free(RowTableBlock);
    std::free(LineBlock);
}

bool CImageResampler::BuildTable(int s, int n, uint32_t*& table, int32_t*& first,
                                 int32_t*& nearest, void*& block, int32_t& capacity,
                                 int32_t& sourceSize, int32_t& targetSize) {
    if (table && sourceSize == s && targetSize == n) return true;
    int entries = std::max(n, 0) + 1;
    if (capacity < entries) {
        std::free(block);
        block = nullptr;
        table = nullptr;
        capacity = 0;
        // The packed entries, then the first-tap and the nearest indices, each
        // array starting on a 32-byte boundary.
        size_t stride = (size_t(entries) * 4 + 31) & ~size_t(31);
        block = AllocBlock(stride * 3);
        if (!block) return false;
        capacity = entries;
    }
    size_t stride = (size_t(capacity) * 4 + 31) & ~size_t(31);
    u8* base = Align32<u8>(block);
    table = reinterpret_cast<uint32_t*>(base);
    first = reinterpret_cast<int32_t*>(base + stride);
    nearest = reinterpret_cast<int32_t*>(base + 2 * stride);
    FillTable(table, first, nearest, s, n);
    sourceSize = s;
    targetSize = n;
    return true;
}

bool CImageResampler::BuildColumnTable(int sourceWidth, int targetWidth) {
    return BuildTable(sourceWidth, targetWidth, ColumnTable, ColumnFirst, ColumnNearest,
                      ColumnTableBlock, ColumnTableCapacity, ColumnSourceSize,
                      ColumnTargetSize);
}

bool CImageResampler::BuildRowTable(int sourceHeight, int targetHeight) {
    return BuildTable(sourceHeight, targetHeight, RowTable, RowFirst, RowNearest,
                      RowTableBlock, RowTableCapacity, RowSourceSize, RowTargetSize);
}

namespace {

inline const u8* PixelAt(const u8* base, int x, int y, int pitch) {
    return base + ptrdiff_t(y) * pitch + ptrdiff_t(x) * 4;
}

// Clears the bytes of a target row between its last pixel and its pitch.
inline void ClearRowTail(u8* row, int usedBytes, int pitch) {
    if (pitch > usedBytes) std::memset(row + usedBytes, 0, size_t(pitch - usedBytes));
}

}  // namespace

int CImageResampler::ResampleBilinear(const u8* source, int sourceX, int sourceY,
                                      int sourceWidth, int sourceHeight, int sourcePitch,
                                      u8* target, int targetX, int targetY, int targetWidth,
                                      int targetHeight, int targetPitch) {
    if (!source || !target || sourceWidth < 2 || sourceHeight < 2 || targetWidth < 1 ||
        targetHeight < 1)
        return 0;
    if (!BuildColumnTable(sourceWidth, targetWidth) || !BuildRowTable(sourceHeight, targetHeight))
        return 0;
    const u8* src = PixelAt(source, sourceX, sourceY, sourcePitch);
    u8* dst = target + ptrdiff_t(targetY) * targetPitch + ptrdiff_t(targetX) * 4;
    ResampleBilinearRows(src, sourcePitch, dst, targetPitch, targetWidth, targetHeight,
                         ColumnFirst, ColumnTable, RowFirst, RowTable);
    return 0;
}

void CImageResampler::ResampleBilinearRows(const u8* src, int sourcePitch, u8* dst,
                                           int targetPitch, int targetWidth, int targetHeight,
                                           const int32_t* columnFirst,
                                           const uint32_t* columnTable,
                                           const int32_t* rowFirst, const uint32_t* rowTable) {
    for (int j = 0; j < targetHeight; ++j) {
        int kr = rowFirst[j];
        int wr = int(EntryWeight(rowTable[j]));
        const u8* r0 = src + ptrdiff_t(kr) * sourcePitch;
        const u8* r1 = r0 + sourcePitch;
        u8* out = dst + ptrdiff_t(j) * targetPitch;
        for (int i = 0; i < targetWidth; ++i) {
            int kc = columnFirst[i];
            int wc = int(EntryWeight(columnTable[i]));
            const u8* a0 = r0 + kc * 4;
            const u8* a1 = r1 + kc * 4;
            for (int c = 0; c < 4; ++c) {
                int h0 = a0[c] + (((a0[c + 4] - a0[c]) * wc) >> 7);
                int v;
                if (wr == 0) {
                    v = h0;
                } else {
                    int h1 = a1[c] + (((a1[c + 4] - a1[c]) * wc) >> 7);
                    v = h0 + (((h1 - h0) * wr) >> 7);
                }
                out[i * 4 + c] = u8(std::min(255, std::max(0, v)));
            }
        }
    }
}

int CImageResampler::ResampleRows(const u8* source, int sourceX, int sourceY, int sourceWidth,
                                  int sourceHeight, int sourcePitch, u8* target, int targetX,
                                  int targetY, int targetWidth, int targetHeight,
                                  int targetPitch) {
    if (!source || !target || sourceWidth < 1 || sourceHeight < 1 || targetHeight < 1) return 0;
    if (sourceWidth != targetWidth) return 0;
    if (!BuildColumnTable(sourceWidth, targetWidth) || !BuildRowTable(sourceHeight, targetHeight))
        return 0;
    const u8* src = PixelAt(source, sourceX, sourceY, sourcePitch);
    u8* dst = target + ptrdiff_t(targetY) * targetPitch + ptrdiff_t(targetX) * 4;
    size_t rowBytes = size_t(targetWidth) * 4;
    for (int j = 0; j < targetHeight; ++j) {
        int kn = RowNearest[j];
        u8* out = dst + ptrdiff_t(j) * targetPitch;
        std::memcpy(out, src + ptrdiff_t(kn) * sourcePitch, rowBytes);
        if (ClearTails) ClearRowTail(out, int(rowBytes), targetPitch - targetX * 4);
    }
    return 0;
}

int CImageResampler::ResampleArea(const u8* source, int sourceX, int sourceY, int sourceWidth,
                                  int sourceHeight, int sourcePitch, u8* target, int targetX,
                                  int targetY, int targetWidth, int targetHeight,
                                  int targetPitch) {
    if (!source || !target || sourceWidth < 2 || sourceHeight < 2 || targetWidth < 1 ||
        targetHeight < 1)
        return 0;
    if (!BuildColumnTable(sourceWidth, targetWidth) || !BuildRowTable(sourceHeight, targetHeight))
        return 0;
    const int64_t stepX = (targetWidth / 2 + int64_t(sourceWidth) * 32) / targetWidth;
    const int64_t stepY = (targetHeight / 2 + int64_t(sourceHeight) * 32) / targetHeight;

    if (LineWidth != targetWidth || !LineBlock) {
        std::free(LineBlock);
        LineBlock = nullptr;
        LineWidth = 0;
        for (auto& b : LineBuffers) b = nullptr;
        size_t lineBytes = (size_t(targetWidth) * 4 + 31) & ~size_t(31);
        LineBlock = AllocBlock(lineBytes * 4);
        if (!LineBlock) return 0;
        u8* base = Align32<u8>(LineBlock);
        for (int t = 0; t < 4; ++t) LineBuffers[t] = base + t * lineBytes;
        LineWidth = targetWidth;
    }
    for (int t = 0; t < 4; ++t) LineRows[t] = -1;

    const u8* src = PixelAt(source, sourceX, sourceY, sourcePitch);
    u8* dst = target + ptrdiff_t(targetY) * targetPitch + ptrdiff_t(targetX) * 4;
    const int lastRow = sourceHeight - 1;
    const int lastColumn = sourceWidth - 1;

    for (int j = 0; j < targetHeight; ++j) {
        for (int t = 0; t < 4; ++t) LineInUse[t] = 0;
        int64_t start = int64_t(RowFirst[j]) * 128 + EntryWeight(RowTable[j]);
        int rows[4];
        for (int t = 0; t < 4; ++t)
            rows[t] = int(std::min<int64_t>((start + t * stepY) >> 7, lastRow));
        // First pass: lines already held serve their rows.
        int served[4] = {-1, -1, -1, -1};
        for (int t = 0; t < 4; ++t)
            for (int b = 0; b < 4; ++b)
                if (LineRows[b] == rows[t]) {
                    LineInUse[b] = 1;
                    served[t] = b;
                    break;
                }
        // Second pass: the rest take a held line of the same row, else a free one.
        for (int t = 0; t < 4; ++t) {
            if (served[t] >= 0) continue;
            int use = -1;
            for (int b = 0; b < 4; ++b)
                if (LineRows[b] == rows[t] && LineInUse[b]) { use = b; break; }
            if (use < 0) {
                for (int b = 0; b < 4; ++b)
                    if (!LineInUse[b]) { use = b; break; }
                LineInUse[use] = 1;
                LineRows[use] = rows[t];
                const u8* row = src + ptrdiff_t(rows[t]) * sourcePitch;
                u8* line = LineBuffers[use];
                for (int i = 0; i < targetWidth; ++i) {
                    int64_t cpos = int64_t(ColumnFirst[i]) * 128 + EntryWeight(ColumnTable[i]);
                    int c0 = int(std::min<int64_t>(cpos >> 7, lastColumn));
                    int c1 = int(std::min<int64_t>((cpos + stepX) >> 7, lastColumn));
                    int c2 = int(std::min<int64_t>((cpos + 2 * stepX) >> 7, lastColumn));
                    int c3 = int(std::min<int64_t>((cpos + 3 * stepX) >> 7, lastColumn));
                    for (int c = 0; c < 4; ++c)
                        line[i * 4 + c] = u8((row[c0 * 4 + c] + row[c1 * 4 + c] +
                                              row[c2 * 4 + c] + row[c3 * 4 + c]) >> 2);
                }
            }
            served[t] = use;
        }
        u8* out = dst + ptrdiff_t(j) * targetPitch;
        const u8* l0 = LineBuffers[served[0]];
        const u8* l1 = LineBuffers[served[1]];
        const u8* l2 = LineBuffers[served[2]];
        const u8* l3 = LineBuffers[served[3]];
        for (int b = 0; b < targetWidth * 4; ++b) out[b] = u8((l0[b] + l1[b] + l2[b] + l3[b]) >> 2);
        if (ClearTails) ClearRowTail(out, targetWidth * 4, targetPitch - targetX * 4);
    }
    return 0;
}

}  // namespace ZORImageUtility
