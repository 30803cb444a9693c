// The ripple kind through the module loaded by the host: a 64 x 48 frame
// whose pixels encode their own position, ripples placed by the test's
// emitter, and a recording effect object for the host's route.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FrameLoop.h"
#include "particles/SpriteFixture.h"
#include "special/ParticleRipple.h"

namespace {

// Records what the ripple hands to the host's effect object.
class RecordingEffect : public IEffectHostEffect {
public:
    // Copies the parameters out of the request, so a test can read them after DrawEffect has
    // returned. The return value is the test's to choose: -1 plays an effect that fails.
    int Apply(EffectDrawRequest* request, u64 context) override {
        ++calls;
        kind = request->kind;
        std::memcpy(&params, request->record, sizeof params);
        this->context = context;
        return answer;
    }
    int calls = 0, kind = 0, answer = 0;
    u64 context = 0;
    RippleEffectParams params{};
};

// The context a host passes to DrawEffect: 8 opaque bytes, then the render
// mode at byte 16.
struct EffectContext {
    // An unmistakable pattern, to show that Apply receives these 8 bytes themselves and not the
    // address of the context. With the next field it fills the 16 bytes before renderMode.
    u64 value = 0x1122334455667788ull;
    u64 other = 0;
    i32 renderMode = 0;
    i32 pad = 0;
};

// B = 4x, G = 4y, R = 0x80, alpha 0xFF.
u32 Encoded(u32 x, u32 y) { return 0xFF800000u | ((4 * y) & 0xFF) << 8 | ((4 * x) & 0xFF); }

}  // namespace

class RippleTest : public SpriteFixture {
protected:
    // The base builds the frame, so the painting has to come after it.
    void SetUp() override {
        SpriteFixture::SetUp();
        PaintFrame();
    }
    // Works on the frame's present size, and has to be called again after a new allocation or
    // before a second drawing that is to be compared: a ripple reads the frame it writes. At 64 x
    // 48 the codes reach 4 x 63 = 252 and 4 x 47 = 188, so no byte wraps and each pixel names its
    // own position.
    void PaintFrame() {
        for (u32 y = 0; y < host.Frame().Height(); ++y)
            for (u32 x = 0; x < host.Frame().Width(); ++x) host.Frame().SetPixel(x, y, Encoded(x, y));
    }
    IParticleFactory2* Ripple(const char* id = "Ripple") { return CreateAttachedFactory(emitter, "Ripple", id); }
    // A still ripple of rp pixels (against a 64-pixel view), centred on the position.
    IParticleFactory2* StillRipple(float rp, float amplitudePx, float phase) {
        // The wave length and the speeds keep their defaults; the ripple is still only because
        // these tests render without updating it.
        IParticleFactory2* f = Ripple();
        SetInt(f, "AlignedCenter", 1);
        // Settings are fractions of the view's width: 8 pixels of 64 are stored as 0.125. On a
        // frame of another width the same setting means another number of pixels.
        SetFloat(f, "Radius", rp / 64.0f);
        SetFloat(f, "Amplitude", amplitudePx / 64.0f);
        SetFloat(f, "Phase", phase);
        return f;
    }
    static CParticleRipple* AsRipple(IParticle* p) { return static_cast<CParticleRipple*>(p); }
};

