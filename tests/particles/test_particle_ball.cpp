// The ball kind through the host: its values and switches, Init's random
// numbers, gravity, floor and edge bounces step by step, Move, life and
// timeline tracks, the sprite's size and the emitter's picture, the draw
// record, settings, copies and a run through the frame loop.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "FrameLoop.h"
#include "particles/SpriteFixture.h"
#include "sprite/ParticleBall.h"

namespace {

// A placed emitter that is a picture source as the back-mask emitter is.
class PictureEmitter : public PlacedEmitter {
public:
    // An empty picture means the emitter has none. The pixels are rows of 32-bit values with no
    // padding, so the pitch reported below is width * 4 bytes.
    std::vector<u32> picture;
    u32 width = 0, height = 0, hasAlpha = 0;
    // Cleared by PictureFromTheEmitter to show that a ball emitted from then on keeps its own
    // image, even though the picture itself is still there.
    bool ownCount = true;
    bool HasOwnParticleCount() override { return ownCount; }
    int GetBackImage(void** bits, u32* w, u32* h, u32* pitch, u32* alpha) override {
        // The out parameters stay untouched here, so a caller must not read them after this
        // return.
        if (picture.empty()) return 0;
        *bits = picture.data();
        *w = width;
        *h = height;
        *pitch = width * 4;
        *alpha = hasAlpha;
        // The result is the alpha flag, not a success code: a picture without alpha returns 0 just
        // as the empty case does, but with the out parameters filled in. PictureFromTheEmitter
        // runs with 0 and PictureFromTheEmitterInAnAyuvFrame with 1, and both expect the picture
        // to be shown.
        return static_cast<int>(hasAlpha);
    }
};

// Adds a "Ball" factory on the fixture's emitter and access to the fields behind the interfaces.
// The casts below are unchecked, so they may only be given factories made as "Ball" and the
// particles those factories emit.
class BallTest : public SpriteFixture {
protected:
    IParticleFactory2* Ball(const char* id = "Ball") { return CreateAttachedFactory(emitter, "Ball", id); }
    // A ball with no variation, spin or fade, moving dy per frame from (x, y).
    IParticleFactory2* Thrown(float x, float y, float dy, float bounce) {
        // All factories made through Ball() share the fixture's emitter, and this helper
        // overwrites its position and direction. Emit from one thrown factory before calling the
        // helper again, or its ball starts with the later values.
        IParticleFactory2* f = Ball();
        // With the variations at 0 the random numbers have no effect, so the tests can expect
        // exact figures. FadeInEnd at 0 makes a new ball opaque; with the default of 0.2 it would
        // have opacity 0 at age 0 and draw nothing.
        for (const char* name : {"SizeVariation", "SpeedVariation", "RadianSpeed", "LifeVariation", "Gravity",
                                 "FadeInEnd"})
            SetFloat(f, name, 0);
        SetFloat(f, "Speed", 50);  // 2 % of the frame per 40 ms frame
        SetFloat(f, "Bounce", bounce);
        emitter->x = x;
        emitter->y = y;
        emitter->dx = 0;
        // Speed 50 gives 50 x 0.04 x 0.01 = 0.02 per frame, which Init multiplies by the emitter's
        // direction. Dividing by 0.02 cancels that: a dy of 0.02 sets the direction to 1 and the
        // ball's velocity to 0.02.
        emitter->dy = dy / 0.02f;
        return f;
    }
    static CParticleBall* AsBall(IParticle* p) { return static_cast<CParticleBall*>(p); }
    static CParticleBallFactory* AsFactory(IParticleFactory2* f) { return static_cast<CParticleBallFactory*>(f); }
    // The record's rotation field carries the bit pattern of a float, so the bytes are copied; a
    // plain conversion would give a different number.
    static float Rotation(const DrawRecord& r) {
        float a;
        std::memcpy(&a, &r.rotation, sizeof a);
        return a;
    }
    // Returns a copy of the sizes that the last Render or draw record left in the factory. Figures
    // from an earlier call stay there, so a test that must tell two calls apart resets
    // m_StaticInfo in between.
    StaticParticleInfo StaticInfo(IParticleFactory2* f) { return AsFactory(f)->m_StaticInfo; }
};

TEST_F(BallTest, DefaultsAndUnansweredNames) {
    // Clears what the fixture's set-up may have counted, so that the 21 below are the
    // notifications of this one construction.
    host.ResetNotifyCount();
    IParticleFactory2* f = Ball();
    ASSERT_NE(f, nullptr);
    // Five base defaults and sixteen of the ball's, each through SetValue.
    EXPECT_EQ(host.NotifyCount(), 21);
    struct {
        const char* name;
        float value;
    } defaults[] = {{"Speed", 5},     {"SpeedVariation", 100}, {"Size", 3},          {"SizeVariation", 200},
                    {"Gravity", 0},   {"Bounce", 0},           {"RadianSpeed", 2},   {"RadianSpeedVar", 0},
                    {"FadeInEnd", 0.2f}, {"FadeOutStart", 0.8f}, {"Angle", 0}};
    for (const auto& d : defaults) EXPECT_FLOAT_EQ(GetFloat(f, d.name), d.value) << d.name;
    for (const char* name : {"AlignedCenter", "AdditiveAlpha", "InteractiveWithBG", "EdgeType"}) {
        // Starting from -1 shows that GetValue really wrote the 0, not just that it returned true.
        i32 v = -1;
        ASSERT_TRUE(f->GetValue(name, &v)) << name;
        EXPECT_EQ(v, 0) << name;
    }
    // The first three names can be set but not read back, which is why other tests look at the
    // factory's fields or the saved text for them. The fourth is unknown both ways: SetValue
    // refuses it too, and sends no notification.
    i32 out = -1;
    for (const char* name : {"BounceVar", "GetImageFromEmitter", "DynamicImage", "NoSuchValue"})
        EXPECT_FALSE(f->GetValue(name, &out)) << name;
    int notes = host.NotifyCount();
    EXPECT_FALSE(f->SetValue("NoSuchValue", &out));
    EXPECT_EQ(host.NotifyCount(), notes);
    EXPECT_STREQ(f->GetTypeName(), "Ball");
    EXPECT_STREQ(CParticleBallFactory::GetClassTypeName(), "Ball");
    delete f->CreatePropertyDialog(nullptr);  // windowless without a host window
    EXPECT_EQ(AsFactory(f)->m_GrabInterval, 3);
    // -1 marks that no background has been grabbed yet. Time 0 is a valid grab time, so 0 could
    // not serve as the mark.
    EXPECT_EQ(AsFactory(f)->m_LastGrabTime, -1);

    // A slot outside 1..10 attaches nothing, yet is taken and notified.
    u32 pixel = 0xFFFFFFFFu;
    DynamicImageData data = DynamicImage(11, &pixel, 1);
    notes = host.NotifyCount();
    EXPECT_TRUE(f->SetValue("DynamicImage", &data));
    EXPECT_EQ(host.NotifyCount(), notes + 1);
}

TEST_F(BallTest, SwitchesAreStoredAsReceived) {
    IParticleFactory2* f = Ball();
    SetInt(f, "GetImageFromEmitter", 1);
    EXPECT_EQ(AsFactory(f)->m_GetImageFromEmitter, 1);
    // The saved text and the field are checked because GetValue does not answer this name.
    EXPECT_NE(SavedSettings(f).find("GetImageFromEmitter=\"1\""), std::string::npos);
    // The float 1.0 has a first byte of 0: off.
    SetFloat(f, "GetImageFromEmitter", 1.0f);
    EXPECT_EQ(AsFactory(f)->m_GetImageFromEmitter, 0);
    EXPECT_NE(SavedSettings(f).find("GetImageFromEmitter=\"0\""), std::string::npos);
    // Only the lowest byte is taken, so the field becomes 1 and not 257.
    SetInt(f, "GetImageFromEmitter", 0x101);  // first byte 1
    EXPECT_EQ(AsFactory(f)->m_GetImageFromEmitter, 1);

    // Remembers how many stage changes the host has logged, so that just the two made by this one
    // SetValue are compared.
    size_t stages = host.BlendStages().size();
    // Any nonzero value would do as "on" for the blending, and the hint passed to the host is 1.
    // The number itself is still kept as given: the settings save 2, not 1.
    SetInt(f, "AdditiveAlpha", 2);
    EXPECT_TRUE(f->IsAdditiveAlpha());
    EXPECT_EQ(host.LastBlendHint(), 1);
    ASSERT_EQ(host.BlendStages().size(), stages + 2);
    EXPECT_EQ(host.BlendStages()[stages], 3);
    EXPECT_EQ(host.BlendStages()[stages + 1], 2);
    EXPECT_NE(SavedSettings(f).find("AdditiveAlpha=\"2\""), std::string::npos);
    // No range check is applied: 7 is stored and read back as it is.
    SetInt(f, "EdgeType", 7);
    i32 edge = 0;
    ASSERT_TRUE(f->GetValue("EdgeType", &edge));
    EXPECT_EQ(edge, 7);
}

// The six numbers are scripted with different values, so a change in the order of the draws moves
// at least one of the expected results. A new draw inside Init has to go after these or the whole
// table must be redone.
TEST_F(BallTest, InitDrawsItsSixRandomNumbersInOrder) {
    for (const WCHAR* path : {u"a.png", u"b.png", u"c.png"}) ServeImage(path, 2, 2, 0xFFFF0000u);
    // Only b.png gets a registered handle to compare with, so finding that handle in the draw
    // record proves that the second image was picked.
    int handleB = host.RegisterHandleImage(u"b.png", 2, 2);
    IParticleFactory2* f = Ball();
    // A variation of 100 lets a draw r scale its value by 1 + r, which keeps the sums below easy
    // to follow: r2 = 0.2 gives a speed factor of 1.2.
    for (const char* name : {"LifeVariation", "SizeVariation", "SpeedVariation", "RadianSpeedVar", "BounceVar"})
        SetFloat(f, name, 100);
    SetFloat(f, "Size", 10);
    SetFloat(f, "Speed", 50);     // 2 % per frame
    SetFloat(f, "Gravity", 25);   // 1 % per frame, times 0.01
    SetFloat(f, "RadianSpeed", 1);  // 0.04 per frame
    SetFloat(f, "Bounce", 0.5f);
    SetFloat(f, "Angle", 0.25f);
    for (const char* path : {"a.png", "b.png", "c.png"}) AddImage(f, path);
    emitter->dx = 0.6f;
    emitter->dy = 0.8f;
    host.Random().Script({0.1f, 0.2f, 0.3f, 0.4f, 0.7f, 0.9f});
    // Emission must be the only thing counted, so the counter is cleared after the set-up and just
    // before Emit.
    host.Random().ResetDrawCount();
    IParticle* p = Emit(f);
    EXPECT_EQ(host.Random().DrawCount(), 6u);
    CParticleBall* b = AsBall(p);
    EXPECT_FLOAT_EQ(b->m_Size, 10 * 0.01f * (1 + 100 / 100.0f * 0.1f));            // r1
    EXPECT_FLOAT_EQ(b->m_Velocity[0], 0.6f * 2.0f * 0.01f * 1.2f);                 // r2
    EXPECT_FLOAT_EQ(b->m_Velocity[1], 0.8f * 2.0f * 0.01f * 1.2f);
    EXPECT_FLOAT_EQ(b->m_Acceleration[1], 1.0f * 0.01f);
    // The default life of 5000 ms times 1 + 0.3.
    EXPECT_EQ(b->m_Life, 6500);                                                    // r3
    EXPECT_FLOAT_EQ(b->m_SpinSpeed, 1.4f * 0.04f);                                 // r4
    // 0.7 x 32767 is 22936 when cut to a whole number, and index 1 of the three images is b.png.
    EXPECT_EQ(Describe(p).imageHandle, handleB);                                   // r5: 22936 mod 3 = 1
    // This draw is centred on 0.5, unlike the others, so it can lower the factor as well as raise
    // it: (0.4 x 100 x 0.01 + 1) x 0.5 = 0.7, while a draw of 0.1 would give 0.3.
    EXPECT_FLOAT_EQ(b->m_BounceFactor, ((0.9f - 0.5f) * 100 * 0.01f + 1) * 0.5f);  // r6
    EXPECT_FLOAT_EQ(Rotation(Describe(p)), 0.25f);
    EXPECT_FLOAT_EQ(b->m_StartX, 0.5f);
    EXPECT_EQ(b->m_PictureFromEmitter, 0);
}

// Update adds gravity to the velocity, moves the ball, and then checks the floor at y = 1. A ball
// past the floor is put back on it and its velocity is multiplied by -Bounce.
TEST_F(BallTest, GravityAndTheFloorBounceStepByStep) {
    IParticleFactory2* f = Thrown(0.5f, 0.99f, 0.02f, 0.5f);
    IParticle* p = Emit(f);
    CParticleBall* b = AsBall(p);
    p->Update();  // 1.01 with vy 0.02: back to the floor, vy x -0.5
    EXPECT_FLOAT_EQ(b->m_Y, 1.0f);
    EXPECT_FLOAT_EQ(b->m_Velocity[1], -0.01f);
    EXPECT_EQ(b->m_BounceCount, 1);
    p->Update();
    EXPECT_NEAR(b->m_Y, 0.99f, 1e-6f);

    // Without Bounce the ball falls through the floor, and Move lets it.
    IParticleFactory2* g = Thrown(0.5f, 0.99f, 0.02f, 0.0f);
    // With Bounce 0 the floor check is skipped altogether, so the ball leaves the frame at 1.01
    // and then 1.03 and no bounce is counted.
    IParticle* q = Emit(g);
    q->Update();
    EXPECT_NEAR(AsBall(q)->m_Y, 1.01f, 1e-6f);
    q->Move(40);
    EXPECT_NEAR(AsBall(q)->m_Y, 1.03f, 1e-6f);
    EXPECT_EQ(AsBall(q)->m_BounceCount, 0);

    // Gravity accumulates; at the bounce the accumulated gravity is turned
    // round as the velocity is.
    IParticleFactory2* h = Thrown(0.5f, 0.91f, 0.0f, 1.0f);
    SetFloat(h, "Gravity", 25);  // 1.0 per frame x 0.01
    IParticle* r = Emit(h);
    CParticleBall* c = AsBall(r);
    std::vector<float> ys;
    for (int k = 0; k < 4; ++k) {
        r->Update();
        ys.push_back(c->m_Y);
    }
    // vy 0.01 -> 0.92, 0.02 -> 0.94, 0.03 -> 0.97, 0.04 -> 1.01: a bounce.
    EXPECT_NEAR(ys[0], 0.92f, 1e-6f);
    EXPECT_NEAR(ys[2], 0.97f, 1e-6f);
    EXPECT_FLOAT_EQ(ys[3], 1.0f);
    EXPECT_EQ(c->m_BounceCount, 1);
    EXPECT_NEAR(c->m_Velocity[1], -0.04f, 1e-6f);
    // The ball starts at rest, so its whole velocity comes from gravity and both figures must
    // match. The life tracks add the accumulated gravity to the track's speed; if it kept its old
    // sign, a ball with speed keys would be pushed back into the floor after the bounce.
    EXPECT_NEAR(c->m_AccumulatedGravity[1], -0.04f, 1e-6f);
    EXPECT_FLOAT_EQ(c->m_GravitySinceBounce, 0.0f);
}

TEST_F(BallTest, MoveTakesVelocityStepsAndOneSpinStep) {
    IParticleFactory2* f = Thrown(0.2f, 0.5f, 0.02f, 0.5f);
    SetFloat(f, "RadianSpeed", 1);  // 0.04 per frame
    SetFloat(f, "Gravity", 25);
    IParticle* p = Emit(f);
    CParticleBall* b = AsBall(p);
    // 80 ms over a 40 ms frame gives two velocity steps, 0.5 + 2 x 0.02 = 0.54, but the spin of
    // 0.04 is added once per call whatever the time. Gravity is set to show that Move leaves it
    // out.
    p->Move(80);
    EXPECT_NEAR(b->m_Y, 0.54f, 1e-6f);  // two steps of 0.02, no gravity
    EXPECT_NEAR(b->m_Angle, 0.04f, 1e-6f);
    EXPECT_FLOAT_EQ(b->m_Velocity[1], 0.02f);
    // Move stops on the floor but leaves the velocity.
    b->m_Y = 0.99f;
    p->Move(40);
    EXPECT_FLOAT_EQ(b->m_Y, 1.0f);
    EXPECT_FLOAT_EQ(b->m_Velocity[1], 0.02f);
    // No frame length: the sprite still turns and stays finite.
    host.SetFrameDurationMs(0);
    p->Move(40);
    EXPECT_NEAR(b->m_Angle, 0.12f, 1e-6f);
    EXPECT_TRUE(std::isfinite(b->m_Y));
}

TEST_F(BallTest, LifeTracks) {
    IParticleFactory2* f = Thrown(0.5f, 0.99f, 0.02f, 0.5f);
    SetFloat(f, "Life", 1000);
    IParticleFactoryClient* c = Client(f);
    float two = 2, half = 0.5f, angle = 0.75f;
    // The key is added before Emit because Init already applies the tracks: 0.02 x 2 = 0.04.
    ASSERT_TRUE(c->AddKey("LK-SpeedScale", 0, &two));
    IParticle* p = Emit(f);
    CParticleBall* b = AsBall(p);
    EXPECT_FLOAT_EQ(b->m_Velocity[1], 0.04f);  // applied at Init
    // With speed keys the velocity takes the accumulated gravity (none yet);
    // one floor bounce makes the track's speed -(vy0 x value) x Bounce.
    p->Update();
    // The doubled speed takes the ball from 0.99 to 1.03, past the floor, which gives the one
    // bounce that the next lines rely on.
    ASSERT_EQ(b->m_BounceCount, 1);
    p->ApplyLifeTracks();
    EXPECT_FLOAT_EQ(b->m_Velocity[1], -(0.02f * 2) * 0.5f);
    // The track's speed is worked out afresh from the starting velocity on each call, then
    // multiplied by -Bounce once per counted bounce: 0.04, -0.02, 0.01. Setting the count by hand
    // is therefore enough to test a later state.
    b->m_BounceCount = 2;
    p->ApplyLifeTracks();
    EXPECT_FLOAT_EQ(b->m_Velocity[1], 0.02f * 2 * 0.5f * 0.5f);
    // A negative Bounce: -(vy) x (-0.5), then x (-0.5) again.
    SetFloat(f, "Bounce", -0.5f);
    b->m_BounceCount = 1;
    p->ApplyLifeTracks();
    EXPECT_FLOAT_EQ(b->m_Velocity[1], 0.02f * 2 * 0.5f);
    b->m_BounceCount = 2;
    p->ApplyLifeTracks();
    EXPECT_FLOAT_EQ(b->m_Velocity[1], 0.02f * 2 * 0.25f);
    SetFloat(f, "Bounce", 0.5f);
    // Millions of bounces end the walk once the speed is 0.
    b->m_BounceCount = 2000000001;
    p->ApplyLifeTracks();
    EXPECT_EQ(b->m_Velocity[1], 0.0f);
    ASSERT_TRUE(c->AddKey("LK-GravityScale", 0, &half));
    ASSERT_TRUE(c->AddKey("LK-RadianScale", 0, &half));
    ASSERT_TRUE(c->AddKey("LK-Angle", 0, &angle));
    // The scale tracks multiply these base values, not the working ones, so applying them every
    // frame does not compound. They are set by hand because Thrown has zeroed gravity and spin.
    // LK-Angle is different: its key replaces the angle outright.
    b->m_BaseAcceleration[1] = 0.5f;
    b->m_BaseSpinSpeed = 0.25f;
    p->ApplyLifeTracks();
    EXPECT_FLOAT_EQ(b->m_Acceleration[1], 0.25f);
    EXPECT_FLOAT_EQ(b->m_SpinSpeed, 0.125f);
    EXPECT_FLOAT_EQ(b->m_Angle, 0.75f);
}

TEST_F(BallTest, FadeSpansAreCappedAtOneSecond) {
    IParticleFactory2* f = Thrown(0.5f, 0.5f, 0.0f, 0.0f);
    // Thrown has switched the fade-in off, so it is set again here. The fade-out keeps its default
    // start of 0.8.
    SetFloat(f, "FadeInEnd", 0.2f);
    struct {
        float life;
        int age;
        float opacity;
    } cases[] = {{5000, 500, 0.5f}, {5000, 1000, 1.0f}, {5000, 4000, 1.0f}, {5000, 4500, 0.5f},
                 {8000, 500, 0.5f}, {8000, 7500, 0.5f}, {500, 50, 0.5f},    {500, 450, 0.5f}};
    // At life 5000 a fifth is exactly 1000 ms. At 8000 a fifth would be 1600 ms, but the cap makes
    // it 1000, so age 500 gives 0.5 instead of 0.3125 and the fade-out starts at 7000. At 500 the
    // spans are 100 ms and the cap plays no part.
    for (const auto& c : cases) {
        SetFloat(f, "Life", c.life);
        IParticle* p = Emit(f);
        AsBall(p)->m_Age = c.age;
        EXPECT_FLOAT_EQ(Describe(p).opacity, c.opacity) << c.life << " " << c.age;
    }
}

TEST_F(BallTest, TimelineScalesWorkingValuesAndLoadedRadianVariation) {
    IParticleFactory2* f = Ball();
    SetFloat(f, "RadianSpeedVar", 40);
    LoadSettingsText(f, "<Particle><ParticleAttribExt RadianSpeedVar=\"40\"/>"
                        "<LK-RadianVariationScale Pos=\"0\" C1=\"0.5\"/>"
                        "<LK-RadianVariationScale Pos=\"1\" C1=\"1.5\"/></Particle>");
    ASSERT_EQ(Client(f)->GetKeyCount("LK-RadianVariationScale"), 2);
    EXPECT_TRUE(f->IsKeyframeEnabled());
    // The two loaded keys run from 0.5 to 1.5, so halfway the scale is 1.0 and 40 stays 40. At
    // time 0 it is 0.5 and gives 20.
    f->Update(5000);  // half of the 10 s effect
    EXPECT_FLOAT_EQ(GetFloat(f, "RadianSpeedVar"), 40.0f);
    float half = 0.5f;
    ASSERT_TRUE(Client(f)->AddKey("TK-SpeedVariationScale", 0, &half));
    ASSERT_TRUE(Client(f)->AddKey("TK-SizeScale", 0, &half));
    f->Update(0);
    EXPECT_FLOAT_EQ(GetFloat(f, "RadianSpeedVar"), 20.0f);
    EXPECT_FLOAT_EQ(GetFloat(f, "SpeedVariation"), 0.0f);  // the load found no "SpeedVariation"
    // The loaded element has no Size either, so the base value is 0 and scaling it leaves 0.
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 0.0f);
    // SetValue changes the base value and the next Update derives the working one from it, 8 x 0.5
    // = 4. GetValue answers the working value, while the settings save the base, so a save in
    // mid-play does not store a scaled number.
    SetFloat(f, "Size", 8);
    f->Update(0);
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 4.0f);
    EXPECT_NE(SavedSettings(f).find("Size=\"8.000000\""), std::string::npos);
    // New particles spin with the scaled variation.
    SetFloat(f, "RadianSpeed", 1);
    host.Random().Script({0.5f});
    IParticle* p = Emit(f);
    EXPECT_FLOAT_EQ(AsBall(p)->m_SpinSpeed, (1 + 20 / 100.0f * 0.5f) * 0.04f);
}

