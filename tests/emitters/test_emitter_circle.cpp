/*
 * Checks where the circle emitter places particles, which way it sends them, and what it saves and
 * loads. A test makes an emitter, sets properties by name, then calls UpdateAt, and Emit results
 * are compared with RingPoint or PatternDirection. Frame values such as the aspect factor, the
 * frame size, the track duration and the random numbers come from the shared host. Screen
 * positions are offsets from a centre at 0.5, 0.5.
 */
#include "emitters/EmitterFixture.h"
#include "Vector.h"

namespace {

class CircleEmitter : public EmitterFixture {
protected:
    // Ring point i of n around the centre, as the circle places it.
    static std::pair<float, float> RingPoint(int i, int n, float angle, float range, float radius, float aspect) {
        // With a range of 180 the n points cover a full turn: i = 1, n = 4 gives 0.25 * 2 * 3.1416
        // = 1.5708 radians. The aspect scales y alone, and n must not be 0.
        float d[3];
        DirectionFromAngles(angle, static_cast<float>(i) / static_cast<float>(n) * 2.0f * range / 180.0f * 3.1416f, d);
        return {radius * d[0], radius * (d[1] * aspect)};
    }
};

}  // namespace

TEST_F(CircleEmitter, NewEmitterHasOnePointOnTheRing) {
    IEmitter2* e = Make("Circle");
    EXPECT_EQ(GetF(e, "Segment"), 1.0f);
    EXPECT_FLOAT_EQ(GetF(e, "Radius"), 0.3f);
    EXPECT_FALSE(Answers(e, "IsEdgeOnly"));
    EXPECT_FALSE(Answers(e, "IsSequential"));
    UpdateAt(e, 0);
    auto p = RingPoint(0, 1, 0, 0, 0.3f, 1.0f);
    // A ring of one point wraps each index, negative ones too, to point 0.
    for (int i : {0, 1, -3}) ExpectPosition(Emit(e, i), 0.5f + p.first, 0.5f + p.second, 0.0f);
}

TEST_F(CircleEmitter, RingPointsAndDirectionsAgree) {
    IEmitter2* e = Make("Circle");
    host.SetAspectFactor(0.5f);
    SetF(e, "EmitRange", 180);
    SetF(e, "EmitRangeZ", 40);
    SetF(e, "Segment", 4);
    UpdateAt(e, 0);
    const u64 draws = host.Random().DrawCount();
    for (int i : {0, 1, 2, 3, 5, -1}) {
        // C++ keeps the sign of the dividend in %, so 4 is added before the second %: -1 becomes
        // 3, and 5 becomes 1.
        int k = ((i % 4) + 4) % 4;
        auto p = RingPoint(k, 4, 0, 180, 0.3f, 0.5f);
        Emission m = Emit(e, i);
        EXPECT_NEAR(m.x, 0.5f + p.first, 1e-6f) << i;
        EXPECT_NEAR(m.y, 0.5f + p.second, 1e-6f) << i;
        float f = static_cast<float>(k) / 4.0f;
        // Both ranges are spread by the same fraction, so point 1 of 4 is expected at 90 and 20
        // degrees.
        Emission want = PatternDirection(Routine::Angles, 0, f * 2.0f * 180, 3.1416f, 0, f * 2.0f * 40, 0.5f);
        ExpectDirection(m, want.dx, want.dy, want.dz);
    }
    // Edge placement is fixed by the index, so neither position nor direction may use up a random
    // number.
    EXPECT_EQ(host.Random().DrawCount(), draws);
    // A quarter turn apart: point 1 lies to the right of the centre.
    EXPECT_NEAR(Emit(e, 1).x, 0.8f, 1e-4f);
}

TEST_F(CircleEmitter, EdgeOffEmitsBesideTheCentreInRandomDirections) {
    IEmitter2* e = Make("Circle");
    host.SetAspectFactor(0.5f);
    SetI(e, "IsEdgeOnly", 0);
    SetF(e, "EmitRange", 30);
    SetF(e, "PosZ", 0.2f);
    UpdateAt(e, 0);
    // A draw of 0.75 maps to 2 * 0.75 - 1 = 0.5, half of the 30 degree range.
    host.Random().Script({0.75f});
    Emission m = Emit(e, 3);
    // The radius 0.3 is added to x and y alike, and the aspect of 0.5 scales neither of them nor
    // the direction.
    ExpectPosition(m, 0.8f, 0.8f, 0.2f);
    Emission want = PatternDirection(Routine::Angles, 0, 0.5f * 30, 3.1416f, 0, 0, 1.0f);
    ExpectDirection(m, want.dx, want.dy, want.dz);
}

