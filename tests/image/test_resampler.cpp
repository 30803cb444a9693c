// The resampler's position tables and its three filters, against pixels
// worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ImageResampler.h"

using ZORImageUtility::CImageResampler;

namespace {

// One table entry unpacked: d1 and d2 are the steps from the previous entry to this one's first
// and nearest source index, and w is the blend weight in 1/128, at most 127.
struct Entry {
    uint32_t d1, d2, w;
};

std::vector<Entry> ColumnEntries(CImageResampler& r, int n) {
    std::vector<Entry> out;
    // The loop includes index n because a table for n targets holds n + 1 entries, the last being
    // the closing one. The table must already be built for n targets.
    for (int i = 0; i <= n; ++i) {
        uint32_t e = r.ColumnTable[i];
        EXPECT_EQ(e & 0xFF000080u, 0u) << "bits 7 and 24-31 are zero";
        out.push_back({CImageResampler::EntryFirstDelta(e), CImageResampler::EntryNearestDelta(e),
                       CImageResampler::EntryWeight(e)});
    }
    return out;
}

void ExpectEntries(const std::vector<Entry>& got, const std::vector<Entry>& want) {
    // ASSERT leaves this helper when the counts differ, so the loop cannot index past the shorter
    // list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].d1, want[i].d1) << "entry " << i;
        EXPECT_EQ(got[i].d2, want[i].d2) << "entry " << i;
        EXPECT_EQ(got[i].w, want[i].w) << "entry " << i;
    }
}

// A 32-bit image whose four bytes of each pixel hold the same value.
struct Gray {
    int width, height, pitch;
    std::vector<u8> bytes;
    // The extra bytes lengthen each row beyond its pixels, which lets a test see what a filter
    // does to row tails. All bytes start at zero, tails included.
    Gray(int w, int h, int extra = 0) : width(w), height(h), pitch(w * 4 + extra),
                                        bytes(size_t(pitch) * h, 0) {}
    void Set(int x, int y, int v) { std::memset(&bytes[size_t(y) * pitch + x * 4], v, 4); }
    // Reads only the first of the four bytes; SameInAllChannels covers the other three.
    int At(int x, int y) const { return bytes[size_t(y) * pitch + x * 4]; }
    bool SameInAllChannels(int x, int y) const {
        const u8* p = &bytes[size_t(y) * pitch + x * 4];
        return p[0] == p[1] && p[1] == p[2] && p[2] == p[3];
    }
    // Writes from the top left corner without checking bounds, so the lists must not exceed the
    // image. Pixels not listed keep their value.
    void Fill(std::initializer_list<std::initializer_list<int>> rows) {
        int y = 0;
        for (auto& row : rows) {
            int x = 0;
            for (int v : row) Set(x++, y, v);
            ++y;
        }
    }
};

enum Filter { Bilinear, Rows, Area };

// Maps the whole of s onto the whole of t. Each call makes its own resampler, so no table from an
// earlier size carries over.
void Resize(Filter f, const Gray& s, Gray& t) {
    CImageResampler r;
    switch (f) {
    case Bilinear:
        r.ResampleBilinear(s.bytes.data(), 0, 0, s.width, s.height, s.pitch, t.bytes.data(), 0, 0,
                           t.width, t.height, t.pitch);
        break;
    case Rows:
        r.ResampleRows(s.bytes.data(), 0, 0, s.width, s.height, s.pitch, t.bytes.data(), 0, 0,
                       t.width, t.height, t.pitch);
        break;
    case Area:
        r.ResampleArea(s.bytes.data(), 0, 0, s.width, s.height, s.pitch, t.bytes.data(), 0, 0,
                       t.width, t.height, t.pitch);
        break;
    }
}

// Checks only the listed pixels, from the top left corner; row tails need a check of their own.
void ExpectPixels(const Gray& t, std::initializer_list<std::initializer_list<int>> rows) {
    int y = 0;
    for (auto& row : rows) {
        int x = 0;
        for (int v : row) {
            EXPECT_EQ(t.At(x, y), v) << "pixel " << x << "," << y;
            EXPECT_TRUE(t.SameInAllChannels(x, y)) << "pixel " << x << "," << y;
            ++x;
        }
        ++y;
    }
}

}  // namespace

