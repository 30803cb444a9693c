// Hand-worked pixels of every blend and per-pixel operation. Each case runs
// on a row of 9 equal pixels (whole vector steps and a tail) at levels 1, 3
// and 5, and every pixel must come out as worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

#include "ImageARGB.h"
#include "ImageAYUV.h"

using namespace ZORImageUtility;

namespace {

// One more than a multiple of 2, 4 and 8, so vector steps of any of those sizes leave exactly one
// pixel for the tail.
constexpr int kRow = 9;
const int kLevels[] = {1, 3, 5};

// B, G, R, A
struct Px {
    u8 c[4];
};

template <class Image>
void Fill(Image& image, Px px) {
    for (int x = 0; x < image.GetWidth(); ++x) std::memcpy(image.GetPixelPtr(x, 0), px.c, 4);
}

template <class Image>
void ExpectRow(const Image& image, Px expected, const char* what) {
    for (int x = 0; x < image.GetWidth(); ++x) {
        const u8* p = image.GetPixelPtr(x, 0);
        ASSERT_TRUE(std::memcmp(p, expected.c, 4) == 0)
            << what << " level " << image.GetSimdLevel() << " pixel " << x << ": got " << int(p[0]) << ","
            << int(p[1]) << "," << int(p[2]) << "," << int(p[3]) << " want " << int(expected.c[0]) << ","
            << int(expected.c[1]) << "," << int(expected.c[2]) << "," << int(expected.c[3]);
    }
}

struct BlendCase {
    const char* what;
    Px dst, src;
    u8 opacity;
    Px expected;
};

void RunBlendCases(const BlendCase* cases, size_t n,
                   const std::function<void(CImageARGB&, const CImageARGB&, u8)>& blend) {
    for (size_t i = 0; i < n; ++i) {
        for (int level : kLevels) {
            CImageARGB dst(kRow, 1), src(kRow, 1);
            Fill(dst, cases[i].dst);
            Fill(src, cases[i].src);
            dst.SetSimdLevel(level);
            blend(dst, src, cases[i].opacity);
            ExpectRow(dst, cases[i].expected, cases[i].what);
        }
    }
}

struct ModulateCase {
    const char* what;
    Px px;
    // Factors come in the order R, G, B, A, the reverse of the colour bytes in an ARGB pixel: r
    // scales c[2] and b scales c[0].
    u8 r, g, b, a;
    Px expected;
};

template <class Image>
void RunModulateCases(const ModulateCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i)
        for (int level : kLevels) {
            Image image(kRow, 1);
            Fill(image, cases[i].px);
            image.SetSimdLevel(level);
            image.ModulateColor(cases[i].r, cases[i].g, cases[i].b, cases[i].a);
            ExpectRow(image, cases[i].expected, cases[i].what);
        }
}

}  // namespace

// The source alpha is first scaled to a = (alpha x (opacity + 1)) >> 8, so opacity 255 keeps it
// whole and opacity 0 makes it 0. Colours are then (s x a + d x (256 - a)) >> 8. As a stops at
// 255, white over black is 65025 >> 8 = 254, while a = 0 gives d back exactly. The destination
// alpha is kept.
TEST(PixelOps, BlendNormal) {
    const BlendCase cases[] = {
        {"opaque white over black gives 254", {{0, 0, 0, 9}}, {{255, 255, 255, 255}}, 255, {{254, 254, 254, 9}}},
        {"opacity 0 leaves the destination", {{10, 20, 30, 40}}, {{255, 255, 255, 255}}, 0, {{10, 20, 30, 40}}},
        // a = 128: (200 x 128 + 100 x 128) >> 8 = 150
        {"half alpha", {{100, 100, 100, 0}}, {{200, 200, 200, 128}}, 255, {{150, 150, 150, 0}}},
        // a = (128 x 128) >> 8 = 64: (200 x 64 + 100 x 192) >> 8 = 125
        {"opacity scales alpha", {{100, 0, 255, 77}}, {{200, 0, 255, 128}}, 127, {{125, 0, 255, 77}}},
        {"transparent source", {{1, 2, 3, 4}}, {{200, 200, 200, 0}}, 255, {{1, 2, 3, 4}}},
    };
    RunBlendCases(cases, std::size(cases), [](CImageARGB& d, const CImageARGB& s, u8 o) { d.BlendNormal(s, o); });
}

