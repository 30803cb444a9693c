// The lightning kind through the host: values and switches, the timeline
// tracks and the estimate, the settings document and copies, the bolt's
// geometry for scripted random numbers, flashes, both drawing routes and the
// buffer pools.
#include <algorithm>
#include <cstring>
#include <limits>
#include <list>
#include <thread>
#include <string>
#include <vector>

#include "FrameLoop.h"
#include "ImageHolder.h"
#include "particles/SpriteFixture.h"
#include "special/ParticleLightningStamp.h"
#include "special/ParticleLightning.h"

namespace {

class RecordingEffect : public IEffectHostEffect {
public:
    int Apply(EffectDrawRequest* request, u64 context) override {
        ++calls;
        kind = request->kind;
        lastContext = context;
        record = *static_cast<LightningEffectRecord*>(request->record);
        glow.assign(record.glowPoints, record.glowPoints + record.glowPointCount);
        core.assign(record.corePoints, record.corePoints + record.corePointCount);
        return 0;
    }
    int calls = 0;
    int kind = 0;
    u64 lastContext = 0;
    LightningEffectRecord record{};
    std::vector<LightningEffectPoint> glow, core;
};

class LightningTest : public SpriteFixture {
protected:
    IParticleFactory2* Lightning(const char* id = "Lightning") {
        return CreateAttachedFactory(emitter, "Lightning", id);
    }
    static CParticleLightningFactory* Fields(IParticleFactory2* f) {
        return static_cast<CParticleLightningFactory*>(f);
    }
    static CParticleLightning* Fields(IParticle* p) { return static_cast<CParticleLightning*>(p); }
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
    u32 Pixel(int x, int y) {
        u32 p = 0;
        std::memcpy(&p, static_cast<u8*>(host.Frame().Pixels()) + y * kFramePitch + x * 4, 4);
        return p;
    }
    bool FrameIs(u32 color) {
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x)
                if (Pixel(int(x), int(y)) != color) return false;
        return true;
    }
};

TEST_F(LightningTest, DefaultsSwitchesAndUnknownNames) {
    host.ResetNotifyCount();
    IParticleFactory2* f = Lightning();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetTypeName(), "Lightning");
    delete f->CreatePropertyDialog(nullptr);  // windowless without a host window
    EXPECT_FALSE(f->QueryCapabilityB());
    EXPECT_FALSE(f->IsAdditiveAlpha());
    EXPECT_FLOAT_EQ(GetFloat(f, "Speed"), 5.0f);
    EXPECT_EQ(GetInt(f, "MaxLastTimeDuration"), 800);
    EXPECT_EQ(GetInt(f, "DetailLevels"), 0);
    EXPECT_EQ(GetInt(f, "FixedDirection"), 1);
    EXPECT_FLOAT_EQ(GetFloat(f, "BranchRange"), 30.0f);
    EXPECT_FLOAT_EQ(GetFloat(f, "GlowOpacity"), 0.5f);
    // Thirty-seven defaults of the kind through SetValue, on top of the base's.
    int notes = host.NotifyCount();
    EXPECT_GE(notes, 37);
    for (auto [raw, stored] : {std::pair<i32, i32>{5, 1}, {-1, 0}, {0x3F800000, 1}}) {
        SetInt(f, "FixedDest", raw);
        EXPECT_EQ(GetInt(f, "FixedDest"), stored) << raw;
    }
    i32 v = 1;
    EXPECT_FALSE(f->SetValue("Gravity", &v));
    EXPECT_FALSE(f->GetValue("Gravity", &v));
    EXPECT_FALSE(f->SetData("NoSuchCommand", &v));
    host.SetFrameDurationMs(40);
    SetFloat(f, "Speed", 10);
    host.SetFrameDurationMs(20);
    EXPECT_FLOAT_EQ(Fields(f)->m_SpeedPerFrame, 0.4f);
    // "RemoveImage" outside the list still notifies once and answers 1.
    notes = host.NotifyCount();
    i32 index = 0;
    EXPECT_TRUE(f->SetData("RemoveImage", &index));
    EXPECT_TRUE(f->SetData("RemoveGlowImage", &index));
    EXPECT_EQ(host.NotifyCount(), notes + 2);
}

TEST_F(LightningTest, TimelineTracksAndEstimate) {
    IParticleFactory2* f = Lightning();
    IParticleFactoryClient* c = Client(f);
    float half = 0.5f;
    ASSERT_TRUE(c->AddKey("TK-SizeScale", 0, &half));
    EXPECT_TRUE(f->IsKeyframeEnabled());
    f->Update(0);
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 1.5f);
    EXPECT_EQ(Attr(SavedSettings(f), "Size"), "3.000000");
    struct {
        float interval;
        int frames, particles;
    } rates[] = {{10, 1, 4}, {100, 2, 1}, {0.5f, 0, 0}};
    for (const auto& r : rates) {
        c->ClearKeys("TK-EmitInterval");
        c->AddKey("TK-EmitInterval", 0, &r.interval);
        f->Update(0);
        EXPECT_EQ(Fields(f)->m_FramesPerEmission, r.frames) << r.interval;
        EXPECT_EQ(Fields(f)->m_ParticlesPerEmission, r.particles) << r.interval;
    }
    // Life 5000, variation 50, one frame per emission, one emission point.
    IParticleFactory2* g = CreateFactory("Lightning", "Loose");
    SetFloat(g, "Life", 5000);
    SetFloat(g, "LifeVariation", 50);
    Fields(g)->m_FramesPerEmission = 1;
    EXPECT_EQ(g->EstimateParticleCount(), 228);
    Fields(g)->m_FramesPerEmission = 0;
    EXPECT_EQ(g->EstimateParticleCount(), 228);
    // Key access by name, "LK-DestPos" with two floats.
    float dest[2] = {0.25f, 0.75f}, time = -1, out[2] = {0, 0};
    EXPECT_TRUE(c->AddKey("LK-DestPos", 0.5f, dest));
    EXPECT_TRUE(c->GetKeyByIndex("LK-DestPos", 0, &time, out));
    EXPECT_FLOAT_EQ(out[1], 0.75f);
    EXPECT_FALSE(c->AddKey("lk-color", 0, dest));
}

