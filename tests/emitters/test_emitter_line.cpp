/*
 * Checks the line emitter, which starts particles on a chain of points stored as offsets from the
 * centre. A new emitter has two points, at x -0.25 and 0.25, so its line runs from 0.25 to 0.75 on
 * screen. Places are either drawn at random or, with IsSequential set, walked by index. Points are
 * edited through SetData commands or AddPoint, and the emissions that follow use the changed list
 * without another UpdateAt.
 */
#include <cmath>

#include "emitters/EmitterFixture.h"
#include "Vector.h"

namespace {

class LineEmitter : public EmitterFixture {
protected:
    // Segment is the number of steps between two neighbouring points, so a line with s point pairs
    // has s * segment + 1 places.
    IEmitter2* SequentialLine(float segment) {
        IEmitter2* e = Make("Line");
        SetI(e, "IsSequential", 1);
        SetF(e, "Segment", segment);
        UpdateAt(e, 0);
        return e;
    }
    static void SetPoints(IEmitter2* e, const std::vector<std::pair<float, float>>& points) {
        // Index 0 is removed again and again, since later points move down. The loop has to test
        // GetPoint, because RemovePoint answers true even when the index is out of range.
        LinePointData first = {0, 0, 0};
        while (e->SetData("GetPoint", &first)) e->SetData("RemovePoint", &first);
        for (auto& p : points) {
            float xy[2] = {p.first, p.second};
            e->SetData("AddPoint", xy);
        }
    }
};

}  // namespace

TEST_F(LineEmitter, RandomPlacesLieOnARandomSegment) {
    IEmitter2* e = Make("Line");
    UpdateAt(e, 0);
    // Fraction a picks the segment, then b the place on it.
    const struct {
        float a, b, x;
    } cases[] = {{0.0f, 0.0f, 0.25f}, {0.5f, 0.5f, 0.5f}, {0.99f, 1.0f, 0.75f}, {1.0f, 0.5f, 0.5f}, {-0.5f, 0.25f, 0.375f}};
    for (const auto& c : cases) {
        host.Random().Script({c.a, c.b});
        host.Random().ResetDrawCount();
        float x, y, z;
        e->GetEmitPosition(3, &x, &y, &z);
        EXPECT_FLOAT_EQ(x, c.x) << c.a;
        EXPECT_FLOAT_EQ(y, 0.5f);
        EXPECT_EQ(host.Random().DrawCount(), 2u);
    }
    // Three points: a fraction of 1 or more stays on the last segment.
    SetPoints(e, {{-0.25f, 0}, {0, 0.25f}, {0.25f, 0}});
    // The fraction 1.5 is held to the second segment, from (0, 0.25) to (0.25, 0); its middle is
    // 0.125 on both axes, hence 0.625.
    host.Random().Script({1.5f, 0.5f});
    float x, y, z;
    e->GetEmitPosition(0, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 0.625f);
    EXPECT_FLOAT_EQ(y, 0.625f);
}

TEST_F(LineEmitter, SequentialWalkVisitsEvenPlacesAndEndsOnTheLastPoint) {
    IEmitter2* e = SequentialLine(10);
    // m = 11: 0 the first point, 5 the middle, 10 the last, 11 the first again.
    const struct {
        int index;
        float x;
    } two[] = {{0, 0.25f}, {5, 0.5f}, {10, 0.75f}, {11, 0.25f}, {-1, 0.75f}, {-11, 0.25f}, {-6, 0.5f}};
    // Indices wrap modulo 11 in both directions: -1 is place 10, -6 is place 5 and -11 is place 0.
    for (const auto& c : two) ExpectPosition(Emit(e, c.index), c.x, 0.5f, 0.0f);

    SetF(e, "Segment", 2);
    SetPoints(e, {{-0.2f, 0}, {0, 0.2f}, {0.2f, 0}});
    // Two pairs of two steps give 2 * 2 + 1 = 5 places, so the shared middle point comes up once
    // and index 5 starts over.
    const float xs[] = {0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.3f};
    const float ys[] = {0.5f, 0.6f, 0.7f, 0.6f, 0.5f, 0.5f};
    for (int i = 0; i < 6; ++i) ExpectPosition(Emit(e, i), xs[i], ys[i], 0.0f);
}

TEST_F(LineEmitter, HugeSegmentWalkStaysOnTheLine) {
    // 300000 pairs times 1e30 steps fits a float but no integer type, so the walk has to limit the
    // count before it uses it as one.
    IEmitter2* e = SequentialLine(1e30f);
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 300000; ++i) points.push_back({0.0f, 0.0f});
    points.push_back({0.1f, 0.0f});
    SetPoints(e, points);
    for (int index : {INT32_MAX, INT32_MIN, -1, 0}) {
        float x, y, z;
        e->GetEmitPosition(index, &x, &y, &z);
        // The offsets run from 0 to 0.1, so a result outside 0.5 to 0.6, or a NaN, fails these
        // bounds.
        EXPECT_GE(x, 0.5f);
        EXPECT_LE(x, 0.6f);
    }
}

