// The rectangle kind: factory settings, colour views and their reloads, the
// scaled-image cache, the particle's geometry, fade and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FrameLoop.h"
#include "ImageHolder.h"
#include "WideString.h"
#include "particles/SpecialKindFixture.h"
#include "special/ParticleRectangle.h"
#include "sprite/SpriteParticle.h"

namespace {

// ---- Through the module.

class RectangleHostTest : public SpriteFixture {
protected:
    IParticleFactory2* Rectangle() { return CreateAttachedFactory(emitter, "Rectangle", "Rect"); }
};

TEST_F(RectangleHostTest, NewFactoryDefaults) {
    IParticleFactory2* f = Rectangle();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetTypeName(), "Rectangle");
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeInEnd"), 0.2f);
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeOutStart"), 0.8f);
    EXPECT_FLOAT_EQ(GetFloat(f, "ParticleMaxCount"), 1.0f);
    float out = -1;
    // The variable starts at -1 and goes into each refused query, so a factory that answered false
    // but still wrote a value would show on the next line.
    for (const char* name : {"QuadX", "QuadY2", "XYSwitch", "AdditiveAlpha"}) EXPECT_FALSE(f->GetValue(name, &out));
    EXPECT_FLOAT_EQ(out, -1);
    EXPECT_TRUE(f->IsSingleStaticParticle());
    EXPECT_TRUE(f->IsSizeTrackSimple());
    IParticleFactoryClient* c = Client(f);
    EXPECT_EQ(WideToUtf8String(c->GetImagePath(5)), "(None)");
    EXPECT_EQ(c->GetOptionValue(0), 0);
    float key[4] = {1, 2, 3, 4};
    // The quad track cannot be reached by name through the client: the key is refused, and with no
    // key added the keyframes stay off.
    EXPECT_FALSE(c->AddKey("LK-QuadPos", 0, key));
    EXPECT_EQ(f->IsKeyframeEnabled(), 0);
    // Additive alpha tells the host.
    i32 on = 1;
    // A flag goes in as the address of an i32. Passing a float's address would hand over other
    // bits; QuadFlagsAndGeometry shows the float 1.0 leaving XYSwitch off.
    f->SetValue("AdditiveAlpha", &on);
    EXPECT_TRUE(f->IsAdditiveAlpha());
    EXPECT_EQ(host.LastBlendHint(), 1);
}

TEST_F(RectangleHostTest, NoneIsListedAndAskedForAsAHandle) {
    IParticleFactory2* f = Rectangle();
    // The folder has to be set before the list is asked for, because it is the prefix of the
    // listed path: "/media/" and "(None)" give "/media/(None)".
    host.SetMediaFolder(u"/media/");
    u32 count = 0;
    // A null buffer asks for the count alone. The second call then passes that count back with an
    // array of exactly that many entries, one.
    f->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 1u);
    FileListEntryEx ex[1];
    f->GetFileListEx(ex, &count);
    EXPECT_EQ(ex[0].factory, f);
    EXPECT_EQ(WideToUtf8String(ex[0].path), "/media/(None)");
    std::string info = SpriteFixtureAccess::WrittenText([f](IXMLDOMNode* n) { f->SaveImageInfo(n); });
    EXPECT_NE(info.find("Filename=\"/media/(None)\""), std::string::npos) << info;
    // Emitting is what makes the particle ask the host for a handle. No image is registered under
    // the path here, so the particle ends with -1; ParticleCloneSharesTheHandle registers one
    // first and gets a real handle.
    IParticle* p = Emit(f);
    EXPECT_EQ(WideToUtf8String(host.LastHandleRequest().path), "/media/(None)");
    EXPECT_EQ(host.LastHandleRequest().one, 1);
    EXPECT_EQ(Describe(p).imageHandle, -1);
}