TEST_F(RippleTest, CreatedByTheRegisteredCreatorWithItsDefaults) {
    int notified = host.NotifyCount();
    IParticleFactory2* f = Ripple();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetTypeName(), "Ripple");
    EXPECT_GE(host.NotifyCount(), notified + 12);  // the base defaults, then the ripple's eleven
    EXPECT_FLOAT_EQ(GetFloat(f, "ParticleMaxCount"), -1);
    // The sizes are pixels of a 720-pixel frame: 100 / 720 for the radius, 16 / 720 for the wave
    // length and 30 / 720 for the amplitude. The speeds below are such fractions per millisecond.
    EXPECT_FLOAT_EQ(GetFloat(f, "Radius"), 0.1388889f);
    EXPECT_FLOAT_EQ(GetFloat(f, "WaveLength"), 0.022222223f);
    EXPECT_FLOAT_EQ(GetFloat(f, "Amplitude"), 0.041666668f);
    EXPECT_FLOAT_EQ(GetFloat(f, "Phase"), 0);
    EXPECT_EQ(GetFloat(f, "RadiusSpeed"), 0.04f / 720.0f);
    EXPECT_EQ(GetFloat(f, "WaveLengthSpeed"), 0.004f / 720.0f);
    EXPECT_EQ(GetFloat(f, "AmplitudeSpeed"), 0.006f / 720.0f);
    EXPECT_FLOAT_EQ(GetFloat(f, "PhaseSpeed"), 0.005f);
    // Starts at -1, so the 0 compared below must have been written by the call.
    i32 aligned = -1;
    EXPECT_TRUE(f->GetValue("AlignedCenter", &aligned));
    EXPECT_EQ(aligned, 0);
    // Taken but never answered.
    float v = 0;
    EXPECT_FALSE(f->GetValue("AdditiveAlpha", &v));
    EXPECT_FALSE(f->GetValue("RippleDensity", &v));
    EXPECT_FALSE(f->GetValue("Size", &v));
    // The counter is read again here, because a name that is refused must not notify the host
    // either.
    notified = host.NotifyCount();
    EXPECT_FALSE(f->SetValue("Size", &v));
    EXPECT_FALSE(f->SetData("AddImage", const_cast<char*>("a.png")));
    EXPECT_EQ(host.NotifyCount(), notified);
    EXPECT_FALSE(f->IsAdditiveAlpha());
    SetInt(f, "AdditiveAlpha", 1);
    EXPECT_TRUE(f->IsAdditiveAlpha());
    EXPECT_EQ(host.LastBlendHint(), 1);
    EXPECT_FALSE(f->IsSizeTrackSimple());
    // The caller owns the dialog, so the test deletes it at once.
    delete f->CreatePropertyDialog(nullptr);  // windowless without a host window
}

TEST_F(RippleTest, RippleDensitySetsTheEmissionCounters) {
    // The table follows an emission interval of (1.5 - density) x 1000 ms. Density 0.5 gives 1000
    // ms, 25 frames of 40 ms; 1.0 gives 500 ms, 12.5 frames cut to 12. At 1.46875 the interval is
    // 31.25 ms, shorter than a 100 ms frame, so 3 particles fall in each frame. From 1.5 on no
    // interval is left, and the counters are 1 and 0.
    struct Case {
        float density;
        int frameMs;
        int framesPerEmission, particlesPerEmission;
    } cases[] = {
        {0.5f, 40, 25, 1}, {1.0f, 40, 12, 1}, {1.25f, 40, 6, 1}, {1.46875f, 100, 1, 3},
        {1.5f, 40, 1, 0},  {2.0f, 40, 1, 0},  {0.0f, 40, 37, 1},
    };
    for (const Case& c : cases) {
        // Set before the density, because the counters are worked out while the density is being
        // set, from the frame duration of that moment.
        host.SetFrameDurationMs(c.frameMs);
        CParticleRippleFactory* f = static_cast<CParticleRippleFactory*>(Ripple());
        SetFloat(f, "RippleDensity", c.density);
        EXPECT_EQ(f->m_FramesPerEmission, c.framesPerEmission) << c.density;
        EXPECT_EQ(f->m_ParticlesPerEmission, c.particlesPerEmission) << c.density;
    }
}

TEST_F(RippleTest, InitTakesThePositionTheWaveAndOneRandomNumber) {
    emitter->x = 0.25f;
    emitter->y = 0.75f;
    emitter->z = 0.5f;
    IParticleFactory2* f = Ripple();
    SetFloat(f, "Z-Order", 3);
    // One scripted number is enough: Init draws once, for the life. A further draw would take
    // numbers that other users of the host's generator expect.
    host.Random().Script({0.5f});
    CParticleRipple* p = AsRipple(Emit(f));
    EXPECT_EQ(host.Random().DrawCount(), 1);
    EXPECT_EQ(p->m_Life, 6250);  // (50 / 100 x 0.5 + 1) x 5000
    EXPECT_FLOAT_EQ(p->m_X, 0.25f);
    EXPECT_FLOAT_EQ(p->m_Y, 0.75f);
    EXPECT_FLOAT_EQ(p->m_Z, 0.5f);
    EXPECT_EQ(p->GetZOrder(), 3);
    EXPECT_FLOAT_EQ(p->m_Radius, 0.1388889f);
    EXPECT_EQ(p->m_Color[0], 255);
    EXPECT_EQ(p->m_Color[3], 255);
    EXPECT_EQ(p->GetBlendKind(), 2);
    EXPECT_EQ(p->GetSpriteCount(), 0);
    // A ripple travels by widening, not by moving: a whole second leaves its position as it was.
    p->Move(1000);  // stays where it was emitted
    EXPECT_FLOAT_EQ(p->m_X, 0.25f);
}

