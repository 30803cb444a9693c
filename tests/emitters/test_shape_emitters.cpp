// What the six shape emitters share: creation through the registered
// creator, construction notifications, names, clone, settings round trips,
// keyframe access by name, position tracks over the track duration, and the
// bounds of counts.
#include <cmath>
#include <cstring>
#include <limits>

#include "EmitterCircle.h"
#include "EmitterCylinder.h"
#include "emitters/EmitterFixture.h"
#include "EmitterLine.h"
#include "EmitterPoint.h"
#include "EmitterRectangle.h"
#include "EmitterSphere.h"
#include "FrameLoop.h"
#include "ShapeEmitter.h"
#include "support/TestKinds.h"

namespace {

// One row per kind, telling the shared tests what to expect and which parts to skip.
struct KindCase {
    const char* type;
    const char* classType;
    int ownNotifications;  // SetValue defaults of the kind, after the base's sixteen
    bool hasTracks;
    // Whether GetValue answers CurrentPosX, CurrentPosY and CurrentPosZ. The line has tracks but
    // does not answer these, so this is kept apart from hasTracks.
    bool answersCurrentPos;
    const char* segmentName;  // a count the kind answers, or null
};

// The order of the rows matters: the count tests at the INSTANTIATE lines pick their rows by
// index, so a row put in the middle shifts that choice.
const KindCase kKinds[] = {
    {"Point", CEmitterPoint::GetClassTypeName(), 0, true, true, "Segment"},
    {"Line", CEmitterLine::GetClassTypeName(), 0, true, false, "Segment"},
    {"Rectangle", CEmitterRectangle::GetClassTypeName(), 1, false, false, nullptr},
    {"Circle", CEmitterCircle::GetClassTypeName(), 2, true, true, "Segment"},
    {"Sphere", CEmitterSphere::GetClassTypeName(), 2, true, true, "Segment"},
    {"Cylinder", CEmitterCylinder::GetClassTypeName(), 3, true, true, "Segment"},
};

class ShapeEmitters : public EmitterFixture, public ::testing::WithParamInterface<KindCase> {};

// Becomes part of the test name, where googletest accepts letters and digits and wants each name
// once, so a new row needs a type that fits.
std::string KindName(const ::testing::TestParamInfo<KindCase>& info) { return info.param.type; }

}  // namespace

TEST_P(ShapeEmitters, CreatedByTheRegisteredCreatorWithItsNotifications) {
    const KindCase& k = GetParam();
    EXPECT_STREQ(k.type, k.classType);
    host.ResetNotifyCount();
    IEmitter2* e = Make(k.type);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetTypeName(), k.type);
    // The count was reset just before Make, so it holds the construction alone: 16 for a point, 16
    // + 3 = 19 for a cylinder.
    EXPECT_EQ(host.NotifyCount(), 16 + k.ownNotifications);
    // Base defaults are in place and the emitter sits at the centre.
    EXPECT_EQ(GetF(e, "PosX"), 0.5f);
    EXPECT_EQ(GetI(e, "RenderStyleMode"), 1);
    // The client table reaches the same values, with one notification.
    host.ResetNotifyCount();
    float range = 12;
    EXPECT_TRUE(Client(e)->SetValue("EmitRange", &range));
    EXPECT_EQ(host.NotifyCount(), 1);
    EXPECT_EQ(GetF(e, "EmitRange"), 12.0f);
    if (k.answersCurrentPos) {
        UpdateAt(e, 0);
        EXPECT_EQ(GetF(e, "CurrentPosX"), 0.5f);
        EXPECT_EQ(GetF(e, "CurrentPosY"), 0.5f);
        EXPECT_EQ(GetF(e, "CurrentPosZ"), 0.0f);
        float v = 1;
        // The current position is an output of the update and cannot be set by name.
        EXPECT_FALSE(e->SetValue("CurrentPosX", &v));
    } else {
        EXPECT_FALSE(Answers(e, "CurrentPosX"));
    }
}