// Uses the same scaled alpha as BlendNormal, but the destination keeps its full weight, so sums
// can pass 255 and must clamp instead of wrapping: 399 would wrap to 143.
TEST(PixelOps, BlendAdd) {
    const BlendCase cases[] = {
        // 200 + (200 x 255 >> 8) = 399
        {"saturates", {{200, 200, 200, 50}}, {{200, 200, 200, 255}}, 255, {{255, 255, 255, 50}}},
        // 10 + (100 x 128 >> 8) = 60
        {"half alpha", {{10, 20, 30, 255}}, {{100, 100, 100, 128}}, 255, {{60, 70, 80, 255}}},
        {"opacity 0", {{10, 20, 30, 40}}, {{255, 255, 255, 255}}, 0, {{10, 20, 30, 40}}},
        // a = (255 x 65) >> 8 = 64: 0 + (255 x 64 >> 8) = 63
        {"opacity", {{0, 0, 0, 0}}, {{255, 128, 0, 255}}, 64, {{63, 32, 0, 0}}},
    };
    RunBlendCases(cases, std::size(cases), [](CImageARGB& d, const CImageARGB& s, u8 o) { d.BlendAdd(s, o); });
}

// Works as 255 - (((255 - d) x (255 - s)) >> 8) on the colours. The shift rounds 65025 / 256 down
// to 254, hence 1 for black on black. Source alpha plays no part: the mid tones case has alpha 0
// and still changes.
TEST(PixelOps, BlendScreen) {
    const BlendCase cases[] = {
        {"black on black gives 1", {{0, 0, 0, 99}}, {{0, 0, 0, 255}}, 0, {{1, 1, 1, 99}}},
        // 255 - (127 x 191 >> 8) = 255 - 94
        {"mid tones", {{64, 64, 64, 3}}, {{128, 128, 128, 0}}, 255, {{161, 161, 161, 3}}},
        {"white stays white", {{255, 0, 255, 0}}, {{255, 255, 0, 0}}, 255, {{255, 255, 255, 0}}},
    };
    // BlendScreen takes no opacity, so the lambda drops the argument and the opacity column has no
    // effect in these cases.
    RunBlendCases(cases, std::size(cases), [](CImageARGB& d, const CImageARGB& s, u8) { d.BlendScreen(s); });
}

// The result alpha A' also divides the colours, because each side is weighted by its own alpha.
// With a = 0 on a transparent destination A' would be 0, so that case also guards against a
// division by zero; its colour bytes must survive.
TEST(PixelOps, BlendOver) {
    const BlendCase cases[] = {
        // A' = 128 - 64 + 128 = 192; (255 x 128) / 192 = 170
        {"half over half", {{0, 0, 0, 128}}, {{255, 255, 255, 128}}, 255, {{170, 170, 170, 192}}},
        {"onto transparent copies", {{9, 9, 9, 0}}, {{10, 20, 30, 100}}, 255, {{10, 20, 30, 100}}},
        {"opaque source copies", {{9, 9, 9, 200}}, {{10, 20, 30, 255}}, 255, {{10, 20, 30, 255}}},
        {"a = 0 leaves it", {{9, 8, 7, 0}}, {{10, 20, 30, 255}}, 0, {{9, 8, 7, 0}}},
        // a = 100, A' = 200 - 78 + 100 = 222; ((100 x 200 x 156) >> 8 + 50 x 100) / 222 = 17187 / 222 = 77
        {"general", {{100, 100, 100, 200}}, {{50, 50, 50, 100}}, 255, {{77, 77, 77, 222}}},
        // a = (255 x 128) >> 8 = 127 with opacity 127; A' = 255 - 127 + 127 = 255
        {"opacity onto opaque", {{0, 255, 100, 255}}, {{255, 255, 100, 255}}, 127, {{127, 255, 100, 255}}},
    };
    RunBlendCases(cases, std::size(cases), [](CImageARGB& d, const CImageARGB& s, u8 o) { d.BlendOver(s, o); });
}