TEST_F(LightningTest, SettingsRoundTripImagesAndClone) {
    ServeImage(u"/media/core.png", 8, 8, 0xFFFFFFFFu);
    ServeImage(u"/media/glow.png", 8, 8, 0xFFFFFFFFu);
    IParticleFactory2* f = Lightning();
    AddImage(f, "/media/core.png");
    struct {
        WCHAR path[ZOR_MAX_PATH];
        u32 mode;
    } glow = {};
    std::memcpy(glow.path, u"/media/glow.png", sizeof(u"/media/glow.png"));
    EXPECT_TRUE(f->SetData("AddImageGlowWExt", &glow));
    CParticleLightningFactory* lf = Fields(f);
    ASSERT_EQ(lf->GetImageCount(), 1);
    ASSERT_EQ(lf->GetGlowImageCount(), 1);
    EXPECT_EQ(WString(lf->GetGlowImagePath(0)), WString(u"/media/glow.png"));
    EXPECT_EQ(WString(lf->GetGlowImagePath(1)), WString(u""));
    SetFloat(f, "BranchRange", 45);
    SetInt(f, "ShinningTimes", 2);
    float key = 2;
    Client(f)->AddKey("LK-CoreColor", 0, std::vector<float>{1, 2, 3, 4}.data());
    Client(f)->AddKey("LK-GravityScale", 0, &key);
    std::string xml = SavedSettings(f);
    EXPECT_NE(xml.find("<GlowImage RGBFile=\"/media/glow.png\" ColorImageMode=\"0\" AlphaFile=\"\""),
              std::string::npos);
    EXPECT_NE(xml.find("<LK-GravityScale"), std::string::npos);
    IParticleFactory2* g = CreateFactory("Lightning", "Loaded");
    size_t stages = host.BlendStages().size();
    LoadSettingsText(g, xml);
    EXPECT_FLOAT_EQ(GetFloat(g, "BranchRange"), 45);
    EXPECT_EQ(GetInt(g, "ShinningTimes"), 2);
    EXPECT_EQ(Fields(g)->GetImageCount(), 1);
    EXPECT_EQ(Fields(g)->GetGlowImageCount(), 1);
    EXPECT_EQ(Client(g)->GetKeyCount("LK-CoreColor"), 1);
    EXPECT_EQ(Client(g)->GetKeyCount("LK-GravityScale"), 0);
    EXPECT_TRUE(g->IsKeyframeEnabled());
    EXPECT_EQ(host.BlendStages().size(), stages + 2);
    // Missing attributes take the load fallbacks.
    IParticleFactory2* h = CreateFactory("Lightning", "Bare");
    LoadSettingsText(h, "<Particle><ParticleAttribExt NeedMoreBrightSpot=\"0\"/></Particle>");
    EXPECT_FLOAT_EQ(GetFloat(h, "BranchRange"), 60);
    EXPECT_EQ(GetInt(h, "MaxLastTimeDuration"), 0);
    EXPECT_FLOAT_EQ(GetFloat(h, "LengthScale"), 0);
    EXPECT_EQ(GetInt(h, "NeedMoreBrightSpot"), 0);
    // File lists name both lists once each; the clone owns reloaded images.
    u32 count = 0;
    f->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 2u);
    IParticleFactory2* copy = f->Clone();
    ASSERT_NE(copy, nullptr);
    host.OwnFactory(copy);
    int outstanding = host.Images().OutstandingCount();
    ASSERT_TRUE(host.ReleaseFactory(f));
    EXPECT_EQ(host.Images().OutstandingCount(), outstanding - 2);
    EXPECT_EQ(Fields(copy)->GetGlowImageCount(), 1);
    EXPECT_NE(Fields(copy)->GlowImages().Entry(0).rgbImage, nullptr);
}

// "Image" and "GlowImage" paths and resource types of up to 258 characters
// load; a longer one reads as empty and adds nothing.
TEST_F(LightningTest, StoredImagePathsOfAtMost258Characters) {
    for (size_t length : {258u, 259u}) {
        std::string path = "/media/" + std::string(length - 11, 'p') + ".png";
        std::string type(length, 'T');
        ASSERT_EQ(path.size(), length);
        host.Images().ServeResourceImage(type.c_str(), 7, &MakeImage(4, 4, 0xFFFFFFFFu)->holder);
        ServeImage(WString(path.begin(), path.end()).c_str(), 4, 4, 0xFFFFFFFFu);
        IParticleFactory2* f = CreateFactory("Lightning", "Long");
        LoadSettingsText(f, "<Particle><Image RGBFile=\"" + path + "\"/><GlowImage RGBFile=\"" + path +
                                "\"/><Image ResourceType=\"" + type + "\" ResourceID=\"7\"/></Particle>");
        const int expected = length <= 258 ? 1 : 0;
        EXPECT_EQ(Fields(f)->GetGlowImageCount(), expected) << length;
        EXPECT_EQ(Fields(f)->GetImageCount(), 2 * expected) << length;
    }
}

