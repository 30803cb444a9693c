// DrawImage, DrawImageRotated, StretchTo and SampleBilinear against pixels
// worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ImageARGB.h"
#include "ImageAYUV.h"

using ZORImageUtility::CImageARGB;
using ZORImageUtility::CImageAYUV;

namespace {

struct Px {
    int b, g, r, a;
};

Px At(const CImageARGB& im, int x, int y) {
    const u8* p = im.GetPixelPtr(x, y);
    return {p[0], p[1], p[2], p[3]};
}

void Put(CImageARGB& im, int x, int y, Px v) {
    u8* p = im.GetPixelPtr(x, y);
    p[0] = u8(v.b);
    p[1] = u8(v.g);
    p[2] = u8(v.r);
    p[3] = u8(v.a);
}

void FillAll(CImageARGB& im, Px v) {
    for (int y = 0; y < im.GetHeight(); ++y)
        for (int x = 0; x < im.GetWidth(); ++x) Put(im, x, y, v);
}

#define EXPECT_PX(image, x, y, B, G, R, A)                                        \
    do {                                                                          \
        Px p_ = At(image, x, y);                                                  \
        EXPECT_EQ(p_.b, B) << "B at " << (x) << "," << (y);                       \
        EXPECT_EQ(p_.g, G) << "G at " << (x) << "," << (y);                       \
        EXPECT_EQ(p_.r, R) << "R at " << (x) << "," << (y);                       \
        EXPECT_EQ(p_.a, A) << "A at " << (x) << "," << (y);                       \
    } while (0)

// Source colour v(x, y) = 8 x + 25 y in B, G and R, opaque.
void FillGradient(CImageARGB& im) {
    for (int y = 0; y < im.GetHeight(); ++y)
        for (int x = 0; x < im.GetWidth(); ++x) {
            int v = 8 * x + 25 * y;
            Put(im, x, y, {v, v, v, 255});
        }
}

bool Untouched(const CImageARGB& im, Px v) {
    for (int y = 0; y < im.GetHeight(); ++y)
        for (int x = 0; x < im.GetWidth(); ++x) {
            Px p = At(im, x, y);
            if (p.b != v.b || p.g != v.g || p.r != v.r || p.a != v.a) return false;
        }
    return true;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

}  // namespace

// One source pixel (200, 100, 50, alpha 128) over one destination pixel
// (100, 200, 0, alpha 128) at opacity 255, so a = 128, in every mode.
TEST(DrawImage, EachModeAtTheSourceSize) {
    struct Case {
        int mode;
        Px want;
    } cases[] = {
        {0, {150, 150, 25, 128}},   // (s a + d (256 - a)) >> 8
        {1, {200, 250, 25, 128}},   // d + (s a >> 8)
        {5, {222, 222, 51, 128}},   // 255 - ((255 - s)(255 - d) >> 8)
        {7, {166, 133, 33, 192}},   // A' = 128 - 64 + 128; (d dA (256 - a) >> 8 + s a) / A'
        {8, {200, 250, 25, 255}},   // additive, then alpha 255
        {9, {0, 0, 255, 255}},      // any other mode paints opaque red
    };
    for (const Case& c : cases) {
        for (int level : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << level);
            CImageARGB src(4, 4), dst(4, 4);
            dst.SetSimdLevel(level);
            FillAll(src, {200, 100, 50, 128});
            FillAll(dst, {100, 200, 0, 128});
            dst.DrawImage(src, c.mode, 0.0f, 0.0f, 4.0f, 4.0f, 255);
            EXPECT_PX(dst, 0, 0, c.want.b, c.want.g, c.want.r, c.want.a);
            EXPECT_PX(dst, 3, 3, c.want.b, c.want.g, c.want.r, c.want.a);
        }
    }
}

