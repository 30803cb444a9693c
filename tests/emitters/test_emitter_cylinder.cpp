/*
 * Checks the cylinder emitter, whose ring lies flat in x and z around a centre, with height in y.
 * The tests cover particle counts, ring geometry and rotation, the drift and track that move the
 * centre, random placement, and the XML form. Most set properties by name and read back an
 * Emission or a current position, with time, aspect and random numbers fed in through the host.
 * Draw order matters, because scripted random values are handed out one after another.
 */
#include "EmitterCylinder.h"
#include "emitters/EmitterFixture.h"
#include "Vector.h"

namespace {

class CylinderEmitter : public EmitterFixture {
protected:
    // Builds a ring spread over the full turn and updates it once at time 0. Set the aspect factor
    // on the host before calling this, as the tests below do.
    IEmitter2* Ring(int segments) {
        IEmitter2* e = Make("Cylinder");
        SetF(e, "EmitRange", 180);
        SetF(e, "Segment", static_cast<float>(segments));
        UpdateAt(e, 0);
        return e;
    }
};

}  // namespace

TEST_F(CylinderEmitter, ParticleCounts) {
    IEmitter2* e = Make("Cylinder");
    EXPECT_EQ(e->GetParticlesPerFrame(), 0);
    EXPECT_EQ(e->GetEmitPointCount(), 0);
    EXPECT_EQ(GetI(e, "IsEdgeOnly"), 1);
    EXPECT_FALSE(Answers(e, "IsSequential"));
    EXPECT_FALSE(Answers(e, "RandomSpace"));
    EXPECT_EQ(GetF(e, "XCenter"), 0.5f);
    SetI(e, "ParticlesPerFrame", 3);
    SetF(e, "Segment", 4);
    EXPECT_EQ(e->GetParticlesPerFrame(), 3);
    // The count is particles per frame times segments: 3 * 4 = 12.
    EXPECT_EQ(e->GetEmitPointCount(), 12);
    SetI(e, "ParticlesPerFrame", INT32_MAX);
    // INT32_MAX * 4 would overflow, so the product is held at INT32_MAX.
    EXPECT_EQ(e->GetEmitPointCount(), INT32_MAX);
    // The cast is unchecked and relies on Make("Cylinder") returning this class.
    EXPECT_FLOAT_EQ(static_cast<CEmitterCylinder*>(e)->GetRadius(), 0.3f);
}

TEST_F(CylinderEmitter, FlatRingKeepsTheCentreHeightWhateverTheAspect) {
    for (float aspect : {1.0f, 0.5f, 1.7f}) {
        host.SetAspectFactor(aspect);
        IEmitter2* e = Ring(4);
        // Starting at -1 checks that a negative index wraps, here to point 3.
        for (int i = -1; i < 4; ++i) {
            Emission m = Emit(e, i);
            EXPECT_NEAR(m.y, 0.5f, 1e-6f);
            float r = std::hypot(m.x - 0.5f, m.z);
            EXPECT_NEAR(r, 0.3f, 1e-5f) << i;
            float d[3];
            int k = ((i % 4) + 4) % 4;
            DirectionFromAnglesXZ(0, static_cast<float>(k) / 4.0f * 2.0f * 180 / 180.0f * 3.1416f, d);
            // The direction is the same unit vector that places the point, so particles leave
            // straight outward from the centre.
            ExpectDirection(m, d[0], d[1], d[2]);
            EXPECT_FLOAT_EQ(m.x, 0.5f + 0.3f * d[0]);
        }
    }
}

TEST_F(CylinderEmitter, RotationsAboutTheCentre) {
    host.SetAspectFactor(0.5f);
    IEmitter2* e = Ring(4);
    SetF(e, "YCenter", 0.5f);
    // Taken before any rotation as the reference for both loops. Index 3 is read below, so the
    // range includes both ends.
    std::vector<Emission> flat = EmitRange(e, 0, 3);
    SetF(e, "RotateXAngle", 90);
    for (int i = 0; i < 4; ++i) {
        Emission m = Emit(e, i);
        EXPECT_NEAR(m.z, 0.0f, 1e-5f);
        // Dividing by the aspect 0.5 undoes the height scaling: a flat depth of 0.3 ends at y =
        // 0.5 - 0.15 = 0.35.
        EXPECT_NEAR((m.y - 0.5f) / 0.5f, -flat[i].z, 1e-5f) << i;  // depth became height, sign turned
    }
    SetF(e, "RotateXAngle", 0);
    SetF(e, "RotateYAngle", 37);
    for (int i = 0; i < 4; ++i) {
        Emission m = Emit(e, i);
        // A turn about the vertical axis may move points around the ring but must keep their
        // height and their distance from the centre.
        EXPECT_NEAR(m.y, flat[i].y, 1e-6f);
        EXPECT_NEAR(std::hypot(m.x - 0.5f, m.z), 0.3f, 1e-5f);
    }
}