// The frame is 64 x 48 pixels, so Size 25 gives 0.25 x 64 = 16 by 0.25 x 48 = 12. An image taller
// than wide keeps that height and narrows the width by its own proportions, here to 8.
TEST_F(BallTest, SpriteSizeFollowsTheAspectFactors) {
    ServeImage(u"square.png", 4, 4, 0xFFFF0000u);
    ServeImage(u"tall.png", 2, 4, 0xFFFF0000u);
    // The ball sizes against GetAspectFactor (1), not the frame's factor.
    host.SetAspectFactor(1.0f);
    host.SetFrameAspectFactor(2.0f);
    struct {
        const char* image;
        float size;
        int renderMode;
        float width, height;  // static-particle pixels
    } cases[] = {
        {"square.png", 25, 0, 16, 12},   // sx = sy = 0.25
        {"tall.png", 25, 0, 8, 12},      // portrait: the size on the height
        {"square.png", 300, 0, 128, 96}, // capped at 2.0
        {"square.png", 25, 3, 8, 12},    // half-width views
    };
    for (const auto& c : cases) {
        IParticleFactory2* f = Thrown(0.25f, 0.25f, 0.0f, 0.0f);
        SetFloat(f, "Size", c.size);
        ASSERT_TRUE(AddImage(f, c.image));
        IParticle* p = Emit(f);
        // Each case counts pixels, so the previous sprite must be gone first.
        host.ClearFrame(0xFF000000u);
        p->Render(c.renderMode);
        StaticParticleInfo info = StaticInfo(f);
        EXPECT_FLOAT_EQ(info.width, c.width) << c.image << " " << c.size;
        EXPECT_FLOAT_EQ(info.height, c.height) << c.image << " " << c.size;
        // The capped sprite is larger than the frame and cannot be counted in full, so only the
        // small full-width cases are checked pixel by pixel.
        if (c.renderMode == 0 && c.size < 100) {
            EXPECT_EQ(CountNot(0), int(c.width * c.height)) << c.image;
            EXPECT_GE(Rgb(16, 12), 0xFE0000u);  // top-left corner at (0.25, 0.25)
            EXPECT_EQ(Rgb(15, 12), 0u);
        }
        host.ReleaseFactory(f);
    }
}