TEST_F(RectangleHostTest, FrameLoopDrawsTheImageIntoItsQuad) {
    ServeImage(u"red.png", 4, 4, 0xFFFF0000u);
    IEmitter2* point = CreateEmitter("Point");
    ASSERT_NE(point, nullptr);
    float zero = 0;
    point->SetValue("PosX", &zero);
    point->SetValue("PosY", &zero);
    IParticleFactory2* f = CreateAttachedFactory(point, "Rectangle");
    EXPECT_TRUE(f->SetData("SetColorImage", const_cast<char*>("red.png")));
    // With the emitter at 0 the quad's edges are plain fractions of the frame: 0.5 to 1.0 of 64
    // pixels covers x from 32 to 63. That is why pixel 10 must stay black and pixel 50 must not.
    SetFloat(f, "QuadX", 0.5f);
    SetFloat(f, "QuadX2", 1.0f);
    // A fade-in ending at 0 and a fade-out starting at 1 take the particle's own fade out of the
    // picture, leaving only the emitter's.
    SetFloat(f, "FadeInEnd", 0);
    SetFloat(f, "FadeOutStart", 1);
    FrameLoop loop(host);
    for (int t = 0; t <= 200; t += 40) {
        // Each pass starts from opaque black, so the pixels checked after the loop come from the
        // frame at 200 ms alone and not from layers of earlier ones.
        host.ClearFrame(0xFF000000u);
        loop.RunFrame(t);
        EXPECT_TRUE(host.Frame().PaddingIntact());
    }
    EXPECT_EQ(host.LiveCount(f), 1);
    EXPECT_EQ(Rgb(10, 24), 0u);
    // Red only, at the emitter's fade.
    EXPECT_NE(Rgb(50, 24) & 0xFF0000u, 0u);
    EXPECT_EQ(Rgb(50, 24) & 0x00FFFFu, 0u);
    // On the host's route the loop yields draw records to inspect. The width there is a fraction
    // of the frame, 1.0 - 0.5 = 0.5, not a number of pixels.
    loop.SetRoute(FrameLoop::Route::Host);
    loop.RunFrame(240);
    ASSERT_EQ(loop.DrawRecords().size(), 1u);
    EXPECT_FLOAT_EQ(loop.DrawRecords()[0].quadWidth, 0.5f);
}

// A full-frame rectangle drawn in one pixel format, then in another: the
// second draw shows what a fresh factory's rectangle shows in that format.
TEST_F(RectangleHostTest, FullFrameCopiesFollowThePixelFormat) {
    TestImage* soft = ServeImage(u"soft.png", 10, 10, 0);
    // No two pixels are alike, so a wrong scaling or channel order shows. Alpha is 0x80, and 0x81
    // from i = 85 on, where the product passes 24 bits; being translucent, the image also mixes
    // with the background.
    for (size_t i = 0; i < soft->pixels.size(); ++i) soft->pixels[i] = 0x80000000u | u32(i * 0x030507u);
    // Each call makes a new factory, and with it an empty image cache, so nothing scaled for an
    // earlier pixel format can carry over between the two particles compared.
    auto make = [this] {
        IParticleFactory2* f = Rectangle();
        EXPECT_TRUE(f->SetData("SetColorImage", const_cast<char*>("soft.png")));
        SetInt(f, "FullFrame", 1);
        SetFloat(f, "FadeInEnd", 0);
        SetFloat(f, "FadeOutStart", 1);
        return f;
    };
    // The background has three different non-zero channels, so a blend with swapped or missing
    // channels changes the result. The whole frame is returned for comparison.
    auto draw = [this](IParticle* p) {
        host.ClearFrame(0xFF102030u);
        p->Render(0);
        std::vector<u32> pixels;
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x) pixels.push_back(host.Frame().Pixel(x, y));
        return pixels;
    };
    // The two formats are 2 and 0, so 2 - second names the other one: 0 when second is 2, and 2
    // when it is 0.
    for (int second : {2, 0}) {
        SCOPED_TRACE(second);
        host.SetPixelFormat(second);
        // The reference comes from a factory that has drawn in this format only.
        const std::vector<u32> expected = draw(Emit(make()));
        host.SetPixelFormat(2 - second);
        IParticle* p = Emit(make());
        // Drawn for its effect on the factory's cache; the pixels are dropped. The later draw of
        // the same particle must not reuse a copy scaled under this first format.
        draw(p);
        host.SetPixelFormat(second);
        EXPECT_EQ(draw(p), expected);
    }
    host.SetPixelFormat(0);
}

// ---- Direct.

class RectangleTest : public SpecialDirectTest {
protected:
    // Built directly instead of through the module's creator, so the emitter has to be set by
    // hand. Ownership goes to the host: a test ends a factory early with ReleaseFactory and does
    // not delete it.
    CParticleRectangleFactory* Factory() {
        auto* f = new CParticleRectangleFactory("Rect", &host);
        host.OwnFactory(f);
        f->SetEmitter(&emitter);
        return f;
    }
    // Init runs before the particle joins the host. Tests change the quad settings first and then
    // make a particle, since the particle carries geometry values of its own, such as m_Y1 and
    // m_Y2.
    CParticleRectangle* Particle(CParticleRectangleFactory* f) {
        auto* p = static_cast<CParticleRectangle*>(f->CreateParticle());
        p->Init(0, 0);
        host.AddParticle(p);
        return p;
    }
    // SetValue takes an untyped address, so the caller's choice of this helper or SetInt decides
    // which bits arrive. A failed assertion leaves only the helper; the test itself runs on.
    static void Set(CParticleRectangleFactory* f, const char* name, float v) { ASSERT_TRUE(f->SetValue(name, &v)); }
    static void SetInt(CParticleRectangleFactory* f, const char* name, i32 v) { ASSERT_TRUE(f->SetValue(name, &v)); }
};

