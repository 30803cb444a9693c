// The spring kind through the host: its values, its motion and bounce step
// by step, Move, life and timeline tracks, settings and copies.
#include <cmath>
#include <string>

#include "XmlDom.h"
#include "particles/SpriteFixture.h"
#include "sprite/ParticleSpring.h"

namespace {

class SpringTest : public SpriteFixture {
protected:
    // A spring thrown from (0.2, 0.5) along +x, no variation, no fade.
    IParticleFactory2* Thrown(float distance, float bounce, float acceleration = 0.0f) {
        IParticleFactory2* f = Spring();
        SetFloat(f, "Distance", distance);
        SetFloat(f, "Bounce", bounce);
        SetFloat(f, "Acceleration", acceleration);
        emitter->x = 0.2f;
        emitter->y = 0.5f;
        return f;
    }
    float X(IParticle* p) { return Describe(p).x; }
    float Y(IParticle* p) { return Describe(p).y; }
    float Z(IParticle* p) { return Describe(p).z; }
    static float Rotation(const DrawRecord& r) {
        float a;
        std::memcpy(&a, &r.rotation, sizeof a);
        return a;
    }
};

TEST_F(SpringTest, DefaultsAndPerFrameValues) {
    host.ResetNotifyCount();
    IParticleFactory2* f = Spring();
    // Five base defaults and sixteen of the spring's, each through SetValue.
    EXPECT_EQ(host.NotifyCount(), 21);
    struct {
        const char* name;
        float value;
    } defaults[] = {{"Distance", 0.35f},      {"DistanceVariation", 0}, {"Speed", 75},     {"SpeedVariation", 0},
                    {"Acceleration", 9},      {"AccelerationVariation", 0}, {"Size", 10}, {"SizeVariation", 0},
                    {"Bounce", 0.4f},         {"RadianSpeed", 0},       {"RadianSpeedVar", 0}, {"FadeInEnd", 0.2f},
                    {"FadeOutStart", 0.8f},   {"Angle", 0},             {"Life", 5000}};
    for (const auto& d : defaults) EXPECT_FLOAT_EQ(GetFloat(f, d.name), d.value) << d.name;
    i32 aligned = 0;
    ASSERT_TRUE(f->GetValue("AlignedCenter", &aligned));
    EXPECT_EQ(aligned, 1);
    int dynamic = 0;
    EXPECT_FALSE(f->GetValue("DynamicImage", &dynamic));
    EXPECT_FALSE(f->SetValue("NoSuchValue", &dynamic));
    EXPECT_STREQ(f->GetTypeName(), "Spring");
    delete f->CreatePropertyDialog(nullptr);  // windowless without a host window

    // 75 % per second with 40 ms frames is 3 % of the frame width per frame,
    // and 9 adds 0.36 % per frame.
    SetFloat(f, "Distance", 0);
    SetFloat(f, "LifeVariation", 0);
    emitter->x = 0.2f;
    IParticle* p = Emit(f);
    float x = 0.2f, v = 0.03f;
    const float a = 0.0036f;
    for (int step = 0; step < 3; ++step) {
        p->Update();
        v += a;
        x += v;
        EXPECT_NEAR(X(p), x, 1e-6f) << step;
    }
    EXPECT_FLOAT_EQ(Y(p), 0.5f);
}

TEST_F(SpringTest, InitDrawsItsSevenRandomNumbersInOrder) {
    for (const WCHAR* path : {u"a.png", u"b.png", u"c.png"}) ServeImage(path, 2, 2, 0xFFFF0000u);
    int handleB = host.RegisterHandleImage(u"b.png", 2, 2);
    IParticleFactory2* f = Thrown(0.0f, 0.4f, 9.0f);
    for (const char* name : {"LifeVariation", "SizeVariation", "SpeedVariation", "AccelerationVariation",
                             "DistanceVariation", "RadianSpeedVar"})
        SetFloat(f, name, 100);
    SetFloat(f, "RadianSpeed", 1);  // 0.04 per frame
    for (const char* path : {"a.png", "b.png", "c.png"}) AddImage(f, path);
    host.Random().Script({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    host.Random().ResetDrawCount();
    IParticle* p = Emit(f);
    EXPECT_EQ(host.Random().DrawCount(), 7u);
    DrawRecord r = Describe(p);
    EXPECT_FLOAT_EQ(r.size, (1.0f * 0.2f + 1.0f) * 10.0f * 0.01f);   // r2
    EXPECT_EQ(r.imageHandle, handleB);                               // r7: 22936 mod 3 = 1
    p->Update();
    float v = 1.0f * 3.0f * 0.01f * 1.3f;                            // r3
    float a = 1.0f * 1.4f * 0.36f * 0.01f;                           // r4
    EXPECT_FLOAT_EQ(X(p), 0.2f + (v + a));
    EXPECT_FLOAT_EQ(Rotation(Describe(p)), 1.6f * 0.04f);            // r6
    // r1: a life of 5500 ms, alive at age 5480, dead at 5520.
    for (int k = 1; k < 137; ++k) p->Update();
    EXPECT_FALSE(p->IsDead());
    p->Update();
    EXPECT_TRUE(p->IsDead());

    // r5: a tether of 1.5 x 0.3 = 0.45 puts a sprite thrown at 0.5 per frame back at 0.45.
    IParticleFactory2* g = Thrown(0.3f, 0.0f);
    SetFloat(g, "DistanceVariation", 100);
    SetFloat(g, "Speed", 1250);  // 0.5 per frame
    host.Random().Script({0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f});
    IParticle* q = Emit(g);
    q->Update();
    EXPECT_FLOAT_EQ(X(q), 0.2f + 0.45f);

    // r7 x 32767.0 is a double product: the float nearest 1 / 32767 gives
    // 0.99999... and picks entry 0, where a float product would round to 1.
    int handleA = host.RegisterHandleImage(u"a.png", 2, 2);
    host.Random().Script({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 32767.0f});
    EXPECT_EQ(Describe(Emit(f)).imageHandle, handleA);
}

TEST_F(SpringTest, SwitchesAndAdditiveAlphaHostCalls) {
    IParticleFactory2* f = Spring();
    float asFloat = 1.0f;
    ASSERT_TRUE(f->SetValue("AlignedCenter", &asFloat));
    i32 raw = 0;
    ASSERT_TRUE(f->GetValue("AlignedCenter", &raw));
    i32 expected;
    std::memcpy(&expected, &asFloat, sizeof expected);
    EXPECT_EQ(raw, expected);

    int notes = host.NotifyCount();
    size_t stages = host.BlendStages().size();
    SetInt(f, "AdditiveAlpha", 2);
    EXPECT_EQ(host.LastBlendHint(), 1);
    ASSERT_EQ(host.BlendStages().size(), stages + 2);
    EXPECT_EQ(host.BlendStages()[stages], 3);
    EXPECT_EQ(host.BlendStages()[stages + 1], 2);
    EXPECT_EQ(host.NotifyCount(), notes + 1);
    EXPECT_TRUE(f->IsAdditiveAlpha());
    SetInt(f, "AdditiveAlpha", 0);
    EXPECT_EQ(host.BlendStages().size(), stages + 2);
    EXPECT_FALSE(f->IsAdditiveAlpha());
}

// Each row: direction, distance, bounce, host aspect factor, and the offset
// from the anchor along the direction after each update.
struct BounceCase {
    const char* name;
    float dx, dy;
    float distance, bounce, aspect;
    std::vector<float> offsets;
    bool restsAtEnd;
};

TEST_F(SpringTest, TetherAndBounceStepByStep) {
    const BounceCase cases[] = {
        // 0.03 per frame; beyond 0.05 it is put back onto 0.05 and reversed x 0.4.
        {"bounce 0.4", 1, 0, 0.05f, 0.4f, 1.0f, {0.03f, 0.05f, 0.038f, 0.026f}, false},
        // Bounce 0 stops it where it meets the tether, for good.
        {"bounce 0", 1, 0, 0.05f, 0.0f, 1.0f, {0.03f, 0.05f, 0.05f, 0.05f}, true},
        // Bounce 1 crosses the anchor to the far side and back, never resting.
        {"bounce 1", 1, 0, 0.05f, 1.0f, 1.0f, {0.03f, 0.05f, 0.02f, -0.01f, -0.04f, -0.05f, -0.02f}, false},
        // The y offset is measured through the aspect factor: 0.06 is 0.03, inside.
        {"aspect y", 0, 1, 0.05f, 0.4f, 2.0f, {0.03f, 0.06f, 0.09f, 0.1f}, false},
    };
    for (const BounceCase& c : cases) {
        host.SetAspectFactor(c.aspect);
        IParticleFactory2* f = Thrown(c.distance, c.bounce);
        emitter->dx = c.dx;
        emitter->dy = c.dy;
        IParticle* p = Emit(f);
        for (size_t k = 0; k < c.offsets.size(); ++k) {
            p->Update();
            float offset = c.dx != 0 ? X(p) - 0.2f : Y(p) - 0.5f;
            EXPECT_NEAR(offset, c.offsets[k], 1e-5f) << c.name << " step " << k;
        }
        if (c.restsAtEnd) {
            float x = X(p);
            p->Update();
            EXPECT_FLOAT_EQ(X(p), x) << c.name;
        }
    }
}

TEST_F(SpringTest, OnlyTheFramePlaneCountsForRest) {
    // Thrown straight into depth: after the bounce only vz is left, so it rests.
    IParticleFactory2* f = Thrown(0.05f, 0.4f);
    emitter->dx = 0;
    emitter->dz = 1;
    IParticle* p = Emit(f);
    for (int k = 0; k < 3; ++k) p->Update();  // z 0.03, 0.06 -> bounce
    float z = Z(p);
    EXPECT_NEAR(z, 0.06f, 1e-6f);  // z is not put back
    EXPECT_FLOAT_EQ(X(p), 0.2f);
    p->Update();
    EXPECT_FLOAT_EQ(Z(p), z);  // at rest
}

TEST_F(SpringTest, SpriteOnItsAnchorWithNegativeTetherStaysFinite) {
    // DistanceVariation -300 with r = 0.5 gives a tether of -0.175; a sprite
    // that does not move has no offset to divide by.
    IParticleFactory2* f = Thrown(0.35f, 0.4f);
    SetFloat(f, "DistanceVariation", -300);
    SetFloat(f, "Speed", 0);
    IParticle* p = Emit(f);
    for (int k = 0; k < 3; ++k) p->Update();
    p->Move(40);
    DrawRecord r = Describe(p);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
    EXPECT_FLOAT_EQ(r.x, 0.2f);
    EXPECT_FLOAT_EQ(r.y, 0.5f);
}

// A host that counts the vertical scales it is asked for, by kind.
class AspectCountingHost : public ReferenceHost {
public:
    int asked[3] = {0, 0, 0};
    float GetAspectFactor(int kind) override {
        if (kind >= 0 && kind < 3) ++asked[kind];
        return ReferenceHost::GetAspectFactor(kind);
    }
};

// Every Update measures the offset from the anchor through the host's
// vertical scale (2), with a tether or without one (Distance 0); Move does
// so while the sprite is in flight.
TEST(SpringTether, OffsetIsMeasuredAtEveryUpdate) {
    for (float distance : {0.0f, 0.35f}) {
        AspectCountingHost host;
        PlacedEmitter* emitter = new PlacedEmitter;
        CParticleSpringFactory* f = new CParticleSpringFactory("Counted", &host);
        f->SetEmitter(emitter);
        f->SetValue("Distance", &distance);
        IParticle* p = f->CreateParticle();
        p->Init(0, 0);
        const int before = host.asked[2];
        for (int k = 0; k < 3; ++k) p->Update();
        EXPECT_EQ(host.asked[2] - before, 3) << distance;
        p->Move(40);
        EXPECT_EQ(host.asked[2] - before, 4) << distance;
        p->Release();
        f->Release();
        emitter->Release();
    }
}

TEST_F(SpringTest, MoveAdvancesByElapsedFramesWithoutBouncing) {
    // No tether: Move (2 frames) goes twice the velocity.
    IParticleFactory2* free = Thrown(0.0f, 0.4f);
    IParticle* p = Emit(free);
    p->Move(80);
    EXPECT_NEAR(X(p), 0.26f, 1e-6f);
    p->Update();
    EXPECT_NEAR(X(p), 0.29f, 1e-6f);

    // With a tether Move puts the sprite back on it but keeps the velocity:
    // the next Update still moves outwards and only then bounces.
    IParticleFactory2* tied = Thrown(0.05f, 0.4f);
    IParticle* q = Emit(tied);
    q->Move(80);
    EXPECT_NEAR(X(q), 0.25f, 1e-6f);
    q->Move(40);
    EXPECT_NEAR(X(q), 0.25f, 1e-6f);
    q->Update();  // 0.28 -> back to 0.25, velocity -0.012
    q->Update();
    EXPECT_NEAR(X(q), 0.238f, 1e-6f);
}

TEST_F(SpringTest, AngleTurnsPerFrameAndWithMove) {
    IParticleFactory2* f = Spring();
    SetFloat(f, "Angle", 0.5f);
    SetFloat(f, "RadianSpeed", 1.0f);  // 0.04 per 40 ms frame
    IParticle* p = Emit(f);
    EXPECT_FLOAT_EQ(Rotation(Describe(p)), 0.5f);
    p->Update();
    EXPECT_NEAR(Rotation(Describe(p)), 0.54f, 1e-6f);
    p->Move(80);
    EXPECT_NEAR(Rotation(Describe(p)), 0.62f, 1e-6f);
    u32 info[5] = {0};
    MakeStatic(f);
    ASSERT_EQ(Client(f)->GetStaticParticleInfo(info), 0);
    float angle;
    std::memcpy(&angle, &info[4], sizeof angle);
    EXPECT_FLOAT_EQ(angle, 0.5f);
}

TEST_F(SpringTest, LifeTracksSetColourSizeAndAngle) {
    host.SetFrameDurationMs(100);
    IParticleFactory2* f = Spring();
    SetFloat(f, "Life", 1000);
    SetFloat(f, "LifeVariation", 0);
    IParticleFactoryClient* c = Client(f);
    float one = 1, three = 3, a0 = 0.25f, a1 = 0.75f;
    float red[4] = {255, 0, 0, 255};
    EXPECT_TRUE(c->AddKey("LK-SizeScale", 0, &one));
    EXPECT_TRUE(c->AddKey("LK-SizeScale", 1, &three));
    EXPECT_TRUE(c->AddKey("LK-Angle", 0, &a0));
    EXPECT_TRUE(c->AddKey("LK-Angle", 1, &a1));
    EXPECT_TRUE(c->AddKey("LK-Color", 0, red));
    EXPECT_TRUE(f->IsKeyframeEnabled());
    IParticle* p = Emit(f);  // keyframes on: the tracks apply at once
    DrawRecord r = Describe(p);
    EXPECT_FLOAT_EQ(r.size, 0.1f);
    EXPECT_FLOAT_EQ(Rotation(r), 0.25f);
    EXPECT_FLOAT_EQ(r.color[0], 1.0f);
    EXPECT_FLOAT_EQ(r.color[1], 0.0f);
    for (int k = 0; k < 5; ++k) p->Update();
    p->ApplyLifeTracks();
    r = Describe(p);
    EXPECT_NEAR(r.size, 0.2f, 1e-6f);
    EXPECT_NEAR(Rotation(r), 0.5f, 1e-6f);
    // The single static particle is no longer static once "LK-Angle" has keys.
    MakeStatic(f);
    EXPECT_FALSE(f->IsSingleStaticParticle());
    EXPECT_TRUE(c->ClearKeys("LK-Angle"));
    EXPECT_TRUE(c->ClearKeys("LK-SizeScale"));
    EXPECT_TRUE(f->IsSingleStaticParticle());
    EXPECT_FALSE(c->AddKey("LK-Nothing", 0, &one));
}

TEST_F(SpringTest, KeyOperationsByTrackName) {
    IParticleFactory2* f = Spring();
    IParticleFactoryClient* c = Client(f);
    float one = 1, two = 2, out = -1, time = -1;
    EXPECT_FALSE(c->AddKey("TK-Nothing", 0, &one));  // unknown, yet keyframes go on
    EXPECT_TRUE(f->IsKeyframeEnabled());
    EXPECT_FALSE(c->EvaluateTrack("LK-Angle", 0.5f, &out));
    EXPECT_FLOAT_EQ(out, -1);
    int notes = host.NotifyCount();
    EXPECT_TRUE(c->AddKey("LK-Angle", 0.5f, &one));
    EXPECT_TRUE(c->AddKey("LK-Angle", 0.5f, &two));  // the first value stays
    EXPECT_EQ(host.NotifyCount(), notes + 2);
    EXPECT_EQ(c->GetKeyCount("LK-Angle"), 1);
    EXPECT_TRUE(c->GetKeyByIndex("LK-Angle", 0, &time, &out));
    EXPECT_FLOAT_EQ(time, 0.5f);
    EXPECT_FLOAT_EQ(out, 1);
    EXPECT_FALSE(c->GetKeyByIndex("LK-Angle", 1, &time, &out));
    EXPECT_FALSE(c->RemoveKeyByIndex("LK-Angle", -1));
    EXPECT_TRUE(c->RemoveKeyByIndex("LK-Angle", 0));
    EXPECT_EQ(c->GetKeyCount("LK-Angle"), 0);
    EXPECT_TRUE(f->IsKeyframeEnabled());  // removing keys does not switch them off
    const char* tracks[] = {"LK-SizeScale", "TK-SizeScale", "TK-SizeVariationScale", "LK-Color",
                            "TK-EmitInterval", "TK-MaxCountScale", "TK-LifeScale", "TK-LifeVariationScale",
                            "TK-SpringDistanceScale", "LK-Angle"};
    float four[4] = {1, 2, 3, 4};
    for (const char* track : tracks) EXPECT_TRUE(c->AddKey(track, 0.25f, four)) << track;
    for (const char* track : tracks) EXPECT_EQ(c->GetKeyCount(track), 1) << track;
}

TEST_F(SpringTest, TimelineTracksScaleWorkingValues) {
    IParticleFactory2* f = Spring();
    IParticleFactoryClient* c = Client(f);
    float half = 0.5f;
    ASSERT_TRUE(c->AddKey("TK-SpringDistanceScale", 0, &half));
    ASSERT_TRUE(c->AddKey("TK-SizeScale", 0, &half));
    f->Update(5000);
    EXPECT_NEAR(GetFloat(f, "Distance"), 0.175f, 1e-6f);
    EXPECT_NEAR(GetFloat(f, "Size"), 5.0f, 1e-6f);

    std::string xml = SavedSettings(f);
    EXPECT_NE(xml.find("Distance=\"0.350000\""), std::string::npos) << xml;

    // With an effect duration of 0 no timeline track applies.
    IParticleFactory2* g = Spring("Other");
    ASSERT_TRUE(Client(g)->AddKey("TK-SpringDistanceScale", 0, &half));
    host.SetEffectDurationMs(0);
    g->Update(5000);
    EXPECT_FLOAT_EQ(GetFloat(g, "Distance"), 0.35f);
}

TEST_F(SpringTest, TimelineEmitIntervalSetsTheRate) {
    struct {
        float interval;
        int frames;  // updates at 0, 40, 80, 120
        size_t particles;
    } cases[] = {{100, 4, 2}, {15, 4, 8}, {0, 4, 0}};
    for (const auto& c : cases) {
        host.ReleaseAll();
        emitter = new PlacedEmitter;
        host.OwnEmitter(emitter);
        IParticleFactory2* f = Spring();
        ASSERT_TRUE(Client(f)->AddKey("TK-EmitInterval", 0, &c.interval));
        for (int k = 0; k < c.frames; ++k) f->Update(40 * k);
        EXPECT_EQ(host.Particles().size(), c.particles) << c.interval;
    }
}

TEST_F(SpringTest, SettingsRoundTrip) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Spring();
    const char* names[] = {"Distance", "DistanceVariation", "Speed",       "SpeedVariation", "Acceleration",
                           "AccelerationVariation", "Size", "SizeVariation", "Bounce",       "RadianSpeed",
                           "RadianSpeedVar", "FadeInEnd", "FadeOutStart", "Angle"};
    float v = 1.25f;
    for (const char* name : names) SetFloat(f, name, v += 0.5f);
    SetInt(f, "AlignedCenter", 0);
    SetInt(f, "AdditiveAlpha", 1);
    ASSERT_TRUE(AddImage(f, "a.png"));
    float key = 2.0f;
    float color[4] = {10, 20, 30, 40};
    Client(f)->AddKey("LK-Color", 0.5f, color);
    Client(f)->AddKey("TK-LifeScale", 0.25f, &key);
    std::string first = SavedSettings(f);
    EXPECT_LT(first.find("ParticleAttribExt"), first.find("<Image"));
    EXPECT_LT(first.find("<Image"), first.find("<LK-Color"));

    IParticleFactory2* g = Spring("Loaded");
    size_t stages = host.BlendStages().size();
    LoadSettingsText(g, first);
    for (const char* name : names) EXPECT_FLOAT_EQ(GetFloat(g, name), GetFloat(f, name)) << name;
    EXPECT_EQ(Client(g)->GetImageCount(), 1);
    EXPECT_EQ(Client(g)->GetKeyCount("LK-Color"), 1);
    EXPECT_EQ(Client(g)->GetKeyCount("TK-LifeScale"), 1);
    EXPECT_TRUE(g->IsKeyframeEnabled());
    // AdditiveAlpha's calls, then the colour keys' (3, 2).
    ASSERT_GE(host.BlendStages().size(), stages + 4);
    EXPECT_EQ(host.BlendStages().back(), 2);
    EXPECT_EQ(SavedSettings(g), first);
}

TEST_F(SpringTest, MissingAttributesTakeTheirFallbacks) {
    IParticleFactory2* f = Spring();
    LoadSettingsText(f, "<Particle><ParticleAttribExt Size=\"20\"/></Particle>");
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 20);
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeInEnd"), 0.2f);
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeOutStart"), 0.8f);
    EXPECT_FLOAT_EQ(GetFloat(f, "Distance"), 0);
    EXPECT_FLOAT_EQ(GetFloat(f, "Bounce"), 0);
    EXPECT_FALSE(f->IsKeyframeEnabled());
}

TEST_F(SpringTest, ClonesKeepTheirOwnImagesAndHandles) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    host.Images().ServeResourceImage("PNG", 7, &MakeImage(2, 2, 0xFF00FF00u)->holder);
    int handle = host.RegisterHandleImage(u"a.png", 2, 2);
    IParticleFactory2* f = Spring();
    ASSERT_TRUE(AddImage(f, "a.png"));
    LoadSettingsText(f, "<Particle><Image ResourceType=\"PNG\" ResourceID=\"7\"/>"
                        "<Image ResourceType=\"PNG\" ResourceID=\"-1\"/></Particle>");
    ASSERT_EQ(Client(f)->GetImageCount(), 2);  // the negative id adds nothing
    int loaded = host.Images().LoadedCount();