TEST_F(BallTest, DepthShrinkUsesTheFrameAspectFactor) {
    ServeImage(u"square.png", 4, 4, 0xFFFF0000u);
    int handle = host.RegisterHandleImage(u"square.png", 4, 4);
    // The two factors differ on purpose: the height of 48 x 1.5 x 0.15 can only come from the
    // frame's factor.
    host.SetAspectFactor(2.0f);
    host.SetFrameAspectFactor(1.5f);
    emitter->depth = true;
    // Size 25 gives 0.25, and taking off 0.1 leaves the 0.15 expected below.
    emitter->z = 5.0f;  // shrinks sx by 0.1
    IParticleFactory2* f = Thrown(0.5f, 0.5f, 0.0f, 0.0f);
    SetFloat(f, "Size", 25);
    ASSERT_TRUE(AddImage(f, "square.png"));
    IParticle* p = Emit(f);
    ASSERT_EQ(Describe(p).imageHandle, handle);
    p->Render(0);
    EXPECT_FLOAT_EQ(StaticInfo(f).width, 64 * 0.15f);
    EXPECT_FLOAT_EQ(StaticInfo(f).height, 48 * 1.5f * 0.15f);
    // The host's route shrinks too: the same figures.
    AsFactory(f)->m_StaticInfo = StaticParticleInfo();
    DrawRecord r = Describe(p);
    EXPECT_FLOAT_EQ(r.size, 0.15f);
    EXPECT_FLOAT_EQ(StaticInfo(f).width, 64 * 0.15f);
    EXPECT_FLOAT_EQ(StaticInfo(f).height, 48 * 1.5f * 0.15f);
    // A shrink that grows the sprite beyond 2.0 leaves the values alone.
    AsBall(p)->m_Z = -100.0f;
    // Zeroed figures that stay zero show that neither route wrote a size, and the cleared frame
    // shows that Render drew nothing.
    AsFactory(f)->m_StaticInfo = StaticParticleInfo();
    Describe(p);
    host.ClearFrame(0xFF000000u);
    p->Render(0);
    EXPECT_FLOAT_EQ(StaticInfo(f).width, 0.0f);
    EXPECT_EQ(CountNot(0), 0);
}

