/*
 * Checks the colour conversions against results worked out by hand, then the conversion of a whole
 * image. Both RGB and YUV tests run a table of inputs and wanted results through CheckConversion,
 * while the HSL tests call their functions directly because the argument types differ. The image
 * test expects identical bytes at three SIMD levels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "ColorSpace.h"
#include "ImageARGB.h"
#include "ImageAYUV.h"

using namespace ZORImageUtility;

namespace {

// Uses int because YUVToRGB can answer values outside a byte, such as -277.
struct Triple {
    int a, b, c;
};

struct ConversionCase {
    Triple in, out;
};

// Compares the three components in one check, so a failure prints the whole input, result and
// wanted colour together.
void CheckConversion(void (*convert)(int, int, int, int*, int*, int*), const ConversionCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const ConversionCase& c = cases[i];
        Triple got{};
        convert(c.in.a, c.in.b, c.in.c, &got.a, &got.b, &got.c);
        EXPECT_TRUE(got.a == c.out.a && got.b == c.out.b && got.c == c.out.c)
            << "(" << c.in.a << ", " << c.in.b << ", " << c.in.c << ") gave (" << got.a << ", " << got.b << ", "
            << got.c << "), want (" << c.out.a << ", " << c.out.b << ", " << c.out.c << ")";
    }
}

}  // namespace

TEST(ColorSpace, RGBToYUVHandWorked) {
    const ConversionCase cases[] = {
        {{0, 0, 0}, {16, 128, 128}},     {{255, 255, 255}, {235, 128, 128}}, {{255, 0, 0}, {82, 90, 240}},
        {{0, 255, 0}, {144, 54, 34}},    {{0, 0, 255}, {41, 240, 110}},      {{200, 100, 50}, {123, 91, 175}},
    };
    CheckConversion(RGBToYUV, cases, std::size(cases));
}

TEST(ColorSpace, YUVToRGBHandWorkedAndUnclamped) {
    // {82, 90, 240} is what red gives in the test above. It comes back as 256, 1, 0, so a caller
    // has to clamp before storing bytes.
    const ConversionCase cases[] = {
        {{16, 128, 128}, {0, 0, 0}},
        {{235, 128, 128}, {255, 255, 255}},
        {{82, 90, 240}, {256, 1, 0}},
        {{255, 128, 128}, {278, 278, 278}},
        {{0, 0, 0}, {-223, 136, -277}},
        {{255, 255, 255}, {481, 125, 535}},
    };
    CheckConversion(YUVToRGB, cases, std::size(cases));
}

TEST(ColorSpace, HSLToRGBHandWorked) {
    const struct {
        u8 h, s, l;
        Triple rgb;
    } cases[] = {
        {0, 255, 128, {255, 0, 0}},   {0, 128, 128, {191, 64, 64}},   {85, 128, 128, {65, 191, 64}},
        {170, 128, 128, {64, 66, 191}}, {128, 128, 128, {64, 191, 191}}, {0, 0, 128, {127, 127, 127}},
        {0, 0, 255, {254, 254, 254}},
    };
    // Integer steps cost one unit on greys: lightness 255 without saturation gives 254, and 128
    // gives 127.
    for (const auto& c : cases) {
        u8 r, g, b;
        HSLToRGB(c.h, c.s, c.l, &r, &g, &b);
        EXPECT_EQ(r, c.rgb.a) << int(c.h) << "," << int(c.s) << "," << int(c.l);
        EXPECT_EQ(g, c.rgb.b);
        EXPECT_EQ(b, c.rgb.c);
    }
}

// Lightness x saturation exceeds 32 bits here; the 64-bit form gives the
// colour the formulas define (bright, fully saturated red: all but white).
TEST(ColorSpace, HSLToRGB16WideProductsDoNotOverflow) {
    u8 r, g, b;
    HSLToRGB16(0, 65280, 65280, &r, &g, &b);
    // m2 = 130560 - (65280 x 65280 + 32766) / 65535 = 65534, m1 = 65026.
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 253);
    EXPECT_EQ(b, 253);
    // The 16-bit results are brought to a byte by 255 / 65535 and rounded: 61853 gives 240.7, so
    // 241, and 38147 gives 148.4, so 148.
    HSLToRGB16(0, 50000, 50000, &r, &g, &b);
    // m2 = 100000 - 38147 = 61853, m1 = 38147.
    EXPECT_EQ(r, 241);
    EXPECT_EQ(g, 148);
    EXPECT_EQ(b, 148);
    // Hue wraps once around the circle in either direction.
    EXPECT_EQ(HueToRGB16(100, 200, -100), HueToRGB16(100, 200, 65432));
    // The circle has 65532 steps, six parts of 10922, so 65533 is the same hue as 1.
    EXPECT_EQ(HueToRGB16(100, 200, 65533), HueToRGB16(100, 200, 1));
    // The first sixth rises with the hue: halfway, at 5461, it gives half of 10922.
    EXPECT_EQ(HueToRGB16(0, 10922, 5461), 5461);
    // This part falls to the low value at two thirds of the circle: 43688 - 40000 = 3688.
    EXPECT_EQ(HueToRGB16(0, 10922, 40000), 3688);
}

TEST(ColorSpace, ConvertToAYUVKeepsAlphaAndNeedsEqualSize) {
    CImageARGB rgb(3, 1);
    // Red, white and (200, 100, 50), as in the RGBToYUV table, so the expected bytes are that
    // table's results in V, U, Y order with alpha carried over.
    const u8 px[12] = {0, 0, 255, 7, 255, 255, 255, 0, 50, 100, 200, 200};  // B,G,R,A
    std::memcpy(rgb.GetBuffer(), px, sizeof(px));
    for (int level : {1, 3, 5}) {
        rgb.SetSimdLevel(level);
        CImageAYUV yuv(3, 1);
        rgb.ConvertToAYUV(yuv);
        const u8 expected[12] = {240, 90, 82, 7, 128, 128, 235, 0, 175, 91, 123, 200};  // V,U,Y,A
        EXPECT_EQ(0, std::memcmp(yuv.GetBuffer(), expected, 12)) << "level " << level;
        CImageAYUV other(2, 1);
        rgb.ConvertToAYUV(other);
        const u8 zeros[8] = {};
        // The sizes differ, so the target keeps the zeros it was created with.
        EXPECT_EQ(0, std::memcmp(other.GetBuffer(), zeros, 8));
    }
}
