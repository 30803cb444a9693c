// The meteor kind through the host: its values and defaults, a head's Init
// draws, brightness ramp, drag and gravity step by step, Move, life and
// timeline tracks, group colours, the count estimate, settings with the
// tail element, image lists and copies.
#include <string>

#include "particles/MeteorFixture.h"

namespace {

class MeteorTest : public MeteorFixture {};

TEST_F(MeteorTest, DefaultsAndTheirHostCalls) {
    host.ResetNotifyCount();
    size_t stages = host.BlendStages().size();
    IParticleFactory2* f = Meteor();
    ASSERT_NE(f, nullptr);
    // Five base defaults and thirty-five of the meteor's, each through SetValue.
    EXPECT_EQ(host.NotifyCount(), 40);
    // "TailAdditiveAlpha" 1 makes the blend calls once.
    EXPECT_EQ(host.LastBlendHint(), 1);
    ASSERT_EQ(host.BlendStages().size(), stages + 2);
    EXPECT_EQ(host.BlendStages()[stages], 3);
    EXPECT_EQ(host.BlendStages()[stages + 1], 2);

    const struct {
        const char* name;
        float value;
    } floats[] = {{"Speed", 5},
                  {"SpeedVariation", 100},
                  {"Size", 3},
                  {"SizeVariation", 200},
                  {"Gravity", 0},
                  {"RadianSpeed", 2},
                  {"RadianSpeedVar", 0},
                  {"InitSparkTailLength", 0},
                  {"TailBaseLifePercent", 90},
                  {"TailBaseLifeVar", 40},
                  {"TailSpeedDifference", 0.33f},
                  {"TailSparksOffset", 0.7f},
                  {"DragForce", 0.5f},
                  {"DragForceVar", 50},
                  {"TailDragForce", 6},
                  {"MostBrightStartTime", 0.5f},
                  {"MostBrightEndTime", 0.75f},
                  {"TailBrightWeakTime", 0.8f},
                  {"TailFinalSizeAsOriginal", 1},
                  {"DragRatio", 0.5f}};
    for (const auto& d : floats) EXPECT_FLOAT_EQ(GetFloat(f, d.name), d.value) << d.name;
    const struct {
        const char* name;
        i32 value;
    } ints[] = {{"AlignedCenter", 0},       {"AdditiveAlpha", 0},    {"NeedGenTail", 0},
                {"TailColorBase", 100},     {"TailColorVar", 150},   {"UseGroupColor", 1},
                {"UseGroupRandomColor", 0}, {"GroupBaseColor", 100}, {"GroupOffsetColor", 150},
                {"AdjustColor", 1},         {"AdjustBright", 1},     {"NeedMoreBrightSpot", 1},
                {"TailAdjustColor", 1},     {"TailAdjustBright", 1}, {"TailNeedMoreBrightSpot", 1},
                {"TailAdditiveAlpha", 1},   {"DragMode", 0}};
    for (const auto& d : ints) {
        i32 v = -1;
        EXPECT_TRUE(f->GetValue(d.name, &v)) << d.name;
        EXPECT_EQ(v, d.value) << d.name;
    }
    EXPECT_STREQ(f->GetTypeName(), "Meteor");
    delete f->CreatePropertyDialog(nullptr);  // windowless without a host window
    EXPECT_FALSE(f->HasChildParticles());
    EXPECT_FALSE(f->IsAdditiveAlpha());
    EXPECT_EQ(Client(f)->GetImageCount(), 0);
    i32 v = 0;
    EXPECT_FALSE(f->SetValue("DynamicImage", &v));
    EXPECT_FALSE(f->GetValue("NoSuchValue", &v));
    SetInt(f, "NeedGenTail", 1);
    EXPECT_TRUE(f->HasChildParticles());
    SetInt(f, "NeedGenTail", 2);  // only 1 means children
    EXPECT_FALSE(f->HasChildParticles());
}

TEST_F(MeteorTest, SparkOffsetOfZeroOrLessIsTakenAndIgnored) {
    IParticleFactory2* f = Meteor();
    for (float bad : {0.0f, -1.0f, std::nanf("")}) {
        int notes = host.NotifyCount();
        EXPECT_TRUE(f->SetValue("TailSparksOffset", &bad));
        EXPECT_EQ(host.NotifyCount(), notes + 1);
        EXPECT_FLOAT_EQ(GetFloat(f, "TailSparksOffset"), 0.7f);
    }
    SetFloat(f, "TailSparksOffset", 2.0f);
    EXPECT_FLOAT_EQ(GetFloat(f, "TailSparksOffset"), 2.0f);

    size_t stages = host.BlendStages().size();
    SetInt(f, "AdditiveAlpha", 2);
    EXPECT_TRUE(f->IsAdditiveAlpha());
    EXPECT_EQ(host.BlendStages().size(), stages + 2);
    SetInt(f, "TailAdditiveAlpha", 0);
    EXPECT_EQ(host.BlendStages().size(), stages + 2);
}

TEST_F(MeteorTest, InitDrawsItsSixRandomNumbersInOrder) {
    for (const WCHAR* path : {u"a.png", u"b.png", u"c.png"}) ServeImage(path, 2, 2, 0xFFFF0000u);
    int handleB = host.RegisterHandleImage(u"b.png", 2, 2);
    IParticleFactory2* f = Meteor();
    for (const char* name : {"SizeVariation", "SpeedVariation", "LifeVariation", "DragForceVar", "RadianSpeedVar"})
        SetFloat(f, name, 100);
    SetFloat(f, "Size", 10);
    SetFloat(f, "Speed", 25);  // 1 per 40 ms frame, 0.01 of the frame
    SetFloat(f, "RadianSpeed", 1);  // 0.04 per frame
    SetFloat(f, "Life", 5000);
    for (const char* path : {"a.png", "b.png", "c.png"}) AddImage(f, path);
    host.Random().Script({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    host.Random().ResetDrawCount();
    IParticle* p = Emit(f);
    EXPECT_EQ(host.Random().DrawCount(), 6u);
    DrawRecord r = Describe(p);
    EXPECT_FLOAT_EQ(r.size, (1.0f * 0.1f + 1.0f) * (10.0f * 0.01f));  // r1
    EXPECT_EQ(r.imageHandle, handleB);  // r6: 19660 mod 3 = 1
    EXPECT_FLOAT_EQ(r.x, 0.5f);
    EXPECT_EQ(p->GetSubKind(), 0);
    p->Update();
    const float drag = (0.4f * 100.0f * 0.01f + 1.0f) * 0.5f;  // r4
    const float q = 1.0f / (40.0f * drag / 1000.0f + 1.0f);
    const float v = 1.0f * 1.0f * 0.01f * 1.2f * (q * q * q);  // r2
    r = Describe(p);
    EXPECT_FLOAT_EQ(r.x, 0.5f + v);
    EXPECT_FLOAT_EQ(Rotation(r), 1.5f * 0.04f);  // r5
    // r3: a life of 6500 ms, alive at age 6480, dead at 6520.
    for (int k = 1; k < 162; ++k) p->Update();
    EXPECT_FALSE(p->IsDead());
    p->Update();
    EXPECT_TRUE(p->IsDead());
}

TEST_F(MeteorTest, DirectionWeightAndDepthScaleTheHead) {
    IParticleFactory2* f = Meteor();
    Straight(f, 25);  // 0.01 per frame
    SetFloat(f, "SizeVariation", 0);
    weighted->weight = 0.5f;
    weighted->dx = 0.6f;
    weighted->dy = 0.0f;
    weighted->dz = 0.8f;
    weighted->z = 0.5f;
    IParticle* p = Emit(f);
    DrawRecord r = Describe(p);
    EXPECT_FLOAT_EQ(r.size, 2.0f * 0.03f);  // (2 x 0.5 + 1) x size base
    p->Update();
    r = Describe(p);
    EXPECT_FLOAT_EQ(r.x, 0.5f + 0.6f * 0.5f * 0.01f);  // half speed in x
    EXPECT_FLOAT_EQ(r.z, 0.5f + 0.8f * 0.01f);           // full speed in z
    EXPECT_FLOAT_EQ(r.size, (2.0f * r.z + 1.0f) * 0.03f);
}

TEST_F(MeteorTest, BrightnessRampsUpHoldsAndFades) {
    // 1 s frames on a 10 s life: t steps by 0.1; the fade spans are 1000 ms.
    host.SetFrameDurationMs(1000);
    CParticleMeteorFactory* f = Local();
    Straight(f, 0);
    SetFloat(f, "Life", 10000);
    SetFloat(f, "MostBrightStartTime", 20);
    SetFloat(f, "MostBrightEndTime", 60);
    CParticleMeteor* p = EmitLocal(f);
    EXPECT_FLOAT_EQ(p->m_Brightness, 1.0f);
    auto rising = [](float t) { return (std::sin(((t / 0.2f) * 180.0f - 90.0f) / 180.0f * 3.1416f) + 1.0f) * 0.5f; };
    auto falling = [](float t) {
        return (std::sin(((t - 0.6f) / (1.0f - 0.6f) * 180.0f + 90.0f) / 180.0f * 3.1416f) + 1.0f) * 0.5f;
    };
    const float expected[] = {rising(0.1f), 1, 1, 1, 1, falling(0.6f), falling(0.7f), falling(0.8f)};
    for (int k = 0; k < 8; ++k) {
        p->Update();
        EXPECT_FLOAT_EQ(p->m_Brightness, expected[k]) << k;
    }
    // The brightness reaches the record: t = 0.8, past the fade-in, before the fade-out.
    EXPECT_FLOAT_EQ(Describe(p).color[3], float(FloatToInt(255.0f * expected[7])) / 255.0f);

    // Start 0: full from the first frame; end 100: full to the end, the
    // last update (age = life, t = 1) included, where the falling ramp has
    // no span (0 / 0).
    SetFloat(f, "MostBrightStartTime", 0);
    SetFloat(f, "MostBrightEndTime", 100);
    CParticleMeteor* q = EmitLocal(f);
    for (int k = 0; k < 10; ++k) {
        q->Update();
        EXPECT_FLOAT_EQ(q->m_Brightness, 1.0f) << k;
    }
    EXPECT_FALSE(q->IsDead());
    // A life of 0 never ends and stays bright.
    SetFloat(f, "Life", 0);
    CParticleMeteor* endless = EmitLocal(f);
    endless->Update();
    EXPECT_FLOAT_EQ(endless->m_Brightness, 1.0f);
    EXPECT_FALSE(endless->IsDead());

    // The sine of the single-precision argument is a double, and so is the
    // rest of the sum until it is stored: at age 200 of 1000, falling from
    // the default 0.75 percent, this differs from a float sine in the last bit.
    host.SetFrameDurationMs(40);
    SetFloat(f, "Life", 1000);
    SetFloat(f, "MostBrightStartTime", 0.5f);
    SetFloat(f, "MostBrightEndTime", 0.75f);
    CParticleMeteor* late = EmitLocal(f);
    for (int k = 0; k < 5; ++k) late->Update();
    const float t = 200.0f / 1000.0f, e = 0.75f / 100.0f;
    const float arg = ((t - e) / (1.0f - e) * 180.0f + 90.0f) / 180.0f * 3.1416f;
    EXPECT_EQ(late->m_Brightness, static_cast<float>((std::sin(static_cast<double>(arg)) + 1) * 0.5f));
}

TEST_F(MeteorTest, DragAndGravityStepByStep) {
    IParticleFactory2* f = Meteor();
    Straight(f, 0);
    SetFloat(f, "Gravity", 25);  // 1 per frame, 0.01 of the frame
    SetFloat(f, "DragForce", 0.5f);
    SetFloat(f, "DragForceVar", 0);
    IParticle* p = Emit(f);
    const float q = 1.0f / (40.0f * 0.5f / 1000.0f + 1.0f);
    const float k = q * q * q;
    float y = 0.5f, v = 0;
    for (int step = 0; step < 4; ++step) {
        p->Update();
        v = v * k + 0.01f;
        y += v;
        EXPECT_FLOAT_EQ(Describe(p).y, y) << step;
    }
    // Move (2 frames) goes twice the velocity and turns once; drag and gravity stay.
    SetFloat(f, "RadianSpeed", 1);
    IParticle* m = Emit(f);
    m->Update();
    DrawRecord before = Describe(m);
    m->Move(80);
    DrawRecord after = Describe(m);
    EXPECT_FLOAT_EQ(after.y, before.y + 2.0f * 0.01f);
    EXPECT_FLOAT_EQ(Rotation(after), 2.0f * 0.04f);
}

TEST_F(MeteorTest, LifeTracksScaleSpeedGravitySpinAndColour) {
    host.SetFrameDurationMs(100);
    CParticleMeteorFactory* f = Local();
    Straight(f, 10);  // 1 per 100 ms frame: velocity 0.01
    SetFloat(f, "Gravity", 10);
    SetFloat(f, "RadianSpeed", 10);
    SetFloat(f, "Life", 1000);
    IParticleFactoryClient* c = Client(f);
    float two = 2, three = 3, half = 0.5f;
    float color[4] = {10.9f, 300, 30, 200};
    ASSERT_TRUE(c->AddKey("LK-SpeedScale", 0, &two));
    ASSERT_TRUE(c->AddKey("LK-GravityScale", 0, &three));
    ASSERT_TRUE(c->AddKey("LK-RadianScale", 0, &half));
    ASSERT_TRUE(c->AddKey("LK-Color", 0, color));
    CParticleMeteor* p = EmitLocal(f);  // keyframes on: the tracks apply in Init
    EXPECT_FLOAT_EQ(p->m_Velocity[0], 0.02f);
    EXPECT_FLOAT_EQ(p->m_Gravity[1], 0.03f);
    EXPECT_FLOAT_EQ(p->m_RadianSpeed, 0.5f);
    EXPECT_EQ(p->m_Color[0], 10);
    EXPECT_EQ(p->m_Color[1], 300 & 0xFF);  // low 8 bits
    // With "LK-SpeedScale" keys the summed gravity (before this step) is added.
    p->Update();
    EXPECT_FLOAT_EQ(p->m_Velocity[1], 0.0f);
    EXPECT_FLOAT_EQ(p->m_GravitySpeed[1], 0.03f);
    p->ApplyLifeTracks();
    EXPECT_FLOAT_EQ(p->m_Velocity[1], 0.0f);  // reset from the base (0 in y)
    p->Update();
    EXPECT_FLOAT_EQ(p->m_Velocity[1], 0.03f);
    EXPECT_FLOAT_EQ(p->m_GravitySpeed[1], 0.06f);
}

TEST_F(MeteorTest, TimelineTracksScaleWorkingValues) {
    IParticleFactory2* f = Meteor();
    IParticleFactoryClient* c = Client(f);
    float half = 0.5f;
    ASSERT_TRUE(c->AddKey("TK-SizeScale", 0, &half));
    ASSERT_TRUE(c->AddKey("LK-RadianVariationScale", 0, &half));
    ASSERT_TRUE(c->AddKey("TK-SpeedVariationScale", 0, &half));
    SetFloat(f, "RadianSpeedVar", 40);
    f->Update(5000);
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 1.5f);
    EXPECT_FLOAT_EQ(GetFloat(f, "RadianSpeedVar"), 20);  // on the effect's timeline
    EXPECT_FLOAT_EQ(GetFloat(f, "SpeedVariation"), 50);
    std::string xml = SavedSettings(f);
    EXPECT_NE(xml.find("Size=\"3.000000\""), std::string::npos) << xml;

    // Without "TK-EmitInterval" keys, an emitter's own count sets each emission's.
    IParticleFactory2* g = Meteor("Counted");
    weighted->perFrame = 3;
    size_t before = host.Particles().size();
    g->Update(0);
    EXPECT_EQ(host.Particles().size(), before + 3);
    float interval = 100;
    ASSERT_TRUE(Client(g)->AddKey("TK-EmitInterval", 0, &interval));
    before = host.Particles().size();
    g->Update(40);  // 2 frames per emission, 1 particle: frame 1 emits nothing
    g->Update(80);
    EXPECT_EQ(host.Particles().size(), before + 1);
}

TEST_F(MeteorTest, GroupColoursShareOneHue) {
    IParticleFactory2* f = Meteor();
    Straight(f, 0);
    // Hue: k 0 (R full), G = 127, B = 25; then three draws per colour.
    host.Random().Script({0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.99f, 0.99f, 0.99f});
    f->BeforeEmit(3);
    host.Random().Script({0.5f});
    const u8 expected[3][3] = {{174, 86, 17}, {99, 49, 9}, {247, 123, 24}};
    for (int index = 0; index < 6; ++index) {
        DrawRecord r = Describe(Emit(f, 0, index));
        const u8* e = expected[index % 3];
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(r.color[k], e[k] / 255.0f) << index << " " << k;
    }
    // A sum above 256 wraps: 300 x 255 >> 8 = 298, kept as 42.
    SetInt(f, "GroupBaseColor", 255);
    SetInt(f, "GroupOffsetColor", 90);
    host.Random().Script({0.0f, 0.0f, 0.0f, 0.5f});
    f->BeforeEmit(1);
    host.Random().Script({0.5f});
    EXPECT_FLOAT_EQ(Describe(Emit(f)).color[0], 42 / 255.0f);

    // Switched off, the list stays as it was; a new factory's heads are white.
    SetInt(f, "UseGroupColor", 0);
    host.Random().ResetDrawCount();
    f->BeforeEmit(4);
    EXPECT_EQ(host.Random().DrawCount(), 0u);
    IParticleFactory2* fresh = Meteor("Fresh");
    EXPECT_FLOAT_EQ(Describe(Emit(fresh)).color[1], 1.0f);
}

TEST_F(MeteorTest, RandomHueColoursByTheirFirstDraw) {
    IParticleFactory2* f = Meteor();
    SetInt(f, "UseGroupRandomColor", 1);
    std::vector<float> script;
    for (int k = 0; k < 7; ++k) {
        script.push_back(k == 6 ? 1.5f : (float(k) + 0.5f) / 6.0f);  // 1.5: k 9 is treated as 0
        script.push_back(0.5f);
        script.push_back(0.5f);
    }
    host.Random().Script(script);
    f->BeforeEmit(7);
    host.Random().Script({0.5f});
    const u8 expected[7][3] = {{255, 127, 25}, {255, 25, 127}, {127, 255, 25}, {25, 255, 127},
                               {127, 25, 255}, {25, 127, 255}, {255, 127, 25}};
    for (int index = 0; index < 7; ++index) {
        DrawRecord r = Describe(Emit(f, 0, index));
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(r.color[k], expected[index][k] / 255.0f) << index << " " << k;
    }
}

TEST_F(MeteorTest, EstimateCountsHeadsAndTheirSparks) {
    IParticleFactory2* f = Meteor();
    SetFloat(f, "Life", 5000);
    SetFloat(f, "LifeVariation", 50);
    SetFloat(f, "EmitInterval", 40);  // one frame per emission
    EXPECT_EQ(f->EstimateParticleCount(), 228);  // (int)(1.5 x 5000 / 33 + 1)
    weighted->points = 3;
    EXPECT_EQ(f->EstimateParticleCount(), 3 * 228);
    weighted->points = 0;  // counts as one point
    EXPECT_EQ(f->EstimateParticleCount(), 228);

    weighted->points = 1;
    SetInt(f, "NeedGenTail", 1);
    const float L = 1.5f * 5000.0f, T = L / 1000.0f, o = 0.7f / 100.0f;
    const float q = float(1.0 / (1.5f * 0.5 * 33.0 / 1000.0 + 1.0));
    const float D = (0.0f - q * q * q) * T * T * 0.5f + 2.0f * 5.0f * T + 0.0f;
    const float S = 130.0f * L / 100.0f;
    const int c = FloatToInt(D / o / L * S / -1000.0f);
    EXPECT_EQ(f->EstimateParticleCount(), 228 * (1 - c));

    // Fill mode has no frames per emission: the live count is topped up to the cap.
    SetInt(f, "NeedGenTail", 0);
    SetFloat(f, "EmitInterval", 0);
    SetFloat(f, "ParticleMaxCount", 50);
    EXPECT_EQ(f->EstimateParticleCount(), 50);
}

TEST_F(MeteorTest, ImagesGoToTheChosenList) {
    ServeImage(u"head.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"spark.png", 2, 2, 0xFF0000FFu);
    IParticleFactory2* f = Meteor();
    int notes = host.NotifyCount();
    EXPECT_TRUE(f->AddImageEx(u"spark.png", u"", 0, 1));
    EXPECT_TRUE(f->AddImageEx(u"head.png", nullptr, 0, 0));
    EXPECT_FALSE(f->AddImageEx(u"missing.png", u"", 0, 1));
    EXPECT_FALSE(f->AddImageEx(u"MOX_DYNAMIC_IMAGE_3", u"", 0, 0));  // loaded as a file, and none is there
    EXPECT_EQ(host.NotifyCount(), notes);  // AddImageEx does not notify
    // The plain AddImage of the factory interface is not the meteor's: it adds nothing.
    EXPECT_FALSE(f->AddImage(u"head.png", u"", 0));
    EXPECT_EQ(host.Images().OutstandingCount(), 2);  // nothing was loaded for it
    // Counts, paths and file lists see the main list only.
    EXPECT_EQ(Client(f)->GetImageCount(), 1);
    EXPECT_EQ(WString(Client(f)->GetImagePath(0)), WString(u"head.png"));
    u32 count = 0;
    f->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 1u);
    // The commands add to the main list.
    EXPECT_TRUE(AddImage(f, "spark.png"));
    EXPECT_EQ(Client(f)->GetImageCount(), 2);
    std::string info = WrittenText([f](IXMLDOMNode* node) { f->SaveImageInfo(node); });
    EXPECT_EQ(info.find("<Image", info.find("<Image", info.find("<Image") + 1) + 1), std::string::npos) << info;
}

TEST_F(MeteorTest, SettingsRoundTripWithTheTailElement) {
    ServeImage(u"head.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"spark.png", 2, 2, 0xFF0000FFu);
    IParticleFactory2* f = Meteor();
    float v = 0.25f;
    for (const char* name : {"Size", "SizeVariation", "Speed", "SpeedVariation", "Gravity", "RadianSpeed",
                             "RadianSpeedVar", "DragRatio", "InitSparkTailLength", "TailBaseLifePercent",
                             "TailBaseLifeVar", "TailSpeedDifference", "TailSparksOffset", "DragForce",
                             "DragForceVar", "TailDragForce", "MostBrightStartTime", "MostBrightEndTime",
                             "TailBrightWeakTime", "TailFinalSizeAsOriginal"})
        SetFloat(f, name, v += 0.5f);
    i32 n = 2;
    for (const char* name : {"AlignedCenter", "AdditiveAlpha", "AdjustColor", "AdjustBright", "NeedMoreBrightSpot",
                             "DragMode", "NeedGenTail", "TailColorBase", "TailColorVar", "UseGroupColor",
                             "UseGroupRandomColor", "GroupBaseColor", "GroupOffsetColor", "TailAdjustColor",
                             "TailAdjustBright", "TailNeedMoreBrightSpot", "TailAdditiveAlpha"})
        SetInt(f, name, n++);
    ASSERT_TRUE(f->AddImageEx(u"head.png", u"", 2, 0));
    ASSERT_TRUE(f->AddImageEx(u"spark.png", u"", 0, 1));
    float key = 2.0f;
    float color[4] = {10, 20, 30, 40};
    Client(f)->AddKey("LK-Color", 0.5f, color);
    Client(f)->AddKey("TK-EmitInterval", 0.25f, &key);
    std::string first = SavedSettings(f);
    const size_t ext = first.find("<ParticleAttribExt"), head = first.find("RGBFile=\"head.png\""),
                 colour = first.find("<LK-Color"), interval = first.find("<TK-EmitInterval"),
                 tail = first.find("<TailAttrib"), spark = first.find("RGBFile=\"spark.png\"");
    EXPECT_LT(ext, head);
    EXPECT_LT(head, colour);
    EXPECT_LT(colour, interval);
    EXPECT_LT(interval, tail);
    EXPECT_LT(tail, spark);
    EXPECT_NE(spark, std::string::npos) << first;
    EXPECT_NE(first.find("Size=\"0.750000\" SizeVariation=\"1.250000\" Speed=\"1.750000\""), std::string::npos)
        << first;

    IParticleFactory2* g = Meteor("Loaded");
    size_t stages = host.BlendStages().size();
    LoadSettingsText(g, first);
    EXPECT_EQ(SavedSettings(g), first);
    EXPECT_EQ(Client(g)->GetImageCount(), 1);
    EXPECT_TRUE(g->IsKeyframeEnabled());
    // AdditiveAlpha's calls, then the colour keys', then TailAdditiveAlpha's.
    ASSERT_EQ(host.BlendStages().size(), stages + 6);
    // Loading adds: nothing is emptied first.
    LoadSettingsText(g, first);
    EXPECT_EQ(Client(g)->GetImageCount(), 2);
    EXPECT_EQ(Client(g)->GetKeyCount("LK-Color"), 1);  // a key at the same time stays one
}

TEST_F(MeteorTest, MissingAttributesAndElementsTakeTheirFallbacks) {
    IParticleFactory2* f = Meteor();
    SetFloat(f, "TailBaseLifePercent", 55);
    LoadSettingsText(f, "<Particle><ParticleAttribExt Size=\"20\"/></Particle>");
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 20);
    EXPECT_FLOAT_EQ(GetFloat(f, "Speed"), 0);
    EXPECT_FLOAT_EQ(GetFloat(f, "DragRatio"), 0.5f);
    i32 v = 0;
    f->GetValue("AdjustBright", &v);
    EXPECT_EQ(v, 1);
    EXPECT_FLOAT_EQ(GetFloat(f, "TailBaseLifePercent"), 55);  // no "TailAttrib": kept
    EXPECT_FALSE(f->IsKeyframeEnabled());

    LoadSettingsText(f, "<Particle><TailAttrib NeedGenTail=\"1\"/>"
                        "<LK-RadianVariationScale Pos=\"0\" C1=\"1\"/></Particle>");
    f->GetValue("NeedGenTail", &v);
    EXPECT_EQ(v, 1);
    EXPECT_FLOAT_EQ(GetFloat(f, "TailBaseLifePercent"), 0);
    EXPECT_FLOAT_EQ(GetFloat(f, "TailSparksOffset"), 0.7f);  // 0 is ignored
    EXPECT_FLOAT_EQ(GetFloat(f, "TailFinalSizeAsOriginal"), 1.0f);
    for (const char* name : {"GroupBaseColor", "GroupOffsetColor", "TailAdditiveAlpha", "UseGroupColor"}) {
        f->GetValue(name, &v);
        const i32 expected = std::string(name) == "GroupBaseColor"     ? 100
                             : std::string(name) == "GroupOffsetColor" ? 150
                             : std::string(name) == "TailAdditiveAlpha" ? 1
                                                                         : 0;
        EXPECT_EQ(v, expected) << name;
    }
    EXPECT_EQ(Client(f)->GetKeyCount("LK-RadianVariationScale"), 1);
    EXPECT_TRUE(f->IsKeyframeEnabled());
}

TEST_F(MeteorTest, ClonesOwnTheImagesOfBothLists) {
    ServeImage(u"head.png", 4, 4, 0xFFFF0000u);
    ServeImage(u"spark.png", 4, 4, 0xFF0000FFu);
    IParticleFactory2* f = Meteor();
    Still(f, 25);
    ASSERT_TRUE(f->AddImageEx(u"head.png", u"", 0, 0));
    ASSERT_TRUE(f->AddImageEx(u"spark.png", u"", 0, 1));
    f->BeforeEmit(1);
    int loaded = host.Images().LoadedCount();
    IParticleFactory2* copy = f->Clone();
    ASSERT_NE(copy, nullptr);
    host.OwnFactory(copy);
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 2);
    EXPECT_EQ(copy->GetParticleCount(), 0);
    EXPECT_EQ(SavedSettings(copy), SavedSettings(f));
    host.ReleaseFactory(f);
    copy->SetEmitter(weighted);
    IParticle* p = Emit(copy);
    p->Update();
    host.ClearFrame(0xFF000000u);
    p->Render(0);
    EXPECT_GE(Rgb(32, 24) >> 16, 0xFEu);  // red, as blends round
    EXPECT_EQ(Rgb(32, 24) & 0xFFFFu, 0u);

    // A particle's copy keeps the opacity and holds one more use of the handle.
    int handle = host.RegisterHandleImage(u"head.png", 4, 4);
    IParticle* q = Emit(copy);
    ASSERT_EQ(Describe(q).imageHandle, handle);
    q->SetOpacity(0.25f);
    int uses = host.HandleUseCount(handle);
    IParticle* twin = q->Clone();
    EXPECT_EQ(host.HandleUseCount(handle), uses + 1);
    EXPECT_FLOAT_EQ(Describe(twin).opacity, 0.25f);
    twin->Release();
    EXPECT_EQ(host.HandleUseCount(handle), uses);
    host.ReleaseAll();
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
}

}  // namespace
