// The bubble kind through the host: defaults and per-frame conversions,
// commands, Init's random numbers, sway, wind, size modes, edges and
// bounces, Move, life and timeline tracks, both drawing routes with the mask
// sprite, settings round trips, copies and a run through the frame loop.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Dialog.h"
#include "FrameLoop.h"
#include "ImageARGB.h"
#include "particles/SpriteFixture.h"
#include "special/ParticleBubble.h"
#include "WideString.h"

namespace {

// Runs one particle kind inside a test host and compares its particles, the host's counters and
// the drawn pixels with numbers worked out by hand. A test makes a factory on the fixture's
// emitter, sets named values, scripts the random numbers where they matter, and then emits. That
// order counts, because a new particle takes its size, velocity, sway and image handles when it is
// created. The host and the emitter are shared by the factories of a test, so moving the emitter
// for a second factory affects later particles of the first one too.
class BubbleTest : public SpriteFixture {
protected:
    IParticleFactory2* Bubble(const char* id = "Bubble") { return CreateAttachedFactory(emitter, "Bubble", id); }
    // A bubble with no variation, sway, spin or fade, moving (dx, dy) x 2 %
    // of the frame per 40 ms frame from (x, y).
    IParticleFactory2* Plain(float x, float y, float dx, float dy) {
        // The position and direction set below belong to the shared emitter, not to this factory.
        // A second call therefore also changes where an earlier factory emits from.
        IParticleFactory2* f = Bubble();
        for (const char* name : {"SizeVariation", "SpeedVariation", "AccelerationVariation", "WavePeriodVariation",
                                 "LifeVariation", "Acceleration", "WavePeriod", "FadeInEnd"})
            SetFloat(f, name, 0);
        // With dx halved below, the factors cancel: for dx = 0.02 the velocity is 0.01 x 200 x
        // 0.01 = 0.02. The dx and dy passed in are thus the exact velocity that tests can expect.
        SetFloat(f, "Speed", 5000);  // 200 per frame x 0.01
        emitter->x = x;
        emitter->y = y;
        emitter->dx = dx / 2.0f;
        emitter->dy = dy / 2.0f;
        return f;
    }
    // The cast is unchecked, so pass just particles that were emitted by a bubble factory.
    static CParticleBubble* AsBubble(IParticle* p) { return static_cast<CParticleBubble*>(p); }
    static CParticleBubbleFactory* AsFactory(IParticleFactory2* f) { return static_cast<CParticleBubbleFactory*>(f); }
    static i32 GetInt(IParticleFactory2* f, const char* name) {
        // The odd start value makes a read that wrote nothing stand out. The expectation below
        // doesn't end the test, so this value would be returned and fail the caller's comparison
        // as well.
        i32 v = -12345;
        EXPECT_TRUE(f->GetValue(name, &v)) << name;
        return v;
    }
};

TEST_F(BubbleTest, CreatedThroughTheCreatorWithItsDefaults) {
    // Creating a factory already sends notifications, so the counter has to be cleared before the
    // call and not after it.
    host.ResetNotifyCount();
    IParticleFactory2* f = Bubble();
    ASSERT_NE(f, nullptr);
    // Five base defaults and twenty-one of the bubble's, each through SetValue.
    EXPECT_EQ(host.NotifyCount(), 26);
    EXPECT_STREQ(f->GetTypeName(), "Bubble");
    EXPECT_FLOAT_EQ(GetFloat(f, "WavePeriod"), 1000.0f);
    EXPECT_FLOAT_EQ(GetFloat(f, "AnimationDuration"), 1000.0f);
    EXPECT_FLOAT_EQ(GetFloat(f, "Wind"), 0.5f);
    EXPECT_FLOAT_EQ(GetFloat(f, "MinSize"), 1.0f);
    EXPECT_FLOAT_EQ(GetFloat(f, "Acceleration"), 0.15f);
    EXPECT_EQ(GetInt(f, "AlignedCenter"), 1);
    EXPECT_EQ(GetInt(f, "AnimationLoop"), 1);
    // The buffer starts with other text, so the match below proves that the getter wrote "(None)"
    // into it.
    char text[260] = "x";
    ASSERT_TRUE(f->GetValue("AnimationImage", text));
    EXPECT_STREQ(text, "(None)");
    EXPECT_FALSE(f->IsAdditiveAlpha());
    EXPECT_FALSE(f->IsReflectionBack());
    EXPECT_FALSE(f->IsSingleStaticParticle());
    // Without a host window the dialog has no window.
    std::unique_ptr<CDialog> dialog(f->CreatePropertyDialog(nullptr));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dynamic_cast<CDialogWindow&>(*dialog).HasWindow());
    // The period counts frames: 3 x 40 ms is the 120 ms that the background test waits for. The
    // last time starts at -1, which differs from 0, so an update at time 0 still refreshes.
    EXPECT_EQ(AsFactory(f)->m_RefreshPeriod, 3);
    EXPECT_EQ(AsFactory(f)->m_LastRefreshTime, -1);
    i32 out = 0;
    EXPECT_FALSE(f->GetValue("NoSuchValue", &out));
    EXPECT_FALSE(f->SetValue("AnimationImage", "a"));
    // Nothing fills the dynamic-image holders: "DynamicImage" is no name of the bubble.
    u32 pixel = 0xFFFFFFFFu;
    DynamicImageData data = DynamicImage(3, &pixel, 1);
    // A refused name must leave the count as it was, so the count is taken before the call.
    const int notes = host.NotifyCount();
    EXPECT_FALSE(f->SetValue("DynamicImage", &data));
    EXPECT_EQ(host.NotifyCount(), notes);
    EXPECT_EQ(AsFactory(f)->Images().DynamicData(3), nullptr);
}