TEST_F(LightningTest, StraightBoltAndDrawOrder) {
    IParticleFactory2* f = Lightning();
    SetFloat(f, "ChangeInterval", 0);
    SetInt(f, "FixedDest", 1);
    SetFloat(f, "DestPosX", 0.75f);
    SetFloat(f, "DestPosY", 0.5f);
    SetFloat(f, "LengthScale", 0);
    host.Random().ResetDrawCount();
    IParticle* p = Emit(f);
    // Size, speed, branch range, life, image pick, then the bolt's two.
    EXPECT_EQ(host.Random().DrawCount(), 7u);
    CParticleLightning* l = Fields(p);
    ASSERT_EQ(l->m_Segments.size(), 1u);
    EXPECT_FLOAT_EQ(l->m_Segments[0].x2, 0.75f);
    // Detail 3 without branches: eight pieces on a straight line.
    SetInt(f, "DetailLevels", 3);
    l->RebuildBolt();
    ASSERT_EQ(l->m_Segments.size(), 8u);
    for (const LightningSegment& s : l->m_Segments) EXPECT_FLOAT_EQ(s.y1, 0.5f);
    // Every segment of five passes branches with a ratio of 100.
    SetFloat(f, "BranchRatio", 100);
    SetInt(f, "DetailLevels", 5);
    l->RebuildBolt();
    EXPECT_EQ(l->m_Segments.size(), 243u);
    // A detail level from a document cannot grow the bolt without bound.
    SetInt(f, "DetailLevels", 1000);
    l->RebuildBolt();
    EXPECT_LE(l->m_Segments.size(), kMaxLightningSegments);
    // The destination on the origin: no bolt.
    SetFloat(f, "DestPosX", 0.5f);
    l->m_Dest[0] = 0.5f;
    l->RebuildBolt();
    EXPECT_TRUE(l->m_Segments.empty());
}

// The start velocity is direction x speed per frame x 0.01 x (1 + variation),
// multiplied in that order; a slanted direction shows the float rounding.
TEST_F(LightningTest, StartVelocityMultipliesLeftToRight) {
    host.SetFrameDurationMs(40);
    IParticleFactory2* f = Lightning();  // Speed 5 (0.2 per 40 ms frame), SpeedVariation 100
    emitter->dx = 0.6f;
    emitter->dy = 0.8f;
    host.Random().Script({0.5f, 0.25f});
    CParticleLightning* p = Fields(Emit(f));
    EXPECT_EQ(p->m_Velocity[0], 0.0014999999f);
    EXPECT_EQ(p->m_Velocity[1], 0.00199999986f);
    EXPECT_EQ(p->m_Velocity[2], 0.0f);
    emitter->dx = 1.0f;
    emitter->dy = 0.0f;
}

TEST_F(LightningTest, FlashWindowsAndRebuilds) {
    IParticleFactory2* f = Lightning();
    SetFloat(f, "Life", 1000);
    SetFloat(f, "LifeVariation", 0);
    SetInt(f, "ShinningTimes", 3);
    IParticle* p = Emit(f);
    CParticleLightning* l = Fields(p);
    ASSERT_GE(l->m_FlashWindows.size(), 2u);
    EXPECT_FLOAT_EQ(l->m_FlashWindows.front().start, 0);
    EXPECT_FLOAT_EQ(l->m_FlashWindows.back().end, 1.0f);
    for (size_t k = 1; k < l->m_FlashWindows.size(); ++k)
        EXPECT_FLOAT_EQ(l->m_FlashWindows[k].start, l->m_FlashWindows[k - 1].end);
    EXPECT_EQ(l->EvaluateFlash(1, 1).alpha, 255);
    // A life of 0: every short window would be endless, so only the final
    // one, over the whole life, is made (its numbers are drawn all the same).
    SetFloat(f, "Life", 0);
    host.Random().ResetDrawCount();
    CParticleLightning* endless = Fields(Emit(f));
    // Six of the start, the count, three windows, then four of the bolt.
    EXPECT_EQ(host.Random().DrawCount(), 14u);
    ASSERT_EQ(endless->m_FlashWindows.size(), 1u);
    EXPECT_FLOAT_EQ(endless->m_FlashWindows[0].start, 0.0f);
    EXPECT_FLOAT_EQ(endless->m_FlashWindows[0].end, 1.0f);
    SetFloat(f, "Life", 1000);
    // A document's count of billions stops after a bounded number of draws.
    SetInt(f, "ShinningTimes", 2000000000);
    host.Random().ResetDrawCount();
    Emit(f);
    EXPECT_LT(host.Random().DrawCount(), 20000u);
    // ChangeInterval 33 with 40 ms frames rebuilds at every frame.
    IParticle* q = Emit(f);
    for (int k = 1; k <= 3; ++k) {
        q->Update();
        EXPECT_EQ(Fields(q)->m_LastBuild, 40 * k / 33);
    }
}

// The envelope's sine takes its angle as a float: degrees / 180 x pi in
// double, rounded to float, then the sine. Exact figures on the rise and the
// fall (a sine of the unrounded angle is an ulp or two off at each of them).
TEST_F(LightningTest, BrightnessEnvelopeSinesOfFloatAngles) {
    struct {
        float start, end;
        int updates;
        float envelope;
    } cases[] = {
        {10, 100, 1, 0.587785244f},  // 36 degrees
        {50, 100, 1, 0.12533322f},   // 9 degrees
        {0, 50, 15, 0.95105648f},    // 108 degrees
        {0, 50, 20, 0.587785184f},   // 144 degrees
        {0, 50, 23, 0.248689666f},   // 165.6 degrees
    };
    for (const auto& c : cases) {
        IParticleFactory2* f = Lightning();
        SetFloat(f, "Life", 1000);
        SetFloat(f, "LifeVariation", 0);
        SetFloat(f, "MostBrightStartTime", c.start);
        SetFloat(f, "MostBrightEndTime", c.end);
        IParticle* p = Emit(f);
        for (int k = 0; k < c.updates; ++k) p->Update();
        EXPECT_EQ(Fields(p)->m_Brightness, c.envelope) << c.start << " " << c.end << " " << c.updates;
    }
}

