// The spiral kind through the host: its values and switches, Init's random
// numbers in order, the circle, its radius and rotations step by step, the
// thrown and the attracted centre, Move, life and timeline tracks, settings
// and copies, and one run through the frame loop.
#include <cmath>
#include <cstring>
#include <string>

#include "FrameLoop.h"
#include "particles/SpiralFixture.h"

namespace {

class SpiralTest : public SpiralFixture {
protected:
    IParticleFactory2* Spiral(const char* id = "Spiral") { return CreateAttachedFactory(emitter, "Spiral", id); }
    static i32 GetInt(IParticleFactory2* f, const char* name) {
        i32 v = -12345;
        EXPECT_TRUE(f->GetValue(name, &v)) << name;
        return v;
    }
    static std::string Attr(const std::string& xml, const char* name) {
        std::string key = std::string(" ") + name + "=\"";
        size_t at = xml.find(key);
        if (at == std::string::npos) return "<missing>";
        at += key.size();
        return xml.substr(at, xml.find('"', at) - at);
    }
};

TEST_F(SpiralTest, DefaultsNotificationsAndUnknownNames) {
    host.ResetNotifyCount();
    IParticleFactory2* f = Spiral();
    ASSERT_NE(f, nullptr);
    // Five base defaults and thirty of the spiral's, each through SetValue.
    EXPECT_EQ(host.NotifyCount(), 35);
    EXPECT_STREQ(f->GetTypeName(), "Spiral");
    delete f->CreatePropertyDialog(nullptr);  // windowless without a host window
    struct {
        const char* name;
        float value;
    } floats[] = {{"Speed", 5},
                  {"SpeedVariation", 100},
                  {"Gravity", 0},
                  {"Size", 3},
                  {"SizeVariation", 200},
                  {"RadianSpeed", 0},
                  {"RadianSpeedVar", 0},
                  {"FadeInEnd", 0.2f},
                  {"FadeOutStart", 0.8f},
                  {"Attraction", 0},
                  {"AttractionVar", 0},
                  {"SpiralRadius", 0},
                  {"SpiralRadiusVar", 0.1f},
                  {"SpiralRadiusAccumumlate", 0.01f},
                  {"SpiralRadiusAccumVar", 0.01f},
                  {"SpiralRadian", 0.01f},
                  {"SpiralRadianVar", 0.01f},
                  {"SpiralRadianSpeed", 2},
                  {"SpiralRadianSpeedVar", 1},
                  {"RotateRadianX", 0},
                  {"RotateRadianZVar", 0}};
    for (const auto& d : floats) EXPECT_FLOAT_EQ(GetFloat(f, d.name), d.value) << d.name;
    EXPECT_EQ(GetInt(f, "AlignedCenter"), 1);
    EXPECT_EQ(GetInt(f, "UseNewFormula"), 1);
    EXPECT_EQ(GetInt(f, "AdditiveAlpha"), 0);
    EXPECT_EQ(GetInt(f, "AdjustColorValue"), 0);
    i32 v = 0;
    EXPECT_FALSE(f->GetValue("GetImageFromEmitter", &v));
    EXPECT_FALSE(f->GetValue("DynamicImage", &v));
    int notes = host.NotifyCount();
    EXPECT_FALSE(f->SetValue("NoSuchValue", &v));
    EXPECT_FALSE(f->SetData("NoSuchCommand", &v));
    EXPECT_EQ(host.NotifyCount(), notes);
    // Per-second values keep their per-frame copy from the frame length at the time.
    host.SetFrameDurationMs(20);
    SetFloat(f, "Speed", 50);
    host.SetFrameDurationMs(40);
    EXPECT_FLOAT_EQ(GetFloat(f, "Speed"), 50);
    EXPECT_FLOAT_EQ(Fields(f)->m_SpeedPerFrame, 1.0f);
}

TEST_F(SpiralTest, SwitchesCountOnlyAFirstByteOfOne) {
    IParticleFactory2* f = Spiral();
    float one = 1.0f;
    const u8 firstOne[4] = {1, 7, 0, 0}, two[4] = {2, 0, 0, 0}, secondOne[4] = {0, 1, 0, 0};
    struct {
        const void* value;
        i32 stored;
    } cases[] = {{&one, 0}, {firstOne, 1}, {two, 0}, {secondOne, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(f->SetValue("GetImageFromEmitter", c.value));
        ASSERT_TRUE(f->SetValue("UseNewFormula", c.value));
        EXPECT_EQ(Attr(SavedSettings(f), "GetImageFromEmitter"), std::to_string(c.stored));
        EXPECT_EQ(GetInt(f, "UseNewFormula"), c.stored);
    }
    SetInt(f, "GetImageFromEmitter", 1);
    EXPECT_EQ(Attr(SavedSettings(f), "GetImageFromEmitter"), "1");

    // AdditiveAlpha counts as on for any value but 0, and is kept as passed.
    size_t stages = host.BlendStages().size();
    SetInt(f, "AdditiveAlpha", 2);
    EXPECT_TRUE(f->IsAdditiveAlpha());
    EXPECT_EQ(host.LastBlendHint(), 1);
    ASSERT_EQ(host.BlendStages().size(), stages + 2);
    EXPECT_EQ(host.BlendStages()[stages], 3);
    EXPECT_EQ(host.BlendStages()[stages + 1], 2);
    EXPECT_EQ(Attr(SavedSettings(f), "AdditiveAlpha"), "2");
}

TEST_F(SpiralTest, InitDrawsItsRandomNumbersInOrder) {
    for (const WCHAR* path : {u"a.png", u"b.png", u"c.png"}) ServeImage(path, 2, 2, 0xFFFF0000u);
    int handleC = host.RegisterHandleImage(u"c.png", 2, 2);
    IParticleFactory2* f = Spiral();
    for (const char* path : {"a.png", "b.png", "c.png"}) AddImage(f, path);
    struct {
        const char* name;
        float value;
    } values[] = {{"RotateRadianX", 1},    {"RotateRadianXVar", 2},       {"RotateRadianYVar", 1},
                  {"RotateRadianZVar", 1}, {"SpiralRadian", 0.5f},        {"SpiralRadianVar", 1},
                  {"SpiralRadius", 10},    {"SpiralRadiusVar", 20},       {"SpiralRadiusAccumumlate", 1},
                  {"SpiralRadiusAccumVar", 2}, {"SpiralRadianSpeed", 2},  {"SpiralRadianSpeedVar", 1},
                  {"Size", 10},            {"SizeVariation", 100},        {"SpeedVariation", 100},
                  {"Life", 1000},          {"LifeVariation", 100},        {"RadianSpeed", 1},
                  {"RadianSpeedVar", 100}, {"Attraction", 10},            {"AttractionVar", 100},
                  {"Gravity", 25}};
    for (const auto& v : values) SetFloat(f, v.name, v.value);
    SetInt(f, "RadianSpeedRandomInverse", 1);
    SetInt(f, "AdjustColorValue", -7);
    SetFloat(f, "Z-Order", 3);
    emitter->x = 0.3f;
    emitter->y = 0.4f;
    emitter->z = 0.0f;
    host.Random().Script({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.15f, 0.25f, 0.75f, 0.35f, 0.45f});
    host.Random().ResetDrawCount();
    CParticleSpiral* p = Fields(Emit(f));
    EXPECT_EQ(host.Random().DrawCount(), 14u);

    EXPECT_FLOAT_EQ(p->m_RotateX, 1.0f + 0.1f * 2.0f);
    EXPECT_FLOAT_EQ(p->m_RotateY, 0.2f);
    EXPECT_FLOAT_EQ(p->m_RotateZ, 0.3f);
    EXPECT_FLOAT_EQ(p->m_InitialAngle, 0.5f + 0.4f);
    EXPECT_FLOAT_EQ(p->m_InitialRadius, 10 * 0.01f + 0.5f * 20 * 0.01f);
    EXPECT_FLOAT_EQ(p->m_Radius, p->m_InitialRadius);
    EXPECT_FLOAT_EQ(p->m_RadiusGrowth, 1 * 0.01f + 0.6f * 2 * 0.01f);
    EXPECT_FLOAT_EQ(p->m_AngularSpeed, 40.0f * 2 / 1000 + 40.0f * 0.7f * 1 / 1000);
    EXPECT_FLOAT_EQ(p->m_Size, 1.8f * 10 * 0.01f);
    EXPECT_FLOAT_EQ(p->m_BaseSize, p->m_Size);
    const float vx = 1.0f * 0.2f * 0.01f * 1.9f;
    EXPECT_FLOAT_EQ(p->m_Velocity.x, vx);
    EXPECT_FLOAT_EQ(p->m_BaseVelocity.x, vx);
    EXPECT_EQ(p->m_Life, 1150);
    EXPECT_FLOAT_EQ(p->m_Spin, -(1.25f * 0.04f));  // 0.75 > 0.5 reverses it
    EXPECT_EQ(p->m_ImagePick, 11468);               // 11468 mod 3 = 2: c.png
    EXPECT_EQ(p->m_ImageHandle, handleC);
    EXPECT_FLOAT_EQ(p->m_AttractionFactor, 0.1f + 0.45f);
    EXPECT_FLOAT_EQ(p->m_Acceleration.y, 1.0f * 0.01f);  // 25 %/s is 1 % per frame
    EXPECT_EQ(p->m_AdjustColor, -7);
    EXPECT_EQ(p->m_AttractMode, 1);
    EXPECT_EQ(p->m_ImageFromEmitter, 0);
    EXPECT_EQ(p->GetZOrder(), 3);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p->m_Color[k], 255);
    // Without a back-mask emitter: the colour source is the emission point and
    // the end point lies the life's 28 whole frames of velocity ahead.
    EXPECT_FLOAT_EQ(p->m_ColorSourcePoint.x, 0.3f);
    EXPECT_FLOAT_EQ(p->m_StartPoint.y, 0.4f);
    EXPECT_FLOAT_EQ(p->m_EndPoint.x, 0.3f + 28.0f * vx);
    EXPECT_FLOAT_EQ(p->m_EndPoint.y, 0.4f);

    // An empty list still draws the pick and leaves the handle at -1.
    IParticleFactory2* g = Spiral("Empty");
    host.Random().Script({0.5f});
    host.Random().ResetDrawCount();
    IParticle* q = Emit(g);
    EXPECT_EQ(host.Random().DrawCount(), 13u);
    EXPECT_EQ(Fields(q)->m_ImageHandle, -1);
}

TEST_F(SpiralTest, SpinReversalAndAttractionBounds) {
    IParticleFactory2* f = Spiral();
    SetFloat(f, "RadianSpeed", 1);
    SetFloat(f, "RadianSpeedVar", 0);
    SetInt(f, "RadianSpeedRandomInverse", 1);
    struct {
        float inverseDraw, attraction, factor;
        float spin;
    } cases[] = {{0.5f, 150, 1.0f, 0.04f}, {0.51f, -10, 0.0f, -0.04f}, {0.2f, 50, 0.5f, 0.04f}};
    for (const auto& c : cases) {
        SetFloat(f, "Attraction", c.attraction);
        // Eleven draws before the reversal's, then the pick's and the attraction's.
        std::vector<float> script(11, 0.0f);
        script.push_back(c.inverseDraw);
        script.push_back(0.0f);
        script.push_back(0.0f);
        host.Random().Script(script);
        CParticleSpiral* p = Fields(Emit(f));
        EXPECT_FLOAT_EQ(p->m_Spin, c.spin) << c.inverseDraw;
        EXPECT_FLOAT_EQ(p->m_AttractionFactor, c.factor) << c.attraction;
    }
}

TEST_F(SpiralTest, CircleAngleRadiusAndRotationStepByStep) {
    IParticleFactory2* f = Plain();
    SetFloat(f, "SpiralRadian", 0);
    SetFloat(f, "SpiralRadius", 10);
    SetFloat(f, "SpiralRadiusAccumumlate", 0);
    SetFloat(f, "Life", 0);
    // AngularSpeed 40 x 2 / 1000 = 0.08; at age 1000 the angle is
    // 1000 x 0.08 / 1000 x 3.14159.
    IParticle* p = Emit(f);
    EXPECT_FLOAT_EQ(Fields(p)->m_AngularSpeed, 0.08f);
    Age(p, 25);
    DrawRecord r = Describe(p);
    EXPECT_NEAR(r.x, 0.5f + 0.0968583f, 1e-6f);
    EXPECT_FLOAT_EQ(r.y, 0.5f);
    EXPECT_NEAR(r.z, 0.0248690f, 1e-6f);
    // The centre never leaves the emission point with UseNewFormula 1 and Attraction 0.
    EXPECT_FLOAT_EQ(Fields(p)->m_Centre.x, 0.5f);

    // A quarter turn about x moves the z offset into y, reversed.
    SetFloat(f, "RotateRadianX", 1.5707964f);
    IParticle* q = Emit(f);
    Age(q, 25);
    r = Describe(q);
    EXPECT_NEAR(r.x, 0.5f + 0.0968583f, 1e-6f);
    EXPECT_NEAR(r.y, 0.5f - 0.0248690f, 1e-6f);
    EXPECT_NEAR(r.z, 0.0f, 1e-7f);

    // The radius grows by 0.0001 per whole frame of age, and never below 0.
    struct {
        float accumulate;
        int ageBefore;
        float radius;
    } cases[] = {{0.01f, 960, 0.0025f}, {0.01f, 999, 0.0025f}, {-0.01f, 960, 0.0f}};
    for (const auto& c : cases) {
        SetFloat(f, "RotateRadianX", 0);
        SetFloat(f, "SpiralRadius", 0);
        SetFloat(f, "SpiralRadiusAccumumlate", c.accumulate);
        IParticle* s = Emit(f);
        Fields(s)->m_Age = c.ageBefore;
        s->Update();  // + 40 ms
        EXPECT_NEAR(Fields(s)->m_Radius, c.radius, 1e-7f) << c.ageBefore;
        if (c.radius == 0) {
            EXPECT_FLOAT_EQ(Describe(s).x, 0.5f);
        }
    }
}

TEST_F(SpiralTest, ThrownCentreGravitySpinAndMove) {
    IParticleFactory2* f = OnCentre();
    SetInt(f, "UseNewFormula", 0);
    SetFloat(f, "Gravity", 25);      // 0.01 per frame per frame
    SetFloat(f, "RadianSpeed", 1);   // 0.04 per frame
    SetFloat(f, "Life", 0);
    IParticle* p = Emit(f);
    Age(p, 2);
    // Velocity (0.002, 0) then gravity: y 0.5 + 0.01 + 0.02.
    EXPECT_FLOAT_EQ(Describe(p).x, 0.5f + 2 * 0.002f);
    EXPECT_FLOAT_EQ(Describe(p).y, 0.53f);
    EXPECT_FLOAT_EQ(Fields(p)->m_Angle, 0.08f);

    // Move: two frames of velocity, one spin step, no acceleration; the
    // position waits for the next Update.
    float cx = Fields(p)->m_Centre.x, cy = Fields(p)->m_Centre.y;
    p->Move(80);
    EXPECT_FLOAT_EQ(Fields(p)->m_Centre.x, cx + 2 * 0.002f);
    EXPECT_FLOAT_EQ(Fields(p)->m_Centre.y, cy + 2 * 0.02f);
    EXPECT_FLOAT_EQ(Fields(p)->m_Angle, 0.12f);
    EXPECT_FLOAT_EQ(Describe(p).y, 0.53f);

    // With UseNewFormula 1 Move turns the sprite but moves no centre.
    SetInt(f, "UseNewFormula", 1);
    IParticle* q = Emit(f);
    q->Move(80);
    EXPECT_FLOAT_EQ(Fields(q)->m_Centre.x, 0.5f);
    EXPECT_FLOAT_EQ(Fields(q)->m_Angle, 0.04f);
}

TEST_F(SpiralTest, SpeedScaleTrackAddsTheAccumulatedAcceleration) {
    IParticleFactory2* f = OnCentre();
    SetInt(f, "UseNewFormula", 0);
    SetFloat(f, "Speed", 0);
    SetFloat(f, "Gravity", 25);
    float half = 0.5f;
    ASSERT_TRUE(Client(f)->AddKey("LK-SpeedScale", 0.0f, &half));
    IParticle* p = Emit(f);
    // Each frame the track puts the velocity back to base x 0.5 (0 here) and
    // Update adds all the acceleration so far: 0, 0.01, 0.02, ...
    float y = 0.5f, step = 0;
    for (int k = 0; k < 3; ++k) {
        p->Update();
        y += step;
        step += 0.01f;
        EXPECT_NEAR(Describe(p).y, y, 1e-6f) << k;
        p->ApplyLifeTracks();
    }
}

TEST_F(SpiralTest, AttractionCurveAwayFromTheEndPoint) {
    IParticleFactory2* f = OnCentre();
    SetFloat(f, "Attraction", 50);
    SetFloat(f, "Life", 800);
    IParticle* p = Emit(f);
    // End point: 20 frames of 0.002 ahead, D = 0.04.
    EXPECT_FLOAT_EQ(Fields(p)->m_EndPoint.x, 0.54f);
    Age(p, 10);
    EXPECT_NEAR(Describe(p).x, 0.5f - 0.0625f * 0.04f, 1e-6f);
    Age(p, 10);
    EXPECT_NEAR(Describe(p).x, 0.5f - 0.5f * 0.04f, 1e-6f);

    // A life of 0 never ends; the centre stays at the curve's start.
    SetFloat(f, "Life", 0);
    IParticle* q = Emit(f);
    Age(q, 3);
    EXPECT_FLOAT_EQ(Describe(q).x, 0.5f);
}

// Float products are evaluated left to right as written, so the last bit
// of each result is the one a host computing the same formula gets.
TEST_F(SpiralTest, VelocityAndAttractionCurveInWrittenOrder) {
    // Velocity = dx x speed per frame x 0.01 x (1 + variation): 0.9 at
    // Speed 5 rounds differently when the constant is folded in first.
    emitter->dx = 0.9f;
    IParticleFactory2* f = OnCentre();
    SetFloat(f, "Attraction", 73);
    SetFloat(f, "Life", 1000);
    CParticleSpiral* p = Fields(Emit(f));
    const float perFrame = Fields(f)->m_SpeedPerFrame;
    EXPECT_EQ(p->m_Velocity.x, 0.9f * perFrame * 0.01f * 1.0f);

    // Away from the end point: StartPoint - D x t^3 x k, at age 680 of 1000.
    emitter->dx = 1.0f;
    p = Fields(Emit(f));
    p->m_Age = 640;
    p->Update();
    const float t = 680.0f / 1000.0f, k = 73 * 0.01f;
    const float D = p->m_EndPoint.x - p->m_StartPoint.x;
    EXPECT_EQ(p->m_Centre.x, p->m_StartPoint.x - D * (t * t * t) * k);
}

TEST_F(SpiralTest, LifeTracksAndTimelineTracks) {
    IParticleFactory2* f = Plain();
    SetFloat(f, "RadianSpeed", 1);
    SetFloat(f, "Gravity", 25);
    SetFloat(f, "Life", 1000);
    IParticleFactoryClient* c = Client(f);
    float color[4] = {10.7f, 20, 300, 40};
    float two = 2.0f, angle = 0.75f, three = 3.0f;
    ASSERT_TRUE(c->AddKey("LK-Color", 0.0f, color));
    ASSERT_TRUE(c->AddKey("LK-SizeScale", 0.0f, &two));
    ASSERT_TRUE(c->AddKey("LK-Angle", 0.0f, &angle));
    ASSERT_TRUE(c->AddKey("LK-GravityScale", 0.0f, &three));
    ASSERT_TRUE(c->AddKey("LK-RadianScale", 0.0f, &two));
    ASSERT_TRUE(c->AddKey("LK-SpeedScale", 0.0f, &three));
    EXPECT_TRUE(f->IsKeyframeEnabled());
    // Init applies them at age 0 once keyframes are on.
    CParticleSpiral* p = Fields(Emit(f));
    EXPECT_EQ(p->m_Color[0], 10);
    EXPECT_EQ(p->m_Color[2], 300 & 0xFF);
    EXPECT_FLOAT_EQ(p->m_Size, 2.0f * p->m_BaseSize);
    EXPECT_FLOAT_EQ(p->m_Angle, 0.75f);
    EXPECT_FLOAT_EQ(p->m_Acceleration.y, 3.0f * 0.01f);
    EXPECT_FLOAT_EQ(p->m_Spin, 2.0f * 0.04f);
    EXPECT_FLOAT_EQ(p->m_Velocity.x, 3.0f * 0.002f);
    EXPECT_EQ(c->GetKeyCount("LK-RadianVariationScale"), 0);
    EXPECT_EQ(c->GetKeyCount("NoSuchTrack"), 0);

    // The timeline tracks, "LK-RadianVariationScale" among them, scale the
    // working values over the effect's 10 s; the phase follows the time.
    SetFloat(f, "RadianSpeedVar", 10);
    SetFloat(f, "SpeedVariation", 10);
    SetFloat(f, "Size", 4);
    float half = 0.5f;
    ASSERT_TRUE(c->AddKey("LK-RadianVariationScale", 0.0f, &half));
    ASSERT_TRUE(c->AddKey("TK-SpeedVariationScale", 0.0f, &three));
    ASSERT_TRUE(c->AddKey("TK-SizeScale", 0.0f, &two));
    f->Update(5000);
    EXPECT_FLOAT_EQ(GetFloat(f, "RadianSpeedVar"), 5);
    EXPECT_FLOAT_EQ(GetFloat(f, "SpeedVariation"), 30);
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 8);
    EXPECT_FLOAT_EQ(Fields(f)->m_TimelinePhase, 0.5f * 3.14159f);
    EXPECT_NE(SavedSettings(f).find("Size=\"4.000000\""), std::string::npos);  // the base is saved
    host.SetEffectDurationMs(0);
    f->Update(8000);
    EXPECT_FLOAT_EQ(Fields(f)->m_TimelinePhase, 0.5f * 3.14159f);
}

