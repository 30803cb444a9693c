// The spiral with the back-mask emitter: particles aimed at the emitter's
// samples, colours taken from the background image, the wipe-mask stamp
// early in life, the draw record's colour rectangle and the sprite-info tag;
// and the spiral's own drawing rules (depth, background colours in the frame).
#include <cmath>
#include <cstring>
#include <vector>

#include "EmitterBackMask.h"
#include "emitters/BackMaskTestImages.h"
#include "particles/SpiralFixture.h"

namespace {

// Answers the back-mask emitter's questions as a test sets them.
class SampleEmitter : public PlacedEmitter {
public:
    bool ownCount = true, maskMode = false, disturb = false;
    bool hasOrder = false;
    float order = 0;
    float u = 0, v = 0, w = 0;
    void* backBits = nullptr;
    u32 backWidth = 0, backHeight = 0, backPitch = 0, backAlpha = 0;
    int disturbAsked = 0;
    struct Stamp {
        void* bits;
        u32 width, height, pitch;
        float x, y;
        u8 centred;
        float size;
    };
    std::vector<Stamp> stamps;

    bool HasOwnParticleCount() override { return ownCount; }
    bool IsMaskDisplayMode() override { return maskMode; }
    void GetSampleSource(int, float* pu, float* pv, float* pw) override {
        *pu = u;
        *pv = v;
        *pw = w;
    }
    bool GetSampleOrder(int, u32* out) override {
        if (hasOrder) std::memcpy(out, &order, sizeof order);
        return hasOrder;
    }
    int GetBackImage(void** bits, u32* width, u32* height, u32* pitch, u32* alpha) override {
        *bits = backBits;
        *width = backWidth;
        *height = backHeight;
        *pitch = backPitch;
        *alpha = backAlpha;
        return backBits ? 1 : 0;
    }
    bool IsDisturbMask() override {
        ++disturbAsked;
        return disturb;
    }
    void DrawMaskImage(void* bits, u32 width, u32 height, u32 pitch, float x, float y, u8 centred,
                       float size) override {
        stamps.push_back({bits, width, height, pitch, x, y, centred, size});
    }
};

// Exposes the spiral's last colouring step of the sprite.
class SpiralProbe : public CParticleSpiral {
public:
    using CParticleSpiral::CParticleSpiral;
    using CParticleSpiral::ColorSprite;
};

class SpiralBackMaskTest : public SpiralFixture {
protected:
    void SetUp() override {
        SpiralFixture::SetUp();
        samples = new SampleEmitter;
        host.OwnEmitter(samples);
    }
    // A plain spiral on the stand-in (or on) with GetImageFromEmitter on.
    IParticleFactory2* Spiral(IEmitter2* on = nullptr, const char* id = "Spiral") {
        IParticleFactory2* f = Plain(on ? on : samples, id);
        SetInt(f, "GetImageFromEmitter", 1);
        return f;
    }
    // Each colour byte within 2 (the blends round).
    static bool Near(u32 got, u32 expected) {
        for (int shift = 0; shift < 24; shift += 8) {
            int a = int((got >> shift) & 0xFF), b = int((expected >> shift) & 0xFF);
            if (a - b > 2 || b - a > 2) return false;
        }
        return true;
    }