TEST(DrawImage, StretchesASourceOfAnotherSizeBilinearly) {
    CImageARGB src(2, 2), dst(6, 6);
    Put(src, 0, 0, {0, 0, 0, 255});
    Put(src, 1, 0, {128, 128, 128, 255});
    Put(src, 0, 1, {64, 64, 64, 255});
    Put(src, 1, 1, {255, 255, 255, 255});
    // Over with an opaque source copies the resized colour: the resampler's
    // doubling of this 2 x 2 source, placed at (1, 1).
    dst.DrawImage(src, 7, 1.0f, 1.0f, 4.0f, 4.0f, 255);
    EXPECT_PX(dst, 1, 1, 0, 0, 0, 255);
    EXPECT_PX(dst, 2, 1, 64, 64, 64, 255);
    EXPECT_PX(dst, 2, 2, 111, 111, 111, 255);
    EXPECT_PX(dst, 4, 4, 252, 252, 252, 255);
    EXPECT_PX(dst, 0, 0, 0, 0, 0, 0);
    EXPECT_PX(dst, 5, 5, 0, 0, 0, 0);
}

TEST(DrawImage, ClippedOnTheLeftDrawsTheRightPartOfTheSource) {
    CImageARGB src(8, 8), dst(8, 8);
    FillGradient(src);
    // A quarter of the 8-pixel rectangle hangs off the left edge: source
    // columns 2..7 land, unresized, in columns 0..5.
    dst.DrawImage(src, 7, -2.0f, 0.0f, 8.0f, 8.0f, 255);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 6; ++x) {
            int v = 8 * (x + 2) + 25 * y;
            EXPECT_PX(dst, x, y, v, v, v, 255);
        }
        EXPECT_PX(dst, 6, y, 0, 0, 0, 0);
    }
}

TEST(DrawImage, ClippedRegionIsResizedToTheVisibleSize) {
    CImageARGB src(4, 4), dst(4, 4);
    FillGradient(src);
    // An 8 x 8 rectangle at (-4, 0): the right half of the source (columns
    // 2 and 3, all rows) is stretched over the visible 4 x 4 pixels... which
    // needs 3 source columns: (int)(4 x 4/8) = 2 is too few, nothing drawn.
    dst.DrawImage(src, 7, -4.0f, 0.0f, 8.0f, 8.0f, 255);
    EXPECT_TRUE(Untouched(dst, {0, 0, 0, 0}));
    // With a 16-pixel source the visible part is 8 columns wide, resized to 4.
    CImageARGB big(16, 16), out(4, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) Put(big, x, y, {x * 10, y * 10, 0, 255});
    out.DrawImage(big, 7, -4.0f, 0.0f, 8.0f, 8.0f, 255);
    // Columns 8..15 and rows 0..7 to 4 pixels each: taps at 0, 2, 4, 6.
    EXPECT_PX(out, 0, 0, 80, 0, 0, 255);
    EXPECT_PX(out, 1, 0, 100, 0, 0, 255);
    EXPECT_PX(out, 3, 0, 140, 0, 0, 255);
    EXPECT_PX(out, 0, 1, 80, 20, 0, 255);
}

TEST(DrawImage, TooLittleVisibleOrOutsideDrawsNothing) {
    CImageARGB src(8, 8), dst(8, 8);
    FillGradient(src);
    dst.DrawImage(src, 9, -6.0f, 0.0f, 8.0f, 8.0f, 255);   // 2 columns visible
    dst.DrawImage(src, 9, 0.0f, 6.0f, 8.0f, 8.0f, 255);    // 2 rows visible
    dst.DrawImage(src, 9, 8.0f, 0.0f, 8.0f, 8.0f, 255);    // entirely right of it
    dst.DrawImage(src, 9, -8.0f, 0.0f, 8.0f, 8.0f, 255);   // entirely left of it
    EXPECT_TRUE(Untouched(dst, {0, 0, 0, 0}));
    // -0.5 truncates to 0: an unclipped draw.
    dst.DrawImage(src, 9, -0.5f, -0.5f, 8.0f, 8.0f, 255);
    EXPECT_TRUE(Untouched(dst, {0, 0, 255, 255}));
}

TEST(DrawImage, SizesBelowOnePixelAndNonFiniteArgumentsDrawNothing) {
    CImageARGB src(8, 8), dst(8, 8);
    FillGradient(src);
    const float args[][4] = {{0, 0, 0.5f, 8},  {0, 0, 8, 0.9f},   {0, 0, -8, 8},
                             {kNaN, 0, 8, 8},  {0, kInf, 8, 8},  {0, 0, kInf, 8},
                             {0, 0, 8, kNaN},  {-kInf, 0, 8, 8}, {0, 0, 3e9f, 3e9f}};
    for (auto& a : args) dst.DrawImage(src, 9, a[0], a[1], a[2], a[3], 255);
    // The huge rectangle is clipped to the frame and too little of the source
    // remains visible; nothing above may paint.
    EXPECT_TRUE(Untouched(dst, {0, 0, 0, 0}));
}