TEST(PixelOps, AyuvBlendsUseTheSameFormulas) {
    for (int level : kLevels) {
        CImageAYUV dst(kRow, 1), src(kRow, 1);
        Fill(dst, {{0, 0, 0, 128}});
        Fill(src, {{255, 255, 255, 128}});
        dst.SetSimdLevel(level);
        dst.BlendOver(src, 255);
        ExpectRow(dst, {{170, 170, 170, 192}}, "AYUV over");
        // BlendOver has changed dst, so it needs its start values again before the second blend.
        Fill(dst, {{0, 0, 0, 9}});
        Fill(src, {{255, 255, 255, 255}});
        dst.BlendNormal(src, 255);
        ExpectRow(dst, {{254, 254, 254, 9}}, "AYUV normal");
    }
}

// Each channel becomes (value x factor) >> 8, so a factor of 255 is not neutral: 7 becomes 1785 >>
// 8 = 6. Pixels with alpha 0 are skipped whole, keeping their colour even under factors of 0.
TEST(PixelOps, ModulateColor) {
    const ModulateCase cases[] = {
        {"255 turns 255 into 254", {{255, 255, 255, 255}}, 255, 255, 255, 255, {{254, 254, 254, 254}}},
        {"alpha 0 untouched", {{255, 255, 255, 0}}, 0, 0, 0, 0, {{255, 255, 255, 0}}},
        // R = 50 x 128 >> 8, G = 200 x 64 >> 8, B = 100 x 32 >> 8
        {"per channel", {{100, 200, 50, 255}}, 128, 64, 32, 255, {{12, 50, 25, 254}}},
        {"alpha only", {{7, 8, 9, 200}}, 255, 255, 255, 128, {{6, 7, 8, 100}}},
    };
    RunModulateCases<CImageARGB>(cases, std::size(cases));
}

// Halving the RGB colour does not halve the bytes: U goes from 91 to 110 and V from 175 to 152,
// about half their distance from 128. The saturating cases need the RGB values left unclamped
// between the two conversions, since colours within 0 to 255 could not give a Y' of -1.
TEST(PixelOps, ModulateColorAyuvGoesThroughRGBAndSaturates) {
    // Pixels are V, U, Y, A.
    const ModulateCase cases[] = {
        // (R, G, B) = (200, 100, 50) from (Y 123, U 91, V 175) and back at half strength
        {"half", {{175, 91, 123, 255}}, 128, 128, 128, 128, {{152, 110, 69, 127}}},
        {"alpha 0 untouched", {{1, 2, 3, 0}}, 0, 0, 0, 0, {{1, 2, 3, 0}}},
        // Y 0, U 0, V 5 is no RGB colour; Y' is -1 and stays 0 instead of wrapping to 255
        {"below 0 saturates", {{5, 0, 0, 255}}, 255, 255, 255, 255, {{5, 1, 0, 254}}},
        // Y 255, U 0, V 255 with green removed: V' = 337 becomes 255, not 81
        {"above 255 saturates", {{255, 0, 255, 255}}, 255, 0, 255, 255, {{255, 65, 141, 254}}},
    };
    RunModulateCases<CImageAYUV>(cases, std::size(cases));
}