TEST_F(RippleTest, TheColourTrackColoursTheParticleWhenKeyframesAreOn) {
    IParticleFactory2* f = Ripple();
    IParticleFactoryClient* c = Client(f);
    // Colour keys are floats on the 0 to 255 scale. The values 10.9 and 300 are there for the
    // conversion to bytes: one has a fraction and the other is out of range.
    float first[4] = {10.9f, 20, 30, 40}, last[4] = {110, 120, 130, 300};
    ASSERT_TRUE(c->AddKey("LK-Color", 0.0f, first));
    ASSERT_TRUE(c->AddKey("LK-Color", 1.0f, last));
    EXPECT_TRUE(f->IsKeyframeEnabled());
    CParticleRipple* p = AsRipple(Emit(f));
    EXPECT_EQ(p->m_Color[0], 10);  // truncated
    EXPECT_EQ(p->m_Color[3], 40);
    // The track runs over the particle's life, so half the life is time 0.5: midway between 20 and
    // 120 lies 70.
    p->m_Age = p->m_Life / 2;
    p->ApplyLifeTracks();
    EXPECT_EQ(p->m_Color[1], 70);
    p->m_Age = p->m_Life;
    p->ApplyLifeTracks();
    EXPECT_EQ(p->m_Color[3], 255);  // 300 held to the byte's range
}

TEST_F(RippleTest, UpdateWidensAndFlattensUntilTheAmplitudeRunsOut) {
    IParticleFactory2* f = Ripple();
    CParticleRipple* p = AsRipple(Emit(f));
    // One update is one frame of the host, 40 ms here. The radius goes from 100 to 101.6 pixels
    // and the amplitude from 30 to 29.76, while the phase falls by 0.2.
    p->Update();
    // Against a 720-pixel frame: +0.04 px per ms of radius, -0.006 px of amplitude.
    EXPECT_NEAR(p->m_Radius * 720.0f, 100.0f + 40 * 0.04f, 1e-3f);
    EXPECT_NEAR(p->m_Amplitude * 720.0f, 30.0f - 40 * 0.006f, 1e-3f);
    EXPECT_NEAR(p->m_Phase, -40 * 0.005f, 1e-6f);
    EXPECT_EQ(p->m_Age, 40);
    // Counts the update already made above. The limit of 1000 ends the loop even if the ripple
    // never dies.
    int frames = 1;
    while (!p->IsDead() && frames < 1000) {
        p->Update();
        ++frames;
    }
    EXPECT_TRUE(p->IsDead());
    EXPECT_LT(p->m_Amplitude, 0.0f);
    // The amplitude loses 0.24 pixels in each frame, so 30 pixels last 125 frames or 5000 ms.
    // Death comes only once it is below 0, and float rounding can move that by a frame, hence the
    // tolerance of 40 ms.
    EXPECT_NEAR(frames * 40, 5000, 40);  // the amplitude, not the life of 6250 ms, ends it
}

TEST_F(RippleTest, TheCentreFollowsAlignedCenter) {
    IParticleFactory2* f = Ripple();
    emitter->x = 0;
    emitter->y = 0;
    CParticleRipple* p = AsRipple(Emit(f));
    float cx = 0, cy = 0;
    p->CentrePixels(720, 480, &cx, &cy);
    // Without the flag the position is the corner of the ripple's box and the centre lies one
    // radius further in. Each axis uses its own length: 0.1388889 x 720 = 100 across and 0.1388889
    // x 480 = 66.67 down, cut to 66.
    EXPECT_EQ(int(cx), 100);
    EXPECT_EQ(int(cy), 66);
    // Takes effect on the particle already emitted, since CentrePixels consults the factory's flag
    // on each call.
    SetInt(f, "AlignedCenter", 1);
    p->CentrePixels(720, 480, &cx, &cy);
    EXPECT_NEAR(cx, 0.0f, 1e-4f);
    EXPECT_NEAR(cy, 0.0f, 1e-4f);
}