TEST_F(RectangleTest, QuadFlagsAndGeometry) {
    CParticleRectangleFactory* f = Factory();
    emitter.x = emitter.y = 0;
    Set(f, "QuadX", 0.8f);
    Set(f, "QuadX2", 0.2f);
    CParticleRectangle* p = Particle(f);
    // The edges come in reverse order: 0.8 x 100 = 80 and 0.2 x 100 = 20. Geometry sorts them, so
    // x is the smaller, 20, and the width is 80 - 20 = 60. The height is the whole drawing's.
    CParticleRectangle::Placement g = p->Geometry(100, 50);
    EXPECT_FLOAT_EQ(g.x, 20);
    EXPECT_FLOAT_EQ(g.w, 60);
    EXPECT_FLOAT_EQ(g.h, 50);
    // The host's record keeps the direction that Geometry drops: 0.2 - 0.8 = -0.6. The subtraction
    // is not exact in floats, hence the tolerance.
    EXPECT_NEAR(SpriteFixtureAccess::Describe(p).quadWidth, -0.6f, 1e-6f);

    // Only the integer 1 switches a flag on.
    const struct { bool asFloat; i32 i; float f; bool on; } flags[] = {
        {false, 1, 0, true}, {false, 2, 0, false}, {true, 0, 1.0f, false}};
    for (const auto& c : flags) {
        if (c.asFloat) Set(f, "XYSwitch", c.f); else SetInt(f, "XYSwitch", c.i);
        CParticleRectangle* q = Particle(f);
        // With the switch on, the horizontal extent is taken from the Y pair: 0.3 - 0.1 of 100
        // gives 20. With it off the X pair still gives 60, so the width alone tells which pair was
        // used.
        q->m_Y1 = 0.1f;
        q->m_Y2 = 0.3f;
        EXPECT_FLOAT_EQ(q->Geometry(100, 50).w, c.on ? 20.0f : 60.0f) << c.i << " " << c.f;
    }
    SetInt(f, "XYSwitch", 0);
    SetInt(f, "XInverse", 1);
    EXPECT_FLOAT_EQ(Particle(f)->Geometry(100, 50).x, 20);  // 1 - 0.8 and 1 - 0.2

    // An explicit size needs both; with AlignedCenter it is centred on the particle.
    Set(f, "RectangleWidth", 0.5f);
    // Only the width is set at this point, so the quad's own 60 still holds and not 0.5 x 100 =
    // 50.
    EXPECT_FLOAT_EQ(Particle(f)->Geometry(100, 50).w, 60);
    Set(f, "RectangleHeight", 0.5f);
    SetInt(f, "AlignedCenter", 1);
    // The centre is now 50 by 25 in a 100 x 50 drawing. A width of 50 around x = 50 starts at 50 -
    // 25 = 25, and cy is 0.5 x 50 = 25.
    emitter.x = emitter.y = 0.5f;
    g = Particle(f)->Geometry(100, 50);
    EXPECT_FLOAT_EQ(g.w, 50);
    EXPECT_FLOAT_EQ(g.x, 25);
    EXPECT_FLOAT_EQ(g.cy, 25);
}