TEST(ResamplerTable, EntriesForTheWorkedSizes) {
    CImageResampler r;
    ASSERT_TRUE(r.BuildColumnTable(5, 5));
    // The last target column would sit on source column 4, which has no right neighbour. It is
    // held at first index 3 with weight 127 instead, hence the delta of 0, while the nearest index
    // still moves on to 4.
    ExpectEntries(ColumnEntries(r, 5),
                  {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 127}, {1, 0, 127}});
    ASSERT_TRUE(r.BuildColumnTable(2, 4));
    // The step is half a column: position 0.5 gives weight 64, and positions 1 and 1.5 are both
    // held at first index 0 with weight 127.
    ExpectEntries(ColumnEntries(r, 4),
                  {{0, 0, 0}, {0, 1, 64}, {0, 0, 127}, {0, 0, 127}, {1, 0, 127}});
    // The wanted deltas of 333 do not fit the packed entries...
    ASSERT_TRUE(r.BuildColumnTable(1000, 3));
    // Positions are 333.33 and 666.67, so the weights are 0.33 x 128 = 42 and 0.67 x 128 = 85,
    // rounded down. Each delta is capped at 255.
    ExpectEntries(ColumnEntries(r, 3), {{0, 0, 0}, {255, 255, 42}, {255, 255, 85}, {255, 255, 127}});
    // ...but the filters step by the true indices.
    EXPECT_EQ(r.ColumnFirst[1], 333);
    EXPECT_EQ(r.ColumnFirst[2], 666);
    // 666.67 rounds up to 667, while the first index is rounded down to 666.
    EXPECT_EQ(r.ColumnNearest[2], 667);
    // A target size of 0 leaves only the closing entry.
    ASSERT_TRUE(r.BuildRowTable(400, 0));
    // The layout shows here: the weight in bits 0 to 6, one delta in bits 8 to 15 and the other in
    // bits 16 to 23.
    EXPECT_EQ(r.RowTable[0], (255u << 16) | (255u << 8) | 127u);
}

TEST(ResamplerTable, TrueIndicesAreTheSumsOfTheDeltasUpTo255To1) {
    // No step exceeds 255, so no delta is capped and the sums can match. 510 to 2 sits exactly on
    // that limit.
    const int sizes[][2] = {{510, 2}, {64, 200}, {1280, 1920}, {3840, 1920}, {1000, 4}, {7, 3}};
    for (auto& size : sizes) {
        CImageResampler r;
        ASSERT_TRUE(r.BuildRowTable(size[0], size[1]));
        int k = 0, k2 = 0;
        for (int i = 0; i < size[1]; ++i) {
            k += int(CImageResampler::EntryFirstDelta(r.RowTable[i]));
            k2 += int(CImageResampler::EntryNearestDelta(r.RowTable[i]));
            ASSERT_EQ(r.RowFirst[i], k) << size[0] << " to " << size[1] << " entry " << i;
            ASSERT_EQ(r.RowNearest[i], k2) << size[0] << " to " << size[1] << " entry " << i;
            // The blend reads index k and k + 1, so k may not pass the last index but one.
            ASSERT_LE(k, size[0] - 2);
        }
    }
}

TEST(ResamplerBilinear, EqualSizeBlendsOnlyTheLastColumnAndRow) {
    Gray s(3, 2), t(3, 2);
    s.Fill({{10, 50, 200}, {100, 0, 255}});
    Resize(Bilinear, s, t);
    // Last column: 50 + ((150 x 127) >> 7); last row: h0 + ((h1 - h0) x 127 >> 7),
    // where (-50 x 127) >> 7 rounds down to -50.
    ExpectPixels(t, {{10, 50, 198}, {99, 0, 252}});
}