TEST_F(RippleTest, RenderDistortsTheSquareAroundTheCentre) {
    // Phase pi/2 at the centre: sin = 1, so the centre samples 2 px right and below.
    IParticleFactory2* f = StillRipple(8, 2, 1.5707964f);
    IParticle* p = Emit(f);
    p->Render(0);
    EXPECT_EQ(host.Frame().Pixel(32, 24), Encoded(34, 26) & 0x00FFFFFFu);
    for (u32 y = 0; y < 48; ++y)
        for (u32 x = 0; x < 64; ++x) {
            // The centre (32, 24) with a radius of 8 gives columns 24 to 39 and rows 16 to 31; the
            // far edges are left out.
            bool inside = x >= 24 && x < 40 && y >= 16 && y < 32;
            u32 pixel = host.Frame().Pixel(x, y);
            if (inside)
                EXPECT_EQ(pixel >> 24, 0u) << x << "," << y;  // every pixel of the square loses its alpha
            else
                EXPECT_EQ(pixel, Encoded(x, y)) << x << "," << y;
        }
    // A corner of the square lies outside the circle: its own colour.
    EXPECT_EQ(host.Frame().Pixel(24, 16), Encoded(24, 16) & 0x00FFFFFFu);
    // This pixel is 7 across and 7 down from the centre, a distance of about 9.9, beyond the
    // radius of 8; the opposite corner is at about 11.3. Both keep their colour and lose only
    // their alpha.
    EXPECT_EQ(host.Frame().Pixel(39, 31), Encoded(39, 31) & 0x00FFFFFFu);
}

TEST_F(RippleTest, AnAyuvFrameIsDistortedByteForByte) {
    // V, U, Y, A keep alpha in byte 3 as B, G, R, A does: the same resampling.
    host.SetPixelFormat(2);
    IParticleFactory2* f = StillRipple(8, 2, 1.5707964f);
    Emit(f)->Render(0);
    EXPECT_EQ(host.Frame().Pixel(32, 24), Encoded(34, 26) & 0x00FFFFFFu);
    EXPECT_EQ(host.Frame().Pixel(10, 10), Encoded(10, 10));
}

TEST_F(RippleTest, NothingIsDrawnForAnInvisibleEmitterOrARadiusUnderOnePixel) {
    IParticleFactory2* f = StillRipple(0.5f, 2, 1.5707964f);
    IParticle* p = Emit(f);
    p->Render(0);
    EXPECT_EQ(host.Frame().Pixel(32, 24), Encoded(32, 24));
    // A radius of 8 pixels would be drawn, so from here on only the emitter's visibility can be
    // what stops it.
    SetFloat(f, "Radius", 0.125f);
    emitter->visible = 0;
    // A new particle is needed, because the earlier one still carries the radius it was emitted
    // with.
    p = Emit(f);
    p->Render(0);
    EXPECT_EQ(host.Frame().Pixel(32, 24), Encoded(32, 24));
}

TEST_F(RippleTest, HugeAndDegenerateWavesStayInsideTheFrame) {
    // A radius far beyond the frame, a wavelength of 0 (a division by zero)
    // and a NaN phase: every sample still lands inside the snapshot.
    IParticleFactory2* f = StillRipple(1e9f, 3, 0);
    SetFloat(f, "WaveLength", 0);
    IParticle* p = Emit(f);
    p->Render(0);
    // Even the frame's corner has lost its alpha: the square is cut to the frame and covers all of
    // it.
    EXPECT_EQ(host.Frame().Pixel(0, 0) >> 24, 0u);
    // No wave at a wavelength of 0: each pixel keeps its own colour (not pixel 0, 0).
    EXPECT_EQ(host.Frame().Pixel(10, 10), Encoded(10, 10) & 0x00FFFFFFu);
    // A NaN phase handed in takes the setting's fallback, 0: the frame of phase 0.
    SetFloat(f, "Phase", std::nanf(""));
    // A real wave length, 16 pixels of 64, is needed to compare phases; at 0 there is no wave and
    // every phase would give the same picture.
    SetFloat(f, "WaveLength", 0.25f);
    PaintFrame();
    Emit(f)->Render(0);
    std::vector<u32> withNan;
    for (u32 y = 0; y < 48; ++y)
        for (u32 x = 0; x < 64; ++x) withNan.push_back(host.Frame().Pixel(x, y));
    // The reference is a second factory whose phase is a plain 0, drawn over a freshly painted
    // frame so both ripples sample the same pixels.
    IParticleFactory2* g = StillRipple(1e9f, 3, 0);
    SetFloat(g, "WaveLength", 0.25f);
    PaintFrame();
    Emit(g)->Render(0);
    for (u32 y = 0; y < 48; ++y)
        for (u32 x = 0; x < 64; ++x) ASSERT_EQ(host.Frame().Pixel(x, y), withNan[y * 64 + x]) << x << "," << y;
}