TEST_F(RectangleTest, FullFrameFits) {
    ServeImage(u"wide.png", 8, 2, 0xFFFFFFFFu);  // ratio 4 on a 2:1 drawing
    CParticleRectangleFactory* f = Factory();
    ASSERT_TRUE(f->SetColorImageEx(u"wide.png", 0));
    SetInt(f, "FullFrame", 1);
    CParticleRectangle* p = Particle(f);
    // Mode 0 stretches to the drawing. Mode 1 fits inside it: 100 wide, 100 / 4 = 25 high, top at
    // (50 - 25) / 2 = 12.5. Mode 2 covers it: 50 high, 50 x 4 = 200 wide, left at (100 - 200) / 2
    // = -50. Another value, here 7, gives an empty rectangle.
    const struct { i32 mode; float x, y, w, h; } cases[] = {
        {0, 0, 0, 100, 50}, {1, 0, 12.5f, 100, 25}, {2, -50, 0, 200, 50}, {7, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        // The mode is changed after the particle was made, and the same particle answers for every
        // case: Geometry takes the mode from the factory at the time of the call.
        SetInt(f, "FullFrameStrechMode", c.mode);
        CParticleRectangle::Placement g = p->Geometry(100, 50);
        EXPECT_FLOAT_EQ(g.x, c.x) << c.mode;
        EXPECT_FLOAT_EQ(g.y, c.y) << c.mode;
        EXPECT_FLOAT_EQ(g.w, c.w) << c.mode;
        EXPECT_FLOAT_EQ(g.h, c.h) << c.mode;
    }
}

TEST_F(RectangleTest, FadeSpansStopAtOneSecond) {
    CParticleRectangleFactory* f = Factory();
    CParticleRectangle* p = Particle(f);
    // The defaults 0.2 and 0.8 would fade over 2000 ms of a 10000 ms life; the cap makes it 1000,
    // so ages 500 and 9500 both give 500 / 1000 = 0.5. With a life of 0 and an effect of 5000 ms
    // the span is 0.2 x 5000 = 1000, again 0.5 at 500. With neither there is nothing to fade
    // against and the result is 1.
    const struct { int life, age, duration; float a; } cases[] = {
        {10000, 500, 10000, 0.5f},   // fades in over 1000 ms, not 2000
        {10000, 9500, 10000, 0.5f},  // and out over the last 1000 ms
        {10000, 5000, 10000, 1.0f},
        {0, 500, 5000, 0.5f},        // a life of 0 fades over the effect duration
        {0, 500, 0, 1.0f},
        {0, 5400, 5000, 0.0f},       // past the effect's end: gone, never below 0
        {10000, 12000, 10000, 0.0f},
    };
    for (const auto& c : cases) {
        p->m_Life = c.life;
        p->m_Age = c.age;
        host.SetEffectDurationMs(c.duration);
        EXPECT_FLOAT_EQ(p->FadeFraction(), c.a) << c.life << " " << c.age;
        // The host receives an opacity of its own in the record, so its range is checked apart
        // from FadeFraction, also for ages past the end.
        const float opacity = SpriteFixtureAccess::Describe(p).opacity;
        EXPECT_GE(opacity, 0.0f) << c.life << " " << c.age;
        EXPECT_LE(opacity, 1.0f) << c.life << " " << c.age;
    }
}

TEST_F(RectangleTest, ColorImageViewsAndExtensions) {
    ServeImage(u"a.MPO", 4, 4, 0xFFFFFFFFu);
    ServeImage(u"a.mpo", 4, 4, 0xFFFFFFFFu);
    ServeImage(u"a.Mpo", 4, 4, 0xFFFFFFFFu);
    CParticleRectangleFactory* f = Factory();
    // Two views come either from the extension, in the spellings "MPO" and "mpo" alone, or from
    // mode 1 whatever the extension. "a.Mpo" appears twice to separate the two: one view in mode
    // 0, two in mode 1.
    const struct { const WCHAR* path; u32 mode; bool two; } cases[] = {
        {u"a.MPO", 0, true}, {u"a.mpo", 0, true}, {u"a.Mpo", 0, false}, {u"a.Mpo", 1, true}};
    for (const auto& c : cases) {
        // LoadedCount is a running total over the whole test, so each case measures its own loads
        // as a difference.
        int loaded = host.Images().LoadedCount();
        EXPECT_TRUE(f->SetColorImageEx(c.path, c.mode));
        EXPECT_EQ(host.Images().LoadedCount() - loaded, c.two ? 2 : 1) << WideToUtf8String(c.path);
        EXPECT_EQ(f->View2() != nullptr, c.two);
        EXPECT_EQ(f->ColorImageMode(), c.mode);
    }
    // NewFactoryDefaults gets true from a factory without an image; having a colour image turns
    // the answer round.
    EXPECT_FALSE(f->IsSizeTrackSimple());
    // "" and "(None)" change nothing; a missing file keeps its path and no view.
    EXPECT_FALSE(f->SetColorImageEx(u"", 0));
    EXPECT_FALSE(f->SetColorImageEx(u"(None)", 0));
    EXPECT_NE(f->View1(), nullptr);
    EXPECT_FALSE(f->SetColorImageEx(u"gone.png", 0));
    EXPECT_EQ(f->View1(), nullptr);
    EXPECT_EQ(WideToUtf8String(f->ColorPath().c_str()), "gone.png");
    // The failed call passed mode 0, yet the mode is still the 1 of the last load that worked.
    // Path and mode therefore need not belong to the same call after a failure.
    EXPECT_EQ(f->ColorImageMode(), 1u);
    // Both views of the earlier image were given back when the missing file took their place; none
    // is left held.
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
    // The "WExt" record: path and mode; "SetData" answers 1 whatever the load gave.
    ColorImageWExt record;
    std::memset(&record, 0, sizeof record);
    CopyPath260(record.path, u"a.Mpo");
    record.mode = 0;
    EXPECT_TRUE(f->SetData("SetColorImageWExt", &record));
    // The record's mode 0 arrived: "a.Mpo" in mode 0 has no second view, as in the table above.
    EXPECT_EQ(f->View2(), nullptr);
    EXPECT_TRUE(f->SetData("SetColorImage", const_cast<char*>("nothing.png")));
}

TEST_F(RectangleTest, OutputSizeReloadsOnlyOnANewSize) {
    ServeImage(u"a.png", 4, 4, 0xFFFFFFFFu);
    CParticleRectangleFactory* f = Factory();
    f->SetOutputSize(0, kW, kH);
    f->SetOutputSize(0, 100, 100);  // no view: size stored only
    ASSERT_TRUE(f->SetColorImageEx(u"a.png", 0));
    int loaded = host.Images().LoadedCount();
    // The size stored before the image was loaded already counts as the current one, so repeating
    // it must not load again.
    f->SetOutputSize(0, 100, 100);
    EXPECT_EQ(host.Images().LoadedCount(), loaded);
    f->SetOutputSize(0, 200, 100);
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 1);
    // The reload swaps the view instead of adding one: two loads so far, but one image still held.
    EXPECT_EQ(host.Images().OutstandingCount(), 1);
}