TEST_F(LightningTest, DrawingRoutesAndPools) {
    ServeImage(u"/media/core.png", 4, 4, 0xFFFFFFFFu);
    IParticleFactory2* f = Lightning();
    SetFloat(f, "ChangeInterval", 0);
    SetInt(f, "FixedDest", 1);
    SetFloat(f, "DestPosX", 0.75f);
    SetFloat(f, "DestPosY", 0.5f);
    SetFloat(f, "Life", 0);
    // Without images the marker block is drawn.
    IParticle* marker = Emit(f);
    EXPECT_EQ(marker->GetBlendKind(), 1);
    EXPECT_EQ(marker->GetSpriteCount(), 0);
    marker->Render(0);
    EXPECT_FALSE(FrameIs(0xFF000000u));
    host.ClearFrame(0xFF000000u);
    AddImage(f, "/media/core.png");
    IParticle* p = Emit(f);
    // AYUV frames are not drawn by this route.
    host.SetPixelFormat(2);
    p->Render(0);
    EXPECT_TRUE(FrameIs(0xFF000000u));
    host.SetPixelFormat(0);
    p->Render(0);
    EXPECT_NE(Pixel(40, 24), 0xFF000000u);
    // The four-wide stamps and normalisation draw the same frame.
    std::vector<u8> plain(host.Frame().Pixels(), host.Frame().Pixels() + kFramePitch * kFrameHeight);
    host.ClearFrame(0xFF000000u);
    host.SetSimdLevel(6);
    p->Render(0);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), host.Frame().Pixels()));
    host.SetSimdLevel(0);
    EXPECT_LT(Pixel(5, 5) & 0xFFu, 8u);  // far from the bolt, at most rounding of the blends
    CParticleLightningFactory* lf = Fields(f);
    EXPECT_EQ(lf->ScratchPoolSize(), 2u);
    EXPECT_EQ(lf->AccumPoolSize(), 1u);
    Emit(f)->Render(0);
    EXPECT_EQ(lf->ScratchPoolSize(), 2u);
    // Cancelled from the start: nothing of the bolt reaches the frame.
    host.ClearFrame(0xFF000000u);
    host.CancelDrawAfter(0);
    p->Render(0);
    EXPECT_TRUE(FrameIs(0xFF000000u));
    host.CancelDrawAfter(-1);
    // Another frame size empties the pools once.
    ZORImageUtility::CImageARGB* other = lf->AcquireScratchImage(8, 8);
    EXPECT_EQ(lf->ScratchPoolSize(), 0u);
    lf->ReleaseScratchImage(other);
    // The host's route: a recording effect object.
    RecordingEffect effect;
    host.SetEffectObject(&effect);
    u64 context[2] = {0x1234, 0};
    p->DrawEffect(context);
    ASSERT_EQ(effect.calls, 1);
    EXPECT_EQ(effect.kind, 2);
    EXPECT_EQ(effect.lastContext, 0x1234u);
    EXPECT_EQ(effect.record.glowImagePath[0], 0);
    EXPECT_EQ(WString(effect.record.imagePath), WString(u"/media/core.png"));
    EXPECT_EQ(effect.glow.size(), 1u);
    // One core point per pixel from x 32 to 47 on a 64-wide frame.
    EXPECT_EQ(effect.core.size(), 16u);
    EXPECT_FLOAT_EQ(effect.record.one, 1.0f);
    u8 color[4];
    std::memcpy(color, &effect.record.color, 4);
    EXPECT_EQ(color[3], 255);
    EXPECT_FLOAT_EQ(effect.core[0].size, Fields(p)->m_CoreSizeValue * 64.0f / 48.0f);
    // A destination a million frames away draws and lists only what can show.
    SetFloat(f, "DestPosX", 1e6f);
    IParticle* far = Emit(f);
    far->Render(0);
    far->DrawEffect(context);
    EXPECT_LT(effect.core.size(), 200u);
    host.SetEffectObject(nullptr);
}

TEST_F(LightningTest, StereoHalvesEnvelopeAndEffectPoints) {
    ServeImage(u"/media/core.png", 4, 4, 0xFFFFFFFFu);
    IParticleFactory2* f = Lightning();
    AddImage(f, "/media/core.png");
    SetFloat(f, "ChangeInterval", 0);
    SetInt(f, "FixedDest", 1);
    SetFloat(f, "DestPosX", 0.75f);
    SetFloat(f, "DestPosY", 0.5f);
    SetFloat(f, "Life", 200);
    SetFloat(f, "LifeVariation", 0);
    IParticle* p = Emit(f);
    // Render mode 3 (past the fade-in): the bolt in both half-width views,
    // nothing left of it.
    p->Update();
    p->Render(3);
    EXPECT_NE(Pixel(20, 24), 0xFF000000u);
    EXPECT_NE(Pixel(52, 24), 0xFF000000u);
    EXPECT_LT(Pixel(2, 24) & 0xFFu, 8u);
    // The brightest span reaching the end of the life ends in darkness, not NaN.
    for (int k = 0; k < 3; ++k) p->Update();
    EXPECT_FLOAT_EQ(Fields(p)->m_Brightness, 1.0f);
    p->Update();
    EXPECT_FLOAT_EQ(Fields(p)->m_Brightness, 0.0f);
    // Two connected segments starting near the origin give one glow point;
    // a wide frame scales the point sizes by its aspect.
    CParticleLightning* l = Fields(p);
    l->m_Age = 100;
    l->m_Segments.assign(2, LightningSegment());
    l->m_Segments[0].x1 = 0.5f;
    l->m_Segments[0].x2 = l->m_Segments[1].x1 = 0.52f;
    l->m_Segments[1].x2 = 0.54f;
    for (LightningSegment& s : l->m_Segments) s.y1 = s.y2 = 0.5f;
    l->m_Segments[1].distance = 0.02f;
    host.SetFrameSize(1920, 1080);
    RecordingEffect effect;
    host.SetEffectObject(&effect);
    u64 context = 7;
    p->DrawEffect(&context);
    ASSERT_EQ(effect.glow.size(), 1u);
    EXPECT_FLOAT_EQ(effect.glow[0].size, l->m_GlowPoints[0].size * 1920.0f / 1080.0f);
    // Pixels 960 to 997 and 998 to 1035 of 1920: 76 core points.
    EXPECT_EQ(effect.core.size(), 76u);
    // Without core opacity the core list stays empty; the glow is still listed.
    SetFloat(f, "CoreOpacity", 0);
    p->DrawEffect(&context);
    EXPECT_TRUE(effect.core.empty());
    EXPECT_EQ(effect.glow.size(), 1u);
    host.SetEffectObject(nullptr);
}