// Only the region a ripple samples is copied into the snapshot: whatever the
// rest of the snapshot holds, the frame comes out as from a whole copy.
TEST_F(RippleTest, TheSnapshotRegionHoldsEverySample) {
    struct Case {
        float x, y, rp, amplitude, phase;
    };
    // The cases put the centre in the middle, near two corners and by the edges, and include an
    // amplitude of 40 pixels against a radius of 5 and a negative one. These push the samples
    // furthest outside the square being drawn.
    const Case cases[] = {{0.5f, 0.5f, 8, 2, 1.5707964f}, {0.05f, 0.1f, 10, 6.5f, 0.3f},
                          {0.95f, 0.9f, 12, 9, 2.0f},     {0.5f, 0.5f, 5, 40, 1.0f},
                          {0.2f, 0.8f, 30, -7, 4.0f},     {0.5f, 0.02f, 3, 0.5f, 0}};
    for (const Case& c : cases) {
        CParticleRippleFactory* f = static_cast<CParticleRippleFactory*>(StillRipple(c.rp, c.amplitude, c.phase));
        emitter->x = c.x;
        emitter->y = c.y;
        IParticle* p = Emit(f);
        PaintFrame();
        p->Render(0);  // the snapshot's first fill: every pixel of it was the frame's
        ZORImageUtility::CImageARGB* snapshot = f->Snapshot().Image();
        ASSERT_NE(snapshot, nullptr);
        // Fills the snapshot with a pattern that cannot pass for the frame: its alpha byte is
        // 0xC3, while painted pixels have 0xFF. The next Render refreshes only its own region, so
        // a sample from anywhere else brings the pattern into the result.
        for (u32 y = 0; y < 48; ++y)
            for (u32 x = 0; x < 64; ++x) std::memcpy(snapshot->GetPixelPtr(int(x), int(y)), "\x5A\xA5\x3C\xC3", 4);
        // The first drawing changed the frame, so it is painted again before the one that counts.
        PaintFrame();
        p->Render(0);
        // Expected: the same ripple over a snapshot that is the whole frame.
        IParticleFactory2* g = StillRipple(c.rp, c.amplitude, c.phase);
        IParticle* q = Emit(g);
        std::vector<u32> drawn;
        for (u32 y = 0; y < 48; ++y)
            for (u32 x = 0; x < 64; ++x) drawn.push_back(host.Frame().Pixel(x, y));
        PaintFrame();
        CParticleRippleFactory* whole = static_cast<CParticleRippleFactory*>(g);
        {
            // The snapshot is refilled under its lock, and the block ends before the drawing below
            // so that the lock is free again.
            ScopedCritSec hold(whole->Snapshot().Lock());
            // The last four numbers are the region to copy, here the whole 64 x 48 frame.
            whole->Snapshot().Refill(host.Frame().Pixels(), 64, 48, int(host.Frame().Pitch()), 0, 0, 64, 48);
        }
        q->Render(0);
        for (u32 y = 0; y < 48; ++y)
            for (u32 x = 0; x < 64; ++x)
                ASSERT_EQ(drawn[y * 64 + x], host.Frame().Pixel(x, y)) << c.x << " " << c.amplitude << " at " << x << ","
                                                                          << y;
    }
}

TEST_F(RippleTest, RenderModeThreeMeasuresAgainstTheLeftView) {
    // View width 32: 0.25 of it is 8 px; centre at 0.9 x 32 = 28.8.
    IParticleFactory2* f = Ripple();
    SetInt(f, "AlignedCenter", 1);
    SetFloat(f, "Radius", 0.25f);
    // With no amplitude every pixel samples itself, so only the cleared alpha shows how far the
    // ripple reaches.
    SetFloat(f, "Amplitude", 0);
    emitter->x = 0.9f;
    IParticle* p = Emit(f);
    p->Render(3);
    // The centre 28.8 is cut to 28, so the square covers columns 28 - 8 = 20 to 28 + 7 = 35.
    // Columns 19 and 36 are the first ones untouched.
    EXPECT_EQ(host.Frame().Pixel(20, 24) >> 24, 0u);
    EXPECT_EQ(host.Frame().Pixel(35, 24) >> 24, 0u);  // right of the middle, still rewritten
    EXPECT_EQ(host.Frame().Pixel(36, 24), Encoded(36, 24));
    EXPECT_EQ(host.Frame().Pixel(19, 24), Encoded(19, 24));
    EXPECT_EQ(host.Frame().Pixel(35, 24) & 0x00FFFFFFu, Encoded(35, 24) & 0x00FFFFFFu);  // amplitude 0
}

