// The mask kind: factory settings, images and documents, the particle's life,
// the reveal drawing and the effect-object record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FrameLoop.h"
#include "ImageHolder.h"
#include "WideString.h"
#include "particles/SpecialKindFixture.h"
#include "special/ParticleMask.h"
#include "special/SpecialDrawing.h"

namespace {

// ---- Through the module.

class MaskHostTest : public SpriteFixture {
protected:
    // The base set-up runs first; the aspect factor is then fixed at 1 for the tests that work
    // through the module.
    void SetUp() override {
        SpriteFixture::SetUp();
        host.SetFrameAspectFactor(1.0f);
    }
    IParticleFactory2* Mask() { return CreateAttachedFactory(emitter, "Mask", "Mask"); }
    // The start value -12345 is a sentinel. If the factory refuses the name, the caller gets a
    // number that cannot pass for a switch state of 0 or 1.
    static i32 GetInt(IParticleFactory2* f, const char* name) {
        i32 v = -12345;
        EXPECT_TRUE(f->GetValue(name, &v)) << name;
        return v;
    }
};

// Checks the settings of a factory nobody has touched, then the names it refuses to read back. A
// refusal must leave the output alone, which is why `out` starts at -1 and is compared again after
// the loop.
TEST_F(MaskHostTest, NewFactoryDefaultsAndUnansweredNames) {
    IParticleFactory2* f = Mask();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetTypeName(), "Mask");
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 15.0f);
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeTime"), 50.0f);
    EXPECT_FLOAT_EQ(GetFloat(f, "ParticleMaxCount"), 1.0f);
    EXPECT_EQ(GetInt(f, "AlignedCenter"), 1);
    EXPECT_EQ(GetInt(f, "GetMaskFromEmitter"), 0);
    float out = -1;
    // Refused for reading only: the direct tests below set "RadianSpeed", "RadianSpeedVar" and
    // "FullFrame" through SetValue and see them take effect. Reading and writing do not accept the
    // same names.
    for (const char* name : {"RadianSpeed", "RadianSpeedVar", "FullFrame", "NoSuchName"})
        EXPECT_FALSE(f->GetValue(name, &out)) << name;
    EXPECT_FLOAT_EQ(out, -1);
    EXPECT_TRUE(f->IsSingleStaticParticle());
    EXPECT_TRUE(f->IsReflectionBack());
    IParticleFactoryClient* c = Client(f);
    EXPECT_EQ(WideToUtf8String(c->GetImagePath(0)), "(None)");
    EXPECT_EQ(WideToUtf8String(c->GetImagePath(1)), "(None)");
    // Only indices 0 (colour) and 1 (mask) hold a path. Index 2 gives an empty string rather than
    // "(None)", and the image count stays 0 although two paths can be read.
    EXPECT_EQ(WideToUtf8String(c->GetImagePath(2)), "");
    EXPECT_EQ(c->GetImageCount(), 0);
    EXPECT_NE(SavedSettings(f).find("ColorImage=\"(None)\" MaskImage=\"(None)\""), std::string::npos);
}

// The tracks do exist under these names, and the direct tests reach them through
// CParticleMaskFactory::Tracks(). The client interface refuses them: adding, evaluating and
// clearing fail, the key count reads 0, and the keyframe switch stays off.
TEST_F(MaskHostTest, KeyOperationsByNameReachNoTrack) {
    IParticleFactory2* f = Mask();
    IParticleFactoryClient* c = Client(f);
    float value[4] = {1, 2, 3, 4};
    for (const char* track : {"LK-Color", "LK-SizeScale", "LK-Angle", "LK-Position", "TK-EmitInterval"}) {
        EXPECT_FALSE(c->AddKey(track, 0.5f, value)) << track;
        EXPECT_EQ(c->GetKeyCount(track), 0);
        EXPECT_FALSE(c->EvaluateTrack(track, 0.5f, value));
        EXPECT_FALSE(c->ClearKeys(track));
    }
    EXPECT_EQ(f->IsKeyframeEnabled(), 0);
}