TEST_F(SpiralTest, SettingsRoundTripInOrder) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Spiral();
    const char* names[] = {"Size", "SizeVariation", "Speed", "SpeedVariation", "Gravity", "RadianSpeed",
                           "RadianSpeedVar", "FadeInEnd", "FadeOutStart", "SpiralRadius", "SpiralRadiusVar",
                           "SpiralRadiusAccumumlate", "SpiralRadiusAccumVar", "SpiralRadian", "SpiralRadianVar",
                           "Attraction", "AttractionVar", "RotateRadianX", "RotateRadianY", "RotateRadianZ",
                           "RotateRadianXVar", "RotateRadianYVar", "RotateRadianZVar", "SpiralRadianSpeed",
                           "SpiralRadianSpeedVar"};
    float v = 0.25f;
    for (const char* name : names) SetFloat(f, name, v += 0.5f);
    const char* ints[] = {"AdditiveAlpha", "AlignedCenter", "RadianSpeedRandomInverse", "AdjustColorValue"};
    i32 n = 3;
    for (const char* name : ints) SetInt(f, name, n++);
    SetInt(f, "UseNewFormula", 0);
    SetInt(f, "GetImageFromEmitter", 1);
    ASSERT_TRUE(AddImage(f, "a.png"));
    float color[4] = {10, 20, 30, 40}, key = 2.0f;
    Client(f)->AddKey("LK-Color", 0.5f, color);
    Client(f)->AddKey("TK-LifeVariationScale", 0.25f, &key);
    std::string first = SavedSettings(f);

    // The element's attributes in their order, then the images, then the tracks.
    const char* order[] = {"Size", "SizeVariation", "Speed", "SpeedVariation", "Gravity", "AdditiveAlpha",
                           "AlignedCenter", "RadianSpeed", "RadianSpeedVar", "RadianSpeedRandomInverse",
                           "FadeInEnd", "FadeOutStart", "GetImageFromEmitter", "SpiralRadius",
                           "SpiralRadiusAccumumlate", "SpiralRadiusVar", "SpiralRadiusAccumVar", "SpiralRadian",
                           "SpiralRadianVar", "AdjustColorValue", "UseNewFormula", "Attraction", "AttractionVar",
                           "RotateRadianX", "RotateRadianY", "RotateRadianZ", "RotateRadianXVar",
                           "RotateRadianYVar", "RotateRadianZVar", "SpiralRadianSpeed", "SpiralRadianSpeedVar"};
    size_t ext = first.find("<ParticleAttribExt");
    ASSERT_NE(ext, std::string::npos);
    size_t at = ext;
    for (const char* name : order) {
        size_t next = first.find(std::string(" ") + name + "=\"", ext);
        ASSERT_NE(next, std::string::npos) << name;
        EXPECT_GT(next, at) << name;
        at = next;
    }
    EXPECT_LT(at, first.find("<Image"));
    EXPECT_LT(first.find("AlphaFile"), first.find("ColorImageMode"));
    EXPECT_LT(first.find("<Image"), first.find("<LK-Color"));
    EXPECT_EQ(Attr(first, "AdjustColorValue"), "6");

    IParticleFactory2* g = Spiral("Loaded");
    size_t stages = host.BlendStages().size();
    LoadSettingsText(g, first);
    for (const char* name : names) EXPECT_FLOAT_EQ(GetFloat(g, name), GetFloat(f, name)) << name;
    for (const char* name : ints) EXPECT_EQ(GetInt(g, name), GetInt(f, name)) << name;
    EXPECT_EQ(GetInt(g, "UseNewFormula"), 0);
    EXPECT_EQ(Client(g)->GetImageCount(), 1);
    EXPECT_TRUE(g->IsKeyframeEnabled());
    EXPECT_EQ(host.BlendStages().back(), 2);
    EXPECT_GE(host.BlendStages().size(), stages + 4);
    EXPECT_EQ(SavedSettings(g), first);
}