TEST_F(RippleTest, TheSnapshotFollowsTheFrameSize) {
    CParticleRippleFactory* f = static_cast<CParticleRippleFactory*>(StillRipple(8, 2, 1.5707964f));
    IParticle* p = Emit(f);
    p->Render(0);
    ASSERT_NE(f->Snapshot().Image(), nullptr);
    EXPECT_EQ(f->Snapshot().Image()->GetWidth(), 64);
    ASSERT_TRUE(host.AllocateFrame(40, 30));
    // The new frame has not been painted yet; SetUp painted the old one.
    PaintFrame();
    // The amplitude is a fraction of the width, so the old value, 2 / 64, would now be only 1.25
    // pixels.
    AsRipple(p)->m_Amplitude = 2.0f / 40.0f;  // 2 px again against 40 px
    p->Render(0);
    EXPECT_EQ(f->Snapshot().Image()->GetWidth(), 40);
    EXPECT_EQ(f->Snapshot().Image()->GetHeight(), 30);
    // Centre 0.5 x 40 = 20, 0.5 x 30 = 15; the sample comes from the new frame.
    EXPECT_EQ(host.Frame().Pixel(20, 15), Encoded(22, 17) & 0x00FFFFFFu);
}

TEST_F(RippleTest, ParticlesOfOneFactoryDistortOneAfterAnotherOnHostThreads) {
    IParticleFactory2* f = StillRipple(12, 2, 1.0f);
    IParticle* a = Emit(f);
    IParticle* b = Emit(f);
    // Both particles use the one snapshot of their factory, so their drawings must take turns. The
    // order of the two threads is open and with it the final colours; the test can rely only on
    // the cleared alpha.
    std::thread first([a] {
        for (int i = 0; i < 50; ++i) a->Render(0);
    });
    std::thread second([b] {
        for (int i = 0; i < 50; ++i) b->Render(0);
    });
    first.join();
    second.join();
    EXPECT_EQ(host.Frame().Pixel(32, 24) >> 24, 0u);
}

TEST_F(RippleTest, DrawEffectHandsTheWaveToTheHostsEffectObject) {
    IParticleFactory2* f = StillRipple(8, 2, 0.5f);
    emitter->x = 0.25f;
    emitter->y = 0.5f;
    IParticle* p = Emit(f);
    EffectContext context;
    p->DrawEffect(&context);  // no effect object: nothing, no crash

    RecordingEffect effect;
    host.SetEffectObject(&effect);
    emitter->visible = 0;  // the route does not ask for visibility
    p->DrawEffect(&context);
    ASSERT_EQ(effect.calls, 1);
    EXPECT_EQ(effect.kind, 1);
    EXPECT_EQ(effect.context, 0x1122334455667788ull);
    EXPECT_NEAR(effect.params.centerX, 0.25f, 1e-6f);
    EXPECT_NEAR(effect.params.centerY, 0.5f, 1e-6f);
    // The effect gets fractions of the frame and not pixels: a radius of 8 pixels goes over as 8 /
    // 64 = 0.125. The aspect, width over height, lets it work out the other axis.
    EXPECT_FLOAT_EQ(effect.params.radius, 0.125f);
    EXPECT_FLOAT_EQ(effect.params.amplitude, 2.0f / 64.0f);
    EXPECT_FLOAT_EQ(effect.params.waveLength, 0.022222223f);
    EXPECT_FLOAT_EQ(effect.params.phase, 0.5f);
    EXPECT_FLOAT_EQ(effect.params.aspect, 64.0f / 48.0f);

    context.renderMode = 3;
    SetInt(f, "AlignedCenter", 0);
    p->DrawEffect(&context);
    ASSERT_EQ(effect.calls, 2);
    // Mode 3 halves the width to that of one view, so the aspect drops from 64 / 48 to 32 / 48.
    EXPECT_FLOAT_EQ(effect.params.aspect, 32.0f / 48.0f);
    EXPECT_NEAR(effect.params.centerX, 0.25f + 0.125f, 1e-6f);  // Radius right of the position
    EXPECT_NEAR(effect.params.centerY, 0.5f + 0.125f, 1e-6f);

    // Stands for an effect object that fails. The ripple reports it on stderr, and the capture has
    // to start before the call to see the message.
    effect.answer = -1;
    testing::internal::CaptureStderr();
    p->DrawEffect(&context);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Particle draw ripple effect failed"), std::string::npos);

    host.SetFrameSize(0, 0);  // no size: nothing to hand over
    p->DrawEffect(&context);
    // Still the two good calls and the failed one: with a size of 0 by 0 the effect is not called
    // at all, and no aspect is worked out by dividing by 0.
    EXPECT_EQ(effect.calls, 3);
    // The effect object lives on this test's stack, so the host must let go of it before the test
    // returns.
    host.SetEffectObject(nullptr);
}