TEST(LightningStamp, PlainAndVectorAgreeAndSaturate) {
    std::vector<u32> brushPixels(6 * 5);
    for (size_t k = 0; k < brushPixels.size(); ++k) brushPixels[k] = u32(k * 37 % 256) << 24;
    CImageHolder brush;
    brush.Attach(brushPixels.data(), 6, 5, 24, 0);
    struct {
        int x1, y1, x2, y2;
    } lines[] = {{0, 0, 30, 10}, {30, 20, 2, 1}, {5, 0, 7, 19}, {3, 3, 3, 3}, {-4, 8, 40, 8}};
    for (const auto& l : lines) {
        std::vector<i32> a(32 * 20, 0), b(32 * 20, 0);
        int ma = 0, mb = 0;
        StampLine(l.x1, l.y1, l.x2, l.y2, a.data(), 32, 20, brush, 200, 0.5f, &ma);
        StampLineVector(l.x1, l.y1, l.x2, l.y2, b.data(), 32, 20, brush, 200, 0.5f, &mb);
        EXPECT_EQ(a, b);
        EXPECT_EQ(ma, mb);
    }
    // A horizontal line on y 0 stamps at x 0, 3, 6 (a brush 6 wide).
    std::vector<i32> cells(32 * 20, 0);
    int m = 0;
    StampLine(0, 0, 9, 0, cells.data(), 32, 20, brush, 1, 1.0f, &m);
    EXPECT_GT(m, 0);
    // Huge opacities saturate instead of wrapping.
    std::vector<i32> big(32 * 20, 0x7FFFFF00);
    int mx = 0;
    StampLine(0, 0, 9, 0, big.data(), 32, 20, brush, 255, 1e9f, &mx);
    EXPECT_EQ(mx, 0x7FFFFFFF);
    for (i32 cell : big) EXPECT_GE(cell, 0x7FFFFF00);
}

// The stamp walk as written, every step from the near end to the far end:
// the reference for the walk that skips the steps outside the buffer.
void ReferenceStamp(int x1, int y1, int x2, int y2, std::vector<i32>& data, int width, int height,
                    const std::vector<u32>& brush, int rw, int rh, i32 amount) {
    const long long step = std::max(rw / 2, 1), hw = rw / 2, hh = rh / 2;
    const bool yMajor = std::llabs(static_cast<long long>(y2) - y1) > std::llabs(static_cast<long long>(x2) - x1);
    long long nM = yMajor ? y1 : x1, nm = yMajor ? x1 : y1, fM = yMajor ? y2 : x2, fm = yMajor ? x2 : y2;
    if (nM == fM) return;
    if (nM > fM) {
        std::swap(nM, fM);
        std::swap(nm, fm);
    }
    const long long span = fM - nM, md = std::llabs(fm - nm), ms = nm < fm ? step / 2 : -(step / 2);
    long long err = span / 2;
    for (long long M = nM, m = nm; M < fM; M += step) {
        const long long x = yMajor ? m : M, y = yMajor ? M : m;
        if (x >= 0 && x < width && y >= 0 && y < height)
            for (long long dy = std::max(-hh, -y); dy < std::min(hh, height - y); ++dy)
                for (long long dx = std::max(-hw, -x); dx < std::min(hw, width - x); ++dx)
                    data[(y + dy) * width + x + dx] += i32(brush[(hh + dy) * rw + hw + dx] >> 24) * amount;
        err -= md;
        if (err < 0) {
            m += ms;
            err += span;
        }
    }
}

TEST(LightningStamp, StepsOutsideTheBufferAreSkippedWithTheSameStamps) {
    const int rw = 7, rh = 5;
    std::vector<u32> brushPixels(rw * rh);
    for (size_t k = 0; k < brushPixels.size(); ++k) brushPixels[k] = u32(k * 53 % 256) << 24;
    CImageHolder brush;
    brush.Attach(brushPixels.data(), rw, rh, rw * 4, 0);
    struct {
        int x1, y1, x2, y2;
    } lines[] = {{-3000, 2, 40, 17},  {45, -2000, 3, 19},    {-50000, -10, 50000, 25}, {10, 30000, 20, -30000},
                 {-777, -333, 35, 12}, {33, 5, 100000, 900}, {-9, 30, 2, -8}};
    for (const auto& l : lines) {
        std::vector<i32> expected(40 * 20, 0), plain(40 * 20, 0), vector(40 * 20, 0);
        ReferenceStamp(l.x1, l.y1, l.x2, l.y2, expected, 40, 20, brushPixels, rw, rh, 3);
        int mp = 0, mv = 0;
        StampLine(l.x1, l.y1, l.x2, l.y2, plain.data(), 40, 20, brush, 3, 1.0f, &mp);
        StampLineVector(l.x1, l.y1, l.x2, l.y2, vector.data(), 40, 20, brush, 3, 1.0f, &mv);
        EXPECT_EQ(plain, expected) << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
        EXPECT_EQ(vector, expected) << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
        EXPECT_EQ(mp, mv);
    }
    // A budget stops the stamps it cannot pay for.
    std::vector<i32> cells(40 * 20, 0);
    int m = 0;
    long long budget = 2 * rw * rh;
    StampLine(0, 10, 39, 10, cells.data(), 40, 20, brush, 3, 1.0f, &m, &budget);
    EXPECT_EQ(budget, 0);
    EXPECT_EQ(cells[10 * 40 + 30], 0);  // the third stamp (x 6) and later never came
}