TEST(DrawImage, ModeEightSetsAlphaOverTheWholeRectangleOnly) {
    CImageARGB src(4, 4), dst(8, 8);
    FillAll(src, {100, 100, 100, 0});
    dst.DrawImage(src, 8, 2.0f, 2.0f, 4.0f, 4.0f, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_PX(dst, x, y, 0, 0, 0, inside ? 255 : 0);
        }
}

TEST(DrawImage, OpacityZeroKeepsColoursButScreenStillScreens) {
    for (int mode : {0, 1, 7, 8}) {
        CImageARGB src(4, 4), dst(4, 4);
        FillAll(src, {200, 200, 200, 255});
        FillAll(dst, {10, 20, 30, 40});
        dst.DrawImage(src, mode, 0.0f, 0.0f, 4.0f, 4.0f, 0);
        SCOPED_TRACE(mode);
        EXPECT_PX(dst, 1, 1, 10, 20, 30, mode == 8 ? 255 : 40);
    }
    CImageARGB src(8, 8), dst(8, 8);
    FillAll(src, {0, 0, 0, 255});
    dst.DrawImage(src, 5, -2.0f, 0.0f, 8.0f, 8.0f, 0);
    EXPECT_PX(dst, 0, 0, 1, 1, 1, 0);      // black over black screens to 1
    EXPECT_PX(dst, 6, 0, 0, 0, 0, 0);
}

TEST(DrawImage, ResizeThatCannotRunComposesNothing) {
    CImageARGB thin(1, 4), square(4, 4), dst(8, 8);
    FillAll(thin, {255, 255, 255, 255});
    dst.DrawImage(thin, 9, 0.0f, 0.0f, 4.0f, 4.0f, 255);     // source 1 pixel wide
    dst.DrawImage(square, 9, 0.0f, 0.0f, 1.0f, 4.0f, 255);   // target 1 pixel wide
    EXPECT_TRUE(Untouched(dst, {0, 0, 0, 0}));
}

TEST(DrawImageRotated, AngleZeroReproducesTheInteriorAndAveragesTheEdges) {
    CImageARGB src(4, 4), dst(4, 4);
    FillGradient(src);
    dst.DrawImageRotated(src, 7, 2.0f, 2.0f, 4.0f, 4.0f, 1.0f, 0.0f, 255);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            int v = 8 * x + 25 * y;
            EXPECT_PX(dst, x, y, v, v, v, 255);
        }
    // Last column: the pixel and the one below (n = 2); last row: the pixel
    // and the one to its right; the corner alone.
    EXPECT_PX(dst, 3, 1, 61, 61, 61, 255);     // (49 + 74) / 2
    EXPECT_PX(dst, 1, 3, 87, 87, 87, 255);     // (83 + 91) / 2
    EXPECT_PX(dst, 3, 3, 99, 99, 99, 255);
}