TEST_F(BallTest, AdditiveAlphaAddsTheSprite) {
    ServeImage(u"grey.png", 4, 4, 0x80808080u);
    u32 centre[2] = {0, 0};
    for (int additive = 0; additive < 2; ++additive) {
        IParticleFactory2* f = Thrown(0.5f, 0.5f, 0.0f, 0.0f);
        SetFloat(f, "Size", 25);
        // Centred, the sprite has pixel (32, 24) in its middle, away from edges where filtering
        // could change the colour.
        SetInt(f, "AlignedCenter", 1);
        SetInt(f, "AdditiveAlpha", additive);
        ASSERT_TRUE(AddImage(f, "grey.png"));
        IParticle* p = Emit(f);
        host.ClearFrame(0xFF404040u);
        p->Render(0);
        centre[additive] = Rgb(32, 24) & 0xFF;
        host.ReleaseFactory(f);
    }
    // Half of 0x80 over 0x40: about 0x60 mixed, about 0x80 added.
    EXPECT_NEAR(int(centre[0]), 0x60, 2);
    EXPECT_NEAR(int(centre[1]), 0x80, 2);
}

TEST_F(BallTest, PictureFromTheEmitter) {
    ServeImage(u"white.png", 4, 4, 0xFFFFFFFFu);
    PictureEmitter* source = new PictureEmitter;
    host.OwnEmitter(source);
    source->width = 8;
    source->height = 8;
    source->picture.resize(64);
    // Red holds the pixel's own index, row x 8 + column, so a colour read from the frame tells
    // which picture pixel it came from. Blue is the same everywhere.
    for (u32 k = 0; k < 64; ++k) source->picture[k] = 0xFF000000u | (k << 16) | 0x0000CCu;
    source->x = 0.25f;
    source->y = 0.25f;
    source->dx = 0;
    IParticleFactory2* f = CreateAttachedFactory(source, "Ball", "Picture");
    for (const char* name : {"SizeVariation", "Speed", "RadianSpeed", "Gravity"}) SetFloat(f, name, 0);
    SetFloat(f, "Size", 12.5f);  // 8 x 6 pixels with the fixture's aspect factor
    SetInt(f, "GetImageFromEmitter", 1);
    ASSERT_TRUE(AddImage(f, "white.png"));
    IParticle* p = Emit(f);
    ASSERT_EQ(AsBall(p)->m_PictureFromEmitter, 1);
    // Mid-life lies between the default fades, which end at 1000 ms and start at 4000 ms, so the
    // colours come through at full opacity. Life is set too because LifeVariation was not cleared.
    AsBall(p)->m_Age = 2500;
    AsBall(p)->m_Life = 5000;
    p->Render(0);
    // The sprite's top-left is at (16, 12); it shows the picture from (2, 2)
    // (the blend may lose one step).
    auto red = [&](u32 x, u32 y) { return int(Rgb(x, y) >> 16); };
    // The ball's position is applied to the picture as well: 0.25 x 8 = 2 in both directions. The
    // sprite is 8 pixels wide for 8 picture columns, so pixels match one to one and the last
    // column, 7, falls on x = 21.
    EXPECT_NEAR(red(16, 12), 2 * 8 + 2, 1);
    EXPECT_NEAR(red(17, 13), 3 * 8 + 3, 1);
    EXPECT_NEAR(int(Rgb(16, 12) & 0xFF), 0xCC, 1);
    EXPECT_NEAR(red(21, 12), 2 * 8 + 7, 1);
    // Beyond the picture's right edge the sprite is transparent.
    EXPECT_EQ(Rgb(22, 12), 0u);

    // The host's route: sprite kind 2, the rectangle of the picture it shows.
    host.SetAspectRatio(4, 3);
    // The buffer is a 4-byte kind followed by the draw record. It is filled with 0xAB so that
    // untouched bytes can be recognised, and the record is copied out because offset 4 need not
    // suit its alignment.
    u8 info[4 + sizeof(DrawRecord)];
    std::memset(info, 0xAB, sizeof info);
    p->GetSpriteInfo(0, info);
    u32 kind = 0;
    std::memcpy(&kind, info, 4);
    EXPECT_EQ(kind, 2u);
    DrawRecord r;
    std::memcpy(&r, info + 4, sizeof r);
    EXPECT_EQ(r.fullFrame, 0u);
    EXPECT_FLOAT_EQ(r.rect[0], 0.25f);
    EXPECT_FLOAT_EQ(r.rect[2], 0.25f + 0.125f);
    EXPECT_FLOAT_EQ(r.rect[3], 0.25f + 0.125f * 3 / 4);
    // Index 1 fills nothing.
    std::memset(info, 0xAB, sizeof info);
    p->GetSpriteInfo(1, info);
    EXPECT_EQ(info[0], 0xAB);
    EXPECT_EQ(info[sizeof info - 1], 0xAB);

    // An emitter without a picture of its own leaves the ball its image.
    source->ownCount = false;
    IParticle* q = Emit(f);
    EXPECT_EQ(AsBall(q)->m_PictureFromEmitter, 0);
    p->GetSpriteInfo(0, info);
    q->GetSpriteInfo(0, info);
    std::memcpy(&kind, info, 4);
    EXPECT_EQ(kind, 0u);
}