TEST_F(MaskHostTest, SwitchesFromEmitterAreNormalised) {
    IParticleFactory2* f = Mask();
    // Values above zero are stored as 1, zero and below as 0. So 5 reads back as 1, but -1 reads
    // back as 0: a negative number means off here, unlike a plain C truth test.
    const struct { i32 in, out; } cases[] = {{5, 1}, {1, 1}, {0, 0}, {-1, 0}};
    for (auto c : cases) {
        SetInt(f, "GetColorFromEmitter", c.in);
        SetInt(f, "GetMaskFromEmitter", c.in);
        EXPECT_EQ(GetInt(f, "GetColorFromEmitter"), c.out) << c.in;
        EXPECT_EQ(GetInt(f, "GetMaskFromEmitter"), c.out) << c.in;
    }
}

// Follows one colour image through set, ignored set and failed set. OutstandingCount shows whether
// the factory still holds an image, so it goes 1, 1, 0 while the path goes "a.png", "a.png",
// "missing.png".
TEST_F(MaskHostTest, ColorImagePathsAndNone) {
    ServeImage(u"a.png", 4, 4, 0xFFFFFFFFu);
    IParticleFactory2* f = Mask();
    IParticleFactoryClient* c = Client(f);
    int notified = host.NotifyCount();
    EXPECT_TRUE(f->SetData("SetColorImage", const_cast<char*>("a.png")));
    EXPECT_EQ(host.NotifyCount(), notified + 1);
    EXPECT_EQ(host.Images().OutstandingCount(), 1);
    // "(None)" changes nothing.
    EXPECT_TRUE(f->SetData("SetColorImageW", const_cast<WCHAR*>(u"(None)")));
    EXPECT_EQ(WideToUtf8String(c->GetImagePath(0)), "a.png");
    EXPECT_EQ(host.Images().OutstandingCount(), 1);
    // A missing file: the old image goes, the new path stays, no image.
    EXPECT_TRUE(f->SetData("SetColorImageW", const_cast<WCHAR*>(u"missing.png")));
    EXPECT_EQ(WideToUtf8String(c->GetImagePath(0)), "missing.png");
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
    // Called directly, the setter reports FALSE for "(None)", whereas SetData answered TRUE for
    // the same path above. SetData's result says that the command name was recognised, not that an
    // image was loaded; "missing.png" got TRUE as well.
    EXPECT_FALSE(f->SetColorImage(u"(None)"));
    EXPECT_FALSE(f->SetData("SetSomethingElse", const_cast<char*>("a.png")));
}

TEST_F(MaskHostTest, FileListsNameBothPaths) {
    IParticleFactory2* f = Mask();
    host.SetMediaFolder(u"/media/");
    // The 99 must be overwritten by the call. With a null list the call only counts, so a caller
    // can size the array before asking for the paths.
    u32 count = 99;
    f->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 1u);  // "(None)" twice is one distinct path
    FilePath260 pack[1];
    f->GetPackFile(pack, &count);
    // The pack list puts the media folder in front of each path, even in front of "(None)"; the
    // plain file list below returns paths as they were set.
    EXPECT_EQ(WideToUtf8String(pack[0]), "/media/(None)");
    f->GetFileListEx(nullptr, &count);
    EXPECT_EQ(count, 0u);

    ServeImage(u"b.png", 2, 2, 0xFFFFFFFFu);
    f->SetData("SetColorImage", const_cast<char*>("b.png"));
    // No mask of this name is served, yet the path is still stored and listed. The lists work from
    // paths, not from loaded images.
    f->SetData("SetMaskImage", const_cast<char*>("A.png"));
    FilePath260 list[2];
    f->GetFileList(list, &count);
    ASSERT_EQ(count, 2u);
    // The colour path was set first but comes second, so callers must not take the position in the
    // list for the kind of image.
    EXPECT_EQ(WideToUtf8String(list[0]), "A.png");
    EXPECT_EQ(WideToUtf8String(list[1]), "b.png");

    std::string info = SpriteFixtureAccess::WrittenText([f](IXMLDOMNode* n) { f->SaveImageInfo(n); });
    EXPECT_NE(info.find("Filename=\"/media/b.png\" ParticleID=\"Mask\" EmitterID=\"Fake\""), std::string::npos) << info;
    EXPECT_NE(info.find("Filename=\"/media/A.png\""), std::string::npos) << info;

    // Entries are applied one after another to the current path, so they can chain: "b.png"
    // becomes "c.png" by the first entry and "d.png" by the second. "A.png" matches neither and
    // stays.
    FileReplaceEntry replace[2];
    std::memset(replace, 0, sizeof replace);
    CopyPath260(replace[0].oldPath, u"b.png");
    CopyPath260(replace[0].newPath, u"c.png");
    CopyPath260(replace[1].oldPath, u"c.png");
    CopyPath260(replace[1].newPath, u"d.png");
    f->ReplaceFiles(replace, 2);
    EXPECT_EQ(WideToUtf8String(Client(f)->GetImagePath(0)), "d.png");
    EXPECT_EQ(WideToUtf8String(Client(f)->GetImagePath(1)), "A.png");
}