TEST(DrawImageRotated, EachModeOnePixel) {
    struct Case {
        int mode;
        Px want;
    } cases[] = {
        {0, {150, 150, 25, 128}},   // min(255, (d (256 - a) + c a) >> 8)
        {1, {200, 250, 25, 128}},
        {7, {166, 133, 33, 192}},
        {8, {200, 250, 25, 255}},
        {5, {100, 200, 0, 128}},    // nothing drawn
        {9, {100, 200, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        CImageARGB src(4, 4), dst(4, 4);
        FillAll(src, {200, 100, 50, 128});
        FillAll(dst, {100, 200, 0, 128});
        dst.DrawImageRotated(src, c.mode, 2.0f, 2.0f, 4.0f, 4.0f, 1.0f, 0.0f, 255);
        EXPECT_PX(dst, 1, 1, c.want.b, c.want.g, c.want.r, c.want.a);
    }
}

TEST(DrawImageRotated, EdgeAlphaFadesWithTheFraction) {
    CImageARGB src(2, 2), dst(4, 4);
    FillAll(src, {100, 100, 100, 255});
    // Half-pixel steps: u = 0, 0.5, 1, 1.5 source pixels across the box.
    dst.DrawImageRotated(src, 8, 2.0f, 2.0f, 4.0f, 4.0f, 1.0f, 0.0f, 0);
    // Opacity 0: a = 0, so colours stay; mode 8 still marks drawn pixels.
    EXPECT_PX(dst, 0, 0, 0, 0, 0, 255);
    EXPECT_PX(dst, 3, 3, 0, 0, 0, 255);
    CImageARGB out(4, 4);
    out.DrawImageRotated(src, 1, 2.0f, 2.0f, 4.0f, 4.0f, 1.0f, 0.0f, 255);
    // At u = 1.5 (column 3) only column 1 is inside: A = 255 +
    // ((0 - 255) x 32768 >> 16) = 127, colour the average of the inside ones.
    EXPECT_PX(out, 1, 0, 99, 99, 99, 0);
    EXPECT_PX(out, 3, 0, (100 * 127) >> 8, (100 * 127) >> 8, (100 * 127) >> 8, 0);
}

TEST(DrawImageRotated, RightAngleTurnsTheSource) {
    CImageARGB src(4, 4), dst(4, 4);
    FillGradient(src);
    const float halfPi = 3.14159265f / 2;
    dst.DrawImageRotated(src, 7, 2.0f, 2.0f, 4.0f, 4.0f, 1.0f, halfPi, 255);
    // u = (4 - j) pixels, v = i pixels: row 0 falls outside the source.
    for (int x = 0; x < 4; ++x) EXPECT_PX(dst, x, 0, 0, 0, 0, 0);
    for (int x = 0; x < 3; ++x) {
        int v2 = 8 * 2 + 25 * x, v1 = 8 * 1 + 25 * x;
        EXPECT_PX(dst, x, 2, v2, v2, v2, 255);
        EXPECT_PX(dst, x, 3, v1, v1, v1, 255);
    }
}

TEST(DrawImageRotated, RightAngleSwapsTheBox) {
    CImageARGB src(40, 10), dst(100, 100);
    FillAll(src, {50, 50, 50, 255});
    dst.DrawImageRotated(src, 8, 50.0f, 50.0f, 40.0f, 10.0f, 1.0f, 3.14159265f / 2, 255);
    int minX = 100, maxX = -1, minY = 100, maxY = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (At(dst, x, y).a == 255) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // The box starts at (45, 30); its first row samples past the source's end.
    EXPECT_EQ(minX, 45);
    EXPECT_EQ(minY, 31);
    EXPECT_LE(maxX - minX + 1, 10);
    EXPECT_GE(maxX - minX + 1, 9);
    EXPECT_LE(maxY - minY + 1, 40);
    EXPECT_GE(maxY - minY + 1, 39);
}

TEST(DrawImageRotated, VerticalScaleSqueezesTheBox) {
    CImageARGB src(8, 8), dst(20, 20);
    FillAll(src, {50, 50, 50, 255});
    dst.DrawImageRotated(src, 8, 10.0f, 10.0f, 8.0f, 8.0f, 0.5f, 0.0f, 255);
    int rows = 0;
    for (int y = 0; y < 20; ++y) rows += At(dst, 10, y).a == 255;
    EXPECT_EQ(rows, 4);
}

TEST(DrawImageRotated, DegenerateAndNonFiniteArgumentsDrawNothing) {
    CImageARGB src(8, 8), dst(16, 16);
    FillAll(src, {50, 50, 50, 255});
    const float args[][6] = {
        {8, 8, 0, 8, 1, 0},     {8, 8, 8, 0, 1, 0},     {8, 8, 8, 8, 0, 0},
        {kNaN, 8, 8, 8, 1, 0},  {8, kInf, 8, 8, 1, 0},  {8, 8, kInf, 8, 1, 0},
        {8, 8, 8, kNaN, 1, 0},  {8, 8, 8, 8, kInf, 0},  {8, 8, 8, 8, 1, kNaN},
        {8, 8, 8, 8, -1, 0},    {8, 8, 1e30f, 8, 1, 0}, {8, 8, 8, 8, 1e-30f, 0},
    };
    for (auto& a : args) dst.DrawImageRotated(src, 8, a[0], a[1], a[2], a[3], a[4], a[5], 255);
    EXPECT_TRUE(Untouched(dst, {0, 0, 0, 0}));
}

TEST(DrawImageRotated, TinySizesSaturateTheStepsWithoutOverflow) {
    CImageARGB src(8, 8), dst(16, 16);
    FillAll(src, {50, 50, 50, 255});
    // Steps of sw x 65536 / 1e-6 are far beyond 32 bits; the few box pixels
    // land outside the source.
    dst.DrawImageRotated(src, 8, 8.0f, 8.0f, 1e-6f, 1e-6f, 1.0f, 0.3f, 255);
    dst.DrawImageRotated(src, 8, 8.0f, 8.0f, 4000.0f, 1e-7f, 1.0f, 0.0f, 255);
    dst.DrawImageRotated(src, 8, -1e9f, 1e9f, 8.0f, 8.0f, 1.0f, 0.0f, 255);
    EXPECT_EQ(At(dst, 0, 0).b, 0);
}

TEST(DrawImageRotated, AyuvTwinGivesTheSameBytes) {
    CImageARGB src(9, 7), dst(20, 20);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) Put(src, x, y, {x * 20, y * 30, 100, 40 + x * 20});
    FillAll(dst, {30, 60, 90, 120});
    CImageAYUV ysrc(src.GetBuffer(), 9, 7, src.GetPitch());
    std::vector<u8> copy(dst.GetBuffer(), dst.GetBuffer() + 20 * 20 * 4);
    CImageAYUV ydst(copy.data(), 20, 20, 80);
    for (int mode : {0, 1, 7, 8}) {
        dst.DrawImageRotated(src, mode, 10.3f, 9.7f, 11.0f, 8.0f, 0.8f, 0.7f, 200);
        ydst.DrawImageRotated(ysrc, mode, 10.3f, 9.7f, 11.0f, 8.0f, 0.8f, 0.7f, 200);
    }
    EXPECT_EQ(std::memcmp(copy.data(), dst.GetBuffer(), copy.size()), 0);
}

TEST(StretchTo, EqualSizesCopyRowsWithEachPitch) {
    std::vector<u8> a(3 * 16, 0), b(3 * 24, 0xEE);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 12; ++i) a[y * 16 + i] = u8(y * 12 + i + 1);
    CImageARGB src(a.data(), 3, 3, 16), dst(b.data(), 3, 3, 24);
    src.StretchTo(dst, 0);
    for (int y = 0; y < 3; ++y) {
        for (int i = 0; i < 12; ++i) EXPECT_EQ(b[y * 24 + i], y * 12 + i + 1);
        for (int i = 12; i < 24; ++i) EXPECT_EQ(b[y * 24 + i], 0xEE);
    }
}