TEST_F(BubbleTest, PerFrameValuesAndFlags) {
    host.SetGravityReference(20);
    IParticleFactory2* f = Bubble();
    CParticleBubbleFactory* b = AsFactory(f);
    // The value is cut to whole milliseconds first, 99.9 to 99, and then to whole frames: 99 / 40
    // = 2.475, stored as 2. The getter returns the milliseconds, so it gives 99 and not 2 x 40 =
    // 80.
    SetFloat(f, "WavePeriod", 99.9f);
    EXPECT_EQ(b->m_WavePeriod, 99);
    EXPECT_EQ(b->m_WavePeriodFrames, 2);
    EXPECT_FLOAT_EQ(GetFloat(f, "WavePeriod"), 99.0f);
    // A rate per second becomes a rate per 40 ms frame: 10 x 0.04 = 0.4. The getter gives back the
    // rate per second.
    SetFloat(f, "Speed", 10);
    EXPECT_FLOAT_EQ(b->m_SpeedPerFrame, 0.4f);
    EXPECT_FLOAT_EQ(GetFloat(f, "Speed"), 10.0f);
    SetFloat(f, "Gravity", 10);
    EXPECT_FLOAT_EQ(b->m_GravityPerFrame, 0.8f);
    // No gravity reference: nothing to scale by, no fall.
    host.SetGravityReference(-1);
    // Gravity is set again although its value is the same, so that it is converted with the new
    // reference.
    SetFloat(f, "Gravity", 10);
    EXPECT_FLOAT_EQ(b->m_GravityPerFrame, 0.0f);

    SetInt(f, "ReflectionBack", 1);
    EXPECT_TRUE(f->IsReflectionBack());
    // The getter is true for 1 and false for 2, so it isn't a plain test for nonzero.
    SetInt(f, "ReflectionBack", 2);
    EXPECT_FALSE(f->IsReflectionBack());
    // The setter takes one byte of the value. The float 1.0 is 0x3F800000, whose first byte in
    // little-endian memory is 0, so passing a float here stores 0.
    SetFloat(f, "GetImageFromEmitter", 1.0f);  // first byte 0
    EXPECT_EQ(b->m_GetImageFromEmitter, 0);

    // The count is taken first because making the factory may already have recorded stages; the
    // test looks at the two that are added.
    size_t stages = host.BlendStages().size();
    SetInt(f, "AdditiveAlpha", 1);
    EXPECT_TRUE(f->IsAdditiveAlpha());
    EXPECT_EQ(host.BlendStages().size(), stages + 2);
}

TEST_F(BubbleTest, Commands) {
    ServeImage(u"m.png", 2, 2, 0xFF00FF00u);
    IParticleFactory2* f = Bubble();
    int notes = host.NotifyCount();
    i32 zero = 0;
    // SetData also accepts value names, but unlike SetValue it sends no notification. The zero
    // passed here is stored, as the read below shows.
    EXPECT_TRUE(f->SetData("AnimationLoop", &zero));
    EXPECT_EQ(host.NotifyCount(), notes);
    EXPECT_EQ(GetInt(f, "AnimationLoop"), 0);
    SetInt(f, "AnimationLoop", 1);
    EXPECT_EQ(host.NotifyCount(), notes + 1);

    WCHAR mask[260] = u"m.png";
    // The command is matched letter for letter as spelled here. The spelling with an "e" further
    // down is refused and adds no image.
    EXPECT_TRUE(f->SetData("AddMaskImagW", mask));
    EXPECT_EQ(AsFactory(f)->MaskImages().Count(), 1);
    EXPECT_FALSE(f->SetData("AddMaskImageW", mask));
    EXPECT_EQ(AsFactory(f)->MaskImages().Count(), 1);
    notes = host.NotifyCount();
    // The list has one image, so index 5 is out of range. The command still returns true and
    // notifies, but it removes nothing, so its result can't be used to tell whether an image went
    // away.
    i32 index = 5;
    EXPECT_TRUE(f->SetData("RemoveMaskImage", &index));
    EXPECT_EQ(host.NotifyCount(), notes + 1);
    EXPECT_EQ(AsFactory(f)->MaskImages().Count(), 1);
    index = 0;
    EXPECT_TRUE(f->SetData("RemoveMaskImage", &index));
    EXPECT_EQ(AsFactory(f)->MaskImages().Count(), 0);
    // The image list is the sprite kinds' own.
    EXPECT_TRUE(AddImage(f, "m.png"));
    EXPECT_EQ(Client(f)->GetImageCount(), 1);
    EXPECT_FALSE(f->SetData(nullptr, mask));
    EXPECT_FALSE(f->SetData("AddMaskImagW", nullptr));
}

