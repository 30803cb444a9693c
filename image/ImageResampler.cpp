/*
 * Maps each target row and column back to source indices through two tables, then fills the target
 * rectangle with one of three filters. A filter checks its arguments, builds or reuses both
 * tables, and goes down the target rows; two of them leave the pixel arithmetic to row kernels and
 * keep filtered lines for later rows. Tables, lines and scratch memory belong to the object and
 * outlive a call, so repeating a resize allocates nothing, but one object can serve only one call
 * at a time. Bad sizes or a failed allocation end a filter before it writes to the target.
 */
#include "ImageResampler.h"

#include "ResampleKernels.h"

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
    // The result may lie up to 31 bytes inside the block, so only the raw pointer may go to free.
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
        // Source position of entry i in 1/256 pixel, in 64 bits because i and s of 4000 already
        // give 4,096,000,000. The whole part is the first tap, and the fraction cut to 7 bits is
        // the second tap's weight. With s = 4 and n = 3, entry 2 has p = 682, so k = 2, w = 85
        // and, as w is at least 64, the nearest index is 3.
        int64_t p = (int64_t(i) * 256 * s) / n;
        int64_t k = p >> 8;
        uint32_t w = uint32_t((p >> 1) & 127);
        int64_t k2 = w >= 64 ? k + 1 : k;
        // The last source index has no neighbour after it, so the pair moves back by one and the
        // weight goes to its top, 127. For s of 2 or more, k and k + 1 then both lie in the
        // source. With s = 1 the first tap becomes -1 and only the nearest index, 0, can be used;
        // the rows filter reads no other.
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
    // The closing entry sits at n, or at 0 when n is not positive, which matches the max(n, 0) + 1
    // entries BuildTable reserves.
    table[n > 0 ? n : 0] = (d1 << 16) | (d2 << 8) | 127u;
    first[n > 0 ? n : 0] = s - 1;
    nearest[n > 0 ? n : 0] = s - 1;
}

}  // namespace

// Allocates nothing; each block is made by the first filter that needs it. A line row of -1 means
// the line holds no source row.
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
      RowNearest(nullptr),
      ScratchBlock(nullptr),
      ScratchBytes(0) {}

// Only the raw blocks are freed, because the table, index and line pointers lead into them.
CImageResampler::~CImageResampler() {
    std::free(ColumnTableBlock);
    std::free(RowTableBlock);
    std::free(LineBlock);
    std::free(ScratchBlock);
}

bool CImageResampler::BuildTable(int s, int n, uint32_t*& table, int32_t*& first,
                                 int32_t*& nearest, void*& block, int32_t& capacity,
                                 int32_t& sourceSize, int32_t& targetSize) {
    // The recorded sizes survive a failed allocation, so it is the null table that keeps a later
    // call from trusting them.
    if (table && sourceSize == s && targetSize == n) return true;
    int entries = std::max(n, 0) + 1;
    // The block only grows, so a smaller table reuses it. The old contents need no copying, since
    // FillTable writes every entry again.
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
    // Taken from the capacity, not from this table's entries, since the block may have been made
    // for a larger one. A capacity of 9 needs 36 bytes for each array, rounded up to 64.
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

// Both products are widened before multiplying, as row times pitch can pass the range of int in a
// large image.
inline const u8* PixelAt(const u8* base, int x, int y, int pitch) {
    return base + ptrdiff_t(y) * pitch + ptrdiff_t(x) * 4;
}

// Clears the bytes of a target row between its last pixel and its pitch.
inline void ClearRowTail(u8* row, int usedBytes, int pitch) {
    // Here pitch counts from row onwards, so a caller that starts inside a target row must pass
    // only what is left of it.
    if (pitch > usedBytes) std::memset(row + usedBytes, 0, size_t(pitch - usedBytes));
}

}  // namespace

// Contents are neither kept nor cleared between requests, and a larger request frees the block
// that earlier pointers lead into. Each filter therefore asks once for all it needs and divides
// the block itself.
u8* CImageResampler::Scratch(size_t bytes) {
    if (ScratchBytes < bytes) {
        std::free(ScratchBlock);
        ScratchBytes = 0;
        ScratchBlock = AllocBlock(bytes);
        if (!ScratchBlock) return nullptr;
        ScratchBytes = bytes;
    }
    return Align32<u8>(ScratchBlock);
}

// Read anew in each filter call, so the flag may change between calls.
const ResampleKernels& CImageResampler::Kernels() const {
    return UseVectorKernels ? VectorResampleKernels() : PlainResampleKernels();
}