TEST_F(BallTest, PictureFromTheEmitterInAnAyuvFrame) {
    // The sprite is then an AYUV image: the B,G,R,A picture is converted.
    ServeImage(u"white.png", 4, 4, 0xFFFFFFFFu);
    PictureEmitter* source = new PictureEmitter;
    host.OwnEmitter(source);
    source->width = source->height = 8;
    // One colour throughout, so the result does not depend on which part of the picture is shown.
    source->picture.assign(64, 0xFF2060C0u);  // r 0x20, g 0x60, b 0xC0
    source->hasAlpha = 1;
    source->dx = 0;
    IParticleFactory2* f = CreateAttachedFactory(source, "Ball", "Ayuv");
    for (const char* name : {"SizeVariation", "Speed", "RadianSpeed", "Gravity", "FadeInEnd"}) SetFloat(f, name, 0);
    SetFloat(f, "Size", 12.5f);
    SetInt(f, "GetImageFromEmitter", 1);
    ASSERT_TRUE(AddImage(f, "white.png"));
    // The format is set before Emit and Render, so the sprite is built for this frame type.
    host.SetPixelFormat(2);
    host.ClearFrame(0u);
    IParticle* p = Emit(f);
    p->Render(0);
    u32 pixel = host.Frame().Pixel(32, 24);
    // In this format V is the lowest byte, then U, then Y.
    int v = int(pixel & 0xFF), u = int(pixel >> 8 & 0xFF), y = int(pixel >> 16 & 0xFF);
    EXPECT_NEAR(v, ZORImageUtility::VFromRGB(0x20, 0x60, 0xC0), 1);
    EXPECT_NEAR(u, ZORImageUtility::UFromRGB(0x20, 0x60, 0xC0), 1);
    EXPECT_NEAR(y, ZORImageUtility::YFromRGB(0x20, 0x60, 0xC0), 1);
}