// Runs 21 frames of 40 ms, from 0 to 800. A life of 400 ms is ten such steps, so the run is long
// enough for a particle to end and be replaced, and at no frame may two be alive together.
TEST_F(MaskHostTest, FrameLoopKeepsOneParticleAndDraws) {
    ServeImage(u"white.png", 4, 4, 0xFFFFFFFFu);
    IEmitter2* point = CreateEmitter("Point");
    ASSERT_NE(point, nullptr);
    IParticleFactory2* f = CreateAttachedFactory(point, "Mask");
    f->SetData("SetColorImage", const_cast<char*>("white.png"));
    SetFloat(f, "Life", 400);
    SetFloat(f, "LifeVariation", 0);
    SetFloat(f, "Size", 50);
    FrameLoop loop(host);
    for (int t = 0; t <= 800; t += 40) {
        host.ClearFrame(0xFF000000u);
        loop.RunFrame(t);
        EXPECT_TRUE(host.Frame().PaddingIntact());
        EXPECT_LE(host.LiveCount(f), 1);
    }
    EXPECT_EQ(host.LiveCount(f), 1);
    EXPECT_GT(CountNot(0), 0);
    // On this route a particle hands over a draw record instead of drawing itself. The mask kind
    // supplies none, so the list stays empty although a particle is alive.
    loop.SetRoute(FrameLoop::Route::Host);
    loop.RunFrame(840);
    ASSERT_EQ(loop.DrawRecords().size(), 0u);  // the mask describes no sprite
}

TEST_F(MaskHostTest, WithoutColorImageTheMarkerIsDrawn) {
    IParticleFactory2* f = Mask();
    IParticle* p = Emit(f);
    p->Render(0);
    EXPECT_GT(CountNot(0), 0);
}

// ---- Direct.

class MaskTest : public SpecialDirectTest {
protected:
    // The host takes ownership, so tests do not delete the factory. Particles are different: one
    // made by CreateParticle and not passed to AddParticle must be released by the test itself.
    CParticleMaskFactory* Factory() {
        auto* f = new CParticleMaskFactory("Mask", &host);
        host.OwnFactory(f);
        f->SetEmitter(&emitter);
        return f;
    }
    // A particle covering the frame's centre at age `age` of a 1000 ms life.
    CParticleMask* Particle(CParticleMaskFactory* f, int age, float fadeShare) {
        // Init is not called, so no random numbers are drawn and the fields set here are the ones
        // the drawing uses. A size of 1.0 is a "Size" setting of 100, as Init scales by 0.01.
        auto* p = static_cast<CParticleMask*>(f->CreateParticle());
        host.AddParticle(p);
        p->m_X = 0.5f;
        p->m_Y = 0.5f;
        p->m_Size = 1.0f;
        p->m_Life = 1000;
        p->m_Age = age;
        p->m_FadeShare = fadeShare;
        return p;
    }
};

