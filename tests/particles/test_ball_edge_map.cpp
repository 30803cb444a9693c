// The ball's background edge map on hand-made frames: where the anchors lie,
// which steps of brightness count as edges for either edge type, the
// threshold, small frames, and the vector path against the plain one.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sprite/BallEdgeMap.h"

namespace {

struct Frame {
    int width, height;
    std::vector<u8> bytes;
    Frame(int w, int h) : width(w), height(h), bytes(size_t(w) * h * 4, 0) {}
    u8* Pixel(int x, int y) { return &bytes[(size_t(y) * width + x) * 4]; }
    void Set(int x, int y, u8 b, u8 g, u8 r) {
        u8* p = Pixel(x, y);
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 255;
    }
    template <class Grey>
    static Frame Of(int w, int h, Grey grey) {
        Frame f(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                u8 v = grey(x, y);
                f.Set(x, y, v, v, v);
            }
        return f;
    }
    Frame Built(int edgeType, bool vector) const {
        Frame out = *this;
        EXPECT_TRUE(BallEdgeMap::Build(out.bytes.data(), width, height, width * 4, edgeType, vector));
        return out;
    }
    bool White(int x, int y) { return Pixel(x, y)[0] == 255; }
    // Rows (or columns) holding a white pixel, and whether every pixel is
    // 0 or 255 in bytes 0..2 with byte 3 cleared.
    std::vector<int> WhiteLines(bool rows) {
        std::vector<int> lines;
        int outer = rows ? height : width, inner = rows ? width : height;
        for (int a = 0; a < outer; ++a)
            for (int b = 0; b < inner; ++b)
                if (rows ? White(b, a) : White(a, b)) {
                    lines.push_back(a);
                    break;
                }
        return lines;
    }
    std::vector<int> WhiteRows() { return WhiteLines(true); }
    std::vector<int> WhiteColumns() { return WhiteLines(false); }
    bool Clean() {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const u8* p = Pixel(x, y);
                if (p[3] != 0 || p[0] != p[1] || p[1] != p[2] || (p[0] != 0 && p[0] != 255)) return false;
            }
        return true;
    }
    bool AllBlack() { return WhiteRows().empty() && Clean(); }
};

TEST(BallEdgeMap, AnchorsOfA720By480Frame) {
    // Rows 0, 1 mod 4 white, 2, 3 black: every anchor sits on an edge, so
    // the map shows exactly the blocks the anchors fill.
    Frame frame = Frame::Of(720, 480, [](int, int y) { return u8(y % 4 < 2 ? 255 : 0); });
    for (bool vector : {false, true}) {
        Frame map = frame.Built(0, vector);
        ASSERT_TRUE(map.Clean());
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 720; ++x) {
                bool inside = y >= 24 && y <= 477 && x >= 1 && x <= 716;
                wrong += map.White(x, y) != inside;
            }
        EXPECT_EQ(wrong, 0) << vector;
        // The same rows give no response across columns.
        EXPECT_TRUE(frame.Built(1, vector).AllBlack()) << vector;
    }
}

TEST(BallEdgeMap, UniformFramesHaveNoEdges) {
    for (u8 grey : {u8(0), u8(128), u8(255)}) {
        Frame frame = Frame::Of(64, 48, [grey](int, int) { return grey; });
        for (int edgeType : {0, 1})
            for (bool vector : {false, true}) EXPECT_TRUE(frame.Built(edgeType, vector).AllBlack()) << int(grey);
    }
}

TEST(BallEdgeMap, StepsCountOnlyAcrossTheirEdgeType) {
    const int R = 50, C = 30;
    Frame rows = Frame::Of(64, 100, [](int, int y) { return u8(y >= R ? 255 : 0); });
    Frame columns = Frame::Of(64, 100, [](int x, int) { return u8(x >= C ? 255 : 0); });
    for (bool vector : {false, true}) {
        Frame horizontal = rows.Built(0, vector);
        std::vector<int> white = horizontal.WhiteRows();
        ASSERT_FALSE(white.empty());
        EXPECT_GE(white.front(), R - 1);
        EXPECT_LE(white.back(), R + 2);
        EXPECT_TRUE(rows.Built(1, vector).AllBlack());

        Frame vertical = columns.Built(1, vector);
        white = vertical.WhiteColumns();
        ASSERT_FALSE(white.empty());
        EXPECT_GE(white.front(), C - 2);
        EXPECT_LE(white.back(), C + 1);
        EXPECT_TRUE(columns.Built(0, vector).AllBlack());
    }
}