TEST_F(CircleEmitter, SegmentScaleTrackSetsTheWorkingCount) {
    IEmitter2* e = Make("Circle");
    IEmitterClient* c = Client(e);
    SetF(e, "EmitRange", 180);
    SetF(e, "Segment", 10);
    float half = 0.5f, tiny = 0.05f;
    ASSERT_TRUE(c->AddKey("LK-SegmentScale", 0.0f, &half));
    UpdateAt(e, 1000);
    // Five points: index 5 is point 0 again; the count as set is unchanged.
    Emission a = Emit(e, 0), b = Emit(e, 5);
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.dx, b.dx);
    EXPECT_EQ(GetF(e, "Segment"), 10.0f);
    c->ClearKeys("LK-SegmentScale");
    // 10 * 0.05 is only half a point, yet the working count does not fall below one.
    c->AddKey("LK-SegmentScale", 0.0f, &tiny);
    UpdateAt(e, 2000);
    EXPECT_FLOAT_EQ(Emit(e, 0).x, Emit(e, 1).x);  // one point
    // Between two keys GetKeyAtTime answers the interpolated scale.
    float one = 1.0f, got = 0;
    c->AddKey("LK-SegmentScale", 1.0f, &one);
    // Halfway from 0.05 to 1.0 is 0.525. The call answers false for a track without keys, as the
    // two checks below show.
    EXPECT_TRUE(c->GetKeyAtTime("LK-SegmentScale", 0.5f, &got));
    EXPECT_FLOAT_EQ(got, 0.525f);
    float pos[6];
    EXPECT_FALSE(c->GetKeyAtTime("LK-Position", 0.5f, pos));
    c->ClearKeys("LK-SegmentScale");
    EXPECT_FALSE(c->GetKeyAtTime("LK-SegmentScale", 0.5f, &got));
    // With no timeline the working count stays as it was.
    c->AddKey("LK-SegmentScale", 0.0f, &half);
    // If the key of 0.5 were applied, there would be five points again and indices 0 and 1 would
    // differ in x.
    host.SetTrackDurationMs(0);
    host.SetEffectDurationMs(0);
    UpdateAt(e, 3000);
    EXPECT_FLOAT_EQ(Emit(e, 0).x, Emit(e, 1).x);
}

TEST_F(CircleEmitter, FrameSizeChangeRebuildsWithTheNewAspect) {
    IEmitter2* e = Make("Circle");
    SetF(e, "EmitAngle", 30);
    UpdateAt(e, 0);
    float y1 = Emit(e, 0).y;
    host.SetAspectFactor(2.0f);
    UpdateAt(e, 40);
    EXPECT_FLOAT_EQ(Emit(e, 0).y, y1);  // nothing the ring depends on changed
    // A new aspect alone leaves the ring as built; the changed frame size makes the next update
    // pick up the factor 2.0.
    host.SetFrameSize(32, 32);
    UpdateAt(e, 80);
    auto p = RingPoint(0, 1, 30, 0, 0.3f, 2.0f);
    EXPECT_FLOAT_EQ(Emit(e, 0).y, 0.5f + p.second);
}

TEST_F(CircleEmitter, SavesSegmentAsSet) {
    IEmitter2* e = Make("Circle");
    SetF(e, "Segment", 8);
    float quarter = 0.25f;
    // The scale brings the working count to 2, but the file must hold the 8 that was set, or each
    // save and load would shrink the ring.
    Client(e)->AddKey("LK-SegmentScale", 0.0f, &quarter);
    UpdateAt(e, 0);
    std::string text = SaveXml(e);
    EXPECT_NE(text.find("<EmitterAttribExt Radius=\"0.300000\" IsEdgeOnly=\"1\" IsSequential=\"0\" Segment=\"8\" />"),
              std::string::npos)
        << text;
    EXPECT_EQ(Occurrences(text, "<LK-SegmentScale "), 1u);
    // An old element without "Radius" loads a ring of radius 0.
    LoadXml(e, "<Emitter><EmitterAttribExt IsEdgeOnly=\"1\"/></Emitter>");
    EXPECT_EQ(GetF(e, "Radius"), 0.0f);
    EXPECT_EQ(GetF(e, "Segment"), 1.0f);
}