TEST_F(SpiralTest, MissingAttributesAndFadeFallbacks) {
    IParticleFactory2* f = Spiral();
    LoadSettingsText(f, "<Particle><ParticleAttribExt Size=\"20\" UseNewFormula=\"1\"/></Particle>");
    struct {
        const char* name;
        float value;
    } fallbacks[] = {{"Size", 20},          {"Speed", 0},
                     {"SpiralRadian", 0},   {"SpiralRadianVar", 3.14159f},
                     {"FadeInEnd", 0.2f},   {"FadeOutStart", 0.8f},
                     {"SpiralRadiusVar", 0.1f}, {"SpiralRadianSpeed", 2},
                     {"SpiralRadianSpeedVar", 1}, {"SizeVariation", 0}};
    for (const auto& d : fallbacks) EXPECT_FLOAT_EQ(GetFloat(f, d.name), d.value) << d.name;
    EXPECT_EQ(GetInt(f, "UseNewFormula"), 1);
    EXPECT_EQ(GetInt(f, "AlignedCenter"), 0);
    EXPECT_FALSE(f->IsKeyframeEnabled());

    // No element at all reads every attribute as missing.
    IParticleFactory2* g = Spiral("Bare");
    LoadSettingsText(g, "<Particle/>");
    EXPECT_FLOAT_EQ(GetFloat(g, "SpiralRadianVar"), 3.14159f);
    EXPECT_EQ(GetInt(g, "UseNewFormula"), 0);

    // Only keys of "LK-RadianVariationScale" switch keyframes on.
    IParticleFactory2* h = Spiral("Keys");
    LoadSettingsText(h, "<Particle><LK-RadianVariationScale Pos=\"0\" C1=\"0.5\"/></Particle>");
    EXPECT_EQ(Client(h)->GetKeyCount("LK-RadianVariationScale"), 1);
    EXPECT_TRUE(h->IsKeyframeEnabled());

    // A negative fade bound at the time of loading falls back to its default.
    SetFloat(f, "FadeInEnd", -1);
    SetFloat(f, "FadeOutStart", -1);
    LoadSettingsText(f, "<Particle><ParticleAttribExt FadeInEnd=\"0.4\" FadeOutStart=\"0.6\"/></Particle>");
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeInEnd"), 0.2f);
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeOutStart"), 0.8f);
    LoadSettingsText(f, "<Particle><ParticleAttribExt FadeInEnd=\"0.4\" FadeOutStart=\"0.6\"/></Particle>");
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeInEnd"), 0.4f);
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeOutStart"), 0.6f);
}

