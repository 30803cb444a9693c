/*
 * Checks where the "Rectangle" emitter places particles. In edge mode, the default, the index
 * walks a list of points around the outline and wraps at its end; with IsEdgeOnly at 0 the
 * position is drawn at random inside the area. The list depends on position, size and the two
 * segment counts, so the tests change those by name and then read points back. Bad counts, the
 * lack of keyframe tracks and the settings text are covered too.
 */
#include <limits>

#include "ShapeEmitter.h"
#include "emitters/EmitterFixture.h"

namespace {

class RectangleEmitter : public EmitterFixture {
protected:
    // Asks for the indices 0 to count - 1, so back() of the result is the point at index count -
    // 1. Callers use that to look at one high index; count must be at least 1 for it.
    static std::vector<std::pair<float, float>> EdgePoints(IEmitter2* e, int count) {
        std::vector<std::pair<float, float>> out;
        for (int i = 0; i < count; ++i) {
            float x, y, z;
            e->GetEmitPosition(i, &x, &y, &z);
            out.push_back({x, y});
        }
        return out;
    }
};

using Points = std::vector<std::pair<float, float>>;

void ExpectPoints(const Points& got, const Points& want) {
    // The sizes must agree before the loop indexes both lists. A failure here leaves this helper
    // but not the calling test, which goes on with its next line.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-6f) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-6f) << i;
    }
}

}  // namespace

TEST_F(RectangleEmitter, DefaultCornersInOrder) {
    IEmitter2* e = Make("Rectangle");
    EXPECT_EQ(GetF(e, "RectangleWidth"), 0.5f);
    EXPECT_EQ(GetF(e, "RectangleHeight"), 0.5f);
    // These four can be set, as the tests below do, but are not answered when read back, so their
    // effect is checked through the points.
    for (const char* name : {"XSegment", "YSegment", "IsEdgeOnly", "IsSequential"}) EXPECT_FALSE(Answers(e, name));
    const u64 draws = host.Random().DrawCount();
    ExpectPoints(EdgePoints(e, 4), Points{{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}});
    EXPECT_EQ(host.Random().DrawCount(), draws);
    ExpectPosition(Emit(e, 5), 0.25f, 0.75f, 0.0f);
    ExpectPosition(Emit(e, -1), 0.75f, 0.25f, 0.0f);  // wraps like a floor modulo
    // INT32_MIN is -2^31, a multiple of 4, so it wraps to index 0.
    ExpectPosition(Emit(e, INT32_MIN), 0.25f, 0.25f, 0.0f);
}

TEST_F(RectangleEmitter, SegmentsSpacePointsAlongTheSides) {
    IEmitter2* e = Make("Rectangle");
    SetF(e, "XSegment", 2.7f);  // stores 2
    // Two segments per horizontal side and one per vertical side make 2 * (2 + 1) = 6 points, so
    // the seventh is the first corner again.
    ExpectPoints(EdgePoints(e, 7), Points{{0.25f, 0.25f},
                                        {0.25f, 0.75f},
                                        {0.5f, 0.75f},
                                        {0.75f, 0.75f},
                                        {0.75f, 0.25f},
                                        {0.5f, 0.25f},
                                        {0.25f, 0.25f}});
    for (float bad : {0.3f, 0.0f, -4.0f}) {
        SetF(e, "XSegment", bad);
        // Index 4 tells the two lists apart: with four points it wraps to the first corner, with
        // the six points above it would be (0.75, 0.25).
        ExpectPoints({EdgePoints(e, 5).back()}, Points{{0.25f, 0.25f}});  // four points again
    }
}

TEST_F(RectangleEmitter, HugeOrNaNSegmentsAreBounded) {
    IEmitter2* e = Make("Rectangle");
    SetF(e, "XSegment", 1e30f);  // kMaxEmitSegments points along each horizontal side
    const int points = 2 * (kMaxEmitSegments + 1);
    // The last index asked for is points + 1, which wraps to 1, the second corner. A list of any
    // other length close to this one would give a different point.
    ExpectPoints({EdgePoints(e, points + 2).back()}, Points{{0.25f, 0.75f}});
    SetF(e, "XSegment", std::numeric_limits<float>::quiet_NaN());
    SetF(e, "YSegment", -1e30f);
    ExpectPoints({EdgePoints(e, 6).back()}, Points{{0.25f, 0.75f}});  // four points
}

TEST_F(RectangleEmitter, PositionAndSizeRebuildThePoints) {
    IEmitter2* e = Make("Rectangle");
    SetF(e, "PosX", 0.4f);
    SetF(e, "RectangleHeight", 0.2f);
    SetF(e, "PosZ", 0.7f);
    // Half of each size is taken off the centre: x = 0.4 - 0.25 = 0.15, and y runs from 0.5 - 0.1
    // to 0.5 + 0.1.
    ExpectPoints(EdgePoints(e, 2), Points{{0.15f, 0.4f}, {0.15f, 0.6f}});
    EXPECT_EQ(Emit(e, 0).z, 0.7f);
    // Off: no rebuild; back on: rebuilt from the current position and size.
    SetI(e, "IsEdgeOnly", 0);
    SetF(e, "PosY", 0.0f);  // rebuilds anyway (the base took the name)
    SetF(e, "RectangleWidth", 0.1f);
    SetI(e, "IsEdgeOnly", 1);
    // x = 0.4 - 0.05 and y = 0 - 0.1; a point outside 0..1 is not clamped.
    ExpectPoints(EdgePoints(e, 1), Points{{0.35f, -0.1f}});
}

TEST_F(RectangleEmitter, AreaEmissionDrawsXThenY) {
    IEmitter2* e = Make("Rectangle");
    SetI(e, "IsEdgeOnly", 0);
    // x = 0.25 + 0.25 * 0.5 = 0.375 and y = 0.25 + 1.0 * 0.5 = 0.75, so swapped draws would show.
    // The third value stays unused, as the draw count confirms.
    host.Random().Script({0.25f, 1.0f, 0.5f});
    host.Random().ResetDrawCount();
    float x, y, z;
    e->GetEmitPosition(0, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 0.375f);
    EXPECT_FLOAT_EQ(y, 0.75f);
    EXPECT_EQ(host.Random().DrawCount(), 2u);
}

TEST_F(RectangleEmitter, HasNoTracksAndLoadsFallbacks) {
    IEmitter2* e = Make("Rectangle");
    float v[6] = {0};
    EXPECT_FALSE(Client(e)->AddKey("LK-Position", 0.0f, v));
    EXPECT_EQ(Client(e)->GetKeyCount("LK-Position"), 0);
    float x, y;
    EXPECT_FALSE(Client(e)->EvaluatePosition(0.5f, &x, &y));
    EXPECT_EQ(Occurrences(SaveXml(e), "<LK-"), 0u);
    EXPECT_NE(SaveXml(e).find("<EmitterAttribExt RectangleWidth=\"0.500000\" RectangleHeight=\"0.500000\" "
                              "IsEdgeOnly=\"1\" IsSequential=\"0\" XSegment=\"1\" YSegment=\"1\" />"),
              std::string::npos);
    // A missing element reads 0 for everything: size 0, one segment each.
    LoadXml(e, "<Emitter/>");
    EXPECT_EQ(GetF(e, "RectangleWidth"), 0.0f);
    // With a width and height of 0 the position is the centre, whichever mode is on.
    ExpectPosition(Emit(e, 0), 0.5f, 0.5f, 0.0f);
}