TEST(BallEdgeMap, ThresholdIsAbove200) {
    // One pixel in the anchor's row (weight +1 for edge type 0; +1 in column
    // 0 for the other type): G 255 and R = B = c give
    // L = (2404 x 255 + 1691 x c) >> 12, 200 for c = 124 and 201 for c = 125.
    for (int c : {124, 125}) {
        Frame f(6, 4);
        f.Set(1, 2, u8(c), 255, u8(c));
        const u8* anchor = f.Pixel(1, 2);
        for (int edgeType : {0, 1}) {
            EXPECT_EQ(BallEdgeMap::EdgeAtPlain(anchor, 6 * 4, edgeType), c == 125) << c << " " << edgeType;
            EXPECT_EQ(BallEdgeMap::EdgeAtVector(anchor, 6 * 4, edgeType), c == 125) << c << " " << edgeType;
        }
    }
    // The largest sums (a full step, 3060 per channel) clamp to L = 254.
    Frame step(6, 4);
    for (int y = 2; y < 4; ++y)
        for (int x = 0; x < 6; ++x) step.Set(x, y, 255, 255, 255);
    EXPECT_TRUE(BallEdgeMap::EdgeAtPlain(step.Pixel(1, 2), 6 * 4, 0));
    EXPECT_TRUE(BallEdgeMap::EdgeAtVector(step.Pixel(1, 2), 6 * 4, 0));
}

TEST(BallEdgeMap, SmallFramesStayInsideAndBlack) {
    std::mt19937 random(7);
    auto noise = [&random](int, int) { return u8(random() & 255); };
    struct {
        int width, height;
    } blank[] = {{4, 100}, {1, 1}, {64, 3}, {64, 4}};  // width <= 4, or height <= 3 + a
    for (const auto& s : blank) {
        Frame frame = Frame::Of(s.width, s.height, noise);
        for (bool vector : {false, true})
            EXPECT_TRUE(frame.Built(0, vector).AllBlack()) << s.width << " x " << s.height;
    }
    // Below 40 rows the anchors that would reach above the first row are
    // skipped; the rest of the map is still built.
    Frame low = Frame::Of(64, 20, [](int, int y) { return u8(y >= 10 ? 255 : 0); });
    Frame map = low.Built(0, false);
    std::vector<int> white = map.WhiteRows();
    ASSERT_FALSE(white.empty());
    EXPECT_GE(white.front(), 9);
    EXPECT_LE(white.back(), 12);
    // A pitch other than width x 4 is not an edge map: left alone.
    Frame odd = Frame::Of(8, 8, noise);
    std::vector<u8> before = odd.bytes;
    EXPECT_TRUE(BallEdgeMap::Build(odd.bytes.data(), 8, 7, 36, 0, false));
    EXPECT_EQ(odd.bytes, before);
}

TEST(BallEdgeMap, VectorPathEqualsPlainPath) {
    std::mt19937 random(11);
    struct {
        int width, height;
    } sizes[] = {{720, 480}, {97, 61}, {64, 48}, {33, 39}, {5, 5}, {6, 44}, {1000, 7}};
    for (const auto& s : sizes) {
        // Noise, and coarse blocks whose edges cross the threshold often.
        Frame noise = Frame::Of(s.width, s.height, [&random](int, int) { return u8(random() & 255); });
        Frame blocks(s.width, s.height);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                u8 v = u8(((x / 3 + y / 2) * 37) & 255);
                blocks.Set(x, y, v, u8(255 - v), u8(v / 2 + 40));
            }
        for (Frame* frame : {&noise, &blocks})
            for (int edgeType : {0, 1, -5}) {
                Frame plain = frame->Built(edgeType, false);
                Frame vector = frame->Built(edgeType, true);
                EXPECT_EQ(plain.bytes, vector.bytes) << s.width << " x " << s.height << " type " << edgeType;
            }
    }
}

}  // namespace