// Works in two passes: source rows are filtered across into lines of four 16-bit values per pixel,
// then two neighbouring lines are blended for each target row.
int CImageResampler::ResampleBilinear(const u8* source, int sourceX, int sourceY,
                                      int sourceWidth, int sourceHeight, int sourcePitch,
                                      u8* target, int targetX, int targetY, int targetWidth,
                                      int targetHeight, int targetPitch) {
    if (!source || !target || sourceWidth < 2 || sourceHeight < 2 || targetWidth < 1 ||
        targetHeight < 1)
        return 0;
    if (!BuildColumnTable(sourceWidth, targetWidth) || !BuildRowTable(sourceHeight, targetHeight))
        return 0;
    // Scratch: per output column its first tap's byte offset and weight, and
    // two horizontally filtered source rows, which consecutive output rows share.
    const size_t n = size_t(targetWidth);
    const size_t offsetBytes = (n * 4 + 31) & ~size_t(31);
    const size_t weightBytes = (n * 8 + 31) & ~size_t(31);
    const size_t lineBytes = (n * 8 + 31) & ~size_t(31);
    u8* scratch = Scratch(offsetBytes + weightBytes + 2 * lineBytes);
    if (!scratch) return 0;
    int32_t* offsets = reinterpret_cast<int32_t*>(scratch);
    int16_t* weights = reinterpret_cast<int16_t*>(scratch + offsetBytes);
    int16_t* lines[2] = {reinterpret_cast<int16_t*>(scratch + offsetBytes + weightBytes),
                         reinterpret_cast<int16_t*>(scratch + offsetBytes + weightBytes + lineBytes)};
    int lineRow[2] = {-1, -1};
    for (size_t i = 0; i < n; ++i) {
        offsets[i] = ColumnFirst[i] * 4;
        // The weight is repeated for each of the pixel's four bytes.
        for (int c = 0; c < 4; ++c) weights[4 * i + c] = int16_t(EntryWeight(ColumnTable[i]));
    }
    const ResampleKernels& k = Kernels();
    const u8* src = PixelAt(source, sourceX, sourceY, sourcePitch);
    u8* dst = target + ptrdiff_t(targetY) * targetPitch + ptrdiff_t(targetX) * 4;
    // The filtered line of source row r, made in the slot that does not hold
    // the row kept for the same output row.
    auto line = [&](int r, int keep) -> const int16_t* {
        if (lineRow[0] == r) return lines[0];
        if (lineRow[1] == r) return lines[1];
        // Growing 2 rows to 4 shows the reuse: target row 0 filters source row 0 into slot 1,
        // target row 1 adds source row 1 in slot 0, and target rows 2 and 3 find both lines ready.
        const int slot = lineRow[0] == keep ? 1 : 0;
        k.bilinearLine(src + ptrdiff_t(r) * sourcePitch, targetWidth, offsets, weights, lines[slot]);
        lineRow[slot] = r;
        return lines[slot];
    };
    for (int j = 0; j < targetHeight; ++j) {
        const int kr = RowFirst[j];
        const int wr = int(EntryWeight(RowTable[j]));
        u8* out = dst + ptrdiff_t(j) * targetPitch;
        // With weight 0 the second row has no share, so it is not filtered at all. Target row 0
        // always comes this way.
        if (wr == 0) {
            k.bilinearCopy(line(kr, -1), targetWidth, out);
        } else {
            // Each call names the other row as the one to keep. Without that, making one line
            // could overwrite the other before the blend reads both.
            const int16_t* h0 = line(kr, kr + 1);
            const int16_t* h1 = line(kr + 1, kr);
            k.bilinearBlend(h0, h1, wr, targetWidth, out);
        }
    }
    return 0;
}

// Copies the nearest source row whole for each target row, so 4 rows shrunk to 3 give rows 0, 1
// and 3. One source row is enough here, because no second tap is read.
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
        // The row starts targetX pixels in, so those bytes come off the pitch. With targetX = 2,
        // 10 pixels and a pitch of 64, 40 of the remaining 56 bytes are used and 16 are cleared.
        if (ClearTails) ClearRowTail(out, int(rowBytes), targetPitch - targetX * 4);
    }
    return 0;
}