// Fixes the order in which Init consumes random numbers: size, life, fade share, angle, angle
// step. Swapping two draws would change every scripted or seeded result, so the order is part of
// the behaviour.
TEST_F(MaskTest, InitDrawsFiveNumbersInOrder) {
    CParticleMaskFactory* f = Factory();
    emitter.x = 0.25f;
    emitter.y = 0.75f;
    emitter.z = 2.0f;
    for (const char* name : {"SizeVariation", "LifeVariation", "FadeTimeVariation", "AngleVariation", "RadianSpeedVar"}) {
        float v = 100;
        ASSERT_TRUE(f->SetValue(name, &v)) << name;
    }
    float angle = 1.0f, speed = 3.14159f, life = 1000;
    f->SetValue("Angle", &angle);
    f->SetValue("RadianSpeed", &speed);
    f->SetValue("Life", &life);
    // The speed is per second and the step per 40 ms frame: 3.14159 * 0.04 = 0.1256636.
    EXPECT_NEAR(f->m_AngleStep, 0.1256636f, 1e-6f);
    // Each variation is 100 %, so a draw r multiplies its setting by 1 + r. Size: 15 * 1.5 * 0.01
    // = 0.225. Life: 1000 * 1.25 = 1250. Fade share: 50 * 1.75 = 87.5. Angle: 1.0 * 1 = 1. Angle
    // step: 1.5 times the factory's step.
    host.Random().Script({0.5f, 0.25f, 0.75f, 0.0f, 0.5f});
    auto* p = static_cast<CParticleMask*>(f->CreateParticle());
    p->Init(0, 0);
    EXPECT_EQ(host.Random().DrawCount(), 5u);
    EXPECT_FLOAT_EQ(p->m_X, 0.25f);
    EXPECT_FLOAT_EQ(p->m_StartY, 0.75f);
    EXPECT_FLOAT_EQ(p->m_Size, 1.5f * 15.0f * 0.01f);
    EXPECT_FLOAT_EQ(p->m_BaseSize, p->m_Size);
    EXPECT_EQ(p->m_Life, 1250);
    EXPECT_FLOAT_EQ(p->m_FadeShare, 1.75f * 50.0f);
    EXPECT_FLOAT_EQ(p->m_Angle, 1.0f);
    EXPECT_FLOAT_EQ(p->m_AngleStep, 1.5f * f->m_AngleStep);
    // Move turns by one step whatever the time, Update by another.
    float a = p->m_Angle;
    p->Move(0);
    p->Move(1000);
    EXPECT_FLOAT_EQ(p->m_Angle, a + 2 * p->m_AngleStep);
    p->Update();
    EXPECT_FLOAT_EQ(p->m_Angle, a + 3 * p->m_AngleStep);
    EXPECT_EQ(p->m_Age, 40);
    p->Release();
}

// One key at time 0 in each track gives a constant value, so the results can be checked straight
// after Init, without an Update.
TEST_F(MaskTest, LifeTracksAndDrawRecord) {
    CParticleMaskFactory* f = Factory();
    float color[4] = {255, 0, 128.9f, 64};
    float two = 2.0f, half = 0.5f, offset[2] = {0.1f, -0.2f};
    Tracks::InsertKey(CParticleMaskFactory::Tracks().Find(*f, "LK-Color"), 0, color);
    Tracks::InsertKey(CParticleMaskFactory::Tracks().Find(*f, "LK-SizeScale"), 0, &two);
    Tracks::InsertKey(CParticleMaskFactory::Tracks().Find(*f, "LK-Angle"), 0, &half);
    Tracks::InsertKey(CParticleMaskFactory::Tracks().Find(*f, "LK-Position"), 0, offset);
    f->SetKeyframeEnabled(1);
    auto* p = static_cast<CParticleMask*>(f->CreateParticle());
    p->Init(0, 0);
    // The track's 128.9 is cut to 128, not rounded to 129.
    EXPECT_EQ(p->m_Color[2], 128);
    // The size track multiplies the base size kept from Init, while the angle track replaces the
    // angle. The position track is an offset from the start point: 0.5 + 0.1 = 0.6 and 0.5 - 0.2 =
    // 0.3.
    EXPECT_FLOAT_EQ(p->m_Size, 2.0f * p->m_BaseSize);
    EXPECT_FLOAT_EQ(p->m_Angle, 0.5f);
    EXPECT_FLOAT_EQ(p->m_X, 0.6f);
    EXPECT_FLOAT_EQ(p->m_Y, 0.3f);
    DrawRecord r;
    std::memset(&r, 0, sizeof r);
    p->FillDrawRecord(&r);
    EXPECT_FLOAT_EQ(r.color[3], 64.0f / 255.0f);
    EXPECT_EQ(r.imageHandle, -1);
    EXPECT_EQ(r.visible, 0u);
    EXPECT_EQ(r.alignedCenter, 1u);
    EXPECT_FLOAT_EQ(r.size, p->m_Size);
    EXPECT_EQ(p->GetBlendKind(), 1);
    EXPECT_EQ(p->GetSpriteCount(), 0);
    p->Release();
}