TEST_F(BallTest, DynamicImagePaths) {
    IParticleFactory2* f = Ball();
    IParticleFactoryClient* c = Client(f);
    EXPECT_TRUE(f->AddImage(u"MOX_DYNAMIC_IMAGE_3", u"", 0));
    // Slots run from 1 to 10. A name beyond them is refused and adds nothing to the image list.
    EXPECT_FALSE(f->AddImage(u"MOX_DYNAMIC_IMAGE_11", u"", 0));
    EXPECT_EQ(c->GetImageCount(), 1);
    // The host's buffer shows through the slot.
    std::vector<u32> pixels(16, 0xFF00FF00u);
    DynamicImageData data = DynamicImage(3, pixels.data(), 4);
    ASSERT_TRUE(f->SetValue("DynamicImage", &data));
    // FadeInEnd matters here: a ball of age 0 would otherwise be fully transparent and the pixel
    // count 0.
    for (const char* name : {"SizeVariation", "Speed", "RadianSpeed", "Gravity", "FadeInEnd"}) SetFloat(f, name, 0);
    SetFloat(f, "Size", 25);
    IParticle* p = Emit(f);
    p->Render(0);
    EXPECT_GT(CountNot(0), 0);
}

TEST_F(BallTest, SingleStaticParticleAndSizeTrack) {
    IParticleFactory2* f = Ball();
    for (const char* name : {"Speed", "Gravity", "RadianSpeed", "Bounce", "SizeVariation"}) SetFloat(f, name, 0);
    SetFloat(f, "ParticleMaxCount", 1);
    EXPECT_TRUE(f->IsSingleStaticParticle());
    IParticleFactoryClient* c = Client(f);
    // LK-Color takes four components, so the shared buffer for the ignored tracks has to hold that
    // many.
    float one = 1, four[4] = {1, 2, 3, 4};
    for (const char* ignored : {"TK-LifeScale", "LK-Color", "TK-EmitInterval", "TK-LifeVariationScale"})
        ASSERT_TRUE(c->AddKey(ignored, 0.5f, four));
    EXPECT_TRUE(f->IsSingleStaticParticle());
    for (const char* track : {"LK-SpeedScale", "LK-SizeScale", "TK-SizeScale", "LK-Angle", "LK-GravityScale",
                              "LK-RadianScale", "LK-RadianVariationScale", "TK-MaxCountScale",
                              "TK-SpeedVariationScale", "TK-SizeVariationScale"}) {
        ASSERT_TRUE(c->AddKey(track, 0.5f, &one));
        EXPECT_FALSE(f->IsSingleStaticParticle()) << track;
        // Each track is removed again so that the next one is tested alone.
        ASSERT_TRUE(c->ClearKeys(track));
    }
    SetFloat(f, "Gravity", 1);
    EXPECT_FALSE(f->IsSingleStaticParticle());

    EXPECT_TRUE(f->IsSizeTrackSimple());
    // All the keys hold the value 1, so it is their number that counts: none or two are simple,
    // three are not.
    for (float t : {0.0f, 0.5f}) c->AddKey("LK-SizeScale", t, &one);
    EXPECT_TRUE(f->IsSizeTrackSimple());
    c->AddKey("LK-SizeScale", 1.0f, &one);
    EXPECT_FALSE(f->IsSizeTrackSimple());
}