    SampleEmitter* samples = nullptr;
};

TEST_F(SpiralBackMaskTest, ImageFromEmitterTagAndColourRectangle) {
    host.SetAspectRatio(16, 9);
    emitter->x = samples->x = 0.25f;
    emitter->y = samples->y = 0.5f;
    struct {
        const char* name;
        IEmitter2* on;
        i32 getImage;
        u32 tag;
    } cases[] = {{"point emitter", emitter, 1, 0}, {"switch off", samples, 0, 0}, {"back-mask", samples, 1, 2}};
    for (const auto& c : cases) {
        IParticleFactory2* f = Spiral(c.on);
        SetInt(f, "GetImageFromEmitter", c.getImage);
        SetFloat(f, "Size", 10);
        IParticle* p = Emit(f);
        EXPECT_EQ(Fields(p)->m_ImageFromEmitter, c.tag == 2 ? 1 : 0) << c.name;
        std::vector<u8> info(4 + sizeof(DrawRecord), 0xAB);
        p->GetSpriteInfo(0, info.data());
        u32 tag;
        std::memcpy(&tag, info.data(), 4);
        EXPECT_EQ(tag, c.tag) << c.name;
        DrawRecord r;
        std::memcpy(&r, info.data() + 4, sizeof r);
        EXPECT_FLOAT_EQ(r.size, 0.1f) << c.name;
        if (c.tag == 2) {
            EXPECT_EQ(r.fullFrame, 0u);
            EXPECT_FLOAT_EQ(r.rect[0], 0.25f);
            EXPECT_FLOAT_EQ(r.rect[1], 0.5f);
            EXPECT_FLOAT_EQ(r.rect[2], 0.35f);
            EXPECT_FLOAT_EQ(r.rect[3], 0.55625f);
        } else {
            EXPECT_FLOAT_EQ(r.rect[0], 0.0f) << c.name;
            EXPECT_FLOAT_EQ(r.rect[2], 1.0f) << c.name;
            EXPECT_FLOAT_EQ(r.rect[3], 1.0f) << c.name;
        }
        // Only index 0 is described.
        std::vector<u8> other(4 + sizeof(DrawRecord), 0xAB);
        p->GetSpriteInfo(1, other.data());
        EXPECT_EQ(other, std::vector<u8>(other.size(), 0xAB)) << c.name;
    }
    // An aspect ratio without width gives a square rectangle, not a division by 0.
    host.SetAspectRatio(0, 9);
    IParticleFactory2* f = Spiral();
    SetFloat(f, "Size", 10);
    DrawRecord r = Describe(Emit(f));
    EXPECT_FLOAT_EQ(r.rect[3], 0.6f);
}

TEST_F(SpiralBackMaskTest, MaskModeAttractionSpiralsIntoTheSample) {
    samples->maskMode = true;
    samples->x = 0.5f;
    samples->y = 0.5f;
    samples->u = 1.0f;
    samples->v = 0.5f;
    IParticleFactory2* f = Spiral();
    SetFloat(f, "Life", 1000);
    SetFloat(f, "SpiralRadius", 10);
    SetFloat(f, "SpiralRadiusAccumumlate", 5);
    host.Random().ResetDrawCount();
    CParticleSpiral* p = Fields(Emit(f));
    EXPECT_EQ(host.Random().DrawCount(), 13u);  // the attraction curve throws nothing
    EXPECT_FLOAT_EQ(p->m_StartPoint.x, 0.5f);
    EXPECT_FLOAT_EQ(p->m_EndPoint.x, 1.0f);
    EXPECT_FLOAT_EQ(p->m_ColorSourcePoint.x, 1.0f);
    EXPECT_FLOAT_EQ(p->m_ColorSourcePoint.y, 0.5f);
    // 25 whole frames close the radius of 0.1.
    EXPECT_FLOAT_EQ(p->m_RadiusGrowth, -0.1f / 25.0f);
    // Without a sample order the circle is turned to face the sample:
    // E = (-0.5, 0, 0) gives acos(-1), acos(0), acos(0).
    EXPECT_FLOAT_EQ(p->m_RotateX, 3.14159265f);
    EXPECT_FLOAT_EQ(p->m_RotateY, 1.57079633f);
    EXPECT_FLOAT_EQ(p->m_RotateZ, 1.57079633f);

    p->m_Age = 460;
    p->Update();  // age 500
    EXPECT_NEAR(p->m_Centre.x, 0.5f + 0.875f * 0.5f, 1e-6f);
    p->m_Age = 960;
    p->Update();  // age 1000
    EXPECT_FLOAT_EQ(p->m_Centre.x, 1.0f);
    EXPECT_NEAR(p->m_Radius, 0.0f, 1e-7f);
    // The display mode is asked at every Update: the other curve, Attraction 0.
    samples->maskMode = false;
    p->Update();
    EXPECT_FLOAT_EQ(p->m_Centre.x, 0.5f);
}

TEST_F(SpiralBackMaskTest, MaskModeThrowLandsOnTheSample) {
    samples->maskMode = true;
    samples->x = 0.2f;
    samples->u = 0.7f;
    samples->v = 0.5f;
    struct {
        float life;
        float velocity, acceleration;
    } cases[] = {{1000, 0.002f, 0.0009f},
                 // T x T is 2 500 000 000 in floats, without wrapping.
                 {50000, 0.002f, 2.0f * (0.5f - 50000.0f * 0.002f / 40.0f) * 1000.0f / 2.5e9f}};
    for (const auto& c : cases) {
        IParticleFactory2* f = Spiral();
        SetInt(f, "UseNewFormula", 0);
        SetFloat(f, "Life", c.life);
        host.Random().ResetDrawCount();
        CParticleSpiral* p = Fields(Emit(f));
        EXPECT_EQ(host.Random().DrawCount(), 14u);
        EXPECT_FLOAT_EQ(p->m_Velocity.x, c.velocity) << c.life;
        EXPECT_FLOAT_EQ(p->m_BaseVelocity.x, c.velocity) << c.life;
        EXPECT_FLOAT_EQ(p->m_Velocity.y, 0.0f);
        EXPECT_FLOAT_EQ(p->m_Acceleration.x, c.acceleration) << c.life;
        EXPECT_FLOAT_EQ(p->m_BaseAcceleration.x, c.acceleration) << c.life;
    }

    // A sample on the emission point and a life shorter than a frame leave
    // no direction and no whole frame: the particle stays finite.
    samples->u = 0.2f;
    IParticleFactory2* f = Spiral(nullptr, "Degenerate");
    SetInt(f, "UseNewFormula", 0);
    SetFloat(f, "Life", 20);
    SetFloat(f, "SpiralRadius", 10);
    CParticleSpiral* p = Fields(Emit(f));
    EXPECT_FLOAT_EQ(p->m_Velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(p->m_RadiusGrowth, -0.1f);
    for (int k = 0; k < 3; ++k) p->Update();
    DrawRecord r = Describe(p);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
    EXPECT_FLOAT_EQ(p->m_Radius, 0.0f);
}

TEST_F(SpiralBackMaskTest, ThrowTowardsTheSampleInDoublePrecision) {
    samples->maskMode = true;
    samples->x = 0.2f;
    samples->y = 0.5f;
    // D x (1 / L) x s, with L in double precision.
    samples->u = 0.7f;
    samples->v = 0.9f;
    IParticleFactory2* f = Spiral();
    SetInt(f, "UseNewFormula", 0);
    SetFloat(f, "Life", 1000);
    CParticleSpiral* p = Fields(Emit(f));
    const float Dx = 0.7f - 0.2f, Dy = 0.9f - 0.5f;
    const double L = std::sqrt(static_cast<double>(Dx * Dx + Dy * Dy));
    const float s = (1.0f + 0.0f) * Fields(f)->m_SpeedPerFrame * 0.01f;
    EXPECT_EQ(p->m_Velocity.x, static_cast<float>(Dx * (1 / L) * s));
    EXPECT_EQ(p->m_Velocity.y, static_cast<float>(Dy * (1 / L) * s));
}

TEST_F(SpiralBackMaskTest, SampleOrderSetsTheAngleFromTheTimeline) {
    samples->hasOrder = true;
    samples->order = 0.5f;
    IParticleFactory2* f = Spiral();
    SetFloat(f, "RotateRadianX", 0.3f);
    host.Random().ResetDrawCount();
    CParticleSpiral* p = Fields(Emit(f));
    EXPECT_EQ(host.Random().DrawCount(), 12u);  // no draw for the angle
    EXPECT_FLOAT_EQ(p->m_InitialAngle, static_cast<float>(std::cos(0.0) + 0.5 * 3.14159));

    f->Update(5000);  // the phase is half of 3.14159
    samples->maskMode = true;
    samples->u = 0.9f;
    p = Fields(Emit(f));
    EXPECT_FLOAT_EQ(p->m_InitialAngle,
                    static_cast<float>(std::cos(static_cast<double>(0.5f * 3.14159f)) + 0.5 * 3.14159));
    // With an order, the mask mode keeps the drawn rotations.
    EXPECT_FLOAT_EQ(p->m_RotateX, 0.3f);
}

TEST_F(SpiralBackMaskTest, InteractWithEmitterStampsDuringTheFirstTenth) {
    TestImage* image = ServeImage(u"a.png", 3, 2, 0xFFFF0000u);
    samples->disturb = true;
    samples->x = 0.3f;
    samples->y = 0.6f;
    IParticleFactory2* f = Spiral();
    SetFloat(f, "Life", 1000);
    SetFloat(f, "Size", 10);
    ASSERT_TRUE(AddImage(f, "a.png"));
    IParticle* p = Emit(f);
    Fields(p)->m_Age = 99;
    p->InteractWithEmitter();
    ASSERT_EQ(samples->stamps.size(), 1u);
    const SampleEmitter::Stamp& s = samples->stamps[0];
    EXPECT_EQ(s.bits, image->holder.GetBuffer());
    EXPECT_EQ(s.width, 3u);
    EXPECT_EQ(s.height, 2u);
    EXPECT_EQ(s.pitch, 12u);
    EXPECT_FLOAT_EQ(s.x, 0.3f);
    EXPECT_FLOAT_EQ(s.y, 0.6f);
    EXPECT_EQ(s.centred, 1);
    EXPECT_FLOAT_EQ(s.size, 0.1f);
    // From a tenth of the life on it only asks.
    Fields(p)->m_Age = 100;
    int asked = samples->disturbAsked;
    p->InteractWithEmitter();
    EXPECT_EQ(samples->stamps.size(), 1u);
    EXPECT_EQ(samples->disturbAsked, asked + 1);

    // Each of: no disturbing, no picture from the emitter, a life of 0.
    struct {
        bool disturb;
        i32 getImage;
        float life;
    } none[] = {{false, 1, 1000}, {true, 0, 1000}, {true, 1, 0}};
    for (const auto& c : none) {
        samples->disturb = c.disturb;
        SetInt(f, "GetImageFromEmitter", c.getImage);
        SetFloat(f, "Life", c.life);
        IParticle* q = Emit(f);
        q->InteractWithEmitter();
        EXPECT_EQ(samples->stamps.size(), 1u) << c.disturb << c.getImage << c.life;
    }

    // An empty list passes no image; AlignedCenter 0 passes the byte 0.
    samples->disturb = true;
    IParticleFactory2* g = Spiral(nullptr, "Empty");
    SetFloat(g, "Life", 1000);
    SetInt(g, "AlignedCenter", 0);
    Emit(g)->InteractWithEmitter();
    ASSERT_EQ(samples->stamps.size(), 2u);
    EXPECT_EQ(samples->stamps[1].bits, nullptr);
    EXPECT_EQ(samples->stamps[1].width, 0u);
    EXPECT_EQ(samples->stamps[1].height, 0u);
    EXPECT_EQ(samples->stamps[1].pitch, 0u);
    EXPECT_EQ(samples->stamps[1].centred, 0);
}

// Background pixels under the sprite: (B, G, R, A) bytes from the low byte up.
struct ColourCase {
    const char* name;
    u32 background;
    u32 hasAlpha;
    i32 adjust;
    u32 expected;  // every sprite pixel afterwards
};

TEST_F(SpiralBackMaskTest, SpriteTakesTheBackgroundsColours) {
    IParticleFactory2* f = Spiral();
    const ColourCase cases[] = {
        {"adjust +50", 0x64FFDC0Au, 0, 50, 0x64FFFF3Cu},    // 10, 220, 255 -> 60, 255, 255
        {"adjust -20", 0x64FFDC0Au, 0, -20, 0x64EBC800u},   // -> 0, 200, 235
        {"alpha switch", 0x64FFDC0Au, 1, 0, 0x27FFDC0Au},   // 100 x 100 / 255 = 39
    };
    for (const ColourCase& c : cases) {
        // A padded background: a stride of width x 4 would read the padding.
        TestPixels back(8, 8, 12, 0x11111111u);
        back.FillRect(0, 0, 8, 8, c.background);
        SpiralProbe probe(Fields(f));
        probe.m_ImageFromEmitter = 1;
        probe.m_AdjustColor = c.adjust;
        probe.m_ColorSourcePoint = {0.5f, 0.25f, 0};
        std::vector<u32> pixels(4 * 2, 0x64808080u);  // sprite alpha 100
        CImageHolder sprite;
        sprite.Attach(pixels.data(), 4, 2, 16, 0);
        FrameRecord record;
        std::memset(&record, 0, sizeof record);
        record.backPixels = back.Bits();
        record.backWidth = 8;
        record.backHeight = 8;
        record.backPitch = static_cast<u32>(back.Pitch());
        record.backHasAlpha = c.hasAlpha;
        probe.ColorSprite(sprite, &record);
        for (u32 px : pixels) EXPECT_EQ(px, c.expected) << c.name << std::hex << " got " << px;
    }
}

TEST_F(SpiralBackMaskTest, ColourSourceClippingAndSources) {
    IParticleFactory2* f = Spiral();
    TestPixels back(16, 4, 0, 0xFF102030u);
    SpiralProbe probe(Fields(f));
    probe.m_ImageFromEmitter = 1;
    FrameRecord record;
    std::memset(&record, 0, sizeof record);
    const u32 own = 0xC8405060u;
    auto colour = [&](float x, const FrameRecord* r) {
        probe.m_ColorSourcePoint = {x, 0, 0};
        std::vector<u32> pixels(12, own);
        CImageHolder sprite;
        sprite.Attach(pixels.data(), 12, 1, 48, 0);
        probe.ColorSprite(sprite, r);
        return pixels;
    };
    // No background anywhere: the sprite keeps its colours.
    EXPECT_EQ(colour(0, &record), std::vector<u32>(12, own));
    // From the emitter when the record carries none.
    samples->backBits = back.Bits();
    samples->backWidth = 16;
    samples->backHeight = 4;
    samples->backPitch = 64;
    std::vector<u32> got = colour(0, &record);
    EXPECT_EQ(got, std::vector<u32>(12, 0xC8102030u));
    // Ten columns beyond the right edge: the two inside take the colours,
    // the rest become transparent.
    got = colour(14.0f / 16.0f, &record);
    for (int j = 0; j < 12; ++j) EXPECT_EQ(got[j], j < 2 ? 0xC8102030u : (own & 0x00FFFFFFu)) << j;
    // Entirely outside: unchanged.
    EXPECT_EQ(colour(1.5f, &record), std::vector<u32>(12, own));
    // A background whose pitch cannot hold its rows is not read.
    samples->backPitch = 16;
    EXPECT_EQ(colour(0, &record), std::vector<u32>(12, own));
    // Off: nothing is taken.
    samples->backPitch = 64;
    probe.m_ImageFromEmitter = 0;
    EXPECT_EQ(colour(0, &record), std::vector<u32>(12, own));
}

TEST_F(SpiralBackMaskTest, FrameShowsTheBackgroundThroughTheSprite) {
    ServeImage(u"red.png", 4, 4, 0xFFFF0000u);
    TestPixels back(64, 48, 0, 0xFF2080C0u);
    samples->backBits = back.Bits();
    samples->backWidth = 64;
    samples->backHeight = 48;
    samples->backPitch = 256;
    for (i32 getImage : {1, 0}) {
        IParticleFactory2* f = Spiral();
        SetInt(f, "GetImageFromEmitter", getImage);
        SetFloat(f, "Size", 12.5f);
        SetFloat(f, "Life", 0);
        ASSERT_TRUE(AddImage(f, "red.png"));
        IParticle* p = Emit(f);
        host.ClearFrame(0xFF000000u);
        p->Render(0);
        EXPECT_TRUE(host.Frame().PaddingIntact());
        EXPECT_TRUE(Near(Rgb(32, 24), getImage ? 0x2080C0u : 0xFF0000u)) << getImage << std::hex << " "
                                                                            << Rgb(32, 24);
        EXPECT_GE(CountNot(0), 64) << getImage;
    }
}

TEST_F(SpiralBackMaskTest, DepthShrinkIsCappedAndDrawn) {
    ServeImage(u"red.png", 4, 2, 0xFFFF0000u);
    emitter->depth = true;
    struct {
        float size, z;
        int columns;
    } cases[] = {
        {50, 10, 19},     // 0.5 - 0.2 = 0.3 of 64
        {300, 10, 64},    // 2.0 (capped) - 0.2 = 1.8: wider than the frame
        {10, -100, 64},   // 0.1 + 2 is drawn as 2.0, not dropped
    };
    for (const auto& c : cases) {
        emitter->z = c.z;
        IParticleFactory2* f = Spiral(emitter);
        SetFloat(f, "Size", c.size);
        SetFloat(f, "Life", 0);
        ASSERT_TRUE(AddImage(f, "red.png"));
        IParticle* p = Emit(f);
        host.ClearFrame(0xFF000000u);
        p->Render(0);
        int columns = 0;
        for (u32 x = 0; x < kFrameWidth; ++x) columns += Rgb(x, 24) != 0;
        EXPECT_NEAR(columns, c.columns, 1) << c.size << " " << c.z;
    }
}

TEST_F(SpiralBackMaskTest, WithTheBackMaskEmitter) {
    IEmitter2* bm = CreateEmitter("BackMask");
    ASSERT_NE(bm, nullptr);
    auto* client = static_cast<IEmitterClient*>(bm->GetInterface("IEmitterClient"));
    float start[2] = {0, 0}, end[2] = {0.4f, 0};
    ASSERT_TRUE(client->AddKey("LK-Position", 0.0f, start));
    ASSERT_TRUE(client->AddKey("LK-Position", 1.0f, end));
    float width = 0.1f;
    ASSERT_TRUE(bm->SetValue("RectangleWidth", &width));
    TestHolderImage back(40, 32, 0, 0xFF306090u);
    host.Images().ServeImage(u"/media/back.png", &back.holder);
    ASSERT_TRUE(bm->SetData("LoadBackImageW", const_cast<WCHAR*>(u"/media/back.png")));
    host.Random().Script({0.25f});
    bm->Update(0);
    ASSERT_GT(bm->GetEmitPointCount(), 0);
    static_cast<CEmitterBackMask*>(bm)->m_ParticleDisplayMode = 1;

    ServeImage(u"red.png", 4, 4, 0xFFFF0000u);
    IParticleFactory2* f = Spiral(bm);
    SetFloat(f, "Size", 12.5f);
    SetFloat(f, "Life", 0);
    ASSERT_TRUE(AddImage(f, "red.png"));
    IParticle* p = Emit(f);
    float u = -1, v = -1, w = -1;
    bm->GetSampleSource(0, &u, &v, &w);
    EXPECT_EQ(Fields(p)->m_ImageFromEmitter, 1);
    EXPECT_FLOAT_EQ(Fields(p)->m_EndPoint.x, u);
    EXPECT_FLOAT_EQ(Fields(p)->m_ColorSourcePoint.y, v);
    std::vector<u8> info(4 + sizeof(DrawRecord), 0);
    p->GetSpriteInfo(0, info.data());
    EXPECT_EQ(info[0], 2);
    // The sprite shows the emitter's background image.
    host.ClearFrame(0xFF000000u);
    p->Render(0);
    int shown = 0;
    for (u32 y = 0; y < kFrameHeight; ++y)
        for (u32 x = 0; x < kFrameWidth; ++x) shown += Near(Rgb(x, y), 0x306090u);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(CountNot(0), shown);
}

}  // namespace