TEST_F(BubbleTest, InitDrawsItsRandomNumbersInOrder) {
    for (const WCHAR* path : {u"a.png", u"b.png", u"c.png"}) ServeImage(path, 2, 2, 0xFFFF0000u);
    // Just b.png gets a handle, so the handle in the description further down shows which of the
    // three images was picked.
    int handleB = host.RegisterHandleImage(u"b.png", 2, 2);
    IParticleFactory2* f = Bubble();
    // A variation of 100 turns a random number r into the factor 1 + r, which keeps the expected
    // values below easy to follow.
    for (const char* name : {"LifeVariation", "SizeVariation", "SpeedVariation", "AccelerationVariation",
                             "WavePeriodVariation", "RadianSpeedVar"})
        SetFloat(f, name, 100);
    SetFloat(f, "Size", 10);
    SetFloat(f, "Speed", 50);         // 2 per frame
    SetFloat(f, "Acceleration", 25);  // 1 per frame
    SetFloat(f, "RadianSpeed", 1);    // 0.04 per frame
    SetInt(f, "RadianSpeedRandomInverse", 1);
    SetFloat(f, "Asymmetric", 20);
    for (const char* path : {"a.png", "b.png", "c.png"}) AddImage(f, path);
    emitter->dx = 0.6f;
    emitter->dy = 0.8f;
    // Nine numbers for nine draws. A draw that is added, dropped or moved in Init shifts all the
    // later ones, and the count check below catches a change in their number.
    host.Random().Script({0.1f, 0.2f, 0.7f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f, 0.7f});
    host.Random().ResetDrawCount();
    IParticle* p = Emit(f);
    EXPECT_EQ(host.Random().DrawCount(), 9u);
    CParticleBubble* b = AsBubble(p);
    // The size is 1.1 x 10 x 0.01 = 0.11 of the frame.
    EXPECT_FLOAT_EQ(b->m_Size, (100 / 100.0f * 0.1f + 1) * 10 * 0.01f);  // r1
    const float speed = 0.01f * 1.2f;                                      // r2
    // The factor is 0.01 x 1.2 = 0.012, so the velocity is 2 x 0.6 x 0.012 = 0.0144 across and 2 x
    // 0.8 x 0.012 = 0.0192 down.
    EXPECT_FLOAT_EQ(b->m_Velocity.x, 2 * 0.6f * speed);
    EXPECT_FLOAT_EQ(b->m_Velocity.y, 2 * 0.8f * speed);
    // r3 above 0.5: the side (-dy, dx); r4 the variation.
    const float sway = 1.3f * 1.0f * 0.01f;
    EXPECT_FLOAT_EQ(b->m_SwayAcceleration.x, -0.8f * sway);
    EXPECT_FLOAT_EQ(b->m_SwayAcceleration.y, 0.6f * sway);
    EXPECT_EQ(b->m_Life, 7000);  // r5
    // r6: h = 1.5 x 25 frames = 37.
    EXPECT_EQ(b->m_SwayReload, 74);
    EXPECT_EQ(b->m_SwayCountdown, 74);
    // The sway starts at minus 37 steps of its acceleration. After 74 frames it reaches plus 37
    // steps, so the sideways movement is balanced around zero instead of drifting to one side.
    EXPECT_FLOAT_EQ(b->m_SwayVelocity.x, -0.8f * sway * -37.0f);
    // r7 the variation, r8 above 0.5 inverts.
    EXPECT_FLOAT_EQ(b->m_RadianSpeed, -(1.6f * 0.04f));
    // The pick is 0.7 x 32767 = 22936.9 cut to a whole number. It is stored unreduced, and its
    // remainder by the image count selects index 1, b.png.
    EXPECT_EQ(b->m_ImagePick, 22936);  // r9: 22936 mod 3 = 1
    EXPECT_EQ(Describe(p).imageHandle, handleB);
    EXPECT_FLOAT_EQ(b->m_Asymmetry, 20.0f);
    EXPECT_FLOAT_EQ(b->m_Target.x, 0.5f);
    // No mask image was added, and -1 stands for having no mask handle.
    EXPECT_EQ(b->m_MaskHandle, -1);
}

TEST_F(BubbleTest, SwayFlipsEveryReloadFrames) {
    IParticleFactory2* f = Plain(0.5f, 0.5f, 0, 0);
    SetFloat(f, "WavePeriod", 1000);   // 25 frames
    SetFloat(f, "Acceleration", 25);   // 0.01 per frame
    SetFloat(f, "Life", 100000);
    host.Random().Script({0.0f});
    IParticle* p = Emit(f);
    CParticleBubble* b = AsBubble(p);
    // 1000 ms are 25 frames, and the countdown runs for twice that, from one end of the swing to
    // the other.
    ASSERT_EQ(b->m_SwayReload, 50);
    const float a = b->m_SwayAcceleration.x;
    EXPECT_FLOAT_EQ(b->m_SwayVelocity.x, -25 * a);
    // These updates stop one short of the countdown of 50, so the acceleration must still have its
    // first sign.
    for (int k = 0; k < 49; ++k) p->Update();
    EXPECT_FLOAT_EQ(b->m_SwayAcceleration.x, a);
    p->Update();
    EXPECT_NEAR(b->m_SwayVelocity.x, 25 * a, 1e-6f);
    EXPECT_FLOAT_EQ(b->m_SwayAcceleration.x, -a);
    EXPECT_FLOAT_EQ(b->m_BaseSwayAcceleration.x, -a);
    EXPECT_EQ(b->m_SwayCountdown, 50);
}