TEST(ResamplerBilinear, DoublingTwoByTwo) {
    Gray s(2, 2), t(4, 4);
    s.Fill({{0, 128}, {64, 255}});
    Resize(Bilinear, s, t);
    // Across, the top line becomes 0, 64, 127, 127 and the bottom one 64, 159, 253, 253. Down, the
    // weights are again 0, 64, 127, 127: the second pixel of row 1 is 64 + ((95 x 64) >> 7) = 111.
    ExpectPixels(t, {{0, 64, 127, 127}, {32, 111, 190, 190}, {63, 158, 252, 252}, {63, 158, 252, 252}});
}

TEST(ResamplerBilinear, LeavesRowTailsAndWritesFromTheRectangleStart) {
    Gray s(2, 2), t(5, 3, 8);
    s.Fill({{40, 40}, {40, 40}});
    std::fill(t.bytes.begin(), t.bytes.end(), 0xEE);
    CImageResampler r;
    r.ResampleBilinear(s.bytes.data(), 0, 0, 2, 2, s.pitch, t.bytes.data(), 1, 1, 3, 2, t.pitch);
    // The target rectangle starts at 1,1 and is 3 x 2, so row 0 and columns 0 and 4 must keep the
    // 0xEE fill.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(t.At(x, y), (x >= 1 && x <= 3 && y >= 1) ? 40 : 0xEE) << x << "," << y;
    EXPECT_EQ(t.bytes[size_t(t.pitch) - 1], 0xEE);
}

TEST(ResamplerBilinear, ShrinkBeyond255To1ReachesTheWholeSource) {
    Gray s(1000, 2), t(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 1000; ++x) s.Set(x, y, x / 4);
    Resize(Bilinear, s, t);
    // Taps at columns 0, 333 and 666 (not 0, 255 and 510).
    ExpectPixels(t, {{0, 83, 166}, {0, 83, 166}});
}

TEST(ResamplerRows, CopiesTheNearestRowsAndClearsRowTails) {
    Gray s(64, 100), t(64, 50, 16);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 64; ++x) s.Set(x, y, y);
    std::fill(t.bytes.begin(), t.bytes.end(), 0xEE);
    Resize(Rows, s, t);
    for (int y = 0; y < 50; ++y) {
        // 100 rows onto 50 is a step of exactly 2, so target row y copies source row 2y.
        EXPECT_EQ(t.At(0, y), 2 * y);
        EXPECT_EQ(t.At(63, y), 2 * y);
        // Unlike the bilinear filter, this one sets the bytes between the last pixel and the pitch
        // to zero, replacing the 0xEE fill.
        for (int b = 64 * 4; b < t.pitch; ++b) ASSERT_EQ(t.bytes[size_t(y) * t.pitch + b], 0);
    }
}

TEST(ResamplerRows, HalvesRoundUpAndTheLastRowMapsToTheLastRow) {
    Gray s(2, 3), t(2, 2), u(2, 5);
    s.Fill({{1, 1}, {2, 2}, {3, 3}});
    Resize(Rows, s, t);
    ExpectPixels(t, {{1, 1}, {3, 3}});  // 1.5 rounds up to row 2
    Resize(Rows, s, u);
    // The step is 0.6, so positions 0, 0.6, 1.2, 1.8 and 2.4 round to rows 0, 1, 1, 2 and 2.
    ExpectPixels(u, {{1, 1}, {2, 2}, {2, 2}, {3, 3}, {3, 3}});
}

TEST(ResamplerRows, DifferentWidthsWriteNothing) {
    Gray s(4, 4), t(3, 4);
    std::fill(s.bytes.begin(), s.bytes.end(), 9);
    std::fill(t.bytes.begin(), t.bytes.end(), 0xEE);
    Resize(Rows, s, t);
    // This filter resizes only in height; with unequal widths the target keeps its old bytes.
    for (u8 b : t.bytes) ASSERT_EQ(b, 0xEE);
}