// Deltas beyond 255 either way must act as full black or white. The int limits catch arithmetic
// that overflows: 255 plus the maximum does not fit an int, nor does the minimum negated. Alpha is
// untouched.
TEST(PixelOps, AdjustBrightness) {
    const struct {
        int delta;
        Px px, expected;
    } cases[] = {
        {-300, {{10, 200, 255, 77}}, {{0, 0, 0, 77}}},
        {300, {{10, 200, 0, 77}}, {{255, 255, 255, 77}}},
        {10, {{250, 100, 0, 0}}, {{255, 110, 10, 0}}},
        {-10, {{5, 100, 255, 255}}, {{0, 90, 245, 255}}},
        {0, {{5, 100, 255, 255}}, {{5, 100, 255, 255}}},
        {std::numeric_limits<int>::min(), {{5, 100, 255, 1}}, {{0, 0, 0, 1}}},
        {std::numeric_limits<int>::max(), {{5, 100, 255, 1}}, {{255, 255, 255, 1}}},
    };
    for (const auto& c : cases)
        for (int level : kLevels) {
            CImageARGB image(kRow, 1);
            Fill(image, c.px);
            image.SetSimdLevel(level);
            image.AdjustBrightness(c.delta);
            ExpectRow(image, c.expected, "brightness");
        }
}

TEST(PixelOps, AddScaled) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float k;
        Px expected;  // d = (10, 100, 250, 33) plus s = (100, 200, 255, 99) times k
    } cases[] = {
        {0.5f, {{60, 200, 255, 33}}},      // (s x 32768) >> 16
        {0.25f, {{35, 150, 255, 33}}},     // (s x 16384) >> 16
        {1.7f, {{110, 255, 255, 33}}},     // the source once
        {0.0f, {{10, 100, 250, 33}}},      {2.0f, {{210, 255, 255, 33}}},
        {300.0f, {{255, 255, 255, 33}}},   {1e30f, {{255, 255, 255, 33}}},
        {inf, {{255, 255, 255, 33}}},      {-0.5f, {{10, 100, 250, 33}}},
        {-1e30f, {{10, 100, 250, 33}}},    {nan, {{10, 100, 250, 33}}},
        {0.999f, {{109, 255, 255, 33}}},  // 10 + (100 x 65470) >> 16 = 109; 100 + 199 saturates
    };
    for (const auto& c : cases)
        for (int level : kLevels) {
            CImageARGB dst(kRow, 1), src(kRow, 1);
            Fill(dst, {{10, 100, 250, 33}});
            Fill(src, {{100, 200, 255, 99}});
            dst.SetSimdLevel(level);
            dst.AddScaled(src, c.k);
            ExpectRow(dst, c.expected, "add scaled");
        }
}

TEST(PixelOps, BlendsNeedEqualSizesAndBuffers) {
    // The source is as wide as dst but one row taller, so a check of the width alone would let it
    // through.
    CImageARGB dst(4, 4), other(4, 5), empty;
    Fill(dst, {{1, 2, 3, 4}});
    // Opaque white would visibly change dst under each of the blends below, so unchanged bytes
    // mean that the call did nothing.
    Fill(other, {{255, 255, 255, 255}});
    for (int level : kLevels) {
        dst.SetSimdLevel(level);
        dst.BlendNormal(other, 255);
        dst.BlendAdd(other, 255);
        dst.BlendScreen(other);
        dst.BlendOver(other, 255);
        dst.AddScaled(other, 1.0f);
        dst.BlendNormal(empty, 255);
        // Here the image without a buffer is the target. Nothing is compared afterwards; the calls
        // only have to return without touching memory.
        empty.BlendOver(dst, 255);
        empty.ModulateColor(1, 2, 3, 4);
        empty.AdjustBrightness(5);
        // dst is not refilled between levels, so one check after all the calls is enough to show a
        // stray write.
        ExpectRow(dst, {{1, 2, 3, 4}}, "mismatched sizes");
    }
}