TEST_F(BubbleTest, WindAndSizeModes) {
    IParticleFactory2* f = Plain(0.5f, 0.5f, 1, 0);
    SetInt(f, "ApplyWind", 1);
    IParticle* calm = Emit(f);
    // The emitter's dx is 0.5 here, yet the bubble has no sideways speed: with wind applied, the
    // emitter's direction is not what sets the velocity. At the default Wind of 0.5 what remains
    // is 0.05 x 200 x 0.01 = 0.1 in y.
    EXPECT_FLOAT_EQ(AsBubble(calm)->m_Velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(AsBubble(calm)->m_Velocity.y, 0.05f * 200 * 0.01f);
    SetFloat(f, "Wind", 1.0f);
    // At full wind the sideways velocity is 0.5 x 200 x 0.01 = 1.0, a whole frame width per frame.
    EXPECT_FLOAT_EQ(AsBubble(Emit(f))->m_Velocity.x, 0.5f * 200 * 0.01f);

    SetInt(f, "SizeMode", 2);
    for (float r : {0.0f, 0.9f}) {
        // In this mode the random number must not matter, so a low and a high one have to give the
        // same size.
        host.Random().Script({r});
        EXPECT_FLOAT_EQ(AsBubble(Emit(f))->m_Size, 0.008f) << r;
    }
    SetInt(f, "SizeMode", 7);
    SetFloat(f, "MinSize", 0.1f);
    SetFloat(f, "MaxSize", 0.3f);
    host.Random().Script({0.5f});
    // The size lies between the two limits: 0.1 + 0.5 x (0.3 - 0.1) = 0.2. The limits are used as
    // fractions of the frame, without the factor 0.01 that Size gets.
    EXPECT_FLOAT_EQ(AsBubble(Emit(f))->m_Size, 0.2f);
}

TEST_F(BubbleTest, BouncesAndMove) {
    IParticleFactory2* f = Plain(0.5f, 0.99f, 0, 0.02f);
    SetFloat(f, "Bounce", 0.5f);
    IParticle* p = Emit(f);
    CParticleBubble* b = AsBubble(p);
    ASSERT_FLOAT_EQ(b->m_Velocity.y, 0.02f);
    // The step would end at 0.99 + 0.02 = 1.01, so the bubble is put back on the edge and its
    // velocity becomes -0.02 x 0.5 = -0.01. The next update then starts from 1.0 exactly.
    p->Update();
    EXPECT_FLOAT_EQ(b->m_Y, 1.0f);
    EXPECT_FLOAT_EQ(b->m_Velocity.y, -0.01f);
    p->Update();
    EXPECT_NEAR(b->m_Y, 0.99f, 1e-6f);

    // At y = 1 moving up: no bounce.
    IParticle* q = Emit(f);
    // The bounce depends on the direction as well as on the position. Otherwise a bubble that has
    // just been put on the edge would be turned back into it on its way out.
    AsBubble(q)->m_Y = 1.0f;
    AsBubble(q)->m_Velocity.y = -0.02f;
    q->Update();
    EXPECT_NEAR(AsBubble(q)->m_Y, 0.98f, 1e-6f);

    // The side walls.
    IParticleFactory2* g = Plain(0.99f, 0.5f, 0.02f, 0);
    SetFloat(g, "BounceR", 0.25f);
    IParticle* r = Emit(g);
    // The right wall works like the floor but with its own factor: 1.01 is cut to 1.0 and the
    // velocity becomes -0.02 x 0.25 = -0.005.
    r->Update();
    EXPECT_FLOAT_EQ(AsBubble(r)->m_X, 1.0f);
    EXPECT_FLOAT_EQ(AsBubble(r)->m_Velocity.x, -0.005f);
    SetFloat(g, "BounceL", 1.0f);
    IParticle* s = Emit(g);
    // One step of -0.02 from 0.01 passes the left wall at 0. With a factor of 1 the bubble leaves
    // at the full speed of 0.02.
    AsBubble(s)->m_X = 0.01f;
    AsBubble(s)->m_Velocity.x = -0.02f;
    s->Update();
    EXPECT_FLOAT_EQ(AsBubble(s)->m_X, 0.0f);
    EXPECT_FLOAT_EQ(AsBubble(s)->m_Velocity.x, 0.02f);

    // Move: one velocity step for a frame's length, the spin once.
    SetFloat(g, "RadianSpeed", 1);
    IParticle* m = Emit(g);
    CParticleBubble* c = AsBubble(m);
    c->m_SwayVelocity.y = 0.01f;
    const float angle = c->m_Angle;
    // 20 ms is half a frame, so x gains 0.02 / 2 = 0.01 and y gains half of the sway velocity,
    // 0.005. The spin isn't scaled by the time: the angle grows by the full 0.04.
    m->Move(20);
    EXPECT_NEAR(c->m_X, 0.99f + 0.01f, 1e-6f);
    EXPECT_NEAR(c->m_Y, 0.5f + 0.005f, 1e-6f);
    EXPECT_FLOAT_EQ(c->m_Angle, angle + 0.04f);
    EXPECT_FLOAT_EQ(c->m_Velocity.x, 0.02f);
}

TEST_F(BubbleTest, StopsOnBackgroundEdges) {
    // Black above row 24 and white from there on gives one straight horizontal edge in the
    // background.
    for (u32 y = 0; y < kFrameHeight; ++y)
        for (u32 x = 0; x < kFrameWidth; ++x) host.Frame().SetPixel(x, y, y >= 24 ? 0xFFFFFFFFu : 0xFF000000u);
    host.SetBackgroundInteractive(true);
    // 24.5 / 48 is the middle of row 24, the first white row, so rounding can't move the lookup to
    // a neighbouring row.
    IParticleFactory2* f = Plain(0.5f, 24.5f / 48, 0, 0.02f);
    // The long interval keeps the updates below, which end at 120 ms, from adding up to another
    // emission.
    SetFloat(f, "EmitInterval", 100000);
    SetInt(f, "InteractiveWithBG", 1);
    CParticleBubbleFactory* b = AsFactory(f);
    f->Update(0);
    ASSERT_EQ(b->m_LastRefreshTime, 0);
    f->Update(0);  // the same time refreshes once
    // 40 ms is less than the refresh period of 3 x 40 = 120 ms, so the edges found at time 0 are
    // kept until the update at 120.
    f->Update(40);
    EXPECT_EQ(b->m_LastRefreshTime, 0);
    f->Update(120);
    EXPECT_EQ(b->m_LastRefreshTime, 120);
    ASSERT_TRUE(b->IsEdgeAt(0.5f, 24.5f / 48));

    IParticle* p = Emit(f);
    CParticleBubble* c = AsBubble(p);
    // On an edge the bubble stays put and its velocity goes back to the one it was emitted with,
    // 0.02. Whatever speed it had gained is therefore gone when it comes free.
    c->m_Velocity.y = 0.5f;
    for (int k = 0; k < 3; ++k) {
        p->Update();
        EXPECT_FLOAT_EQ(c->m_Y, 24.5f / 48);
        EXPECT_FLOAT_EQ(c->m_Velocity.y, 0.02f);
    }
    // Off the edge it moves.
    c->m_Y = 0.75f;
    p->Update();
    EXPECT_NEAR(c->m_Y, 0.77f, 1e-6f);
}

TEST_F(BubbleTest, LifeAndTimelineTracks) {
    IParticleFactory2* f = Plain(0.5f, 0.5f, 0, 0.02f);
    SetFloat(f, "Life", 1000);
    IParticleFactoryClient* c = Client(f);
    // Colour parts are stored as bytes, so 300 wraps round to 300 - 256 = 44 instead of stopping
    // at 255. Drawing later divides the byte by 255.
    float color[4] = {300, 20, 30, 40}, angle = -0.75f, two = 2.0f;
    ASSERT_TRUE(c->AddKey("LK-Color", 0, color));
    ASSERT_TRUE(c->AddKey("LK-Angle", 0, &angle));
    ASSERT_TRUE(c->AddKey("LK-SpeedScale", 0, &two));
    ASSERT_TRUE(c->AddKey("LK-AsymmetricScale", 0, &two));
    SetFloat(f, "Asymmetric", 10);
    // The keys at time 0 must exist before this call, since the checks below read the new particle
    // without an update: speed 0.02 x 2 = 0.04 and asymmetry 10 x 2 = 20.
    IParticle* p = Emit(f);
    CParticleBubble* b = AsBubble(p);
    EXPECT_EQ(b->m_Color[0], 44);
    EXPECT_FLOAT_EQ(b->m_Angle, -0.75f);
    EXPECT_FLOAT_EQ(b->m_Velocity.y, 0.04f);
    EXPECT_FLOAT_EQ(b->m_Asymmetry, 20.0f);
    DrawRecord r = Describe(p);
    EXPECT_FLOAT_EQ(r.color[0], 44 / 255.0f);

    // "TK-SizeScale" 0.5 .. 1.0 over a 10 s effect: 0.75 at 5 s; the set value is saved.
    SetFloat(f, "Size", 4);
    float half = 0.5f, one = 1.0f;
    ASSERT_TRUE(c->AddKey("TK-SizeScale", 0, &half));
    ASSERT_TRUE(c->AddKey("TK-SizeScale", 1, &one));
    float interval = 100;
    ASSERT_TRUE(c->AddKey("TK-EmitInterval", 0, &interval));
    f->Update(5000);
    // The getter returns the scaled size, 4 x 0.75 = 3. The saved text keeps the 4, so saving in
    // the middle of an effect doesn't make the scale part of the setting.
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 3.0f);
    EXPECT_NE(SavedSettings(f).find("Size=\"4.000000\""), std::string::npos);
}