TEST_F(MaskTest, AttachedParticlesFollowTheEmitter) {
    struct MovingEmitter : PlacedEmitter {
        bool answersX = true;
        std::vector<std::string> asked;
        // Records each name asked for, then answers only the two position names. The value -1
        // stands for "no answer": the function returns 0 and leaves `out` unwritten.
        BOOL GetValue(const char* name, void* out, int) override {
            asked.push_back(name);
            float v = std::strcmp(name, "CurrentPosX") == 0 ? (answersX ? 0.9f : -1)
                      : std::strcmp(name, "CurrentPosY") == 0 ? 0.1f : -1;
            if (v < 0) return 0;
            std::memcpy(out, &v, sizeof v);
            return 1;
        }
    } moving;
    CParticleMaskFactory* f = Factory();
    f->SetEmitter(&moving);
    i32 on = 1;
    f->SetValue("AttachedEmitter", &on);
    auto* p = static_cast<CParticleMask*>(f->CreateParticle());
    p->Init(0, 0);
    p->Update();
    EXPECT_FLOAT_EQ(p->m_X, 0.9f);
    EXPECT_FLOAT_EQ(p->m_Y, 0.1f);
    // Both are asked every frame; the position moves only when both answer.
    p->m_X = p->m_Y = 0.5f;
    moving.answersX = false;
    // Drops the names recorded during Init and the first Update, so that the comparison below sees
    // one frame's questions only.
    moving.asked.clear();
    p->Update();
    // Y is asked even though X has already failed, and its valid 0.1 is then discarded. Taking it
    // alone would move the particle on one axis.
    EXPECT_EQ(moving.asked, (std::vector<std::string>{"CurrentPosX", "CurrentPosY"}));
    EXPECT_FLOAT_EQ(p->m_X, 0.5f);
    EXPECT_FLOAT_EQ(p->m_Y, 0.5f);
    p->Release();
}

// The reveal lowers a threshold over the mask levels as the particle ages. At age 0, level 255
// shows fully, 245 about half and 234 not at all, a soft edge of roughly 20 levels. With a share
// of 50 % the reveal lasts 500 ms of the 1000 ms life, so age 250 is halfway and the same edge
// sits 127 levels lower, at 128, 118 and 107.
TEST_F(MaskTest, RevealThroughTheMaskImage) {
    ServeImage(u"white.png", 4, 4, 0xFFFFFFFFu);
    // (mask level, age, fade share, expected red of the frame's centre)
    const struct { u8 level; int age; float fade; int red; } cases[] = {
        {255, 0, 50, 255}, {245, 0, 50, 127}, {234, 0, 50, 0},
        {128, 250, 50, 255}, {118, 250, 50, 127}, {107, 250, 50, 0},
        {0, 501, 50, 255},   // past the reveal the whole image shows
        {0, 0, 0, 255},      // no reveal span
        {0, 0, -50, 255},    // a negative span reveals nothing either
        {0, 500, 150, 0},    // a share above 100 % spans the whole life
    };
    for (const auto& c : cases) {
        host.ClearFrame(0xFF000000u);
        // Every case serves "mask.png" at another level, so the previous factory, its particle and
        // the previous mask have to go before the new one is loaded.
        host.ReleaseAll();
        masks.clear();
        ServeMask(u"mask.png", c.level);
        CParticleMaskFactory* f = Factory();
        f->SetColorImage(u"white.png");
        ASSERT_TRUE(f->SetMaskImage(u"mask.png"));
        Particle(f, c.age, c.fade)->Render(0);
        EXPECT_NEAR(static_cast<int>(Red(32, 24)), c.red, 2) << int(c.level) << " at " << c.age;
    }
}