TEST_P(ShapeEmitters, UnknownNamesAndNullArgumentsChangeNothing) {
    IEmitter2* e = Make(GetParam().type);
    host.ResetNotifyCount();
    float v = 3;
    EXPECT_FALSE(e->SetValue("NoSuchValue", &v));
    EXPECT_FALSE(e->SetValue("segment", &v));  // names are case-sensitive
    EXPECT_FALSE(e->SetValue(nullptr, &v));
    EXPECT_FALSE(e->SetValue("PosX", nullptr));
    EXPECT_FALSE(e->GetValue("NoSuchValue", &v, 0));
    EXPECT_FALSE(e->GetValue("PosX", nullptr, 0));
    EXPECT_EQ(host.NotifyCount(), 0);
    // An unknown track reads as one without keys, not as an error; adding a key to it is refused
    // without a notification.
    EXPECT_EQ(Client(e)->GetKeyCount("LK-NoSuchTrack"), 0);
    EXPECT_FALSE(Client(e)->AddKey("LK-NoSuchTrack", 0.5f, &v));
    EXPECT_EQ(host.NotifyCount(), 0);
}

// The kinds that answer a count (the rectangle's are tested with its points).
class ShapeEmitterCounts : public ShapeEmitters {};

TEST_P(ShapeEmitterCounts, CountsFromNaNHugeOrNegativeValuesAreBounded) {
    const KindCase& k = GetParam();
    IEmitter2* e = Make(k.type);
    // The bound has to come before the conversion to int, since converting a float that does not
    // fit is undefined in C++. Fractions are cut off first and the minimum applied after: 2.9
    // gives 2, while 0.4 gives 0 and so 1.
    const struct {
        float in;
        float out;
    } cases[] = {
        {2.9f, 2}, {0.4f, 1}, {0.0f, 1}, {-3.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 1},
        {1e30f, static_cast<float>(kMaxEmitSegments)}, {-1e30f, 1},
        // A value that is not finite takes the row's fallback (0, so at least 1).
        {std::numeric_limits<float>::infinity(), 1},
    };
    for (const auto& c : cases) {
        SetF(e, k.segmentName, c.in);
        EXPECT_EQ(GetF(e, k.segmentName), c.out) << c.in;
    }
    // The same bound holds for a settings document.
    IEmitter2* loaded = Make(k.type);
    std::string text = SaveXml(e);
    const std::string attr = std::string(k.segmentName) + "=\"";
    // The search starts at EmitterAttribExt, so an attribute of an earlier element cannot match.
    size_t at = text.find(attr, text.find("EmitterAttribExt"));
    ASSERT_NE(at, std::string::npos) << text;
    size_t end = text.find('"', at + attr.size());
    for (const char* value : {"1e30", "nan", "-7", "#FFFFFFFF"}) {
        // Keeps the text up to and including the opening quote, puts in the new value and goes on
        // from the closing quote.
        std::string doc = text.substr(0, at + attr.size()) + value + text.substr(end);
        LoadXml(loaded, doc);
        float got = GetF(loaded, k.segmentName);
        // Only the range is checked, not what each text is read as. A NaN that got through would
        // fail too, because it compares false with any bound.
        EXPECT_GE(got, 1.0f) << value;
        EXPECT_LE(got, static_cast<float>(kMaxEmitSegments)) << value;
    }
}

TEST_P(ShapeEmitters, SettingsRoundTripThroughADocument) {
    const KindCase& k = GetParam();
    IEmitter2* e = Make(k.type);
    SetF(e, "EmitAngle", 30);
    SetF(e, "EmitRange", 45);
    SetF(e, "PosZ", 0.25f);
    if (k.segmentName) SetF(e, k.segmentName, 6);
    if (k.hasTracks) {
        EXPECT_TRUE(Client(e)->AddKey("LK-Position", 0.0f, CurveKey(0, 0).data()));
        EXPECT_TRUE(Client(e)->AddKey("LK-Position", 1.0f, CurveKey(0.1f, -0.2f).data()));
    }
    std::string text = SaveXml(e);
    EXPECT_EQ(Occurrences(text, "<EmitterAttribExt"), 1u) << text;
    IEmitter2* loaded = Make(k.type);
    LoadXml(loaded, text);
    // Comparing whole texts covers each attribute and key that is saved. A value missing from both
    // texts would still compare equal, which is why some are also read back below.
    EXPECT_EQ(SaveXml(loaded), text);
    EXPECT_EQ(GetF(loaded, "EmitRange"), 45.0f);
    if (k.segmentName) {
        EXPECT_EQ(GetF(loaded, k.segmentName), 6.0f);
    }
    if (k.hasTracks) {
        EXPECT_EQ(Client(loaded)->GetKeyCount("LK-Position"), 2);
    }
}