TEST_F(RectangleTest, FullFrameStretchIsCachedPerSizeAndNeverTinted) {
    ServeImage(u"a.png", 4, 4, 0xFFFFFFFFu);
    CParticleRectangleFactory* f = Factory();
    f->SetColorImageEx(u"a.png", 0);
    SetInt(f, "FullFrame", 1);
    Set(f, "FadeInEnd", 0);
    Set(f, "FadeOutStart", 1);
    CParticleRectangle* p = Particle(f);
    p->Render(0);
    // The second drawing at the same size has to find the first one's scaled copy; a count of 2
    // here would mean scaling again on each frame.
    p->Render(0);
    EXPECT_EQ(f->CachedImageCount(), 1u);
    EXPECT_GE(Red(10, 10), 253u);
    // A new frame size needs a scaled copy of its own. The one for the old size stays in the
    // cache, hence 2.
    ASSERT_TRUE(host.AllocateFrame(32, 16));
    p->Render(0);
    EXPECT_EQ(f->CachedImageCount(), 2u);
    // A tint goes to a copy: the cached image stays white.
    p->m_Color[1] = 0;
    p->m_Color[2] = 0;
    host.ClearFrame(0xFF000000u);
    p->Render(0);
    // The low 16 bits are green and blue, which the tint has set to 0; red, from m_Color[0], keeps
    // nearly its full value.
    EXPECT_EQ(Pixel(5, 5) & 0xFFFF, 0u);
    EXPECT_GE(Red(5, 5), 250u);
    // Asking for the size just drawn returns the entry that drawing used. The count checked below
    // stays at 2, so the call itself added nothing.
    CImageHolder* cached = f->GetScaledImage(f->View1(), 32, 16);
    ASSERT_NE(cached, nullptr);
    // Byte 0 is blue. Had the tint been applied to the cached image, this byte would be 0 and
    // every later drawing would start from the tinted colours.
    EXPECT_EQ(cached->GetBuffer()[0], 255);
    EXPECT_EQ(f->CachedImageCount(), 2u);
    EXPECT_EQ(f->GetScaledImage(nullptr, 32, 16), nullptr);
}