TEST_F(BubbleTest, SingleStaticParticle) {
    IParticleFactory2* f = Bubble();
    // The static case needs a single particle that neither moves nor varies, so each value that
    // could cause either is set to 0.
    for (const char* name : {"SizeVariation", "RadianSpeed", "Speed", "Acceleration", "Gravity", "WavePeriod"})
        SetFloat(f, name, 0);
    SetFloat(f, "ParticleMaxCount", 1);
    EXPECT_TRUE(f->IsSingleStaticParticle());
    float color[4] = {1, 2, 3, 4};
    // A colour track is allowed because it leaves the particle's shape and place alone, unlike the
    // size track added below.
    Client(f)->AddKey("LK-Color", 0, color);
    EXPECT_TRUE(f->IsSingleStaticParticle());
    SetFloat(f, "Bounce", 0.5f);
    EXPECT_FALSE(f->IsSingleStaticParticle());
    // The bounce is cleared again so that the next answer comes from the size track alone.
    SetFloat(f, "Bounce", 0);
    float one = 1;
    Client(f)->AddKey("LK-SizeScale", 0, &one);
    EXPECT_FALSE(f->IsSingleStaticParticle());
    SetFloat(f, "Bounce", std::nanf(""));
    EXPECT_FALSE(f->IsSingleStaticParticle());
}

TEST_F(BubbleTest, DrawsItsImageIntoTheFrame) {
    ServeImage(u"a.png", 4, 4, 0xFFFF0000u);
    IParticleFactory2* f = Plain(0.5f, 0.5f, 0, 0);
    // Size is a percentage of the frame width, so 100 x 40 / width gives 40 pixels at whatever
    // width the fixture uses.
    SetFloat(f, "Size", 100.0f * 40 / kFrameWidth);  // 40 pixels wide
    ASSERT_TRUE(AddImage(f, "a.png"));
    IParticle* p = Emit(f);
    p->Render(0);
    const u32 centre = Rgb(kFrameWidth / 2, kFrameHeight / 2);
    // The red part may lose a little in filtering and blending, but green and blue must be exactly
    // 0 over the black frame.
    EXPECT_GE(centre >> 16, 0xF0u);
    EXPECT_EQ(centre & 0xFFFFu, 0u);
    EXPECT_EQ(Rgb(2, 2), 0u);
    EXPECT_GT(CountNot(0), 0);

    // Without images the marker block is drawn; without a visible emitter nothing.
    host.ClearFrame(0xFF000000u);
    IParticleFactory2* g = Bubble("Empty");
    emitter->visible = 0;
    Emit(g)->Render(0);
    EXPECT_EQ(CountNot(0), 0);
}

TEST_F(BubbleTest, FadeAlphaIsTheProductOverTheSpan) {
    // Life 17 ms with FadeInEnd 0.2 fades in over 3.4 ms: at age 1 the
    // sprite's alpha is 255 x 1 / 3.4 = 75 (the quotient first gives 74),
    // the alpha that a sprite outside its fade drawn at opacity 75 / 255 has.
    ServeImage(u"a.png", 4, 4, 0xFFFFFFFFu);
    IParticleFactory2* f = Plain(0.5f, 0.5f, 0, 0);
    SetFloat(f, "FadeInEnd", 0.2f);
    SetFloat(f, "Life", 17);
    SetFloat(f, "Size", 100.0f * 40 / kFrameWidth);
    ASSERT_TRUE(AddImage(f, "a.png"));
    CParticleBubble* p = AsBubble(Emit(f));
    ASSERT_EQ(p->m_Life, 17);
    const u32 cx = kFrameWidth / 2, cy = kFrameHeight / 2;
    // The age is set by hand because one 40 ms update would already outlast the life of 17 ms.
    p->m_Age = 1;
    p->Render(0);
    const u32 fading = Rgb(cx, cy);
    host.ClearFrame(0xFF000000u);
    // Age 8 lies between the end of the fade-in at 3.4 ms and the start of the fade-out at 13.6
    // ms, so opacity alone sets the alpha here.
    p->m_Age = 8;
    // The extra half keeps the product clear of a whole number: cut to a byte it is 75 even if the
    // float comes out slightly low.
    p->SetOpacity(75.5f / 255.0f);
    p->Render(0);
    // Two black pixels would be equal as well, so the faded one must first be shown to have been
    // drawn.
    EXPECT_NE(fading, 0u);
    EXPECT_EQ(fading, Rgb(cx, cy));
    // The fade-out side likewise: 3.4 ms before the end, 1 ms left.
    host.ClearFrame(0xFF000000u);
    // Opacity would multiply with the fade, so it goes back to 1 before the fade-out is measured.
    p->SetOpacity(1.0f);
    p->m_Age = 16;
    p->Render(0);
    EXPECT_EQ(fading, Rgb(cx, cy));
}

