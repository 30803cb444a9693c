// The sprite tint rows at levels 3 and 5 against the plain rows: random rows
// of every width up to 67 with bytes crowding the dark pass's bounds, and
// every V,U,Y triple for the AYUV modulation, in place and from the pairs
// PrepareAyuvTint keeps (written to another row, which must come out whole).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "SpriteTint.h"

using namespace ZORImageUtility;

namespace {

// tintAyuvFrom of the width pixels after row's first into a scrambled copy
// of row, so that a pixel the row leaves unwritten shows.
std::vector<u8> TintedFrom(const SpriteTintKernels& k, const std::vector<u8>& row, int width, u32 factors,
                           u32 dark) {
    std::vector<u32> rg(width), b(width);
    PrepareAyuvTint(row.data() + 4, width, rg.data(), b.data());
    std::vector<u8> out = row;
    for (int i = 4; i < 4 + 4 * width; ++i) out[i] ^= 0x5A;
    k.tintAyuvFrom(out.data() + 4, row.data() + 4, rg.data(), b.data(), width, factors, dark);
    return out;
}

// The levels whose vector rows this processor can run.
std::vector<int> VectorLevels() {
    std::vector<int> levels;
    if (CpuHasSse41()) levels.push_back(3);
    if (CpuHasAvx2()) levels.push_back(5);
    return levels;
}

u8 Byte(std::mt19937& rng) {
    const unsigned r = rng();
    switch (r % 6) {
        case 0: return u8(0);
        case 1: return u8(255);
        case 2: return u8(99 + (r >> 8) % 4);  // 99..102, about the dark bound
        default: return u8(r >> 8);
    }
}

struct TintCase {
    u32 factors, dark;
};
// White-opaque factors are never passed by the tint's caller, but the rows
// take them as any other.
const TintCase kCases[] = {{0x00000000u, 0x00000000u}, {0xFFFFFFFFu, 0x00636363u}, {0xE6649632u, 0x00273a4eu},
                           {0x01FE8001u, 0x00000063u}, {0x80FF0000u, 0x00630000u}};

TEST(SpriteTintDifferential, EveryRowGivesThePlainBytes) {
    const SpriteTintKernels& plain = PlainSpriteTintKernels();
    std::mt19937 rng(5);
    for (int level : VectorLevels()) {
        const SpriteTintKernels& vector = SpriteTintKernelsForLevel(level);
        for (const TintCase& c : kCases)
            for (int width = 1; width <= 67; ++width) {
                // Guard pixels on both sides of the row.
                std::vector<u8> row((width + 2) * 4);
                for (size_t i = 0; i < row.size(); ++i) row[i] = Byte(rng);
                // Runs of transparent pixels, as sprites have.
                if (width % 3 == 0)
                    for (int x = 0; x < width / 2; ++x) row[4 + 4 * x + 3] = 0;
                struct Row {
                    void (*plain)(u8*, int, u32, u32);
                    void (*vector)(u8*, int, u32, u32);
                };
                auto darkPlain = [](u8* d, int n, u32, u32 dark) { PlainSpriteTintKernels().darkPass(d, n, dark); };
                void (*darkVector)(u8*, int, u32, u32) = nullptr;
                if (level == 5)
                    darkVector = [](u8* d, int n, u32, u32 dark) { Avx2SpriteTintKernels().darkPass(d, n, dark); };
                else
                    darkVector = [](u8* d, int n, u32, u32 dark) { Sse41SpriteTintKernels().darkPass(d, n, dark); };
                const Row rows[] = {{plain.tint, vector.tint}, {plain.tintAyuv, vector.tintAyuv},
                                    {darkPlain, darkVector}};
                for (const Row& r : rows) {
                    std::vector<u8> expected = row, got = row;
                    r.plain(expected.data() + 4, width, c.factors, c.dark);
                    r.vector(got.data() + 4, width, c.factors, c.dark);
                    ASSERT_EQ(got, expected) << "level " << level << ", width " << width << ", factors " << std::hex
                                             << c.factors << ", row " << (&r - rows);
                }
                std::vector<u8> expected = row;
                plain.tintAyuv(expected.data() + 4, width, c.factors, c.dark);
                ASSERT_EQ(TintedFrom(vector, row, width, c.factors, c.dark), expected)
                    << "level " << level << ", width " << width << ", factors " << std::hex << c.factors;
                ASSERT_EQ(TintedFrom(plain, row, width, c.factors, c.dark), expected);
            }
    }
}

TEST(SpriteTintDifferential, AyuvTintAgreesForEveryPixel) {
    const SpriteTintKernels& plain = PlainSpriteTintKernels();
    const int width = 256;
    std::vector<u8> expected(width * 4), got(width * 4);
    for (int level : VectorLevels()) {
        const SpriteTintKernels& vector = SpriteTintKernelsForLevel(level);
        for (u32 factors : {0xFFFFFFFFu, 0x7F649632u})
            for (int y = 0; y < 256; ++y)
                for (int u = 0; u < 256; ++u) {
                    for (int v = 0; v < width; ++v) {
                        u8* p = &expected[4 * v];
                        p[0] = u8(v), p[1] = u8(u), p[2] = u8(y), p[3] = u8(v + u + y);
                    }
                    const std::vector<u8> source = expected;
                    got = expected;
                    plain.tintAyuv(expected.data(), width, factors, 0x00102030u);
                    vector.tintAyuv(got.data(), width, factors, 0x00102030u);
                    ASSERT_EQ(got, expected) << "level " << level << ", y " << y << ", u " << u << ", factors "
                                             << std::hex << factors;
                    std::vector<u32> rg(width), b(width);
                    PrepareAyuvTint(source.data(), width, rg.data(), b.data());
                    std::fill(got.begin(), got.end(), u8(0x5A));
                    vector.tintAyuvFrom(got.data(), source.data(), rg.data(), b.data(), width, factors,
                                        0x00102030u);
                    ASSERT_EQ(got, expected) << "from pairs: level " << level << ", y " << y << ", u " << u;
                }
    }
}

}  // namespace