// A tinted full-frame rectangle is the cached copy, byte for byte, tinted
// and drawn: in both pixel-format families.
TEST_F(RectangleTest, FullFrameTintsAnExactCopyOfTheCachedImage) {
    // The frame's size, with every column and row unlike the one before.
    ServeImage(u"a.png", int(kW), int(kH), 0);
    std::vector<u32>& pixels = images.back()->pixels;
    // The OR keeps every pixel opaque whatever the product carries into the top byte, so the
    // drawing below does not depend on alpha.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | u32(i * 0x3b2f17u);
    const u8 colour[4] = {200, 60, 30, 255};
    for (int format : {0, 2}) {
        SCOPED_TRACE(format);
        host.SetPixelFormat(format);
        // A new factory for each format starts with an empty cache, which lets the count below be
        // exactly 1 in both passes.
        CParticleRectangleFactory* f = Factory();
        ASSERT_TRUE(f->SetColorImageEx(u"a.png", 0));
        SetInt(f, "FullFrame", 1);
        Set(f, "FadeInEnd", 0);
        Set(f, "FadeOutStart", 1);
        CParticleRectangle* p = Particle(f);
        std::memcpy(p->m_Color, colour, 4);
        host.ClearFrame(0xFF000000u);
        p->Render(0);
        // The same call that Render makes for its scaled image; a count of 1 afterwards shows that
        // this is the very image Render worked from.
        CImageHolder* cached = f->GetScaledImage(f->View1(), int(kW), int(kH));
        ASSERT_EQ(f->CachedImageCount(), 1u);
        std::vector<u32> copy(kW * kH);
        // The bytes are copied out first because the tint rewrites the buffer attached to the
        // sprite. Attaching the cached buffer itself would colour the factory's image.
        std::memcpy(copy.data(), cached->GetBuffer(), copy.size() * 4);
        CImageHolder sprite, target;
        sprite.SetFormat(cached->GetFormat());
        sprite.Attach(copy.data(), int(kW), int(kH), int(kW) * 4, 0);
        TintSpriteByColor(sprite, colour);
        // The target starts as the same opaque black that ClearFrame gave the frame, so the two
        // drawings blend over equal backgrounds.
        std::vector<u32> expected(kW * kH, 0xFF000000u);
        target.SetFormat(cached->GetFormat());
        target.Attach(expected.data(), int(kW), int(kH), int(kW) * 4, 0);
        target.DrawImage(sprite, 0, 0, 0, float(kW), float(kH), 255);
        // Mismatches are counted, so a failure gives one message instead of one for each pixel.
        int wrong = 0;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x) wrong += Pixel(x, y) != expected[y * kW + x];
        EXPECT_EQ(wrong, 0);
    }
    host.SetPixelFormat(0);
}

TEST_F(RectangleTest, ConcurrentDrawingsShareOneCachedCopy) {
    ServeImage(u"a.png", 64, 64, 0xFFFFFFFFu);
    CParticleRectangleFactory* f = Factory();
    f->SetColorImageEx(u"a.png", 0);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, and each thread writes only its own
    // slot, so the results need no lock. They are read after all threads are joined.
    std::vector<CImageHolder*> got(8, nullptr);
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] { got[k] = f->GetScaledImage(f->View1(), 20, 10); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(f->CachedImageCount(), 1u);
    for (CImageHolder* h : got) EXPECT_EQ(h, got[0]);
}