TEST_F(SpiralTest, ImagesFileListsAndOutputSize) {
    ServeImage(u"/media/a.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"MOX_DYNAMIC_IMAGE_1", 2, 2, 0xFF00FF00u);
    host.Images().ServeResourceImage("PNG", 7, &MakeImage(2, 2, 0xFF0000FFu)->holder);
    IParticleFactory2* f = Spiral();
    ASSERT_TRUE(AddImage(f, "/media/a.png"));
    // A dynamic-image name is an ordinary file path to the spiral.
    ASSERT_TRUE(AddImage(f, "MOX_DYNAMIC_IMAGE_1"));
    i32 slot = 1;
    EXPECT_FALSE(f->SetValue("DynamicImage", &slot));
    // A resource image has an empty stored path.
    LoadSettingsText(f, "<Particle><Image ResourceType=\"PNG\" ResourceID=\"7\"/>"
                        "<Image ResourceType=\"PNG\" ResourceID=\"-1\"/></Particle>");
    ASSERT_EQ(Client(f)->GetImageCount(), 3);
    u32 count = 0;
    f->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 3u);  // the empty path among them
    f->GetFileListEx(nullptr, &count);
    EXPECT_EQ(count, 2u);
    f->GetPackFile(nullptr, &count);
    EXPECT_EQ(count, 2u);

    // A new output size reloads the two file images, not the resource.
    int loaded = host.Images().LoadedCount();
    f->SetOutputSize(0, 320, 240);
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 2);
    f->SetOutputSize(0, 320, 240);
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 2);
}

