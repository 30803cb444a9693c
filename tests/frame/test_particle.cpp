/*
 * Drives a test particle through ageing, fading, visibility, drawing and record filling, and
 * compares the results with exact values. ParticleTest sets up an emitter with one attached
 * factory for each test; Make places a particle and hands it to the host, while particles that
 * need no host list are built on the stack. Drawing tests call Render, which goes to the host's
 * frame, and then ExpectBlocks compares the whole frame with the expected marker blocks. The
 * marker colour comes from the factory's address, so MarkerPixel recomputes it on each run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ColorSpace.h"
#include "support/KindFixture.h"

namespace {

// The marker's pixel for a factory: its hue from the address, alpha 255.
u32 MarkerPixel(const CParticleFactory* factory) {
    // The low 32 bits are taken as signed, so the remainder can be negative and then wraps in the
    // u8 cast: -10 becomes hue 246. An unsigned remainder would give another colour for addresses
    // with bit 31 set.
    const i32 low = static_cast<i32>(static_cast<u32>(reinterpret_cast<uintptr_t>(factory)));
    u8 r, g, b;
    ZORImageUtility::HSLToRGB(static_cast<u8>(low % 255), 128, 128, &r, &g, &b);
    return 0xFF000000u | (u32(r) << 16) | (u32(g) << 8) | b;
}

struct Rect {
    int x, y, w, h;
};

// Every pixel inside the rectangles holds marker, every other pixel base.
void ExpectBlocks(HostFrame& frame, u32 marker, u32 base, const std::vector<Rect>& rects) {
    int wrong = 0;
    for (u32 y = 0; y < frame.Height(); ++y) {
        for (u32 x = 0; x < frame.Width(); ++x) {
            bool inside = false;
            for (const Rect& r : rects)
                inside |= int(x) >= r.x && int(x) < r.x + r.w && int(y) >= r.y && int(y) < r.y + r.h;
            u32 expected = inside ? marker : base;
            // The increment sits in the condition, so wrong counts each bad pixel while just the
            // first five are printed.
            if (frame.Pixel(x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << frame.Pixel(x, y)
                              << " not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Catches writes that run past the visible width into the row padding, which the pixel loop
    // does not read.
    EXPECT_TRUE(frame.PaddingIntact());
}

}  // namespace

class ParticleTest : public KindFixture {
protected:
    void SetUp() override {
        KindFixture::SetUp();
        emitter = NewEmitter();
        factory = NewAttached(emitter);
    }
    CTestParticle* Make(float x, float y, float z = 0) {
        auto* p = new CTestParticle(factory);
        p->m_X = x;
        p->m_Y = y;
        p->m_Z = z;
        host.AddParticle(p);
        return p;
    }
    CTestEmitter* emitter = nullptr;
    CTestFactory* factory = nullptr;
};

TEST_F(ParticleTest, NewParticleState) {
    CTestParticle p(factory);
    EXPECT_EQ(p.m_Life, 0);
    EXPECT_EQ(p.m_Age, 0);
    EXPECT_EQ(p.IsDead(), 0);
    EXPECT_EQ(p.GetZOrder(), 0);
    EXPECT_EQ(p.GetZ(), 0.0f);
    EXPECT_EQ(p.GetSubKind(), 0);
    EXPECT_EQ(p.m_Opacity, 1.0f);
    EXPECT_EQ(p.GetSpriteCount(), 1);
    EXPECT_EQ(p.GetBlendKind(), 0);
    EXPECT_EQ(p.Reserved23(), 0);
    EXPECT_EQ(p.SpawnChildParticles(), 0);
    IParticleFactory2* f = nullptr;
    p.GetFactory(&f);
    EXPECT_EQ(f, static_cast<IParticleFactory2*>(factory));
    p.GetFactory(nullptr);
    EXPECT_EQ(p.GetHost(), static_cast<IEffectHost*>(&host));
    CBareParticle spark(factory, 1);
    EXPECT_EQ(spark.GetSubKind(), 1);
    // Without a factory there is no host to ask, so GetHost answers null and visibility falls back
    // to 1.
    CBareParticle orphan(nullptr, 0);
    EXPECT_EQ(orphan.GetHost(), nullptr);
    EXPECT_EQ(orphan.IsEmitterVisible(), 1);
    orphan.Update();  // nothing to age against
    EXPECT_EQ(orphan.m_Age, 0);
}

// Each Update adds the 40 ms frame, and death needs an age strictly above the life: a life of 120
// survives age 120 and dies at 160. A life of 0 or below does not expire.
TEST_F(ParticleTest, AgeingAndDeath) {
    struct Case {
        int life;
        std::vector<int> deadAfter;  // dead flag after each Update
    };
    const Case cases[] = {
        {100, {0, 0, 1}},
        {120, {0, 0, 0, 1}},
        {0, {0, 0, 0, 0, 0}},
        {-5, {0, 0}},
    };
    for (const Case& c : cases) {
        CTestParticle p(factory);
        p.m_Life = c.life;
        for (size_t i = 0; i < c.deadAfter.size(); ++i) {
            p.Update();
            EXPECT_EQ(p.m_Age, 40 * int(i + 1));
            EXPECT_EQ(p.IsDead(), c.deadAfter[i]) << "life " << c.life << " update " << i + 1;
        }
    }
}

TEST_F(ParticleTest, OpacityFollowsTheEmittersFade) {
    CTestParticle p(factory);
    host.SetCurrentTime(1000);  // 10 s effect, 20 % fade in: 0.5
    p.Update();
    EXPECT_FLOAT_EQ(p.m_Opacity, 0.5f);
    // SetOpacity lasts until the next Update, which writes the emitter's fade again; at 5000 ms
    // the fade in is over and the opacity is 1.
    p.SetOpacity(0.25f);
    EXPECT_EQ(p.m_Opacity, 0.25f);
    host.SetCurrentTime(5000);
    p.Update();
    EXPECT_EQ(p.m_Opacity, 1.0f);
}

// The block is 6 x 6 around the position: 0.5 x 720 - 3 = 357 and 0.5 x 480 - 3 = 237.
TEST_F(ParticleTest, MarkerInRenderModeZero) {
    CTestParticle* p = Make(0.5f, 0.5f);
    p->Render(0);
    ExpectBlocks(host.Frame(), MarkerPixel(factory), 0, {{357, 237, 6, 6}});
}

TEST_F(ParticleTest, MarkerOnAnAyuvFrameWritesTheSameBytes) {
    host.SetPixelFormat(2);
    // A non-zero background shows that untouched pixels keep their value and that the marker is
    // stored unconverted.
    host.ClearFrame(0x80108080u);
    CTestParticle* p = Make(0.5f, 0.5f);
    p->Render(0);
    ExpectBlocks(host.Frame(), MarkerPixel(factory), 0x80108080u, {{357, 237, 6, 6}});
}

TEST_F(ParticleTest, MarkerKeepsTheOpacityOutOfItsAlpha) {
    CTestParticle* p = Make(0.5f, 0.5f);
    p->m_Opacity = 0.1f;
    p->Render(0);
    EXPECT_EQ(host.Frame().Pixel(360, 240) >> 24, 0xFFu);
}

TEST_F(ParticleTest, MarkerInRenderModeThreeHalvesX) {
    CTestParticle* p = Make(0.5f, 0.5f);
    p->Render(3);  // no depth: one block at the half-width position
    ExpectBlocks(host.Frame(), MarkerPixel(factory), 0, {{177, 237, 6, 6}});
}

// Each view gets a block 12 rows high, shifted by half the parallax in opposite directions. In
// mode 3 with half 5 they start at 177 - 5 = 172 and 177 + 360 + 5 = 542. In modes 1 and 2 the
// second starts at 357 + 360 + 5 = 722, past the 720 pixel width, so it is clipped away; with half
// -2 it starts at 715 and five columns remain.
TEST_F(ParticleTest, MarkerInStereoModesWithDepthDrawsTwoBlocks) {
    float on = 1.0f;
    emitter->SetValue("EnableDepth", &on);
    host.SetDepthRange(-20.0f, 20.0f);
    host.SetParallaxScale(1.0f);
    struct Case {
        int mode;
        float z;
        int half;
        int x;
    };
    // z = 0.5 of 20 gives 10 pixels, half 5; z = -0.25 of -20 gives -5, half -2.
    for (Case c : {Case{1, 0.5f, 5, 357}, {2, 0.5f, 5, 357}, {3, 0.5f, 5, 177}, {1, -0.25f, -2, 357}}) {
        host.ClearFrame(0);
        CTestParticle* p = Make(0.5f, 0.5f, c.z);
        p->Render(c.mode);
        ExpectBlocks(host.Frame(), MarkerPixel(factory), 0,
                     {{c.x - c.half, 237, 6, 12}, {c.x + 360 + c.half, 237, 6, 12}});
        host.ReleaseAllParticles();
    }
}

TEST_F(ParticleTest, MarkerInStereoModeWithoutDepthDrawsOneBlock) {
    CTestParticle* p = Make(0.5f, 0.5f);
    p->Render(2);
    ExpectBlocks(host.Frame(), MarkerPixel(factory), 0, {{357, 237, 6, 6}});
}

// The particles share one factory and so one marker colour, which lets a single call check the
// whole frame. A position such as 1e30 does not fit an int, and converting it unchecked would be
// undefined.
TEST_F(ParticleTest, MarkerIsClippedAtTheFrameEdges) {
    Make(0.0f, 0.0f)->Render(0);                // X = Y = -3: a 3 x 3 corner
    Make(1.0f, 1.0f)->Render(0);                // X = 717, Y = 477: 3 x 3 at the far corner
    Make(2.0f, 0.5f)->Render(0);                // wholly outside
    Make(-1e30f, 1e30f)->Render(0);             // far outside, no overflow
    ExpectBlocks(host.Frame(), MarkerPixel(factory), 0, {{0, 0, 3, 3}, {717, 477, 3, 3}});
}

TEST_F(ParticleTest, NothingIsDrawnForAnInvisibleEmitterOrAMissingFrame) {
    CTestParticle* p = Make(0.5f, 0.5f);
    i32 off = 0;
    emitter->SetValue("Visible", &off);
    p->Render(0);
    ExpectBlocks(host.Frame(), 0, 0, {});
    i32 on = 1;
    // Visibility goes back on so that the record checks below do not pass merely because the
    // emitter is hidden.
    emitter->SetValue("Visible", &on);

    FrameRecord empty = {};
    p->RenderToFrame(&empty);
    p->RenderToFrame(nullptr);
    FrameRecord zeroWidth = {};
    // The pixels are real, so a draw that ignored the zero width would show up in the frame.
    zeroWidth.pixels = host.Frame().Pixels();
    zeroWidth.height = 480;
    zeroWidth.pitch = 720 * 4;
    p->RenderToFrame(&zeroWidth);
    ExpectBlocks(host.Frame(), 0, 0, {});

    host.Frame().Free();  // the host answers a null frame buffer
    p->Render(0);
    CBareParticle orphan(nullptr, 0);
    orphan.Render(0);
}

TEST_F(ParticleTest, RenderToFrameDrawsIntoTheGivenRecord) {
    std::vector<u32> pixels(20 * 10, 0x11223344u);
    FrameRecord record = {};
    record.pixels = pixels.data();
    record.width = 20;
    record.height = 10;
    record.pitch = 80;
    CTestParticle* p = Make(0.5f, 0.5f);
    p->RenderToFrame(&record);
    // The centre is (10, 5), so the block covers columns 7 to 12 and rows 2 to 7; rows 1 and 8 are
    // checked as its outer neighbours.
    EXPECT_EQ(pixels[5 * 20 + 10], MarkerPixel(factory));
    EXPECT_EQ(pixels[2 * 20 + 7], MarkerPixel(factory));   // (7, 2), the block's corner
    EXPECT_EQ(pixels[1 * 20 + 7], 0x11223344u);
    EXPECT_EQ(pixels[8 * 20 + 12], 0x11223344u);
}

TEST_F(ParticleTest, FillDrawRecordWritesTheCommonFields) {
    CTestParticle* p = Make(0.25f, 0.75f, -3.0f);
    DrawRecord r;
    // The 0xEE fill makes a field that FillDrawRecord skips recognisable afterwards.
    std::memset(&r, 0xEE, sizeof r);
    p->FillDrawRecord(&r);
    for (float c : r.color) EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(r.x, 0.25f);
    EXPECT_EQ(r.y, 0.75f);
    EXPECT_EQ(r.z, -3.0f);
    EXPECT_EQ(r.crop[0], 0.0f);
    EXPECT_EQ(r.crop[1], 0.0f);
    EXPECT_EQ(r.one, 1u);
    EXPECT_EQ(r.visible, 1u);
    EXPECT_EQ(r.rect[0], 0.0f);
    EXPECT_EQ(r.rect[1], 0.0f);
    EXPECT_EQ(r.rect[2], 1.0f);
    EXPECT_EQ(r.rect[3], 1.0f);
    // Fields the base leaves alone keep what the caller put there.
    EXPECT_EQ(r.imageHandle, i32(0xEEEEEEEE));
    EXPECT_EQ(r.alignedCenter, 0xEEEEEEEEu);
    u32 opacityBits;
    std::memcpy(&opacityBits, &r.opacity, 4);
    EXPECT_EQ(opacityBits, 0xEEEEEEEEu);

    i32 off = 0;
    emitter->SetValue("Visible", &off);
    p->FillDrawRecord(&r);
    EXPECT_EQ(r.visible, 0u);

    // Without an emitter the particle is visible, as IsEmitterVisible says;
    // the caller's bytes are not left in the field.
    CTestFactory* loose = NewFactory();
    CTestParticle q(loose);
    r.visible = 77;
    q.FillDrawRecord(&r);
    EXPECT_EQ(r.visible, 1u);
    q.FillDrawRecord(nullptr);
}

TEST_F(ParticleTest, GetSpriteInfoWritesATagAndARecord) {
    CTestParticle* p = Make(0.5f, 0.25f);
    struct Info {
        u32 tag;
        DrawRecord record;
    };
    for (int index : {0, 1, 2, -1}) {
        Info info;
        std::memset(&info, 0xCD, sizeof info);
        // Indices 0, 1 and -1 fill the record, and index 2 leaves the buffer alone.
        p->GetSpriteInfo(index, &info);
        if (index == 2) {
            EXPECT_EQ(info.tag, 0xCDCDCDCDu);
            EXPECT_EQ(info.record.one, 0xCDCDCDCDu);
        } else {
            EXPECT_EQ(info.tag, 0u) << index;
            EXPECT_EQ(info.record.y, 0.25f) << index;
            EXPECT_EQ(info.record.one, 1u) << index;
        }
    }
    p->GetSpriteInfo(0, nullptr);
}

TEST_F(ParticleTest, EmitterVisibility) {
    CTestParticle p(factory);
    EXPECT_EQ(p.IsEmitterVisible(), 1);
    i32 off = 0;
    emitter->SetValue("Visible", &off);
    EXPECT_EQ(p.IsEmitterVisible(), 0);
    // This factory has no emitter, and a missing emitter counts as visible.
    CTestParticle q(NewFactory());
    EXPECT_EQ(q.IsEmitterVisible(), 1);
}