TEST_P(ShapeEmitters, CloneIsAnEqualIndependentCopy) {
    const KindCase& k = GetParam();
    host.SetParticleCreator(&CreateTestFactory);
    IEmitter2* e = Make(k.type);
    SetF(e, "EmitRange", 60);
    if (k.segmentName) SetF(e, k.segmentName, 5);
    if (k.hasTracks) Client(e)->AddKey("LK-Position", 0.5f, CurveKey(0.1f, 0.1f).data());
    IParticleFactory2* factory = CreateAttachedFactory(e, CTestFactory::GetClassTypeName());
    ASSERT_NE(factory, nullptr);
    UpdateAt(e, 1000);

    IEmitter2* copy = e->Clone();
    ASSERT_NE(copy, nullptr);
    host.OwnEmitter(copy);
    EXPECT_EQ(SaveXml(copy), SaveXml(e));
    // The copy is updated to the same time as the source, so that both emit from the same point of
    // the track.
    UpdateAt(copy, 1000);
    for (int i = 0; i < 6; ++i) {
        // The script is set again before each of the two emissions, so both see the same draws.
        // Without it the second would get whatever came next, and kinds that draw would differ.
        host.Random().Script({0.25f, 0.75f, 0.5f});
        Emission a = Emit(e, i);
        host.Random().Script({0.25f, 0.75f, 0.5f});
        Emission b = Emit(copy, i);
        // Compares bytes, which is stricter than comparing floats: 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << i;
    }
    // The copy's factories are the host's copies, not the source's.
    ASSERT_EQ(copy->GetParticleFactoryCount(), 1);
    IParticleFactory2* copied = nullptr;
    copy->GetParticleFactory(0, &copied);
    EXPECT_NE(copied, nullptr);
    EXPECT_NE(copied, factory);
    // The copy's tracks name the copy as their owner.
    if (std::strcmp(k.type, "Point") == 0) {
        EXPECT_EQ(static_cast<CEmitterPoint*>(copy)->m_PositionTrack.GetOwnerEmitter(), copy);
        EXPECT_EQ(static_cast<CEmitterPoint*>(e)->m_PositionTrack.GetOwnerEmitter(), e);
    }
    // Independent: changing the copy leaves the source alone.
    SetF(copy, "EmitRange", 10);
    EXPECT_EQ(GetF(e, "EmitRange"), 60.0f);
    if (k.hasTracks) {
        // Clearing the copy's track must leave the source's single key in place, so the two cannot
        // share key storage.
        Client(copy)->ClearKeys("LK-Position");
        EXPECT_EQ(Client(e)->GetKeyCount("LK-Position"), 1);
    }
}