// With "GetMaskFromEmitter" on, the factory's own mask image is not used. Its level 0 would hide
// everything at age 0, yet the plain emitter, which supplies no mask, leaves the image fully
// visible.
TEST_F(MaskTest, EmitterMaskNeedsTheBackMaskEmitter) {
    ServeImage(u"white.png", 4, 4, 0xFFFFFFFFu);
    ServeMask(u"mask.png", 0);
    CParticleMaskFactory* f = Factory();
    f->SetColorImage(u"white.png");
    f->SetMaskImage(u"mask.png");
    i32 on = 1;
    f->SetValue("GetMaskFromEmitter", &on);
    Particle(f, 0, 50)->Render(0);
    EXPECT_NEAR(int(Red(32, 24)), 255, 2);  // drawn unmasked

    // The back-mask emitter's wipe mask shapes the alpha, its back image the colour.
    struct BackMask : PlacedEmitter {
        u32 wipe[16], back[16];
        BackMask() {
            for (u32& p : wipe) p = 0x00000000u;  // alpha 0 everywhere
            for (u32& p : back) p = 0xFF00FF00u;
        }
        // Together with GetFrameMask and GetBackImage this makes the emitter one that supplies a
        // mask; the plain emitter in the first half does not.
        bool HasOwnParticleCount() override { return true; }
        BOOL GetFrameMask(int, void** bits, u32* w, u32* h, u32* pitch) override {
            *bits = wipe;
            *w = *h = 4;
            *pitch = 16;
            return 1;
        }
        int GetBackImage(void** bits, u32* w, u32* h, u32* pitch, u32* alpha) override {
            *bits = back;
            *w = *h = 4;
            *pitch = 16;
            *alpha = hasAlpha;
            return 1;
        }
        u32 hasAlpha = 0;
    } backMask;
    // The particle already exists when the emitter changes, and the next Render uses the new one.
    // The emitter is therefore looked up through the factory at drawing time, not remembered from
    // creation.
    f->SetEmitter(&backMask);
    host.ClearFrame(0xFF000000u);
    host.Particles().front()->Render(0);
    EXPECT_EQ(Pixel(32, 24) & 0xFF00FFu, 0u);
    EXPECT_GE((Pixel(32, 24) >> 8) & 0xFF, 253u);  // the back image's colour, alpha kept
    // The same wipe mask now takes effect because the back image reports an alpha channel. With
    // hasAlpha at 0 the mask's zero alpha had no influence and the green stayed opaque.
    backMask.hasAlpha = 1;
    host.ClearFrame(0xFF000000u);
    host.Particles().front()->Render(0);
    EXPECT_EQ(Pixel(32, 24) & 0xFFFFFFu, 0u);  // the wipe mask hides it
}

// With the colour taken from outside, Render has no source here, while RenderToFrame finds one in
// the frame record's back pixels. Age 900 lies past the 500 ms reveal, so fading cannot explain
// the empty frame.
TEST_F(MaskTest, ColourFromTheRecordOrTheEmitter) {
    CParticleMaskFactory* f = Factory();
    i32 on = 1;
    f->SetValue("GetColorFromEmitter", &on);
    CParticleMask* p = Particle(f, 900, 50);
    p->Render(0);
    EXPECT_EQ(Changed(), 0);  // the emitter has no back image: nothing, not even the marker
    u32 back[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    FrameRecord record;
    std::memset(&record, 0, sizeof record);
    void* pixels = nullptr;
    // The record points at the host's own frame buffer, so the Pixel checks below see what
    // RenderToFrame wrote.
    host.GetFrameBuffer(&pixels, &record.width, &record.height, &record.pitch);
    record.pixels = pixels;
    record.backPixels = back;
    record.backWidth = record.backHeight = 2;
    // Pitch is in bytes: two pixels of four bytes each.
    record.backPitch = 8;
    p->RenderToFrame(&record);
    EXPECT_EQ(Pixel(32, 24) & 0xFFFF00u, 0u);
    EXPECT_GE(Pixel(32, 24) & 0xFF, 253u);
}

TEST_F(MaskTest, TintModulatesAndLiftsDarkPixels) {
    u32 pixels[2] = {0xFF323232u, 0xFFC8C8C8u};
    CImageHolder holder;
    holder.Attach(pixels, 2, 1, 8, 0);
    const u8 red[4] = {255, 0, 0, 255};
    // Multiplying by 255 and dividing by 256 with truncation gives 50 -> 49 and 200 -> 199 in red.
    // The dark pixel is then lifted from 49 to 99. Green and blue are multiplied by 0 and stay 0
    // even in the lifted pixel.
    TintSpriteByColor(holder, red);
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x630000u);  // (0, 0, 99) in B, G, R
    EXPECT_EQ(pixels[1] & 0xFFFFFFu, 0xC70000u);  // modulated only
}

TEST_F(MaskTest, FullFrameCoversTheFrame) {
    ServeImage(u"white.png", 4, 4, 0xFFFFFFFFu);
    CParticleMaskFactory* f = Factory();
    f->SetColorImage(u"white.png");
    i32 on = 1;
    f->SetValue("FullFrame", &on);
    CParticleMask* p = Particle(f, 900, 50);
    // Size and position are chosen so that an ordinary draw would touch only a tiny patch near the
    // right edge. Both far corners turning red shows that the switch overrides them.
    p->m_Size = 0.01f;
    p->m_X = 0.9f;
    p->Render(0);
    EXPECT_GE(Red(1, 1), 253u);
    EXPECT_GE(Red(62, 46), 253u);
}

