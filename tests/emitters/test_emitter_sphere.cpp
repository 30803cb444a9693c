/*
 * Checks the "Sphere" emitter, whose points form a grid of Segment points per ring and VSegment
 * rings, each ring turned about the vertical axis. An index picks a point of a ring and wraps over
 * the whole grid. The tests compute the expected place and direction by hand, or script the random
 * source where the centre, the jitter or the position inside the volume is drawn. Updates matter
 * here, because the centre is settled by them, from a position track or from random draws.
 */
#include "emitters/EmitterFixture.h"
#include "Vector.h"

namespace {

class SphereEmitter : public EmitterFixture {};

}  // namespace

TEST_F(SphereEmitter, NewEmitterHasOnePoint) {
    IEmitter2* e = Make("Sphere");
    EXPECT_EQ(e->GetParticlesPerFrame(), 1);
    EXPECT_EQ(e->GetEmitPointCount(), 1);
    EXPECT_EQ(GetF(e, "VEmitRange"), 180.0f);
    EXPECT_EQ(GetF(e, "HCenterRange"), 1.0f);
    EXPECT_EQ(GetI(e, "RandomCenterPos"), 0);
    EXPECT_FALSE(Answers(e, "IsEdgeOnly"));
}

TEST_F(SphereEmitter, GridIndexingMatchesPositionAndDirection) {
    IEmitter2* e = Make("Sphere");
    host.SetAspectFactor(0.5f);
    SetF(e, "EmitRange", 180);
    SetF(e, "VEmitRange", 90);
    SetF(e, "Segment", 8);
    SetF(e, "VSegment", 4);
    UpdateAt(e, 0);
    EXPECT_EQ(e->GetParticlesPerFrame(), 32);
    EXPECT_EQ(e->GetEmitPointCount(), 32);
    // Index 13: point 5 of row 1 (the scripted 0.5 leaves no jitter).
    auto expected = [](int i, int j) {
        float d[3];
        DirectionFromAnglesXY(0, static_cast<float>(i) / 8.0f * 2.0f * 180 / 180.0f * 3.1416f, d);
        float v = static_cast<float>(j) / 4.0f * 2.0f * 90 / 180.0f * 3.1416f;
        float px = 0.3f * d[0], pz = 0;
        Rotate2D(&px, &pz, v);
        float dx = d[0], dz = d[2];
        Rotate2D(&dx, &dz, v);
        Emission m;
        m.x = px + 0.5f;
        m.y = 0.3f * d[1] * 0.5f + 0.5f;
        m.z = pz;
        m.dx = dx;
        m.dy = d[1] * 0.5f;
        m.dz = dz;
        return m;
    };
    // The grid has 8 * 4 = 32 points, so 45 and -51 both wrap to 13.
    for (int index : {13, 13 + 32, 13 - 64}) {
        Emission want = expected(5, 1), got = Emit(e, index);
        ExpectPosition(got, want.x, want.y, want.z);
        ExpectDirection(got, want.dx, want.dy, want.dz);
    }
}

TEST_F(SphereEmitter, FlatRingAndQuarterTurn) {
    IEmitter2* e = Make("Sphere");
    SetF(e, "EmitRange", 180);
    SetF(e, "Segment", 4);
    SetF(e, "PosZ", 0.3f);
    UpdateAt(e, 0);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Emit(e, i).z, 0.3f);
    float ring1x = Emit(e, 1).x - 0.5f, ring1y = Emit(e, 1).y;
    SetF(e, "VStargAngle", 90);
    // No update comes between the set and this emission, so the set itself must take effect. A
    // quarter turn moves the whole x offset into depth and leaves y as it was.
    Emission m = Emit(e, 1);
    EXPECT_NEAR(m.x, 0.5f, 1e-5f);
    EXPECT_NEAR(m.z - 0.3f, ring1x, 1e-5f);
    EXPECT_FLOAT_EQ(m.y, ring1y);
}

TEST_F(SphereEmitter, RandomCentreIsDrawnEveryUpdate) {
    IEmitter2* e = Make("Sphere");
    SetF(e, "HCenterStartPos", 0.2f);
    SetF(e, "HCenterRange", 0.5f);
    SetF(e, "VCenterStartPos", 0.1f);
    SetF(e, "VCenterRange", 0.2f);
    SetF(e, "Radius", 0);
    SetF(e, "PosZ", 0.4f);
    SetF(e, "RandomCenterPos", 1.0f);  // a positive pattern: on
    EXPECT_EQ(GetI(e, "RandomCenterPos"), 1);
    host.Random().Script({0.5f, 1.0f, 0.5f, 0.5f});
    UpdateAt(e, 0);
    // Radius 0 puts the point on the centre itself: 0.2 + 0.5 * 0.5 = 0.45 and 0.1 + 1.0 * 0.2 =
    // 0.3.
    ExpectPosition(Emit(e, 0), 0.45f, 0.3f, 0.4f);
    host.Random().Script({0.0f, 0.0f, 0.5f, 0.5f});
    UpdateAt(e, 40);
    ExpectPosition(Emit(e, 0), 0.2f, 0.1f, 0.4f);
    // A negative integer switches it off, although it is not zero.
    SetI(e, "RandomCenterPos", -1);
    EXPECT_EQ(GetI(e, "RandomCenterPos"), 0);
}

TEST_F(SphereEmitter, EdgeOffAndPositionTrack) {
    IEmitter2* e = Make("Sphere");
    Client(e)->AddKey("LK-Position", 0.0f, CurveKey(0.1f, 0.0f).data());
    UpdateAt(e, 0);
    float x0 = Emit(e, 0).x;
    Client(e)->ClearKeys("LK-Position");
    UpdateAt(e, 40);
    EXPECT_NEAR(Emit(e, 0).x, x0 - 0.1f, 1e-6f);  // the grid moved with the centre
    SetI(e, "IsEdgeOnly", 0);
    host.Random().Script({1.0f});
    Emission m = Emit(e, 9);
    // A draw of 1.0 lands a full radius of 0.3 from the centre on each axis: 0.5 + 0.3 for x and
    // y, 0 + 0.3 for depth.
    ExpectPosition(m, 0.8f, 0.8f, 0.3f);
    float d[3], depth[3];
    DirectionFromAnglesXY(0, 0, d);
    DirectionFromAnglesXY(0, 0, depth);
    ExpectDirection(m, d[0], d[1], depth[0]);
}

TEST_F(SphereEmitter, GridIsBounded) {
    IEmitter2* e = Make("Sphere");
    SetF(e, "Segment", 1e9f);
    SetF(e, "VSegment", 1e9f);
    // The two counts multiplied would be far beyond an int. The lower bound matters as well,
    // because an index cannot be wrapped over zero points.
    EXPECT_LE(e->GetEmitPointCount(), 1 << 20);
    EXPECT_GE(e->GetEmitPointCount(), 1);
    Emission m = Emit(e, -7);
    EXPECT_TRUE(std::isfinite(m.x) && std::isfinite(m.dz));
}