TEST(ResamplerArea, EqualSizeAveragesOnlyTheLastColumnAndRow) {
    Gray s(3, 3), t(3, 3);
    s.Fill({{10, 20, 30}, {40, 50, 61}, {70, 80, 93}});
    Resize(Area, s, t);
    // (P[s-2] + 3 P[s-1]) >> 2 in each direction, each pass truncated.
    ExpectPixels(t, {{10, 20, 27}, {40, 50, 58}, {62, 72, 81}});
}

TEST(ResamplerArea, HalvingAveragesTwoColumnsTwiceEach) {
    Gray s(100, 2), t(50, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 100; ++x) s.Set(x, y, 2 * x);
    Resize(Area, s, t);
    // Columns 2i, 2i, 2i + 1, 2i + 1: (4 x 4i + 4) / 4.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(t.At(i, 0), 4 * i + 1) << i;
}

TEST(ResamplerArea, ShrinkBeyond255To1ReachesTheWholeSource) {
    Gray s(1000, 2), t(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 1000; ++x) s.Set(x, y, x / 4);
    Resize(Area, s, t);
    // Column 2 samples columns 666, 750, 833, 916 (stepX 10667 in 1/128).
    EXPECT_EQ(t.At(2, 0), (166 + 187 + 208 + 229) >> 2);
}

TEST(ResamplerArea, ClearsRowTailsAndStaysInsideTheSourceWhenEnlarging) {
    // A 2 x 2 source blown up 40 times: every sample falls on the source.
    Gray s(2, 2), t(80, 80, 12);
    s.Fill({{0, 200}, {100, 255}});
    std::fill(t.bytes.begin(), t.bytes.end(), 0xEE);
    Resize(Area, s, t);
    EXPECT_EQ(t.At(0, 0), 0);
    // The last entry sits at 127/128 past column 0 with a step of 1/128:
    // samples 0, 1, 1, 1 each way, so lines (0 + 3 x 200) >> 2 = 150 and
    // (100 + 3 x 255) >> 2 = 216, and (150 + 3 x 216) >> 2 = 199.
    EXPECT_EQ(t.At(79, 79), 199);
    for (int y = 0; y < 80; ++y)
        for (int b = 80 * 4; b < t.pitch; ++b) ASSERT_EQ(t.bytes[size_t(y) * t.pitch + b], 0);
}

TEST(ResamplerKernels, VectorFiltersGiveThePlainBytes) {
    const int sizes[][4] = {{64, 64, 200, 200}, {37, 23, 11, 50}, {5, 3, 2, 2},  {2, 2, 7, 9},
                            {300, 20, 33, 7},   {9, 9, 9, 9},     {1000, 4, 3, 3}, {16, 16, 5, 31}};
    // A fixed seed makes the noise the same on every run; the unsigned arithmetic wraps by
    // definition.
    uint32_t seed = 12345;
    for (auto& z : sizes) {
        Gray s(z[0], z[1], 4);
        for (u8& b : s.bytes) b = u8((seed = seed * 1103515245u + 12345u) >> 16);
        // 0 is Bilinear and 2 is Area; Rows is left out.
        for (int filter : {0, 2}) {
            Gray plain(z[2], z[3], 8), vector(z[2], z[3], 8);
            for (bool useVector : {false, true}) {
                CImageResampler r;
                r.UseVectorKernels = useVector;
                Gray& t = useVector ? vector : plain;
                if (filter == 0)
                    r.ResampleBilinear(s.bytes.data(), 0, 0, s.width, s.height, s.pitch,
                                       t.bytes.data(), 0, 0, t.width, t.height, t.pitch);
                else
                    r.ResampleArea(s.bytes.data(), 0, 0, s.width, s.height, s.pitch,
                                   t.bytes.data(), 0, 0, t.width, t.height, t.pitch);
            }
            // Whole buffers are compared, so a vector kernel that wrote different bytes into the
            // 8-byte row tails would fail too.
            EXPECT_EQ(plain.bytes, vector.bytes)
                << "filter " << filter << ", " << z[0] << "x" << z[1] << " to " << z[2] << "x" << z[3];
        }
    }
}