TEST_F(MaskTest, EffectRouteHandsTheEmitterRecord) {
    struct SweepEmitter : PlacedEmitter {
        // Answers in two steps like the factory's own lists: the count is always written, the
        // paths only when an array is given. The effect record must carry the first path, not the
        // second.
        void GetPackFile(FilePath260* paths, u32* count) override {
            *count = 2;
            if (paths) {
                CopyPath260(paths[0], u"/m/back.png");
                CopyPath260(paths[1], u"/m/other.png");
            }
        }
        void GetSweepLine(float* a, float* b, float* c, float* u, float* x, float* y, u32* reverse,
                          u32* mode) override {
            *a = 1;
            *b = 2;
            *c = 3;
            *u = 0.5f;
            *x = 0.25f;
            *y = 0.75f;
            *reverse = 1;
            *mode = 2;
        }
    } sweep;
    CParticleMaskFactory* f = Factory();
    f->SetEmitter(&sweep);
    CParticleMask* p = Particle(f, 0, 50);
    RecordingEffect effect;
    // Tells the recorder how many bytes of the record to keep; it has to be set before the first
    // draw that reaches the effect.
    effect.recordSize = sizeof(MaskEffectParams);
    p->DrawEffect(nullptr);  // no effect object yet: nothing
    host.SetEffectObject(&effect);
    // The effect receives the first eight bytes found at the context pointer, not the pointer
    // itself; the two zeros show that nothing further is taken for it.
    u64 context[3] = {0x1122334455667788ull, 0, 0};
    p->DrawEffect(context);
    ASSERT_EQ(effect.calls, 1);
    EXPECT_EQ(effect.kind, 3);
    EXPECT_EQ(effect.context, 0x1122334455667788ull);
    MaskEffectParams got;
    std::memcpy(&got, effect.record.data(), sizeof got);
    EXPECT_EQ(WideToUtf8String(got.path), "/m/back.png");
    EXPECT_FLOAT_EQ(got.c, 3);
    EXPECT_FLOAT_EQ(got.u, 0.5f);
    EXPECT_FLOAT_EQ(got.y, 0.75f);
    EXPECT_EQ(got.direction, 1u);
    EXPECT_EQ(got.displayMode, 2u);

    // Capturing starts before the failing call. A negative answer from the effect is reported as
    // debug text and goes no further, since DrawEffect is used here without a result.
    DebugCapture debug;
    effect.answer = -1;
    p->DrawEffect(context);
    EXPECT_EQ(DebugCapture::Text(), "Particle draw mask effect failed\r\n");
    // `effect` is a local object and the host outlives it, so the host must let go of the pointer
    // before the test returns.
    host.SetEffectObject(nullptr);
}

