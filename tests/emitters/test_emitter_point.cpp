/*
 * Checks the position and direction that the "Point" emitter gives for a particle index. Values
 * are set by name, an update carries the base position into the current one, and directions are
 * compared with what PatternDirection computes from the same angles. With IsSequential at 1 the
 * index picks the direction, otherwise a random draw does, so the tests script the random source
 * and count its draws. The last two tests cover loading and saving settings.
 */
#include "emitters/EmitterFixture.h"

namespace {

class PointEmitter : public EmitterFixture {};

}  // namespace

TEST_F(PointEmitter, DefaultsEmitFromTheCentre) {
    IEmitter2* e = Make("Point");
    EXPECT_EQ(GetF(e, "Segment"), 10.0f);
    EXPECT_EQ(GetI(e, "IsSequential"), 0);
    UpdateAt(e, 0);
    for (int i : {0, 1, 99}) ExpectPosition(Emit(e, i), 0.5f, 0.5f, 0.0f);
    SetF(e, "PosX", 0.25f);
    UpdateAt(e, 40);
    EXPECT_EQ(GetF(e, "CurrentPosX"), 0.25f);
}

TEST_F(PointEmitter, SequentialDirectionsStepThroughTheRange) {
    IEmitter2* e = Make("Point");
    host.SetAspectFactor(0.75f);
    SetI(e, "IsSequential", 1);
    SetF(e, "Segment", 4);
    SetF(e, "EmitRange", 90);
    SetF(e, "EmitRangeZ", 20);
    const u64 drawsBefore = host.Random().DrawCount();
    // Offsets 0, 45, 90, 135 degrees, then again from 0; a negative index
    // wraps like a floor modulo (-1 is step 3).
    const struct {
        int index;
        float f;
    } cases[] = {{0, 0.0f}, {1, 0.25f}, {2, 0.5f}, {3, 0.75f}, {4, 0.0f}, {-1, 0.75f}, {-4, 0.0f}};
    for (const auto& c : cases) {
        // The step's share is taken of twice the set range, for both angles: step 1 of 4 gives
        // 0.25 * 2 * 90 = 45 degrees and a depth angle of 0.25 * 2 * 20 = 10.
        Emission expected = PatternDirection(Routine::Angles, 0, c.f * 2.0f * 90, 3.1416f, 0, c.f * 2.0f * 20, 0.75f);
        ExpectDirection(Emit(e, c.index), expected.dx, expected.dy, expected.dz);
    }
    EXPECT_EQ(host.Random().DrawCount(), drawsBefore);
}

TEST_F(PointEmitter, RandomDirectionsDrawOncePerParticle) {
    IEmitter2* e = Make("Point");
    host.SetAspectFactor(2.0f);
    SetF(e, "EmitAngle", 90);
    SetF(e, "EmitRange", 30);
    SetF(e, "EmitAngleZ", 10);
    SetF(e, "EmitRangeZ", 40);
    for (float r : {0.0f, 0.25f, 0.9f}) {
        host.Random().Script({r});
        host.Random().ResetDrawCount();
        // One draw r serves both offsets, mapped from 0..1 to minus range..plus range: r = 0.25
        // gives -15 degrees and -20 in depth, r = 0.9 gives 24 and 32.
        Emission expected = PatternDirection(Routine::Angles, 90, (2 * r - 1) * 30, 3.1416f, 10, (2 * r - 1) * 40, 2.0f);
        Emission got = Emit(e, 7);
        ExpectDirection(got, expected.dx, expected.dy, expected.dz);
        EXPECT_EQ(host.Random().DrawCount(), 1u);
    }
}

TEST_F(PointEmitter, FlatEmitterUsesThePlaneRoutine) {
    IEmitter2* e = Make("Point");
    // An "EmitterAttrib" without "PosZ" makes the emitter flat.
    std::string text = SaveXml(e);
    size_t at = text.find(" PosZ=\"");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 7 characters long, so at + 7 is the first character of the value and
    // the quote found from there closes it. The erased span is the whole attribute with its
    // leading space.
    text.erase(at, text.find('"', at + 7) + 1 - at);
    LoadXml(e, text);
    SetF(e, "EmitRange", 50);
    host.Random().Script({0.8f});
    // The scripted 0.8 becomes an offset of (2 * 0.8 - 1) * 50 = 30 degrees, with both depth
    // angles 0.
    Emission expected = PatternDirection(Routine::XY, 0, (2 * 0.8f - 1) * 50, 3.1416f, 0, 0, 1.0f);
    Emission got = Emit(e, 0);
    ExpectDirection(got, expected.dx, expected.dy, expected.dz);
}

TEST_F(PointEmitter, LoadWithoutExtElementKeepsValues) {
    IEmitter2* e = Make("Point");
    SetI(e, "IsSequential", 1);
    SetF(e, "Segment", 3);
    LoadXml(e, "<Emitter><EmitterAttrib PosX=\"0.1\"/></Emitter>");
    EXPECT_EQ(GetI(e, "IsSequential"), 1);
    EXPECT_EQ(GetF(e, "Segment"), 3.0f);
    EXPECT_FLOAT_EQ(GetF(e, "PosX"), 0.1f);
    // An element without "Segment" reads 0, which stores 1.
    LoadXml(e, "<Emitter><EmitterAttribExt IsSequential=\"0\"/></Emitter>");
    EXPECT_EQ(GetF(e, "Segment"), 1.0f);
    EXPECT_EQ(GetI(e, "IsSequential"), 0);
}

TEST_F(PointEmitter, SavesItsElementsInOrder) {
    IEmitter2* e = Make("Point");
    float z = 0.5f;
    // The depth key is added first, so the order checked below comes from the save and not from
    // the order of adding.
    Client(e)->AddKey("LK-PositionZ", 0.25f, &z);
    Client(e)->AddKey("LK-Position", 0.0f, CurveKey(0.1f, 0.2f).data());
    std::string text = SaveXml(e);
    EXPECT_NE(text.find("<EmitterAttribExt IsSequential=\"0\" Segment=\"10\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<LK-Position Pos=\"0.000000\" C1=\"0.100000\" C2=\"0.200000\" X=\"0.100000\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<LK-PositionZ Pos=\"0.250000\" C1=\"0.500000\" />"), std::string::npos) << text;
    // The trailing space in the searched name keeps "<EmitterAttrib " from matching
    // "<EmitterAttribExt", and "<LK-Position " from matching "<LK-PositionZ".
    EXPECT_LT(text.find("<EmitterAttrib "), text.find("<EmitterAttribExt"));
    EXPECT_LT(text.find("<EmitterAttribExt"), text.find("<LK-Position "));
    EXPECT_LT(text.find("<LK-Position "), text.find("<LK-PositionZ"));
}