TEST_F(RippleTest, SettingsRoundTripKeepsSixDigitsAndForgetsTheDensity) {
    IParticleFactory2* f = Ripple();
    SetInt(f, "AlignedCenter", 1);
    SetFloat(f, "RippleDensity", 0.5f);
    float color[4] = {1, 2, 3, 4};
    float scale = 2;
    ASSERT_TRUE(Client(f)->AddKey("LK-Color", 0.5f, color));
    ASSERT_TRUE(Client(f)->AddKey("TK-LifeScale", 0.5f, &scale));
    std::string saved = SavedSettings(f);
    EXPECT_NE(saved.find("ParticleAttribExt AdditiveAlpha=\"0\" AlignedCenter=\"1\" Radius=\"0.138889\""),
              std::string::npos)
        << saved;
    // Six decimals leave little of the small speeds: 0.04 / 720 = 0.0000556 is written as
    // 0.000056, and 0.004 / 720 = 0.0000056 as 0.000006.
    EXPECT_NE(saved.find("RadiusSpeed=\"0.000056\" WaveLengthSpeed=\"0.000006\" AmplitudeSpeed=\"0.000008\""),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("<LK-Color"), std::string::npos);
    EXPECT_EQ(saved.find("TK-LifeScale"), std::string::npos);  // the timeline tracks are not written
    EXPECT_EQ(saved.find("RippleDensity"), std::string::npos);

    IParticleFactory2* g = Ripple("Loaded");
    size_t stages = host.BlendStages().size();
    LoadSettingsText(g, saved);
    // The loaded speed is the rounded one, slightly above the original 0.0000556, so a loaded
    // ripple widens a little faster than the one that was saved.
    EXPECT_FLOAT_EQ(GetFloat(g, "RadiusSpeed"), 0.000056f);
    EXPECT_FLOAT_EQ(GetFloat(g, "Radius"), 0.138889f);
    EXPECT_EQ(Client(g)->GetKeyCount("LK-Color"), 1);
    EXPECT_TRUE(g->IsKeyframeEnabled());
    ASSERT_EQ(host.BlendStages().size(), stages + 2);
    // Loading adds two entries to the host's list; the index is the old length, which makes this
    // the first of them.
    EXPECT_EQ(host.BlendStages()[stages], 3);
    EXPECT_EQ(SavedSettings(g).find("TK-LifeScale"), std::string::npos);

    // A document without the element reads every value as 0.
    IParticleFactory2* h = Ripple("Empty");
    // A new factory holds the ripple defaults at this point, so the zeros show that loading
    // overwrites them and does not leave them for missing values.
    LoadSettingsText(h, "<Particle/>");
    EXPECT_FLOAT_EQ(GetFloat(h, "Radius"), 0);
    EXPECT_FLOAT_EQ(GetFloat(h, "PhaseSpeed"), 0);
    EXPECT_FALSE(h->IsKeyframeEnabled());
}

TEST_F(RippleTest, KeyOperationsReachTheFiveTracks) {
    IParticleFactory2* f = Ripple();
    IParticleFactoryClient* c = Client(f);
    float one = 1;
    for (const char* name : {"TK-EmitInterval", "TK-MaxCountScale", "TK-LifeScale", "TK-LifeVariationScale"}) {
        EXPECT_TRUE(c->AddKey(name, 0.75f, &one)) << name;
        // Added after the later key on purpose: index 0 must then give 0.25, which shows that keys
        // are kept in order of time and not of arrival.
        EXPECT_TRUE(c->AddKey(name, 0.25f, &one)) << name;
        float time = -1, value = 0;
        EXPECT_TRUE(c->GetKeyByIndex(name, 0, &time, &value)) << name;
        EXPECT_FLOAT_EQ(time, 0.25f);
        // Two keys have the indices 0 and 1, so 2 is the first one out of range.
        EXPECT_FALSE(c->GetKeyByIndex(name, 2, &time, &value)) << name;
    }
    float rgba[4] = {9, 8, 7, 6}, out[4] = {0};
    EXPECT_TRUE(c->AddKey("LK-Color", 0.5f, rgba));
    // Time 0.1 lies before the only key at 0.5; the track answers with that key's value.
    EXPECT_TRUE(c->EvaluateTrack("LK-Color", 0.1f, out));
    EXPECT_FLOAT_EQ(out[3], 6);
    // This track name is not among the ripple's, so the key is refused.
    EXPECT_FALSE(c->AddKey("LK-SizeScale", 0.5f, &one));
    EXPECT_TRUE(c->ClearKeys("TK-LifeScale"));
    EXPECT_EQ(c->GetKeyCount("TK-LifeScale"), 0);
    // Index 1 is the key at 0.75, the later of the two; the one at 0.25 remains.
    EXPECT_TRUE(c->RemoveKeyByIndex("TK-EmitInterval", 1));
    EXPECT_EQ(c->GetKeyCount("TK-EmitInterval"), 1);
    EXPECT_TRUE(f->IsKeyframeEnabled());
}