TEST(StretchTo, EqualSizeViewsOfLargerImagesCopyOnlyTheirPixels) {
    // Both views share one pitch that is wider than their rows: the bytes
    // between their rows are other pixels of the images and stay as they are.
    CImageARGB bigSource(8, 8), bigTarget(8, 8), sourceView, targetView;
    FillAll(bigSource, {1, 2, 3, 4});
    FillAll(bigTarget, {9, 9, 9, 9});
    bigSource.GetSubImage(sourceView, 4, 4, 4, 4);
    bigTarget.GetSubImage(targetView, 4, 4, 4, 4);
    sourceView.StretchTo(targetView, 0);
    EXPECT_PX(bigTarget, 4, 4, 1, 2, 3, 4);
    EXPECT_PX(bigTarget, 7, 7, 1, 2, 3, 4);
    EXPECT_PX(bigTarget, 0, 5, 9, 9, 9, 9);
    EXPECT_PX(bigTarget, 3, 7, 9, 9, 9, 9);
}

TEST(StretchTo, ResizingIntoAViewLeavesTheNeighbouringPixels) {
    CImageARGB src(2, 2), big(8, 8), view;
    FillAll(src, {7, 7, 7, 7});
    FillAll(big, {9, 9, 9, 9});
    big.GetSubImage(view, 2, 2, 4, 4);
    src.StretchTo(view, 1);   // rows only: widths differ, nothing written
    src.StretchTo(view, 2);
    EXPECT_PX(big, 2, 2, 7, 7, 7, 7);
    EXPECT_PX(big, 6, 2, 9, 9, 9, 9);
    EXPECT_PX(big, 0, 3, 9, 9, 9, 9);
}