TEST_F(SpiralTest, ClonesCarryEverythingAndOwnTheirImages) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    int handle = host.RegisterHandleImage(u"a.png", 2, 2);
    IParticleFactory2* f = Spiral();
    ASSERT_TRUE(AddImage(f, "a.png"));
    SetFloat(f, "SpiralRadius", 7);
    SetInt(f, "GetImageFromEmitter", 1);
    float key = 2.0f;
    Client(f)->AddKey("LK-GravityScale", 0.5f, &key);
    f->SetOutputSize(0, 100, 50);
    f->Update(2500);
    int loaded = host.Images().LoadedCount();

    IParticleFactory2* copy = f->Clone();
    ASSERT_NE(copy, nullptr);
    host.OwnFactory(copy);
    EXPECT_EQ(copy->GetParticleCount(), 0);
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 1);
    EXPECT_FLOAT_EQ(GetFloat(copy, "SpiralRadius"), 7);
    EXPECT_EQ(Client(copy)->GetKeyCount("LK-GravityScale"), 1);
    EXPECT_EQ(SavedSettings(copy), SavedSettings(f));
    EXPECT_FLOAT_EQ(Fields(copy)->m_TimelinePhase, 0.25f * 3.14159f);
    EXPECT_EQ(Fields(copy)->m_OutputWidth, 100u);

    // A particle's copy holds one more use of the handle and the factory's fade.
    emitter->fade = 0.25f;
    IParticle* p = Emit(f);
    ASSERT_EQ(Fields(p)->m_ImageHandle, handle);
    int uses = host.HandleUseCount(handle);
    IParticle* twin = p->Clone();
    EXPECT_EQ(host.HandleUseCount(handle), uses + 1);
    EXPECT_FLOAT_EQ(Fields(twin)->m_Opacity, 0.25f);
    EXPECT_FLOAT_EQ(Fields(twin)->m_InitialRadius, Fields(p)->m_InitialRadius);
    twin->Release();
    EXPECT_EQ(host.HandleUseCount(handle), uses);
    host.ReleaseAll();
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
}