TEST_F(MaskTest, SettingsRoundTripAndClone) {
    ServeImage(u"c.png", 4, 4, 0xFFFFFFFFu);
    ServeMask(u"m.png", 200);
    CParticleMaskFactory* f = Factory();
    float v = 33;
    f->SetValue("Size", &v);
    f->SetValue("RadianSpeed", &v);
    i32 on = 1;
    f->SetValue("FullFrame", &on);
    f->SetValue("GetColorFromEmitter", &on);
    f->SetColorImage(u"c.png");
    f->SetMaskImage(u"m.png");
    float color[4] = {1, 2, 3, 4};
    Tracks::InsertKey(CParticleMaskFactory::Tracks().Find(*f, "LK-Color"), 0.5f, color);
    std::string text = Saved(f);
    // The paths sit between "AttachedEmitter" and "GetColorFromEmitter".
    EXPECT_NE(text.find("AttachedEmitter=\"0\" ColorImage=\"c.png\" MaskImage=\"m.png\" GetColorFromEmitter=\"1\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("FullFrame=\"1\" FadeTime"), std::string::npos) << text;

    CParticleMaskFactory* g = Factory();
    // Counted before loading: the colour and the mask image each add one blend stage, hence the
    // expected difference of two.
    size_t stages = host.BlendStages().size();
    SpriteFixtureAccess::LoadSettingsText(g, text);
    EXPECT_FLOAT_EQ(g->m_Size, 33);
    EXPECT_FLOAT_EQ(g->m_RadianSpeed, 33);
    EXPECT_EQ(g->m_FullFrame, 1);
    EXPECT_EQ(g->m_GetColorFromEmitter, 1);
    ASSERT_NE(g->ColorImage(), nullptr);
    ASSERT_NE(g->MaskImage(), nullptr);
    EXPECT_EQ(g->m_ColorTrack.GetKeyCount(), 1u);
    // Keyframing was never switched on by hand in this test, yet the factory loaded with one
    // colour key reports it as on.
    EXPECT_EQ(g->IsKeyframeEnabled(), 1);
    EXPECT_EQ(host.BlendStages().size(), stages + 2);
    // Saving the loaded factory must give the same text character for character, which also covers
    // settings not checked one by one above.
    EXPECT_EQ(Saved(g), text);

    int outstanding = host.Images().OutstandingCount();
    auto* copy = static_cast<CParticleMaskFactory*>(f->Clone());
    ASSERT_NE(copy, nullptr);
    host.OwnFactory(copy);
    EXPECT_EQ(host.Images().OutstandingCount(), outstanding + 2);  // images of its own
    EXPECT_EQ(copy->GetParticleCount(), 0);
    EXPECT_EQ(copy->m_ColorTrack.GetKeyCount(), 1u);
    // The cloned track must name the copy as its owner. If it still pointed to the original, it
    // would refer to a released factory after the ReleaseFactory call below.
    EXPECT_EQ(copy->m_ColorTrack.GetOwnerFactory(), static_cast<IParticleFactory2*>(copy));
    host.ReleaseFactory(f);
    EXPECT_NE(copy->ColorImage(), nullptr);
    EXPECT_EQ(Saved(copy), text);
}

TEST_F(MaskTest, MissingElementEmptiesThePaths) {
    ServeImage(u"c.png", 4, 4, 0xFFFFFFFFu);
    CParticleMaskFactory* f = Factory();
    f->SetColorImage(u"c.png");
    SpriteFixtureAccess::LoadSettingsText(f, "<Particle/>");
    EXPECT_EQ(f->ColorImage(), nullptr);
    EXPECT_TRUE(f->ColorImagePath().empty());
    // Loading an element without attributes does not fall back to defaults: the size becomes 0,
    // not the 15 of a new factory, and the held image is given back.
    EXPECT_FLOAT_EQ(f->m_Size, 0);
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
}

// The interval track is in milliseconds and is turned into whole 40 ms frames: 500 / 40 = 12.5,
// cut to 12. A key of 0 gives 0 frames.
TEST_F(MaskTest, EmitIntervalTrackAndScaleLife) {
    CParticleMaskFactory* f = Factory();
    float key = 500;
    Tracks::InsertKey(CParticleMaskFactory::Tracks().Find(*f, "TK-EmitInterval"), 0, &key);
    f->Update(0);
    EXPECT_EQ(f->m_FramesPerEmission, 12);
    EXPECT_EQ(f->m_ParticlesPerEmission, 1);
    key = 0;
    f->m_EmitIntervalTrack.ClearKeys();
    Tracks::InsertKey(CParticleMaskFactory::Tracks().Find(*f, "TK-EmitInterval"), 0, &key);
    host.SetEffectDurationMs(0);
    // Neither key yields 7, so finding it unchanged after Update proves that nothing was written.
    f->m_FramesPerEmission = 7;
    f->Update(0);
    EXPECT_EQ(f->m_FramesPerEmission, 7);  // no effect duration: the track is not applied
    host.SetEffectDurationMs(10000);
    f->Update(0);
    EXPECT_EQ(f->m_FramesPerEmission, 0);

    u32 out = 0;
    f->m_Life = 1000;
    f->m_LifeVariation = 50;
    // The result is the longest possible life, not the new setting: 1000 * 2 = 2000, plus 50 %
    // variation = 3000. The same number goes to `out`, while m_Life keeps 2000.
    EXPECT_EQ(f->ScaleLife(2.0f, &out), 3000u);
    EXPECT_EQ(f->m_Life, 2000);
    EXPECT_EQ(out, 3000u);
    // A factor that is not a number must leave the life as it was; multiplying by it would give a
    // value with no valid integer form.
    f->ScaleLife(NAN, &out);
    EXPECT_EQ(f->m_Life, 2000);
}

}  // namespace