TEST(StretchTo, SidesBelowTwoPixelsAndUnknownFiltersWriteNothing) {
    CImageARGB thin(1, 4), dst(4, 4), src(4, 4), small(3, 3);
    FillAll(thin, {5, 5, 5, 5});
    FillAll(src, {5, 5, 5, 5});
    FillAll(dst, {9, 9, 9, 9});
    thin.StretchTo(dst, 0);
    src.StretchTo(small, 3);
    EXPECT_TRUE(Untouched(dst, {9, 9, 9, 9}));
    EXPECT_TRUE(Untouched(small, {0, 0, 0, 0}));
}

TEST(StretchTo, AyuvRunsTheFilterEvenAtEqualSize) {
    CImageARGB argb(3, 3), argbOut(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) Put(argb, x, y, {x * 100, 0, 0, 255});
    CImageAYUV src(argb.GetBuffer(), 3, 3, 12), out(argbOut.GetBuffer(), 3, 3, 12);
    src.StretchTo(out, 0);
    EXPECT_EQ(argbOut.GetPixelPtr(1, 0)[0], 100);
    EXPECT_EQ(argbOut.GetPixelPtr(2, 0)[0], 100 + ((100 * 127) >> 7));
    src.StretchTo(out, 2);
    EXPECT_EQ(argbOut.GetPixelPtr(2, 0)[0], (100 + 3 * 200) >> 2);
    argb.StretchTo(argbOut, 0);
    EXPECT_EQ(argbOut.GetPixelPtr(2, 0)[0], 200);
}

TEST(SampleBilinear, InterpolatesAndRepeatsTheEdges) {
    CImageARGB im(2, 2);
    Put(im, 0, 0, {0, 10, 20, 0});
    Put(im, 1, 0, {100, 10, 20, 0});
    Put(im, 0, 1, {200, 10, 20, 0});
    Put(im, 1, 1, {50, 10, 20, 0});
    u8 out[4] = {1, 2, 3, 77};
    im.SampleBilinear(32768, 32768, out);
    // top 50, bottom 125, result 50 + (75 x 0.5) truncated.
    EXPECT_EQ(out[0], 87);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[2], 20);
    EXPECT_EQ(out[3], 77);
    // Last column repeats: between (1, 0) and (1, 1).
    im.SampleBilinear(65536 + 32768, 32768, out);
    EXPECT_EQ(out[0], 75);
    im.SampleBilinear(65536 + 40000, 65536 + 40000, out);
    EXPECT_EQ(out[0], 50);
    u8 untouched[4] = {1, 2, 3, 4};
    im.SampleBilinear(2 * 65536, 0, untouched);
    im.SampleBilinear(-1, 0, untouched);
    EXPECT_EQ(untouched[0], 1);
}

TEST(DrawImageRotated, VectorLevelGivesThePlainBytes) {
    uint32_t seed = 99;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    CImageARGB src(23, 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            Put(src, x, y, {int(next() & 255), int(next() & 255), int(next() & 255),
                            (x + y) % 5 == 0 ? 0 : int(next() & 255)});
    for (int trial = 0; trial < 60; ++trial) {
        const int mode = (const int[]){0, 1, 7, 8}[trial % 4];
        const float angle = float(next() % 6283) / 1000.0f;
        const float cx = float(next() % 600) / 10.0f - 5.0f, cy = float(next() % 500) / 10.0f;
        const float w = 5.0f + float(next() % 600) / 10.0f, h = 5.0f + float(next() % 400) / 10.0f;
        const float vs = 0.3f + float(next() % 100) / 50.0f;
        const u8 opacity = u8(next());
        CImageARGB plain(48, 40), vector(48, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                Px p = {int(next() & 255), int(next() & 255), int(next() & 255), int(next() & 255)};
                Put(plain, x, y, p);
                Put(vector, x, y, p);
            }
        vector.SetSimdLevel(3);
        plain.DrawImageRotated(src, mode, cx, cy, w, h, vs, angle, opacity);
        vector.DrawImageRotated(src, mode, cx, cy, w, h, vs, angle, opacity);
        ASSERT_EQ(std::memcmp(plain.GetBuffer(), vector.GetBuffer(), 48 * 40 * 4), 0)
            << "trial " << trial << " mode " << mode;
    }
}