TEST_F(BubbleTest, ReflectionOfTheBackgroundFrame) {
    ServeImage(u"a.png", 4, 4, 0xFFFF0000u);
    ServeImage(u"clear.png", 4, 4, 0x000000FFu);  // alpha 0 everywhere
    std::vector<u32> blue(8 * 8, 0xFF0000FFu);
    ZORImageUtility::CImageARGB background;
    // The last argument is the row length in bytes: 8 pixels x 4 bytes = 32.
    background.Attach(blue.data(), 8, 8, 32);
    host.SetBackgroundFrame(&background);
    IParticleFactory2* f = Plain(0.5f, 0.5f, 0, 0);
    SetFloat(f, "Size", 100.0f * 40 / kFrameWidth);
    ASSERT_TRUE(AddImage(f, "a.png"));
    SetInt(f, "ReflectionBack", 1);
    Emit(f)->Render(0);
    // The reflection is drawn over the sprite.
    EXPECT_GE(Rgb(kFrameWidth / 2, kFrameHeight / 2) & 0xFFu, 0xF0u);
    EXPECT_EQ(Rgb(kFrameWidth / 2, kFrameHeight / 2) >> 16, 0u);

    // A transparent mask hides it; without a background frame there is none.
    host.ClearFrame(0xFF000000u);
    WCHAR mask[260] = u"clear.png";
    ASSERT_TRUE(f->SetData("AddMaskImagW", mask));
    // A new particle is emitted because the mask handle is a member of the particle, and the
    // earlier one was made before the mask was added.
    Emit(f)->Render(0);
    EXPECT_GE(Rgb(kFrameWidth / 2, kFrameHeight / 2) >> 16, 0xF0u);
    host.SetBackgroundFrame(nullptr);
    host.ClearFrame(0xFF000000u);
    Emit(f)->Render(0);
    EXPECT_GE(Rgb(kFrameWidth / 2, kFrameHeight / 2) >> 16, 0xF0u);
}

// The reflection is resized with the sprite's filter: the area average only
// for a source more than twice the drawn width before it is cut to whole
// pixels (19.6 pixels: a 40-pixel source, not a 39-pixel one).
// The sway acceleration is the side direction times the variation, times the
// per-frame acceleration, times 0.01, multiplied in that order (float
// products grouped otherwise round differently for most directions).
TEST_F(BubbleTest, SwayAccelerationMultipliesLeftToRight) {
    IParticleFactory2* f = Bubble();
    SetFloat(f, "AccelerationVariation", 100);
    SetFloat(f, "Acceleration", 25);
    emitter->dx = 0.6f;
    emitter->dy = 0.8f;
    // The per-frame value is read from the factory, so the comparison uses exactly the float that
    // Init multiplies by.
    const float perFrame = AsFactory(f)->m_AccelerationPerFrame;
    const struct { float side, variation; } cases[] = {{0.1f, 0.3f}, {0.9f, 0.7f}, {0.2f, 0.9f}};
    for (const auto& c : cases) {
        // size, speed, side, variation, then the rest.
        host.Random().Script({0.5f, 0.5f, c.side, c.variation, 0.5f, 0.5f, 0.5f, 0.5f});
        CParticleBubble* b = AsBubble(Emit(f));
        const float variation = 100 / 100.0f * c.variation + 1;
        // A side number above 0.5 picks (-dy, dx), otherwise (dy, -dx). Both are at right angles
        // to the direction (0.6, 0.8).
        const float x = c.side > 0.5f ? -0.8f : 0.8f, y = c.side > 0.5f ? 0.6f : -0.6f;
        // The comparison is exact on purpose. EXPECT_FLOAT_EQ accepts a difference of a few
        // rounding steps, which is just what another grouping of the factors would cause.
        EXPECT_EQ(b->m_SwayAcceleration.x, x * variation * perFrame * 0.01f) << c.side << " " << c.variation;
        EXPECT_EQ(b->m_SwayAcceleration.y, y * variation * perFrame * 0.01f) << c.side << " " << c.variation;
    }
}

TEST_F(BubbleTest, ReflectionTakesTheSpritesFilter) {
    std::vector<u32> stripes(64 * 64);
    // Strong changes from pixel to pixel make the two filters give different pictures. A plain
    // background would look the same through both of them.
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 2) ? 0xFFFFFFFFu : 0xFF000000u | u32(i * 0x3b2f17u);
    ZORImageUtility::CImageARGB background;
    background.Attach(stripes.data(), 64, 64, 64 * 4);
    host.SetBackgroundFrame(&background);
    // Twice 19.6 is 39.2, which lies between the two source widths. If the drawn width were cut to
    // 19 first, the limit would be 38 and the 39-pixel source would be averaged too.
    const struct { const char* path; int width; bool averaged; } cases[] = {
        {"s39.png", 39, false}, {"s40.png", 40, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ServeImage(Utf8ToWideString(c.path).c_str(), c.width, 8, 0xFFFF0000u);
        IParticleFactory2* f = Plain(0.5f, 0.5f, 0, 0);
        SetFloat(f, "Size", 1960.0f / kFrameWidth);  // 19.6 pixels wide
        ASSERT_TRUE(AddImage(f, c.path));
        SetInt(f, "ReflectionBack", 1);
        std::vector<u32> drawn[2];
        // The area average is used at just one of these two quality levels, so a difference
        // between their pictures shows that the source was wide enough for it. The sprite has one
        // flat colour, so the striped reflection is what makes the difference visible.
        for (int quality : {0, 3}) {
            host.SetQualityLevel(quality);
            host.ClearFrame(0xFF000000u);
            Emit(f)->Render(0);
            for (u32 y = 0; y < kFrameHeight; ++y)
                for (u32 x = 0; x < kFrameWidth; ++x) drawn[quality == 3].push_back(Rgb(x, y));
        }
        host.SetQualityLevel(0);
        EXPECT_EQ(drawn[0] != drawn[1], c.averaged);
    }
    // The host still holds a pointer to the local image, so it is taken away before that image
    // goes out of scope.
    host.SetBackgroundFrame(nullptr);
}