TEST_F(LineEmitter, FewPointsEmitFromTheCentre) {
    IEmitter2* e = Make("Line");
    UpdateAt(e, 0);
    LinePointData first = {0, 0, 0};
    EXPECT_TRUE(e->SetData("RemovePoint", &first));
    // One point (0.25, 0, 0) is left: every particle starts there.
    ExpectPosition(Emit(e, 0), 0.75f, 0.5f, 0.0f);
    // The remaining point has moved down to index 0, so the same request removes it and the list
    // is empty.
    EXPECT_TRUE(e->SetData("RemovePoint", &first));
    ExpectPosition(Emit(e, 0), 0.5f, 0.5f, 0.0f);
    // The interface's AddPoint keeps z; the command sets it to 0.
    e->AddPoint(0.1f, 0.1f, 0.3f);
    ExpectPosition(Emit(e, 0), 0.6f, 0.6f, 0.3f);
}

TEST_F(LineEmitter, PointCommands) {
    IEmitter2* e = Make("Line");
    // Reset after Make, so that the count below covers the point commands alone.
    host.ResetNotifyCount();
    LinePointData p = {1, 0.4f, -0.1f};
    EXPECT_TRUE(e->SetData("ModifyPoint", &p));
    LinePointData out = {1, 0, 0};
    EXPECT_TRUE(e->SetData("GetPoint", &out));
    EXPECT_EQ(out.x, 0.4f);
    EXPECT_EQ(out.y, -0.1f);
    // Out of range: nothing changes; GetPoint answers 0, the others 1 and notify.
    LinePointData far = {5, 9, 9};
    EXPECT_TRUE(e->SetData("ModifyPoint", &far));
    EXPECT_TRUE(e->SetData("RemovePoint", &far));
    EXPECT_FALSE(e->SetData("GetPoint", &far));
    LinePointData negative = {-1, 9, 9};
    EXPECT_FALSE(e->SetData("GetPoint", &negative));
    EXPECT_TRUE(e->SetData("ModifyPoint", &negative));
    // Three ModifyPoint calls and one RemovePoint notified, in range or not; GetPoint did not.
    EXPECT_EQ(host.NotifyCount(), 4);
    EXPECT_FALSE(e->SetData("NoSuchCommand", &p));
    EXPECT_FALSE(e->SetData("AddPoint", nullptr));
    // An unknown command or a null argument answers false and does not notify.
    EXPECT_EQ(host.NotifyCount(), 4);
    out = {0, 0, 0};
    EXPECT_TRUE(e->SetData("GetPoint", &out));
    // The first point is still there, so the negative index was not taken as 0.
    EXPECT_EQ(out.x, -0.25f);
}

TEST_F(LineEmitter, DirectionsAreRandomWithoutAspect) {
    IEmitter2* e = Make("Line");
    host.SetAspectFactor(3.0f);
    // The sequential walk concerns places: the direction still takes one random draw, whatever the
    // index.
    SetI(e, "IsSequential", 1);
    SetF(e, "EmitAngle", 45);
    SetF(e, "EmitRange", 30);
    SetF(e, "EmitRangeZ", 10);
    host.Random().Script({0.2f});
    host.Random().ResetDrawCount();
    float dx, dy, dz, w;
    e->GetEmitDirection(4, &dx, &dy, &dz, &w);
    // 0.2 maps to -0.6, and this one draw serves both ranges: -18 degrees for the 30 and -6 for
    // the 10.
    float o = 2 * 0.2f - 1;
    Emission want = PatternDirection(Routine::Angles, 45, o * 30, 3.14159f, 0, o * 10, 1.0f);
    EXPECT_FLOAT_EQ(dx, want.dx);
    EXPECT_FLOAT_EQ(dy, want.dy);
    EXPECT_FLOAT_EQ(dz, want.dz);
    EXPECT_EQ(w, 1.0f);
    EXPECT_EQ(host.Random().DrawCount(), 1u);
}

TEST_F(LineEmitter, PointsRoundTripAndALoadWithoutPointsLeavesNone) {
    IEmitter2* e = Make("Line");
    e->AddPoint(0.1f, 0.2f, 0.3f);
    std::string text = SaveXml(e);
    // The two default points plus the added one.
    EXPECT_EQ(Occurrences(text, "<Point X="), 3u) << text;
    EXPECT_NE(text.find("<Point X=\"0.100000\" Y=\"0.200000\" Z=\"0.300000\" />"), std::string::npos) << text;
    // If no Point were found, find would return npos and this check would pass, so it relies on
    // the count above.
    EXPECT_LT(text.find("<EmitterAttribExt"), text.find("<Point "));
    IEmitter2* loaded = Make("Line");
    LoadXml(loaded, text);
    LinePointData out = {2, 0, 0};
    EXPECT_TRUE(loaded->SetData("GetPoint", &out));
    EXPECT_FLOAT_EQ(out.y, 0.2f);
    out.index = 3;
    // Loading replaces the default points of the new emitter; if it appended to them, index 3
    // would exist.
    EXPECT_FALSE(loaded->SetData("GetPoint", &out));

    // The point list is cleared even when the document has none, while properties of an absent
    // element keep their values.
    LoadXml(loaded, "<Emitter><EmitterAttrib PosX=\"0.5\" PosY=\"0.5\"/></Emitter>");
    out.index = 0;
    EXPECT_FALSE(loaded->SetData("GetPoint", &out));
    EXPECT_EQ(GetF(loaded, "Segment"), 10.0f);  // no "EmitterAttribExt": kept
    UpdateAt(loaded, 0);
    ExpectPosition(Emit(loaded, 0), 0.5f, 0.5f, 0.0f);
}