TEST(LightningStamp, NormalizeRowsAgree) {
    std::vector<i32> cells;
    for (int k = 0; k < 23; ++k) cells.push_back(k * 977 % 5000);
    std::vector<u8> a(cells.size() * 4, 7), b(cells.size() * 4, 7);
    for (float m : {1.0f, 3.0f, 4999.0f, 2500.5f}) {
        LightningStamp::NormalizeRowPlain(cells.data(), a.data() + 3, int(cells.size()), m);
        LightningStamp::NormalizeRowSse2(cells.data(), b.data() + 3, int(cells.size()), m);
        EXPECT_EQ(a, b) << m;
    }
    EXPECT_EQ(a[0], 7);  // colour bytes untouched
    EXPECT_EQ(a[4 * 22 + 3], 152);  // (int)(1494 / 2500.5 x 255)
    u8 capped[4] = {0, 0, 0, 0};
    LightningStamp::NormalizeRowPlain(&cells[12], capped + 3, 1, 1.0f);
    EXPECT_EQ(capped[3], 255);  // 1724 / 1, capped at 1
}

TEST(LightningWalk, SegmentPixels) {
    std::vector<int> xs;
    EXPECT_TRUE(WalkSegmentPixels(10, 10, 14, 10, [&](int x, int) { xs.push_back(x); }));
    EXPECT_EQ(xs, (std::vector<int>{10, 11, 12, 13}));
    xs.clear();
    EXPECT_FALSE(WalkSegmentPixels(14, 10, 10, 10, [&](int x, int) { xs.push_back(x); }));
    EXPECT_EQ(xs, (std::vector<int>{10, 11, 12, 13}));
    // A range starts the walk inside it with the same pixels as the full walk.
    struct {
        int x1, y1, x2, y2;
    } lines[] = {{-50, 3, 90, 40}, {7, -200, 20, 300}, {100, 5, -100, 6}, {0, 0, 33, 33}};
    for (const auto& l : lines) {
        std::vector<std::pair<int, int>> all, clipped;
        PixelRange xr, yr;
        xr.lo = 2;
        xr.hi = 30;
        yr.lo = 4;
        yr.hi = 25;
        bool a = WalkSegmentPixels(l.x1, l.y1, l.x2, l.y2, [&](int x, int y) { all.emplace_back(x, y); });
        bool b = WalkSegmentPixels(l.x1, l.y1, l.x2, l.y2, [&](int x, int y) { clipped.emplace_back(x, y); }, xr, yr);
        EXPECT_EQ(a, b);
        std::vector<std::pair<int, int>> expected;
        bool xMajor = std::abs(l.x2 - l.x1) >= std::abs(l.y2 - l.y1);
        for (auto p : all) {
            int m = xMajor ? p.first : p.second;
            const PixelRange& r = xMajor ? xr : yr;
            if (m >= r.lo && m <= r.hi) expected.push_back(p);
        }
        EXPECT_EQ(clipped, expected) << l.x1 << "," << l.y1;
    }
    // A segment billions of pixels long costs only the pixels in range.
    int visits = 0;
    PixelRange small;
    small.lo = 0;
    small.hi = 99;
    WalkSegmentPixels(-2000000000, 0, 2000000000, 7, [&](int, int) { ++visits; }, small, small);
    EXPECT_EQ(visits, 100);
}