TEST_F(BallTest, SettingsRoundTrip) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Ball();
    const char* names[] = {"Size",        "SizeVariation",  "Speed",     "SpeedVariation", "Gravity",
                           "Bounce",      "BounceVar",      "RadianSpeed", "RadianSpeedVar", "FadeInEnd",
                           "FadeOutStart", "Angle"};
    float v = 1.25f;
    // Each name gets a different value, from 1.75 up in steps of 0.5, so two settings swapped in
    // saving or loading would show. These values are exact in binary and in the six decimals of
    // the text.
    for (const char* name : names) SetFloat(f, name, v += 0.5f);
    for (const char* name : {"AlignedCenter", "AdditiveAlpha", "InteractiveWithBG", "EdgeType",
                             "GetImageFromEmitter"})
        SetInt(f, name, 1);
    ASSERT_TRUE(AddImage(f, "a.png"));
    IParticleFactoryClient* c = Client(f);
    float key = 2.0f, color[4] = {10, 20, 30, 40};
    c->AddKey("LK-Color", 0.5f, color);
    for (const char* track : {"LK-SizeScale", "TK-SizeScale", "TK-SizeVariationScale", "LK-SpeedScale",
                              "TK-SpeedVariationScale", "LK-GravityScale", "LK-RadianScale",
                              "LK-RadianVariationScale", "TK-MaxCountScale", "TK-LifeScale",
                              "TK-LifeVariationScale", "TK-EmitInterval", "LK-Angle"})
        ASSERT_TRUE(c->AddKey(track, 0.25f, &key)) << track;
    std::string first = SavedSettings(f);
    const char* order[] = {"Size=", "SizeVariation=", "Speed=", "SpeedVariation=", "Gravity=", "AdditiveAlpha=",
                           "AlignedCenter=", "Bounce=", "BounceVar=", "RadianSpeed=", "RadianSpeedVar=",
                           "InteractiveWithBG=", "EdgeType=", "FadeInEnd=", "FadeOutStart=", "Angle=",
                           "GetImageFromEmitter=", "<Image", "<LK-Color", "<LK-SizeScale", "<TK-SizeScale",
                           "<TK-SizeVariationScale", "<LK-SpeedScale", "<TK-SpeedVariationScale",
                           "<LK-GravityScale", "<LK-RadianScale", "<LK-RadianVariationScale",
                           "<TK-MaxCountScale", "<TK-LifeScale", "<TK-LifeVariationScale", "<TK-EmitInterval",
                           "<LK-Angle"};
    size_t at = first.find("<ParticleAttribExt");
    ASSERT_NE(at, std::string::npos);
    for (const char* item : order) {
        // The leading space keeps "Speed=" from matching inside "RadianSpeed=". Each search starts
        // at the previous hit, so an item that is saved too early is not found.
        size_t next = first.find(std::string(" ") + item, at);
        if (item[0] == '<') next = first.find(item, at);
        ASSERT_NE(next, std::string::npos) << item << "\n" << first;
        at = next;
    }

    IParticleFactory2* g = Ball("Loaded");
    LoadSettingsText(g, first);
    for (const char* name : names) {
        // GetValue does not answer this name, so the field is compared after the loop.
        if (std::strcmp(name, "BounceVar") == 0) continue;
        EXPECT_FLOAT_EQ(GetFloat(g, name), GetFloat(f, name)) << name;
    }
    EXPECT_EQ(AsFactory(g)->m_BounceVar, AsFactory(f)->m_BounceVar);
    EXPECT_EQ(AsFactory(g)->m_GetImageFromEmitter, 1);
    EXPECT_EQ(Client(g)->GetImageCount(), 1);
    EXPECT_TRUE(g->IsKeyframeEnabled());
    // Saving the loaded factory must give the same text, which also covers the tracks and images
    // not compared one by one.
    EXPECT_EQ(SavedSettings(g), first);

    // A document without the element takes the fallbacks.
    IParticleFactory2* h = Ball("Empty");
    LoadSettingsText(h, "<Particle/>");
    // This is not the construction default of 5: loading replaces a missing Speed by 0, while the
    // two fade limits fall back to their defaults.
    EXPECT_FLOAT_EQ(GetFloat(h, "Speed"), 0);
    EXPECT_FLOAT_EQ(GetFloat(h, "FadeInEnd"), 0.2f);
    EXPECT_FLOAT_EQ(GetFloat(h, "FadeOutStart"), 0.8f);
    EXPECT_FALSE(h->IsKeyframeEnabled());
}

TEST_F(BallTest, EdgeBouncesOffTheGrabbedBackground) {
    // Black above row 24, white from there on: an edge band around row 24.
    for (u32 y = 0; y < kFrameHeight; ++y)
        for (u32 x = 0; x < kFrameWidth; ++x) host.Frame().SetPixel(x, y, y >= 24 ? 0xFFFFFFFFu : 0xFF000000u);
    host.SetBackgroundInteractive(true);
    IParticleFactory2* f = Thrown(0.5f, 0.5f, 0.02f, 0.5f);
    // The long interval keeps the factory's own emission from getting in the way when Update is
    // called just for the grab.
    SetFloat(f, "EmitInterval", 100000);
    SetInt(f, "InteractiveWithBG", 1);
    CParticleBallFactory* ball = AsFactory(f);

    // Before the first grab nothing bounces.
    IParticle* early = Emit(f);
    early->Update();
    EXPECT_FLOAT_EQ(AsBall(early)->m_Velocity[1], 0.02f);

    f->Update(0);
    ASSERT_EQ(ball->m_LastGrabTime, 0);
    ASSERT_EQ(ball->EdgeMap().GetWidth(), int(kFrameWidth));
    // 24.5 / 48 is the middle of row 24. The point at 0.75 is row 36, white on all sides, so there
    // is no change of brightness to mark.
    EXPECT_TRUE(ball->IsEdgeAt(0.5f, 24.5f / 48));
    EXPECT_FALSE(ball->IsEdgeAt(0.5f, 0.75f));

    struct {
        float y, vy;
        bool interactive;
        float expected;  // vy after the update
    } cases[] = {
        {24.5f / 48, 0.02f, true, -0.01f},  // over white, moving down: x -Bounce
        {24.5f / 48, 0.0f, true, 0.0f},     // not moving: stays 0
        {24.5f / 48, -0.02f, true, -0.02f}, // moving up passes through
        {0.75f, 0.02f, true, 0.02f},        // over black
        {24.5f / 48, 0.02f, false, 0.02f},  // the host says the background is not interactive
    };
    for (const auto& c : cases) {
        host.SetBackgroundInteractive(c.interactive);
        IParticle* p = Emit(f);
        CParticleBall* b = AsBall(p);
        b->m_Y = c.y;
        b->m_Velocity[1] = c.vy;
        p->Update();
        EXPECT_NEAR(b->m_Velocity[1], c.expected, 1e-7f) << c.y << " " << c.vy;
        // The ball moves by the velocity it has after the bounce, so the edge is tested before the
        // step. The floor is tested after it.
        EXPECT_NEAR(b->m_Y, c.y + c.expected, 1e-6f);
    }
    host.SetBackgroundInteractive(true);
    // Outside 0..1 the map is not read; at 1 the last row is.
    EXPECT_FALSE(ball->IsEdgeAt(1.0f, 1.0f));
    // Bounce 0: the map is there but nothing bounces off it.
    SetFloat(f, "Bounce", 0);
    IParticle* q = Emit(f);
    AsBall(q)->m_Y = 24.5f / 48;
    q->Update();
    EXPECT_FLOAT_EQ(AsBall(q)->m_Velocity[1], 0.02f);
}