TEST_F(RectangleTest, CloneHasViewsAndACacheOfItsOwn) {
    ServeImage(u"a.mpo", 4, 4, 0xFFFFFFFFu);
    CParticleRectangleFactory* f = Factory();
    f->SetColorImageEx(u"a.mpo", 0);
    float key[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    f->m_QuadTrack.AddKey(0.5f, key);
    // Puts one scaled image in the original's cache, so that the 0 expected of the copy means the
    // cache was left out and not that both were empty.
    f->GetScaledImage(f->View1(), 10, 10);
    auto* copy = static_cast<CParticleRectangleFactory*>(f->Clone());
    ASSERT_NE(copy, nullptr);
    host.OwnFactory(copy);
    EXPECT_EQ(copy->CachedImageCount(), 0u);
    EXPECT_NE(copy->View2(), nullptr);
    EXPECT_EQ(copy->m_QuadTrack.GetKeyCount(), 1u);
    // A track cloned with its old owner would still point at the first factory, which is released
    // a few lines below.
    EXPECT_EQ(copy->m_QuadTrack.GetOwnerFactory(), static_cast<IParticleFactory2*>(copy));
    host.ReleaseFactory(f);
    EXPECT_NE(copy->View1(), nullptr);
    // Two held images are the copy's own pair of views; the original's pair went back with its
    // release.
    EXPECT_EQ(host.Images().OutstandingCount(), 2);
}

TEST_F(RectangleTest, SettingsRoundTripAndMissingAttributes) {
    ServeImage(u"c.png", 4, 4, 0xFFFFFFFFu);
    CParticleRectangleFactory* f = Factory();
    Set(f, "QuadX", 0.25f);
    Set(f, "Angle", 0.5f);
    SetInt(f, "XYSwitch", 1);
    SetInt(f, "FullFrameStrechMode", 2);
    f->SetColorImageEx(u"c.png", 0);
    float color[4] = {255, 0, 0, 255};
    // The key has to survive the round trip too: it is what makes keyframes come on in the loaded
    // factory.
    f->m_ColorTrack.AddKey(0, color);
    std::string text = Saved(f);
    EXPECT_NE(text.find("QuadY2=\"1.000000\" ColorImage=\"c.png\" ColorImageMode=\"0\" AlignedCenter=\"0\""),
              std::string::npos)
        << text;
    CParticleRectangleFactory* g = Factory();
    SpriteFixtureAccess::LoadSettingsText(g, text);
    EXPECT_EQ(Saved(g), text);
    EXPECT_NE(g->View1(), nullptr);
    EXPECT_EQ(g->IsKeyframeEnabled(), 1);
    u32 info[5];
    ASSERT_EQ(static_cast<IParticleFactoryClient*>(g)->GetStaticParticleInfo(info), 0);
    float angle;
    // The info block is five 32-bit words, some of which hold float bits: word 4 the angle, word 0
    // the centre's x. memcpy reads them without a cast between unrelated pointer types.
    std::memcpy(&angle, &info[4], sizeof angle);
    EXPECT_FLOAT_EQ(angle, 0.5f);

    // Loaded over a factory that already has settings, to show that missing attributes differ: the
    // quad's other edge reads 0, the fade limits read 0.2 and 0.8, and the image is kept.
    SpriteFixtureAccess::LoadSettingsText(g, "<Particle><ParticleAttribExt QuadX=\"0.5\"/></Particle>");
    EXPECT_FLOAT_EQ(g->m_QuadX, 0.5f);
    EXPECT_FLOAT_EQ(g->m_QuadX2, 0);
    EXPECT_FLOAT_EQ(g->m_FadeInEnd, 0.2f);
    EXPECT_FLOAT_EQ(g->m_FadeOutStart, 0.8f);
    EXPECT_NE(g->View1(), nullptr);  // no "ColorImage": the image stays
}

TEST_F(RectangleTest, DrawingRecordsTheRectangleAndHalvesStereoFrames) {
    ServeImage(u"a.png", 4, 2, 0xFF00FF00u);
    CParticleRectangleFactory* f = Factory();
    f->SetColorImageEx(u"a.png", 0);
    Set(f, "FadeInEnd", 0);
    Set(f, "FadeOutStart", 1);
    emitter.x = emitter.y = 0;
    CParticleRectangle* p = Particle(f);
    FrameRecord record;
    std::memset(&record, 0, sizeof record);
    void* pixels = nullptr;
    host.GetFrameBuffer(&pixels, &record.width, &record.height, &record.pitch);
    record.pixels = pixels;
    // Mode 3 splits the 64-pixel frame into two views of 32 pixels, and one call draws the
    // rectangle into both; pixels 16 and 48 are their middles.
    record.renderMode = 3;
    p->RenderToFrame(&record);
    EXPECT_GE((Pixel(16, 24) >> 8) & 0xFF, 253u);  // left half
    EXPECT_GE((Pixel(48, 24) >> 8) & 0xFF, 253u);  // right half
    u32 info[5];
    // The centre belongs to the last drawing, measured within one half: 32 / 2 = 16.
    static_cast<IParticleFactoryClient*>(f)->GetStaticParticleInfo(info);
    float cx;
    std::memcpy(&cx, &info[0], sizeof cx);
    EXPECT_FLOAT_EQ(cx, 16);
    DrawRecord r = SpriteFixtureAccess::Describe(p);
    EXPECT_FLOAT_EQ(r.crop[1], 0.25f);  // wider than high: the vertical inset
    EXPECT_FLOAT_EQ(r.crop[0], 0);
    std::memcpy(&cx, &info[0], sizeof cx);
    // Describe has recorded the rectangle anew since the last query, so the block must be read
    // again before its centre is compared.
    static_cast<IParticleFactoryClient*>(f)->GetStaticParticleInfo(info);
    std::memcpy(&cx, &info[0], sizeof cx);
    EXPECT_FLOAT_EQ(cx, 32);  // the host's route uses the whole frame width
    // Without a view the marker is drawn.
    f->SetColorImageEx(u"gone.png", 0);
    host.ClearFrame(0xFF000000u);
    p->Render(0);
    EXPECT_GT(Changed(), 0);
}

TEST_F(RectangleTest, ARectangleTooSmallToDrawIsStillRecorded) {
    ServeImage(u"a.png", 4, 2, 0xFF00FF00u);
    CParticleRectangleFactory* f = Factory();
    f->SetColorImageEx(u"a.png", 0);
    Set(f, "QuadX", 0.25f);
    Set(f, "QuadX2", 0.25f);  // no width
    emitter.x = emitter.y = 0;
    CParticleRectangle* p = Particle(f);
    // Nothing reaches the frame, but the position is still recorded, so a query after this call
    // gets the present rectangle and not an older one.
    p->Render(0);
    EXPECT_EQ(Changed(), 0);
    u32 info[5];
    static_cast<IParticleFactoryClient*>(f)->GetStaticParticleInfo(info);
    float cx;
    std::memcpy(&cx, &info[0], sizeof cx);
    EXPECT_FLOAT_EQ(cx, 16);  // 0.25 of the 64-pixel frame
}

TEST_F(RectangleTest, StereoEyesShiftByTheParallax) {
    ServeImage(u"a.png", 4, 4, 0xFF00FF00u);
    CParticleRectangleFactory* f = Factory();
    f->SetColorImageEx(u"a.png", 0);
    Set(f, "FadeInEnd", 0);
    Set(f, "FadeOutStart", 1);
    Set(f, "QuadX", 0.25f);
    Set(f, "QuadX2", 0.5f);
    emitter.x = emitter.y = 0;
    emitter.z = 1;
    emitter.depth = true;
    host.SetDepthRange(-1, 2);
    host.SetParallaxScale(2);  // depth 2 (z x far) gives 4 pixels
    CParticleRectangle* p = Particle(f);
    auto green = [this](u32 x) { return ((Pixel(x, 24) >> 8) & 0xFF) > 200; };
    // (render mode, pixel, lit): the quad spans pixels 16 to 31.
    const struct { int mode; u32 x; bool lit; } cases[] = {
        {1, 13, true}, {1, 29, false}, {2, 34, true}, {2, 18, false}, {0, 16, true}, {0, 33, false}};
    // The shift of 4 pixels goes left in mode 1, putting the quad at 12 to 27, and right in mode
    // 2, at 20 to 35. Each pair of probes takes one pixel inside the shifted quad and one outside
    // it.
    for (const auto& c : cases) {
        host.ClearFrame(0xFF000000u);
        p->Render(c.mode);
        EXPECT_EQ(green(c.x), c.lit) << c.mode << " " << c.x;
    }
}

// The area-average filter is for a view more than twice as wide as the
// drawn width before it is cut to whole pixels: a quad 19.6 pixels wide
// averages a 40-pixel view but not a 39-pixel one.
TEST_F(RectangleTest, AveragingFilterComparesWithTheUnroundedWidth) {
    // Twice 19.6 is 39.2, which lies between the two view widths. Had the width been cut to 19
    // first, the limit would be 38 and the 39-pixel view would be averaged as well.
    const struct { const WCHAR* path; int viewWidth; bool averaged; } cases[] = {
        {u"v39.png", 39, false}, {u"v40.png", 40, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewWidth);
        ServeImage(c.path, c.viewWidth, 4, 0);
        std::vector<u32>& pixels = images.back()->pixels;
        // White pixels alternate with coloured ones, so averaging neighbours gives clearly
        // different colours from picking single pixels.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 2) ? 0xFFFFFFFFu : 0xFF000000u | u32(i * 0x3b2f17u);
        CParticleRectangleFactory* f = Factory();
        ASSERT_TRUE(f->SetColorImageEx(c.path, 0));
        Set(f, "QuadX2", 19.6f / float(kW));
        Set(f, "FadeInEnd", 0);
        Set(f, "FadeOutStart", 1);
        emitter.x = emitter.y = 0;
        CParticleRectangle* p = Particle(f);
        ASSERT_GT(p->Geometry(float(kW), float(kH)).w, 19.5f);
        std::vector<u32> drawn[2];
        // The filter is detected by its effect: the same rectangle is drawn at quality levels 0
        // and 3, and the two frames differ just when averaging takes part.
        for (int quality : {0, 3}) {
            host.SetQualityLevel(quality);
            host.ClearFrame(0xFF000000u);
            p->Render(0);
            for (u32 y = 0; y < kH; ++y)
                for (u32 x = 0; x < kW; ++x) drawn[quality == 3].push_back(Pixel(x, y));
        }
        // Back to level 0 before the next case loads its image and makes its factory.
        host.SetQualityLevel(0);
        EXPECT_EQ(drawn[0] != drawn[1], c.averaged);
    }
}

TEST_F(RectangleTest, ParticleCloneSharesTheHandle) {
    host.SetMediaFolder(u"/m/");
    // Registered before the particle exists, because the particle looks its handle up when it is
    // made.
    int handle = host.RegisterHandleImage(u"/m/(None)", 4, 4);
    CParticleRectangleFactory* f = Factory();
    CParticleRectangle* p = Particle(f);
    EXPECT_EQ(p->m_ImageHandle, handle);
    IParticle* copy = p->Clone();
    // The copy counts as a user of its own: 2 while both live, 1 after its release, so the handle
    // outlasts whichever goes first.
    EXPECT_EQ(host.HandleUseCount(handle), 2);
    copy->Release();
    EXPECT_EQ(host.HandleUseCount(handle), 1);
}

}  // namespace