TEST_P(ShapeEmitters, RunsThroughTheHostFrameLoop) {
    const KindCase& k = GetParam();
    host.SetParticleCreator(&CreateTestFactory);
    IEmitter2* e = Make(k.type);
    if (k.segmentName) SetF(e, k.segmentName, 4);
    if (std::strcmp(k.type, "Cylinder") == 0) SetI(e, "ParticlesPerFrame", 1);
    ASSERT_NE(CreateAttachedFactory(e, CTestFactory::GetClassTypeName()), nullptr);
    FrameLoop loop(host);
    loop.Run(0, 400);
    EXPECT_GT(loop.FramesRun(), 5);
    // Without a particle the loop below would pass without checking anything.
    ASSERT_FALSE(host.Particles().empty());
    // Every particle started where the emitter places its index (the
    // scripted source answers 0.5 to every draw, so the places repeat).
    for (IParticle* p : host.Particles()) {
        auto* particle = static_cast<CTestParticle*>(p);
        float x, y, z;
        // Asks by the index the particle was started with, not by its place in the host's list.
        e->GetEmitPosition(particle->initIndex, &x, &y, &z);
        EXPECT_FLOAT_EQ(particle->m_Z, z);
        EXPECT_TRUE(std::isfinite(particle->m_X) && std::isfinite(particle->m_Y));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShapeEmitters, ::testing::ValuesIn(kKinds), KindName);
// Leaves out row 2, the rectangle: its segmentName is null, and building a std::string from null
// is undefined.
INSTANTIATE_TEST_SUITE_P(Kinds, ShapeEmitterCounts,
                         ::testing::Values(kKinds[0], kKinds[1], kKinds[3], kKinds[4], kKinds[5]), KindName);

// ---------------------------------------------------------------------------
// Keyframe access and position tracks (every kind with tracks).

class ShapeEmitterTracks : public EmitterFixture, public ::testing::WithParamInterface<const char*> {};

// Follows one key through its life and counts notifications on the way: accepted changes notify,
// reads and refused calls do not.
TEST_P(ShapeEmitterTracks, KeyOperationsByName) {
    IEmitter2* e = Make(GetParam());
    IEmitterClient* c = Client(e);
    host.ResetNotifyCount();
    EXPECT_TRUE(c->AddKey("LK-Position", 0.5f, CurveKey(0.1f, 0.2f).data()));
    // A key at a taken time is accepted and notifies, yet the first key's value stays, as the
    // count of 1 and the value 0.1 show.
    EXPECT_TRUE(c->AddKey("LK-Position", 0.5f, CurveKey(0.9f, 0.9f).data()));  // time taken: kept
    EXPECT_EQ(host.NotifyCount(), 2);
    EXPECT_EQ(c->GetKeyCount("LK-Position"), 1);
    float value[6] = {0};
    EXPECT_TRUE(c->GetKeyAtTime("LK-Position", 0.5f, value));
    EXPECT_EQ(value[0], 0.1f);
    EXPECT_FALSE(c->GetKeyAtTime("LK-Position", 0.25f, value));
    float time = 0;
    EXPECT_TRUE(c->GetKeyByIndex("LK-Position", 0, &time, value));
    EXPECT_EQ(time, 0.5f);
    EXPECT_FALSE(c->GetKeyByIndex("LK-Position", 1, &time, value));
    EXPECT_FALSE(c->GetKeyByIndex("LK-Position", -1, &time, value));
    float x = 0, y = 0;
    // With a single key at 0.5 its value holds for the whole range 0..1, ends included. Outside
    // that range, or without keys, there is no answer.
    EXPECT_TRUE(c->EvaluatePosition(1.0f, &x, &y));
    EXPECT_FLOAT_EQ(x, 0.1f);
    EXPECT_FALSE(c->EvaluatePosition(1.01f, &x, &y));
    EXPECT_FALSE(c->EvaluatePosition(-0.01f, &x, &y));
    EXPECT_FALSE(c->RemoveKeyByIndex("LK-Position", 1));
    EXPECT_TRUE(c->RemoveKeyByIndex("LK-Position", 0));
    EXPECT_FALSE(c->RemoveKeyByIndex("LK-Position", 0));
    EXPECT_FALSE(c->EvaluatePosition(0.5f, &x, &y));
    EXPECT_TRUE(c->ClearKeys("LK-Position"));
    // Two adds, one successful removal and the clear make 4. The clear ran on an empty track and
    // still counts.
    EXPECT_EQ(host.NotifyCount(), 4);
}

TEST_P(ShapeEmitterTracks, PositionFollowsTheTracksOverTheTrackDurationAndLoops) {
    IEmitter2* e = Make(GetParam());
    IEmitterClient* c = Client(e);
    SetF(e, "PosZ", 1.0f);
    c->AddKey("LK-Position", 0.0f, CurveKey(0, 0).data());
    c->AddKey("LK-Position", 1.0f, CurveKey(0.2f, -0.1f).data());
    float z0 = 0, z1 = 2;
    // The second add runs only if the first was accepted. A kind that refuses depth keys, like the
    // cylinder, gets false here and its depth is not compared.
    const bool depthKeys = c->AddKey("LK-PositionZ", 0.0f, &z0) && c->AddKey("LK-PositionZ", 1.0f, &z1);
    // A curve whose handles lie on its points passes the middle at u = 0.5.
    const struct {
        int trackMs, effectMs, t;
        float x, y, z;
    } cases[] = {
        {10000, 10000, 5000, 0.6f, 0.45f, 2.0f},
        {10000, 10000, 15000, 0.6f, 0.45f, 2.0f},  // u = 1.5 wraps to 0.5
        {10000, 10000, 10000, 0.7f, 0.4f, 3.0f},   // the last key
        {0, 20000, 10000, 0.6f, 0.45f, 2.0f},      // the effect duration stands in
        {0, 0, 5000, 0.5f, 0.5f, 1.0f},            // no timeline: the base position
    };
    for (const auto& k : cases) {
        host.SetTrackDurationMs(k.trackMs);
        host.SetEffectDurationMs(k.effectMs);
        UpdateAt(e, k.t);
        // The line answers no CurrentPos; its single point shows it.
        Emission m;
        if (std::strcmp(GetParam(), "Line") == 0) {
            float xy[2] = {0, 0};
            LinePointData first = {0, 0, 0};
            ASSERT_TRUE(e->SetData("RemovePoint", &first));
            ASSERT_TRUE(e->SetData("RemovePoint", &first));
            // The offset (0, 0) puts the added point right on the line's current position, so
            // index 0 reads that position.
            ASSERT_TRUE(e->SetData("AddPoint", xy));
            e->GetEmitPosition(0, &m.x, &m.y, &m.z);
        } else {
            m.x = GetF(e, "CurrentPosX");
            m.y = GetF(e, "CurrentPosY");
            m.z = GetF(e, "CurrentPosZ");
        }
        EXPECT_NEAR(m.x, k.x, 1e-6f) << k.t << " " << k.trackMs;
        EXPECT_NEAR(m.y, k.y, 1e-6f) << k.t << " " << k.trackMs;
        if (depthKeys) {
            EXPECT_NEAR(m.z, k.z, 1e-6f) << k.t << " " << k.trackMs;
        }
    }
}

TEST_P(ShapeEmitterTracks, DepthKeysSurviveASaveAndLoad) {
    IEmitter2* e = Make(GetParam());
    // The cylinder offers no key operation for its depth track; a document
    // fills it.
    std::string text = SaveXml(e);
    size_t close = text.find("</Emitter>");
    ASSERT_NE(close, std::string::npos);
    // Inserted just before the closing tag, so the keys become children of the root element like
    // the saved ones.
    text.insert(close, "<LK-PositionZ Pos=\"0.000000\" C1=\"0.500000\"/><LK-PositionZ Pos=\"1.000000\" C1=\"1.500000\"/>");
    IEmitter2* loaded = Make(GetParam());
    LoadXml(loaded, text);
    float z = 0;
    EXPECT_TRUE(Client(loaded)->EvaluatePositionZ(1.0f, &z));
    EXPECT_FLOAT_EQ(z, 1.5f);
    std::string saved = SaveXml(loaded);
    EXPECT_EQ(Occurrences(saved, "<LK-PositionZ"), 2u) << saved;
    IEmitter2* again = Make(GetParam());
    LoadXml(again, saved);
    // The first load was checked at time 1 and this one at time 0, so both keys are covered, and
    // this one has also been through a save.
    EXPECT_TRUE(Client(again)->EvaluatePositionZ(0.0f, &z));
    EXPECT_FLOAT_EQ(z, 0.5f);
}

// The rectangle is left out because it has no tracks.
INSTANTIATE_TEST_SUITE_P(Kinds, ShapeEmitterTracks,
                         ::testing::Values("Point", "Line", "Circle", "Sphere", "Cylinder"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Uses the fixture class directly and makes no emitter, since these are free functions on
// integers.
TEST_F(EmitterFixture, WrapIndexIsAFloorModulo) {
    EXPECT_EQ(WrapIndex(5, 4), 1);
    EXPECT_EQ(WrapIndex(-1, 4), 3);
    EXPECT_EQ(WrapIndex(-4, 4), 0);
    // C++ division cuts toward zero, so -5 % 4 is -1 and needs 4 added to give 3. For INT32_MIN
    // and 7 the remainder is -2, which gives 5.
    EXPECT_EQ(WrapIndex(-5, 4), 3);
    EXPECT_EQ(WrapIndex(INT32_MIN, 7), ((INT32_MIN % 7) + 7) % 7);
    // Plain -1 / 4 would be 0; rounding down gives -1. An exact division such as -4 / 4 must not
    // be lowered further.
    EXPECT_EQ(FloorDiv(-1, 4), -1);
    EXPECT_EQ(FloorDiv(-4, 4), -1);
    EXPECT_EQ(FloorDiv(7, 4), 1);
    // The product would overflow a signed int, which is undefined in C++, so the result stops at
    // INT32_MAX.
    EXPECT_EQ(SaturatingProduct(INT32_MAX, 3), INT32_MAX);
    EXPECT_EQ(SaturatingProduct(3, 4), 12);
}