// A core composed at every pixel of its segments, whatever its size, and
// always at the segment's start.
TEST_F(LightningTest, CoreStampsAlongASegment) {
    ServeImage(u"/media/core.png", 4, 4, 0xFFFFFFFFu);
    IParticleFactory2* f = Lightning();
    AddImage(f, "/media/core.png");
    CParticleLightning* p = Fields(Emit(f));
    std::vector<u32> frame(100 * 60, 0xFF000000u);
    CImageHolder target;
    target.Attach(frame.data(), 100, 60, 400, 0);
    auto lit = [&](int side, int x1, int x2) {
        std::fill(frame.begin(), frame.end(), 0xFF000000u);
        // Transparent but for its centre pixel, which lands on the stamp's centre.
        std::vector<u32> pixels(size_t(side) * side, 0);
        pixels[size_t(side / 2) * side + side / 2] = 0xFFFFFFFFu;
        CImageHolder sprite;
        sprite.Attach(pixels.data(), side, side, side * 4, 0);
        p->StampSpriteAlongSegment(x1, 30, x2, 30, target, sprite, 0, 1, 255, 1.0f, 0, 1.0f);
        std::vector<int> xs;
        for (int x = 0; x < 100; ++x)
            if (frame[30 * 100 + x] != 0xFF000000u) xs.push_back(x);
        return xs;
    };
    EXPECT_EQ(lit(4, 10, 14), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(lit(4, 14, 10), (std::vector<int>{10, 11, 12, 13, 14}));
    EXPECT_EQ(lit(64, 10, 20), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(lit(64, 20, 10), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(lit(96, 10, 20), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // From far left of the frame, every pixel of the walk inside it.
    std::vector<int> whole(20);
    for (int x = 0; x < 20; ++x) whole[size_t(x)] = x;
    EXPECT_EQ(lit(96, -1001, 20), whole);
}

// A host that keeps the order in which images come back to it.
class ReleaseOrderHost : public ReferenceHost {
public:
    std::vector<CImageHolder*> released;
    void ReleaseImage(CImageHolder* image) override {
        released.push_back(image);
        ReferenceHost::ReleaseImage(image);
    }
};

// A factory's end gives back the image list's images, then the glow list's,
// each in list order.
TEST(LightningFactory, ReleasesImagesBeforeGlowImages) {
    std::list<TestImage> served;
    ReleaseOrderHost host;
    const WCHAR* paths[] = {u"/media/a.png", u"/media/b.png", u"/media/c.png", u"/media/d.png"};
    for (const WCHAR* path : paths) {
        served.emplace_back();
        TestImage& image = served.back();
        image.pixels.assign(16, 0xFFFFFFFFu);
        image.holder.Attach(image.pixels.data(), 4, 4, 16, 0);
        host.Images().ServeImage(path, &image.holder);
    }
    CParticleLightningFactory* f = new CParticleLightningFactory("Order", &host);
    ASSERT_TRUE(f->AddGlowImage(paths[2], u"", 0));
    ASSERT_TRUE(f->AddImage(paths[0], u"", 0));
    ASSERT_TRUE(f->AddGlowImage(paths[3], u"", 0));
    ASSERT_TRUE(f->AddImage(paths[1], u"", 0));
    const std::vector<CImageHolder*> expected = {f->Images().Entry(0).rgbImage, f->Images().Entry(1).rgbImage,
                                                 f->GlowImages().Entry(0).rgbImage,
                                                 f->GlowImages().Entry(1).rgbImage};
    f->Release();
    EXPECT_EQ(host.released, expected);
}

// The passes work on the pixels the bolt can reach; drawing on the whole
// frame instead gives the same frame, whatever the blend, view and level.
TEST_F(LightningTest, ReachedPixelsOnlyDrawTheWholeFramesResult) {
    ServeImage(u"/media/core.png", 6, 6, 0xC0FFE0A0u);
    ServeImage(u"/media/glow.png", 5, 7, 0x80A0C0FFu);
    struct Case {
        int additive, format, mode, simd;
        float aspect;
    };
    const Case cases[] = {{0, 0, 0, 0, 1.0f}, {1, 0, 0, 6, 1.0f}, {0, 1, 0, 0, 1.0f}, {1, 1, 0, 6, 1.0f},
                          {0, 0, 3, 6, 1.0f}, {0, 0, 0, 0, 0.75f}, {1, 1, 1, 0, 1.0f}};
    for (const Case& c : cases) {
        // Made here, not by the loaded module: the switch is this process's.
        CParticleLightningFactory* f = new CParticleLightningFactory("Direct", &host);
        f->SetEmitter(emitter);
        ASSERT_TRUE(f->AddImage(u"/media/core.png", u"", 0));
        ASSERT_TRUE(f->AddGlowImage(u"/media/glow.png", u"", 0));
        SetInt(f, "AdditiveAlpha", c.additive);
        SetInt(f, "FixedDest", 1);
        SetInt(f, "DetailLevels", 4);
        SetFloat(f, "BranchRatio", 60);
        SetFloat(f, "DestPosX", 0.8f);
        SetFloat(f, "DestPosY", 0.3f);
        SetFloat(f, "Life", 0);
        SetFloat(f, "ChangeInterval", 0);
        SetFloat(f, "CoreSize", 9);
        host.SetPixelFormat(c.format);
        host.SetSimdLevel(c.simd);
        host.SetAspectFactor(0, c.aspect);
        emitter->x = 0.2f;
        emitter->y = 0.6f;
        IParticle* p = f->CreateParticle();
        p->Init(0, 0);
        p->SetOpacity(1.0f);
        // The reached pixels, the whole frame, and the reached pixels with
        // workers granted by the host.
        std::vector<std::vector<u8>> frames;
        for (int variant : {0, 1, 2}) {
            LightningStamp::g_wholeFrame = variant == 1;
            host.SetWorkerCount(variant == 2 ? 3 : 0);
            host.ClearFrame(0x80402010u);
            p->Render(c.mode);
            frames.emplace_back(host.Frame().Pixels(), host.Frame().Pixels() + kFramePitch * kFrameHeight);
        }
        LightningStamp::g_wholeFrame = false;
        host.SetWorkerCount(0);
        EXPECT_TRUE(frames[0] == frames[2]) << "workers " << c.additive << " " << c.format << " " << c.mode;
        int changed = 0;
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x)
                changed += frames[1][y * kFramePitch + 4 * x + 2] > 0x50;  // more than the screen's rounding
        if (c.mode == 0) {
            EXPECT_GT(changed, 40) << c.additive << c.format;
        }
        EXPECT_TRUE(frames[0] == frames[1]) << c.additive << " " << c.format << " " << c.mode << " " << c.simd;
        p->Release();
        f->Release();
    }
    host.SetPixelFormat(0);
    host.SetSimdLevel(0);
    host.SetAspectFactor(0, 1.0f);
    emitter->x = emitter->y = 0.5f;
}

// Documents that put a bolt at infinity, send it off at a huge speed, or
// give it a destination billions of frames away with the finest detail,
// still draw (and describe) a frame.
TEST_F(LightningTest, HostileBoltsFinishTheirFrame) {
    ServeImage(u"/media/core.png", 4, 4, 0xFFFFFFFFu);
    struct Case {
        float x, destX, speed;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{inf, 0.5f, 5}, {0.5f, 1e30f, 5}, {0.5f, 0.9f, 1e30f}, {-inf, inf, 5}};
    for (const Case& c : cases) {
        IParticleFactory2* f = Lightning();
        AddImage(f, "/media/core.png");
        SetInt(f, "FixedDest", 1);
        SetInt(f, "DetailLevels", 40);
        SetFloat(f, "BranchRatio", 100);
        SetFloat(f, "LengthScale", 1e6f);
        SetFloat(f, "DestPosX", c.destX);
        SetFloat(f, "DestPosY", 0.5f);
        SetFloat(f, "Speed", c.speed);
        SetFloat(f, "ChangeInterval", 0);
        emitter->x = c.x;
        IParticle* p = Emit(f);
        p->Update();
        p->SetOpacity(1.0f);
        p->Render(0);
        RecordingEffect effect;
        host.SetEffectObject(&effect);
        u64 context[2] = {0, 0};
        p->DrawEffect(context);
        host.SetEffectObject(nullptr);
        for (const LightningEffectPoint& e : effect.core) {
            EXPECT_GE(e.a, 0.0f);
            EXPECT_LE(e.a, 1.0f);
        }
    }
    emitter->x = 0.5f;
}

// A negative core opacity gives the host core points of alpha 0, a large one 1.
TEST_F(LightningTest, CorePointAlphaStaysInsideZeroToOne) {
    ServeImage(u"/media/core.png", 4, 4, 0xFFFFFFFFu);
    for (float opacity : {-2.0f, 7.0f}) {
        IParticleFactory2* f = Lightning();
        AddImage(f, "/media/core.png");
        SetInt(f, "FixedDest", 1);
        SetFloat(f, "DestPosX", 0.75f);
        SetFloat(f, "DestPosY", 0.5f);
        SetFloat(f, "Life", 0);
        SetFloat(f, "ChangeInterval", 0);
        SetFloat(f, "CoreOpacity", opacity);
        IParticle* p = Emit(f);
        RecordingEffect effect;
        host.SetEffectObject(&effect);
        u64 context[2] = {0, 0};
        p->DrawEffect(context);
        host.SetEffectObject(nullptr);
        ASSERT_FALSE(effect.core.empty()) << opacity;
        for (const LightningEffectPoint& e : effect.core) EXPECT_EQ(e.a, opacity < 0 ? 0.0f : 1.0f);
    }
}

TEST_F(LightningTest, FrameLoopRun) {
    ServeImage(u"core.png", 4, 4, 0xFFFFFFFFu);
    IEmitter2* point = CreateEmitter("Point");
    ASSERT_NE(point, nullptr);
    IParticleFactory2* f = CreateAttachedFactory(point, "Lightning");
    AddImage(f, "core.png");
    SetFloat(f, "Life", 200);
    SetInt(f, "DetailLevels", 3);
    SetFloat(f, "BranchRatio", 50);
    host.Random().Seed(11);
    FrameLoop loop(host);
    loop.SetMoveStep(20);
    bool drawn = false;
    for (int t = 0; t <= 400; t += 40) {
        host.ClearFrame(0xFF000000u);
        loop.RunFrame(t);
        EXPECT_TRUE(host.Frame().PaddingIntact());
        drawn = drawn || !FrameIs(0xFF000000u);
    }
    EXPECT_GT(host.LiveCount(f), 0);
    EXPECT_TRUE(drawn);
    // The host's route: the lightning describes no sprites.
    loop.SetRoute(FrameLoop::Route::Host);
    loop.RunFrame(440);
    EXPECT_TRUE(loop.DrawRecords().empty());
}

TEST_F(LightningTest, ParticlesOfOneFactoryDrawOnSeveralThreads) {
    ServeImage(u"core.png", 4, 4, 0xFFFFFFFFu);
    IParticleFactory2* f = Lightning();
    AddImage(f, "core.png");
    SetFloat(f, "ChangeInterval", 0);
    SetFloat(f, "Life", 0);
    SetInt(f, "DetailLevels", 2);
    IParticle* particles[2] = {Emit(f), Emit(f)};
    std::vector<u32> frames[2], alone[2];
    // Alone, then at once on two threads, whose core stamps also share the
    // factory's workers in bands: the same frames.
    for (int workers : {0, 3}) {
        host.SetWorkerCount(workers);
        std::thread threads[2];
        for (int k = 0; k < 2; ++k) {
            frames[k].assign(kFrameWidth * kFrameHeight, 0xFF000000u);
            auto draw = [&, k] {
                FrameRecord record{};
                record.pixels = frames[k].data();
                record.width = kFrameWidth;
                record.height = kFrameHeight;
                record.pitch = kFrameWidth * 4;
                record.one = 1;
                for (int n = 0; n < 20; ++n) particles[k]->RenderToFrame(&record);
            };
            if (workers == 0)
                draw();
            else
                threads[k] = std::thread(draw);
        }
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
        if (workers == 0) {
            alone[0] = frames[0];
            alone[1] = frames[1];
        }
    }
    host.SetWorkerCount(0);
    EXPECT_TRUE(frames[0] == alone[0] && frames[1] == alone[1]);
    CParticleLightningFactory* lf = Fields(f);
    // At most two drawings at once, each holding two scratch images and one buffer.
    EXPECT_LE(lf->ScratchPoolSize(), 4u);
    EXPECT_GE(lf->ScratchPoolSize(), 2u);
    EXPECT_LE(lf->AccumPoolSize(), 2u);
    for (const std::vector<u32>& frame : frames)
        EXPECT_NE(std::count(frame.begin(), frame.end(), 0xFF000000u), long(frame.size()));
}

}  // namespace