TEST_F(BubbleTest, DescribesItselfAndItsMaskSprite) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"m.png", 2, 2, 0xFF00FF00u);
    int image = host.RegisterHandleImage(u"a.png", 2, 2);
    int mask = host.RegisterHandleImage(u"m.png", 2, 2);
    IParticleFactory2* f = Bubble();
    ASSERT_TRUE(AddImage(f, "a.png"));
    IParticle* plain = Emit(f);
    EXPECT_EQ(plain->GetSpriteCount(), 1);
    // The layout is a 4-byte kind followed directly by the record. The fields are copied out with
    // memcpy because the record needn't be aligned inside the byte vector.
    std::vector<u8> info(sizeof(u32) + sizeof(DrawRecord), 0xCD);
    // Index 1 is answered even without a mask: the record is filled in with the handle -1. An
    // index of 2 leaves the buffer untouched.
    plain->GetSpriteInfo(1, info.data());
    DrawRecord record;
    std::memcpy(&record, info.data() + 4, sizeof record);
    EXPECT_EQ(record.imageHandle, -1);
    std::vector<u8> untouched(info.size(), 0xAB), probe = untouched;
    plain->GetSpriteInfo(2, probe.data());
    EXPECT_EQ(probe, untouched);

    WCHAR path[260] = u"m.png";
    ASSERT_TRUE(f->SetData("AddMaskImagW", path));
    SetInt(f, "ReflectionBack", 1);
    IParticle* p = Emit(f);
    EXPECT_EQ(p->GetSpriteCount(), 2);
    p->GetSpriteInfo(0, info.data());
    u32 kind = 9;
    std::memcpy(&kind, info.data(), 4);
    std::memcpy(&record, info.data() + 4, sizeof record);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(record.imageHandle, image);
    EXPECT_EQ(record.alignedCenter, 1u);
    p->GetSpriteInfo(1, info.data());
    std::memcpy(&kind, info.data(), 4);
    std::memcpy(&record, info.data() + 4, sizeof record);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(record.imageHandle, mask);
    // The mask is described with the sprite's own size, so the two cover each other.
    EXPECT_FLOAT_EQ(record.size, AsBubble(p)->m_Size);

    // A copy holds its own uses of both handles.
    int imageUses = host.HandleUseCount(image), maskUses = host.HandleUseCount(mask);
    IParticle* twin = p->Clone();
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(host.HandleUseCount(image), imageUses + 1);
    EXPECT_EQ(host.HandleUseCount(mask), maskUses + 1);
    // Releasing the copy gives back its own use of each handle and leaves the uses of the first
    // particle in place.
    twin->Release();
    EXPECT_EQ(host.HandleUseCount(image), imageUses);
    EXPECT_EQ(host.HandleUseCount(mask), maskUses);
}

TEST_F(BubbleTest, ADescribedSpriteUnderOnePixelIsStillRecorded) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    host.RegisterHandleImage(u"a.png", 2, 2);
    IParticleFactory2* f = Plain(0.5f, 0.5f, 0, 0);
    const float size = 0.5f / kFrameWidth;  // half a pixel wide
    SetFloat(f, "Size", 100.0f * size);
    ASSERT_TRUE(AddImage(f, "a.png"));
    // The returned record isn't needed. The call is made for its side effect, which is to fill the
    // factory's static information, here with a width of 0.5 pixels.
    Describe(Emit(f));
    const StaticParticleInfo& info = AsFactory(f)->m_StaticInfo;
    EXPECT_FLOAT_EQ(info.width, size * kFrameWidth);
    EXPECT_FLOAT_EQ(info.centerX, 0.5f * kFrameWidth);
}

TEST_F(BubbleTest, SettingsRoundTrip) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"m.png", 2, 2, 0xFF00FF00u);
    IParticleFactory2* f = Bubble();
    const char* floats[] = {"Asymmetric", "Size",        "SizeVariation", "Speed",        "SpeedVariation",
                            "WavePeriodVariation", "Acceleration", "AccelerationVariation", "Gravity",
                            "Bounce",     "BounceR",     "BounceL",       "RadianSpeed",  "RadianSpeedVar",
                            "FadeInEnd",  "FadeOutStart", "Angle",        "MinSize",      "MaxSize", "Wind"};
    // Each name gets its own value, from 0.375 up to 2.75 for Wind, so two attributes that changed
    // places would show. Steps of an eighth are exact in a float and add no rounding to the text.
    float v = 0.25f;
    for (const char* name : floats) SetFloat(f, name, v += 0.125f);
    SetFloat(f, "WavePeriod", 480);
    SetFloat(f, "AnimationDuration", 2500);
    for (const char* name : {"AdditiveAlpha", "RadianSpeedRandomInverse", "InteractiveWithBG", "EdgeType",
                             "AnimationTailStillType", "GetImageFromEmitter", "ReflectionBack", "SizeMode",
                             "ApplyWind"})
        SetInt(f, name, 1);
    // These two are 1 by default, so they are set to 0; a lost attribute couldn't hide behind the
    // default.
    SetInt(f, "AlignedCenter", 0);
    SetInt(f, "AnimationLoop", 0);
    ASSERT_TRUE(AddImage(f, "a.png"));
    WCHAR mask[260] = u"m.png";
    ASSERT_TRUE(f->SetData("AddMaskImagW", mask));
    const char* tracks[] = {"LK-SizeScale", "TK-SizeScale", "TK-SizeVariationScale", "LK-WaveScale",
                            "TK-WaveVariationScale", "LK-SpeedScale", "TK-SpeedVariationScale", "LK-Angle",
                            "TK-EmitInterval", "LK-GravityScale", "LK-RadianScale", "LK-RadianVariationScale",
                            "TK-MaxCountScale", "TK-LifeScale", "TK-LifeVariationScale", "LK-OrthogonalAccScale",
                            "LK-AsymmetricScale", "LK-OrthogonalAccVariationScale"};
    float key = 2.0f, color[4] = {10, 20, 30, 40};
    Client(f)->AddKey("LK-Color", 0.5f, color);
    for (const char* track : tracks) ASSERT_TRUE(Client(f)->AddKey(track, 0.25f, &key)) << track;
    std::string first = SavedSettings(f);
    const char* order[] = {"Asymmetric=", "WavePeriod=\"480\"", "RadianSpeedRandomInverse=",
                           "AnimationImage=\"(None)\"", "AnimationDuration=\"2500\"", "Wind=", "<Image ",
                           "<ImageSrcMask", "<LK-Color", "<LK-SizeScale", "<LK-OrthogonalAccVariationScale"};
    size_t at = first.find("<ParticleAttribExt");
    ASSERT_NE(at, std::string::npos);
    for (const char* item : order) {
        // The search starts where the previous item was found, so the items have to appear in this
        // order and not merely somewhere in the text.
        size_t next = first.find(item, at);
        ASSERT_NE(next, std::string::npos) << item << "\n" << first;
        at = next;
    }

    IParticleFactory2* g = Bubble("Loaded");
    LoadSettingsText(g, first);
    // Comparing the whole text covers the values and tracks that have no check of their own here.
    EXPECT_EQ(SavedSettings(g), first);
    EXPECT_EQ(Client(g)->GetImageCount(), 1);
    EXPECT_EQ(AsFactory(g)->MaskImages().Count(), 1);
    EXPECT_TRUE(g->IsKeyframeEnabled());
    EXPECT_TRUE(g->IsReflectionBack());

    // A document lacking these attributes takes the load fallbacks.
    IParticleFactory2* h = Bubble("Sparse");
    LoadSettingsText(h, "<Particle><ParticleAttribExt Speed=\"1\"/><LK-RadianVariationScale Time=\"0\" "
                        "Value=\"1\"/></Particle>");
    // A new factory has MinSize 1 and AlignedCenter 1, but loading a text without them gives 0 for
    // both. Loading thus replaces the creation defaults instead of keeping them.
    EXPECT_FLOAT_EQ(GetFloat(h, "MinSize"), 0.0f);
    EXPECT_FLOAT_EQ(GetFloat(h, "MaxSize"), 0.0f);
    EXPECT_EQ(GetInt(h, "AlignedCenter"), 0);
    EXPECT_EQ(GetInt(h, "AnimationLoop"), 1);
    EXPECT_FLOAT_EQ(GetFloat(h, "Wind"), 0.5f);
    EXPECT_FLOAT_EQ(GetFloat(h, "FadeInEnd"), 0.2f);
    EXPECT_TRUE(h->IsKeyframeEnabled());
}