    IParticleFactory2* copy = f->Clone();
    ASSERT_NE(copy, nullptr);
    host.OwnFactory(copy);
    EXPECT_EQ(copy->GetParticleCount(), 0);
    EXPECT_EQ(Client(copy)->GetImageCount(), 2);
    // The file and the resource image are both loaded again for the copy.
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 2);
    EXPECT_FLOAT_EQ(GetFloat(copy, "Size"), 0);  // the load found no "ParticleAttribExt"

    // The copy draws its resource image after the source is gone.
    host.ReleaseFactory(f);
    copy->SetEmitter(emitter);
    SetFloat(copy, "Life", 0);
    SetFloat(copy, "Size", 10);
    IParticle* p = Emit(copy);
    p->Update();
    host.ClearFrame(0xFF000000u);
    p->Render(0);
    EXPECT_GT(CountNot(0), 0);

    // A particle's copy holds one more use of the handle; each gives one back.
    // Seven draws per particle; the last picks entry 0, the file with a handle.
    host.Random().Script({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f});
    IParticle* q = Emit(copy);
    ASSERT_EQ(Describe(q).imageHandle, handle);
    int uses = host.HandleUseCount(handle);
    IParticle* twin = q->Clone();
    EXPECT_EQ(host.HandleUseCount(handle), uses + 1);
    twin->Release();
    EXPECT_EQ(host.HandleUseCount(handle), uses);
    host.ReleaseAll();
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
}

}  // namespace