TEST_F(CylinderEmitter, VerticalDriftUnlessThePositionTrackHasKeys) {
    IEmitter2* e = Make("Cylinder");
    SetF(e, "VerticalSpeed", 0.1f);
    UpdateAt(e, 2000);
    // 0.5 + 0.1 per second * 2 seconds = 0.7.
    EXPECT_NEAR(GetF(e, "CurrentPosY"), 0.7f, 1e-6f);
    Client(e)->AddKey("LK-Position", 0.0f, CurveKey(0.0f, 0.05f).data());
    UpdateAt(e, 2000);
    // The key's 0.05 is an offset from the centre height; if the drift were still added, the
    // result would be 0.75.
    EXPECT_FLOAT_EQ(GetF(e, "CurrentPosY"), 0.55f);
}

TEST_F(CylinderEmitter, RandomCentreAndSpaceDrawInOrder) {
    IEmitter2* e = Ring(1);
    SetI(e, "RandomCenterPos", 1);
    SetI(e, "RandomSpace", 1);
    SetF(e, "SpaceXRange", 0.2f);
    SetF(e, "SpaceYRange", 0.4f);
    SetF(e, "SpaceZRange", 0.8f);
    SetF(e, "Radius", 0);
    // The first three draws are the centre's x, y and z. The next three shift it by (draw - 0.5) *
    // range, so x is 0.1 + 0.1 = 0.2. The zero radius keeps the ring out of the sums.
    host.Random().Script({0.1f, 0.2f, 0.3f, 1.0f, 0.0f, 0.75f});
    host.Random().ResetDrawCount();
    float x, y, z;
    e->GetEmitPosition(0, &x, &y, &z);
    EXPECT_NEAR(x, 0.1f + 0.5f * 0.2f, 1e-6f);
    EXPECT_NEAR(y, 0.2f - 0.5f * 0.4f, 1e-6f);
    EXPECT_NEAR(z, 0.3f + 0.25f * 0.8f, 1e-6f);
    EXPECT_EQ(host.Random().DrawCount(), 6u);
    SetI(e, "IsEdgeOnly", 0);
    SetF(e, "Radius", 0.1f);
    e->GetEmitPosition(0, &x, &y, &z);
    // With the edge off, the radius is added to x and z around the plain centre, though both
    // random switches are still on.
    EXPECT_FLOAT_EQ(x, 0.6f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    EXPECT_FLOAT_EQ(z, 0.1f);
}

TEST_F(CylinderEmitter, DepthTrackIsLoadedAndSavedButNotKeyable) {
    IEmitter2* e = Make("Cylinder");
    float z = 0.5f;
    // A refused key must leave no trace: the key count stays 0 and the saved text has no such
    // element.
    EXPECT_FALSE(Client(e)->AddKey("LK-PositionZ", 0.0f, &z));
    EXPECT_EQ(Client(e)->GetKeyCount("LK-PositionZ"), 0);
    std::string text = SaveXml(e);
    EXPECT_EQ(Occurrences(text, "<LK-PositionZ"), 0u);  // none: the document is as before
    EXPECT_NE(text.find("<EmitterAttribExt Radius=\"0.300000\" RandomCenterPos=\"0\" IsEdgeOnly=\"1\" "
                        "IsSequential=\"0\" Segment=\"1\" ParticlesPerFrame=\"0\" RandomSpace=\"0\" "),
              std::string::npos)
        << text;
    // A load without XCenter and YCenter reads 0.5 for both.
    LoadXml(e, "<Emitter><EmitterAttribExt/><LK-PositionZ Pos=\"0\" C1=\"0.25\"/></Emitter>");
    EXPECT_EQ(GetF(e, "XCenter"), 0.5f);
    EXPECT_EQ(GetF(e, "YCenter"), 0.5f);
    EXPECT_EQ(GetF(e, "Radius"), 0.0f);
    // The update evaluates the loaded track; CurrentPosZ is read after it.
    UpdateAt(e, 100);
    EXPECT_FLOAT_EQ(GetF(e, "CurrentPosZ"), 0.25f);
    EXPECT_NE(SaveXml(e).find("<LK-PositionZ Pos=\"0.000000\" C1=\"0.250000\" />"), std::string::npos);
}