TEST_F(BallTest, GrabsEveryThirdFrameAndOnlyForward) {
    host.SetBackgroundInteractive(true);
    IParticleFactory2* f = Ball();
    SetFloat(f, "EmitInterval", 100000);
    SetInt(f, "InteractiveWithBG", 1);
    CParticleBallFactory* ball = AsFactory(f);
    std::vector<int> grabs;
    auto play = [&](int from, int to) {
        // A change of m_LastGrabTime is the sign of a grab. The interval is three frames of 40 ms,
        // hence 0, 120, 240 and so on.
        for (int t = from; t <= to; t += 40) {
            int before = ball->m_LastGrabTime;
            f->Update(t);
            if (ball->m_LastGrabTime != before) grabs.push_back(t);
        }
    };
    play(0, 1200);
    ASSERT_GE(grabs.size(), 3u);
    EXPECT_EQ(grabs[0], 0);
    EXPECT_EQ(grabs[1], 120);
    EXPECT_EQ(grabs[2], 240);
    EXPECT_EQ(grabs.back(), 1200);
    grabs.clear();
    // Playing again from 0 grabs nothing until the time is 120 ms past the last grab at 1200, so a
    // jump back leaves the old map in use.
    play(0, 1320);
    EXPECT_EQ(grabs, std::vector<int>{1320});

    // A frame length of 0 counts no frames: nothing is grabbed.
    host.SetFrameDurationF(0);
    // 1440 is 120 ms after the last grab and would be due with a 40 ms frame.
    f->Update(1440);
    EXPECT_EQ(ball->m_LastGrabTime, 1320);
    host.SetFrameDurationF(40);

    // The copy takes the map and the time of the last grab.
    ball->m_EdgeType = 1;
    IParticleFactory2* copy = f->Clone();
    ASSERT_NE(copy, nullptr);
    host.OwnFactory(copy);
    CParticleBallFactory* twin = AsFactory(copy);
    EXPECT_EQ(twin->m_LastGrabTime, 1320);
    EXPECT_EQ(twin->GetParticleCount(), 0);
    ASSERT_NE(twin->EdgeMap().GetBuffer(), nullptr);
    // The buffers must be separate, so that either factory can replace or free its map without
    // touching the other's.
    EXPECT_NE(twin->EdgeMap().GetBuffer(), ball->EdgeMap().GetBuffer());
    EXPECT_EQ(twin->EdgeMap().GetWidth(), ball->EdgeMap().GetWidth());
}

TEST_F(BallTest, HostSimdLevelGivesTheSameMap) {
    for (u32 y = 0; y < kFrameHeight; ++y)
        for (u32 x = 0; x < kFrameWidth; ++x)
            host.Frame().SetPixel(x, y, 0xFF000000u | ((x * 37 + y * 91) % 256) * 0x010101u);
    host.SetBackgroundInteractive(true);
    std::vector<u8> maps[2];
    for (int k = 0; k < 2; ++k) {
        host.SetSimdLevel(k == 0 ? 0 : 3);
        IParticleFactory2* f = Ball(k == 0 ? "Plain" : "Vector");
        SetInt(f, "InteractiveWithBG", 1);
        SetInt(f, "EdgeType", 1);
        f->Update(0);
        const ZORImageUtility::CImageARGB& map = AsFactory(f)->EdgeMap();
        ASSERT_NE(map.GetBuffer(), nullptr);
        // The bytes are copied whole, including any row padding, so both versions must fill the
        // rows alike.
        maps[k].assign(map.GetBuffer(), map.GetBuffer() + map.GetPitch() * map.GetHeight());
    }
    EXPECT_EQ(maps[0], maps[1]);
    // Two blank maps would also be equal, so at least one edge has to be found.
    EXPECT_NE(std::count(maps[0].begin(), maps[0].end(), u8(255)), 0);
}

TEST_F(BallTest, ClonedParticleHoldsItsOwnHandleUse) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    int handle = host.RegisterHandleImage(u"a.png", 2, 2);
    IParticleFactory2* f = Ball();
    ASSERT_TRUE(AddImage(f, "a.png"));
    emitter->fade = 0.25f;
    IParticle* p = Emit(f);
    ASSERT_EQ(Describe(p).imageHandle, handle);
    // Taken after the emission, so it already includes the first ball's use. The clone has to add
    // one of its own, since its Release gives one back and would otherwise end the original's.
    int uses = host.HandleUseCount(handle);
    IParticle* twin = p->Clone();
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(host.HandleUseCount(handle), uses + 1);
    EXPECT_FLOAT_EQ(AsBall(twin)->m_Velocity[0], AsBall(p)->m_Velocity[0]);
    twin->Release();
    EXPECT_EQ(host.HandleUseCount(handle), uses);
}

TEST_F(BallTest, RunsThroughTheFrameLoop) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Ball();
    SetFloat(f, "EmitInterval", 40);
    SetFloat(f, "Life", 400);
    SetFloat(f, "LifeVariation", 0);
    SetFloat(f, "ParticleMaxCount", 50);
    // 500 x 0.04 x 0.01 adds 0.2 of the frame height to the velocity each frame, so the balls
    // reach the floor within their short lives.
    SetFloat(f, "Gravity", 500);
    SetFloat(f, "Bounce", 0.6f);
    SetFloat(f, "BounceVar", 50);
    SetInt(f, "InteractiveWithBG", 1);
    host.SetBackgroundInteractive(true);
    ASSERT_TRUE(AddImage(f, "a.png"));
    emitter->onUpdate = [f](int t) { f->Update(t); };
    FrameLoop loop(host);
    loop.Run(0, 800);
    // Frames at 0, 40 and so on up to 800, both ends included.
    EXPECT_EQ(loop.FramesRun(), 21);
    EXPECT_GT(host.Particles().size(), 0u);
    // One ball per 40 ms with a life of 400 ms leaves ages 0 to 400, at most 11 at once, so the
    // maximum of 50 is not reached.
    EXPECT_LE(host.Particles().size(), 11u);
    EXPECT_GT(CountNot(0), 0);
    // Grabs fall on multiples of 120; 720 is the last one up to 800.
    EXPECT_EQ(AsFactory(f)->m_LastGrabTime, 720);
    // The host's route collects draw records in place of rendering, and each living ball must
    // supply exactly one.
    loop.SetRoute(FrameLoop::Route::Host);
    loop.RunFrame(840);
    EXPECT_EQ(loop.DrawRecords().size(), host.Particles().size());
}

}  // namespace