// Averages 16 samples per target pixel in two passes: four columns of a source row go into a line,
// then four lines into the target row.
int CImageResampler::ResampleArea(const u8* source, int sourceX, int sourceY, int sourceWidth,
                                  int sourceHeight, int sourcePitch, u8* target, int targetX,
                                  int targetY, int targetWidth, int targetHeight,
                                  int targetPitch) {
    if (!source || !target || sourceWidth < 2 || sourceHeight < 2 || targetWidth < 1 ||
        targetHeight < 1)
        return 0;
    if (!BuildColumnTable(sourceWidth, targetWidth) || !BuildRowTable(sourceHeight, targetHeight))
        return 0;
    // A quarter of the source distance between target pixels, in 1/128 pixel and rounded.
    // Shrinking 8 columns to 2 gives (1 + 256) / 2 = 128, one whole source pixel between samples.
    const int64_t stepX = (targetWidth / 2 + int64_t(sourceWidth) * 32) / targetWidth;
    const int64_t stepY = (targetHeight / 2 + int64_t(sourceHeight) * 32) / targetHeight;

    // The lines depend on the target width alone, so a change of height or source keeps them.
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
    // The line memory outlives the call but its contents must not: the next source may hold other
    // pixels under the same row numbers.
    for (int t = 0; t < 4; ++t) LineRows[t] = -1;

    // The four sample columns of each output column, as byte offsets, and
    // how many of them fall on the first when all fall on two neighbours.
    const size_t offsetBytes = (size_t(targetWidth) * 16 + 31) & ~size_t(31);
    u8* scratch = Scratch(offsetBytes + size_t(targetWidth) * 8);
    if (!scratch) return 0;
    int32_t* offsets = reinterpret_cast<int32_t*>(scratch);
    int16_t* near = reinterpret_cast<int16_t*>(scratch + offsetBytes);
    const int lastColumn = sourceWidth - 1;
    bool twoTap = true;
    for (int i = 0; i < targetWidth; ++i) {
        // First tap and weight joined into one position in 1/128 pixel. In the 8 to 2 example,
        // column 1 starts at 512, so its samples fall on source columns 4, 5, 6 and 7.
        const int64_t cpos = int64_t(ColumnFirst[i]) * 128 + EntryWeight(ColumnTable[i]);
        for (int t = 0; t < 4; ++t)
            offsets[4 * i + t] = int32_t(std::min<int64_t>((cpos + t * stepX) >> 7, lastColumn)) * 4;
        const int32_t* o = offsets + 4 * i;
        int first = 0;
        for (int t = 0; t < 4; ++t) first += o[t] == o[0];
        // Offsets never decrease, so the first and last show the whole spread. One target column
        // that spans more than two neighbours, or has none to its right, turns the short form off
        // for the whole line. Growing 8 columns to 16, the last one samples column 6 once and
        // column 7 three times, so its count is 1.
        if (o[3] - o[0] > 4 || o[0] / 4 + 1 > lastColumn) twoTap = false;
        for (int c = 0; c < 4; ++c) near[4 * i + c] = int16_t(first);
    }
    const ResampleKernels& k = Kernels();
    const u8* src = PixelAt(source, sourceX, sourceY, sourcePitch);
    u8* dst = target + ptrdiff_t(targetY) * targetPitch + ptrdiff_t(targetX) * 4;
    const int lastRow = sourceHeight - 1;

    for (int j = 0; j < targetHeight; ++j) {
        for (int t = 0; t < 4; ++t) LineInUse[t] = 0;
        const int64_t start = int64_t(RowFirst[j]) * 128 + EntryWeight(RowTable[j]);
        int rows[4];
        for (int t = 0; t < 4; ++t) rows[t] = int(std::min<int64_t>((start + t * stepY) >> 7, lastRow));
        // First pass: lines already held serve their rows.
        int served[4] = {-1, -1, -1, -1};
        // Marking every line still wanted before making new ones keeps the second pass from
        // overwriting a line that a later sample needs.
        for (int t = 0; t < 4; ++t)
            for (int b = 0; b < 4; ++b)
                if (LineRows[b] == rows[t]) {
                    LineInUse[b] = 1;
                    served[t] = b;
                    break;
                }
        // Second pass: the rest take a line of the same row made meanwhile,
        // else the first free line, which is made from the row.
        for (int t = 0; t < 4; ++t) {
            if (served[t] >= 0) continue;
            int use = -1;
            for (int b = 0; b < 4; ++b)
                if (LineRows[b] == rows[t] && LineInUse[b]) {
                    use = b;
                    break;
                }
            if (use < 0) {
                // A free line is sure to exist: the lines in use hold different rows, all wanted
                // by the other three samples, so at most three are taken.
                for (int b = 0; b < 4; ++b)
                    if (!LineInUse[b]) {
                        use = b;
                        break;
                    }
                LineInUse[use] = 1;
                LineRows[use] = rows[t];
                k.areaLine(src + ptrdiff_t(rows[t]) * sourcePitch, targetWidth, offsets,
                           twoTap ? near : nullptr, LineBuffers[use]);
            }
            served[t] = use;
        }
        u8* out = dst + ptrdiff_t(j) * targetPitch;
        // A line may be passed more than once, and that is how it gets its weight: rows 0, 0, 1, 1
        // count each line twice.
        k.areaAverage(LineBuffers[served[0]], LineBuffers[served[1]], LineBuffers[served[2]],
                      LineBuffers[served[3]], targetWidth, out);
        if (ClearTails) ClearRowTail(out, targetWidth * 4, targetPitch - targetX * 4);
    }
    return 0;
}

}  // namespace ZORImageUtility