TEST_F(SpiralTest, AnEntryThatLostItsImageDrawsNothing) {
    ServeImage(u"a.png", 4, 4, 0xFFFF0000u);
    IParticleFactory2* f = Spiral();
    ASSERT_TRUE(AddImage(f, "a.png"));
    SetFloat(f, "Size", 12.5f);
    SetFloat(f, "Life", 0);
    // The copy's reload fails: its entry keeps the path but has no image.
    host.Images().ServeImage(u"a.png", nullptr);
    IParticleFactory2* copy = f->Clone();
    ASSERT_NE(copy, nullptr);
    host.OwnFactory(copy);
    host.AttachParticleFactory(emitter, copy);
    ASSERT_EQ(Client(copy)->GetImageCount(), 1);
    IParticle* p = Emit(copy);
    for (int mode = 0; mode < 4; ++mode) {
        host.ClearFrame(0xFF000000u);
        p->Render(mode);
        EXPECT_EQ(CountNot(0), 0) << mode;  // neither the sprite nor the marker block
    }
    // The source still draws its own.
    host.ClearFrame(0xFF000000u);
    Emit(f)->Render(0);
    EXPECT_GT(CountNot(0), 0);
}

TEST_F(SpiralTest, FrameLoopEmitsMovesAndDraws) {
    ServeImage(u"red.png", 4, 4, 0xFFFF0000u);
    IEmitter2* point = CreateEmitter("Point");
    ASSERT_NE(point, nullptr);
    IParticleFactory2* f = CreateAttachedFactory(point, "Spiral");
    ASSERT_TRUE(AddImage(f, "red.png"));
    SetFloat(f, "Size", 12.5f);
    SetFloat(f, "SizeVariation", 0);
    SetFloat(f, "Life", 400);
    host.Random().Seed(7);
    FrameLoop loop(host);
    loop.SetMoveStep(20);
    for (int t = 0; t <= 400; t += 40) {
        host.ClearFrame(0xFF000000u);
        loop.RunFrame(t);
        EXPECT_TRUE(host.Frame().PaddingIntact());
    }
    EXPECT_GT(host.LiveCount(f), 0);
    EXPECT_GT(CountNot(0), 0);
    // The host's route describes every live sprite, each with a finite place.
    loop.SetRoute(FrameLoop::Route::Host);
    loop.RunFrame(440);
    EXPECT_EQ(static_cast<int>(loop.DrawRecords().size()), host.LiveCount(f));
    for (const DrawRecord& r : loop.DrawRecords()) {
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
        EXPECT_FLOAT_EQ(r.size, 0.125f);
    }
}

}  // namespace