TEST_F(BubbleTest, LoadedImagePathsHoldAtMost257Characters) {
    // An "Image" or "ImageSrcMask" path longer than 257 characters reads as
    // empty and adds nothing.
    const std::string longest = std::string(253, 'a') + ".png", over = "b" + longest;
    ServeImage(Utf8ToWideString(longest.c_str()).c_str(), 2, 2, 0xFFFF0000u);
    // The overlong path is served as well, so its rejection can't come from a file that isn't
    // found.
    ServeImage(Utf8ToWideString(over.c_str()).c_str(), 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Bubble();
    // The overlong image comes first to show that it doesn't stop the valid one after it from
    // loading.
    LoadSettingsText(f, "<Particle><Image RGBFile=\"" + over + "\"/><Image RGBFile=\"" + longest +
                            "\"/><ImageSrcMask RGBFile=\"" + over + "\"/></Particle>");
    ASSERT_EQ(Client(f)->GetImageCount(), 1);
    EXPECT_EQ(WideToUtf8String(Client(f)->GetImagePath(0)), longest);
    EXPECT_EQ(AsFactory(f)->MaskImages().Count(), 0);
}

TEST_F(BubbleTest, FactoryCopyOwnsItsImagesAndTracks) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Bubble();
    ASSERT_TRUE(AddImage(f, "a.png"));
    WCHAR mask[260] = u"a.png";
    ASSERT_TRUE(f->SetData("AddMaskImagW", mask));
    SetFloat(f, "Wind", 0.75f);
    IParticleFactory2* copy = f->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(GetFloat(copy, "Wind"), 0.75f);
    EXPECT_EQ(AsFactory(copy)->MaskImages().Count(), 1);
    EXPECT_EQ(copy->GetParticleCount(), 0);
    // Keyframes are switched off first so that the check below shows AddKey switching them on
    // again.
    AsFactory(copy)->SetKeyframeEnabled(0);
    float one = 1;
    ASSERT_TRUE(Client(copy)->AddKey("LK-WaveScale", 0, &one));
    EXPECT_TRUE(copy->IsKeyframeEnabled());
    // The key was added to the copy alone. A count of 0 here proves that the two factories don't
    // share their tracks.
    EXPECT_EQ(Client(f)->GetKeyCount("LK-WaveScale"), 0);
    copy->Release();
}

TEST_F(BubbleTest, RunsThroughTheFrameLoop) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Bubble();
    SetFloat(f, "EmitInterval", 40);
    SetFloat(f, "Life", 400);
    SetFloat(f, "LifeVariation", 0);
    SetFloat(f, "ParticleMaxCount", 50);
    SetFloat(f, "Gravity", 500);
    SetFloat(f, "Bounce", 0.6f);
    SetInt(f, "InteractiveWithBG", 1);
    host.SetBackgroundInteractive(true);
    ASSERT_TRUE(AddImage(f, "a.png"));
    // The loop calls the emitter and this hook passes the time on to the factory, so emission and
    // the background refresh both follow the loop's clock.
    emitter->onUpdate = [f](int t) { f->Update(t); };
    FrameLoop loop(host);
    loop.Run(0, 800);
    // Both ends are included: 800 / 40 + 1 = 21 frames.
    EXPECT_EQ(loop.FramesRun(), 21);
    EXPECT_GT(host.Particles().size(), 0u);
    // One bubble each 40 ms with a life of 400 ms leaves at most 400 / 40 + 1 = 11 alive at once,
    // well below the maximum count of 50.
    EXPECT_LE(host.Particles().size(), 11u);
    EXPECT_GT(CountNot(0), 0);
    // Refreshes come 120 ms apart, so the last one up to 800 is at 6 x 120 = 720; the next would
    // be at 840.
    EXPECT_EQ(AsFactory(f)->m_LastRefreshTime, 720);
    loop.SetRoute(FrameLoop::Route::Host);
    loop.RunFrame(840);
    // These bubbles have no mask and no reflection, so the host's route gets one record for each
    // particle.
    EXPECT_EQ(loop.DrawRecords().size(), host.Particles().size());
}

}  // namespace