TEST_F(RippleTest, CloneCopiesSettingsAndTracksButNotTheSnapshot) {
    CParticleRippleFactory* f = static_cast<CParticleRippleFactory*>(StillRipple(8, 2, 1.5707964f));
    float rgba[4] = {1, 2, 3, 4};
    ASSERT_TRUE(Client(f)->AddKey("LK-Color", 0.5f, rgba));
    // Drawn once so the original has a snapshot; otherwise the copy's null one would prove
    // nothing.
    Emit(f)->Render(0);
    ASSERT_NE(f->Snapshot().Image(), nullptr);

    CParticleRippleFactory* copy = static_cast<CParticleRippleFactory*>(f->Clone());
    ASSERT_NE(copy, nullptr);
    // Clone leaves the copy without an owner or an emitter. The host takes it over here, and it is
    // attached to the emitter before anything can be emitted from it.
    host.OwnFactory(copy);
    host.AttachParticleFactory(emitter, copy);
    EXPECT_EQ(copy->GetParticleCount(), 0);
    EXPECT_EQ(copy->Snapshot().Image(), nullptr);
    EXPECT_FLOAT_EQ(GetFloat(copy, "Radius"), 0.125f);
    EXPECT_EQ(Client(copy)->GetKeyCount("LK-Color"), 1);
    EXPECT_EQ(SavedSettings(copy), SavedSettings(f));

    // With the original gone, the drawing below works only if the copy kept no pointer into it.
    ASSERT_TRUE(host.ReleaseFactory(f));
    PaintFrame();
    IParticle* p = Emit(copy);
    p->Render(0);
    EXPECT_EQ(host.Frame().Pixel(32, 24), Encoded(34, 26) & 0x00FFFFFFu);
    EXPECT_NE(copy->Snapshot().Image(), nullptr);

    IParticle* twin = p->Clone();
    ASSERT_NE(twin, nullptr);
    EXPECT_FLOAT_EQ(AsRipple(twin)->m_Radius, AsRipple(p)->m_Radius);
    // The twin was not added to the host, so the test releases it itself.
    twin->Release();
}

TEST_F(RippleTest, NamesNoFiles) {
    IParticleFactory2* f = Ripple();
    // Starts at 7, so that the 0 must have been written by the call; the same holds for the two
    // queries after it.
    u32 count = 7;
    f->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 0u);
    count = 7;
    f->GetPackFile(nullptr, &count);
    EXPECT_EQ(count, 0u);
    count = 7;
    f->GetFileListEx(nullptr, &count);
    EXPECT_EQ(count, 0u);
    std::string info = WrittenText([f](IXMLDOMNode* node) { EXPECT_TRUE(f->SaveImageInfo(node)); });
    EXPECT_EQ(info.find("Image"), std::string::npos) << info;
}

TEST_F(RippleTest, RunsThroughTheFrameLoop) {
    IEmitter2* point = CreateEmitter("Point");
    ASSERT_NE(point, nullptr);
    IParticleFactory2* f = CreateAttachedFactory(point, "Ripple");
    // One frame long, so the loop keeps emitting ripples and several are alive at its end.
    SetFloat(f, "EmitInterval", 40);
    SetFloat(f, "Radius", 0.125f);
    SetInt(f, "AlignedCenter", 1);
    FrameLoop loop(host);
    loop.Run(0, 400);
    // Both ends count: frames at 0, 40 and so on up to 400 ms make 11.
    EXPECT_EQ(loop.FramesRun(), 11);
    EXPECT_GT(host.LiveCount(f), 5);
    // The point emitter places its ripples at the frame's centre.
    EXPECT_EQ(host.Frame().Pixel(32, 24) >> 24, 0u);
    // Ripples start with 8 pixels around (32, 24) and widen by about 1.4 pixels in 400 ms, so none
    // gets near this corner.
    EXPECT_EQ(host.Frame().Pixel(0, 0), Encoded(0, 0));
    EXPECT_TRUE(host.Frame().PaddingIntact());
}
