// Sprite drawing through the host: a small hand-made image drawn into the
// frame in every render mode and both pixel-format families, tint, fade,
// depth, the draw record and the static-particle information, and dynamic
// images.
#include <algorithm>
#include <string>
#include <vector>

#include "particles/SpriteFixture.h"

namespace {

constexpr u32 kRed = 0xFFFF0000u;
constexpr u32 kBlue = 0xFF0000FFu;
constexpr u32 kGreen = 0xFF00FF00u;

class SpriteDrawingTest : public SpriteFixture {
protected:
    // A still spring of size 12.5 (8 pixels on the 64-wide frame) that never
    // fades and never dies.
    IParticleFactory2* StillSpring() {
        IParticleFactory2* f = Spring();
        SetFloat(f, "Speed", 0);
        SetFloat(f, "Acceleration", 0);
        SetFloat(f, "Size", 12.5f);
        SetFloat(f, "Life", 0);
        return f;
    }
    // A frame pixel's colour bytes for a B,G,R,A colour in the frame's format.
    u32 InFormat(u32 argb, int format) {
        if (format < 2) return argb & 0x00FFFFFFu;
        TestImage* one = MakeImage(1, 1, argb);
        one->holder.SetFormat(1);
        u32 v;
        std::memcpy(&v, one->holder.GetBuffer(), 4);
        return v & 0x00FFFFFFu;
    }
    // Each colour byte within 2 of the expected one (blends round).
    ::testing::AssertionResult Near(u32 x, u32 y, u32 expected) {
        u32 got = Rgb(x, y);
        for (int shift = 0; shift < 24; shift += 8) {
            int a = int((got >> shift) & 0xFF), b = int((expected >> shift) & 0xFF);
            if (a - b > 2 || b - a > 2)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << got
                                                     << ", expected " << expected;
        }
        return ::testing::AssertionSuccess();
    }
    void Draw(IParticle* p, int mode, u32 background = 0xFF000000u) {
        host.ClearFrame(background);
        p->Render(mode);
        EXPECT_TRUE(host.Frame().PaddingIntact());
    }
};

struct ModeCase {
    int format, mode;
    bool depth;
    std::vector<std::pair<u32, u32>> red, clear;  // pixels that must or must not be drawn
};

TEST_F(SpriteDrawingTest, RenderModesAndPixelFormats) {
    ServeImage(u"red.png", 4, 4, kRed);
    const ModeCase cases[] = {
        // One view: the 8 x 8 sprite centred on (32, 24).
        {0, 0, false, {{28, 20}, {32, 24}, {35, 27}}, {{27, 24}, {36, 24}, {32, 19}, {32, 28}}},
        {1, 0, false, {{28, 20}, {35, 27}}, {{27, 24}, {36, 24}}},
        {2, 0, false, {{28, 20}, {35, 27}}, {{27, 24}, {36, 24}}},
        {3, 0, false, {{28, 20}, {35, 27}}, {{27, 24}, {36, 24}}},
        // Mode 1 without depth: the left-eye view over the whole frame.
        {0, 1, false, {{32, 24}}, {{27, 24}, {36, 24}}},
        // Mode 3: each half 32 wide, the sprite 4 x 8 at x 16 in both.
        {0, 3, false, {{16, 24}, {48, 24}, {14, 20}}, {{32, 24}, {13, 24}, {18, 24}, {50, 24}}},
        {2, 3, false, {{16, 24}, {48, 24}}, {{32, 24}}},
        // Depth on, z 0.5: parallax 10 pixels and 7 x 7 sprites; mode 1 draws
        // at x - d only, mode 2 at x + d only, mode 3 both.
        {0, 1, true, {{22, 24}}, {{32, 24}, {42, 24}}},
        {0, 2, true, {{42, 24}}, {{32, 24}, {22, 24}}},
        {3, 2, true, {{42, 24}}, {{22, 24}}},
    };
    host.SetDepthRange(-20, 20);
    host.SetParallaxScale(1.0f);
    for (const ModeCase& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " mode " + std::to_string(c.mode) +
                     (c.depth ? " depth" : ""));
        host.SetPixelFormat(c.format);
        emitter->depth = c.depth;
        emitter->z = c.depth ? 0.5f : 0.0f;
        IParticleFactory2* f = StillSpring();
        ASSERT_TRUE(AddImage(f, "red.png"));
        IParticle* p = Emit(f);
        u32 background = c.format < 2 ? 0xFF000000u : (0xFF000000u | InFormat(0xFF000000u, c.format));
        Draw(p, c.mode, background);
        u32 red = InFormat(kRed, c.format);
        for (auto xy : c.red) EXPECT_TRUE(Near(xy.first, xy.second, red));
        for (auto xy : c.clear)
            EXPECT_EQ(Rgb(xy.first, xy.second), background & 0x00FFFFFFu) << xy.first << "," << xy.second;
    }
}

TEST_F(SpriteDrawingTest, AlphaIsWrittenOnlyInFormatsOneAndThree) {
    ServeImage(u"red.png", 4, 4, kRed);
    for (int format = 0; format < 4; ++format) {
        host.SetPixelFormat(format);
        IParticleFactory2* f = StillSpring();
        AddImage(f, "red.png");
        IParticle* p = Emit(f);
        Draw(p, 0, 0x00000000u);
        u32 alpha = host.Frame().Pixel(32, 24) >> 24;
        EXPECT_EQ(alpha, (format == 1 || format == 3) ? 255u : 0u) << format;
    }
}

TEST_F(SpriteDrawingTest, AlignedCenterOffMakesThePositionTheTopLeftCorner) {
    ServeImage(u"red.png", 4, 4, kRed);
    IParticleFactory2* f = StillSpring();
    SetInt(f, "AlignedCenter", 0);
    AddImage(f, "red.png");
    Draw(Emit(f), 0);
    EXPECT_TRUE(Near(32, 24, kRed));
    EXPECT_TRUE(Near(39, 31, kRed));
    EXPECT_EQ(Rgb(31, 23), 0u);
    EXPECT_EQ(Rgb(40, 32), 0u);
    EXPECT_EQ(CountNot(0), 64);
}

TEST_F(SpriteDrawingTest, DepthShrinksAndGrowsTheSprite) {
    ServeImage(u"red.png", 4, 4, kRed);
    emitter->depth = true;
    struct {
        float z;
        int pixels;
    } cases[] = {{0, 64}, {1.25f, 36}, {100, 0}, {-100, 0}};  // -100: 0.125 + 2 > 2 draws nothing
    for (const auto& c : cases) {
        emitter->z = c.z;
        IParticleFactory2* f = StillSpring();
        AddImage(f, "red.png");
        Draw(Emit(f), 0);
        EXPECT_EQ(CountNot(0), c.pixels) << c.z;
    }
}

TEST_F(SpriteDrawingTest, SizeIsCappedAtTwoFrameWidths) {
    ServeImage(u"red.png", 4, 4, kRed);
    for (float size : {200.0f, 300.0f}) {
        IParticleFactory2* f = StillSpring();
        SetFloat(f, "Size", size);
        AddImage(f, "red.png");
        Draw(Emit(f), 0);
        EXPECT_EQ(CountNot(0), int(kFrameWidth * kFrameHeight)) << size;
        u32 info[5];
        MakeStatic(f);
        ASSERT_EQ(Client(f)->GetStaticParticleInfo(info), 0);
        float width;
        std::memcpy(&width, &info[2], sizeof width);
        EXPECT_FLOAT_EQ(width, 128.0f) << size;
    }
}

TEST_F(SpriteDrawingTest, AdditiveAlphaAddsAndWritesOpaqueAlpha) {
    ServeImage(u"red.png", 4, 4, kRed);
    for (int format : {0, 1}) {
        host.SetPixelFormat(format);
        IParticleFactory2* f = StillSpring();
        SetInt(f, "AdditiveAlpha", 1);
        AddImage(f, "red.png");
        Draw(Emit(f), 0, 0x00404040u);
        EXPECT_TRUE(Near(32, 24, 0x00FF4040u)) << format;
        EXPECT_EQ(host.Frame().Pixel(32, 24) >> 24, format == 1 ? 255u : 0u) << format;
    }
}

TEST_F(SpriteDrawingTest, TintGivesDarkPixelsADimmedCopyOfTheColour) {
    ServeImage(u"grey.png", 4, 4, 0xFF505050u);
    IParticleFactory2* f = StillSpring();
    SetFloat(f, "Life", 5000);
    SetFloat(f, "FadeInEnd", 0);
    SetFloat(f, "FadeOutStart", 1);
    AddImage(f, "grey.png");
    float red[4] = {255, 0, 0, 255};
    Client(f)->AddKey("LK-Color", 0, red);
    Draw(Emit(f), 0);
    // Modulated to (0, 0, 80), dark, so it becomes 99 x 256 / 256 of red.
    EXPECT_TRUE(Near(32, 24, 0x00630000u));
}

TEST_F(SpriteDrawingTest, FadeRampsOverTheLife) {
    host.SetFrameDurationMs(100);
    ServeImage(u"red.png", 4, 4, kRed);
    struct {
        float life, fadeIn, fadeOut;
        std::vector<std::pair<int, float>> opacityAtAge;
    } cases[] = {
        {5000, 0.2f, 0.8f, {{0, 0.0f}, {500, 0.5f}, {1000, 1.0f}, {4000, 1.0f}, {4500, 0.5f}}},
        {10000, 0.2f, 0.8f, {{500, 0.5f}, {1000, 1.0f}}},  // the fade-in is capped at 1000 ms
        {0, 0.2f, 0.8f, {{0, 1.0f}, {500, 1.0f}}},
    };
    for (const auto& c : cases) {
        IParticleFactory2* f = StillSpring();
        SetFloat(f, "Life", c.life);
        SetFloat(f, "LifeVariation", 0);
        SetFloat(f, "FadeInEnd", c.fadeIn);
        SetFloat(f, "FadeOutStart", c.fadeOut);
        AddImage(f, "red.png");
        IParticle* p = Emit(f);
        int age = 0;
        for (const auto& step : c.opacityAtAge) {
            for (; age < step.first; age += 100) p->Update();
            EXPECT_NEAR(Describe(p).opacity, step.second, 1e-6f) << c.life << " at " << step.first;
        }
        // The drawn alpha at half the ramp is 127.
        if (c.life == 5000) {
            host.ClearFrame(0x00000000u);
            host.SetPixelFormat(1);
            p->Render(0);
            host.SetPixelFormat(0);
            EXPECT_NEAR(double(host.Frame().Pixel(32, 24) >> 24), 127.0, 1.0);
        }
    }
}

TEST_F(SpriteDrawingTest, DrawRecordAndStaticParticleInfo) {
    ServeImage(u"red.png", 4, 4, kRed);
    int handle = host.RegisterHandleImage(u"red.png", 4, 4);
    IParticleFactory2* f = StillSpring();
    MakeStatic(f);
    SetFloat(f, "Angle", 0.25f);
    AddImage(f, "red.png");
    IParticle* p = Emit(f);
    EXPECT_EQ(host.LastHandleRequest().one, 1);
    EXPECT_EQ(host.LastHandleRequest().kind, 0);
    DrawRecord r = Describe(p);
    EXPECT_FLOAT_EQ(r.x, 0.5f);
    EXPECT_FLOAT_EQ(r.y, 0.5f);
    EXPECT_FLOAT_EQ(r.size, 0.125f);
    EXPECT_EQ(r.imageHandle, handle);
    EXPECT_EQ(r.alignedCenter, 1u);
    EXPECT_EQ(r.visible, 1u);
    EXPECT_EQ(r.one, 1u);
    EXPECT_FLOAT_EQ(r.color[3], 1.0f);
    EXPECT_FLOAT_EQ(r.opacity, 1.0f);

    ASSERT_TRUE(f->IsSingleStaticParticle());
    u32 info[5];
    ASSERT_EQ(Client(f)->GetStaticParticleInfo(info), 0);
    float v[4];
    std::memcpy(v, info, sizeof v);
    EXPECT_FLOAT_EQ(v[0], 32.0f);  // centre x, y
    EXPECT_FLOAT_EQ(v[1], 24.0f);
    EXPECT_FLOAT_EQ(v[2], 8.0f);   // width, height
    EXPECT_FLOAT_EQ(v[3], 8.0f);

    // With depth on the record's size shrinks by z / 50.
    emitter->depth = true;
    emitter->z = 1.0f;
    IParticle* q = Emit(f);
    EXPECT_FLOAT_EQ(Describe(q).size, 0.125f - 0.02f);
    emitter->visible = 0;
    EXPECT_EQ(Describe(q).visible, 0u);
    Draw(q, 0);
    EXPECT_EQ(CountNot(0), 0);  // an invisible emitter's particles draw nothing
}

TEST_F(SpriteDrawingTest, WithoutImagesTheMarkerBlockIsDrawn) {
    IParticleFactory2* f = StillSpring();
    IParticle* p = Emit(f);
    Draw(p, 0);
    EXPECT_EQ(CountNot(0), 36);
    EXPECT_EQ(Describe(p).imageHandle, -1);
}

TEST_F(SpriteDrawingTest, DynamicImagesShowWhatTheHostWroteLast) {
    std::vector<u32> buffer(16, kBlue);
    DynamicImageData data = {3, 0, buffer.data(), 4, 4, 16};
    for (int format : {0, 2}) {
        SCOPED_TRACE(format);
        host.SetPixelFormat(format);
        std::fill(buffer.begin(), buffer.end(), kBlue);
        IParticleFactory2* f = StillSpring();
        // The entry may name the slot before the host fills it.
        ASSERT_TRUE(AddImage(f, "MOX_DYNAMIC_IMAGE_3"));
        EXPECT_EQ(Client(f)->GetImageCount(), 1);
        ASSERT_TRUE(f->SetValue("DynamicImage", &data));
        IParticle* p = Emit(f);
        u32 background = format < 2 ? 0xFF000000u : (0xFF000000u | InFormat(0xFF000000u, format));
        Draw(p, 0, background);
        EXPECT_TRUE(Near(32, 24, InFormat(kBlue, format)));
        // The host rewrites its buffer: the next draw shows the new pixels,
        // in the AYUV formats too.
        std::fill(buffer.begin(), buffer.end(), kGreen);
        Draw(p, 0, background);
        EXPECT_TRUE(Near(32, 24, InFormat(kGreen, format)));

        // A copy refers to the same host buffer through holders of its own.
        IParticleFactory2* copy = f->Clone();
        host.OwnFactory(copy);
        host.ReleaseFactory(f);
        IParticle* q = Emit(copy);
        Draw(q, 0, background);
        EXPECT_TRUE(Near(32, 24, InFormat(kGreen, format)));
    }
}

TEST_F(SpriteDrawingTest, DynamicImagePathsAndSlots) {
    IParticleFactory2* f = StillSpring();
    int notes = host.NotifyCount();
    const char* none[] = {"MOX_DYNAMIC_IMAGE_0", "MOX_DYNAMIC_IMAGE_11", "MOX_DYNAMIC_IMAGE_",
                          "MOX_DYNAMIC_IMAGE", "mox_dynamic_image_3"};
    for (const char* path : none) EXPECT_TRUE(AddImage(f, path)) << path;  // the command always answers 1
    EXPECT_EQ(Client(f)->GetImageCount(), 0);
    EXPECT_EQ(host.NotifyCount(), notes + 5);
    EXPECT_TRUE(AddImage(f, "MOX_DYNAMIC_IMAGE-7"));
    EXPECT_TRUE(AddImage(f, "MOX_DYNAMIC_IMAGE_ 10"));
    EXPECT_EQ(Client(f)->GetImageCount(), 2);
    DynamicImageData outside = {11, 0, nullptr, 4, 4, 16};
    EXPECT_TRUE(f->SetValue("DynamicImage", &outside));
    // A dynamic path is not a file: nothing was loaded through the host.
    EXPECT_EQ(host.Images().LoadedCount(), 0);
}

}  // namespace

// Resized and tinted sprites come from the factory's draw cache and are drawn
// at the frame's level; a dynamic image is resized and tinted at every draw
// at level 1, as the plain path does. Every draw, at every level, with the
// copies made, found and found tinted, gives the plain path's frame.
TEST_F(SpriteDrawingTest, CachedSpritesAtEveryLevelDrawThePlainFrame) {
    std::vector<u32> buffer(10 * 10);
    for (size_t i = 0; i < buffer.size(); ++i) {
        const u32 a = i % 7 == 0 ? 0 : u32(40 + 20 * (i % 11));
        buffer[i] = a << 24 | (i % 3 == 0 ? 0x00403020u : u32(i * 0x0a0b0cu) & 0x00FFFFFFu);
    }
    TestImage* file = ServeImage(u"soft.png", 10, 10, 0);
    std::copy(buffer.begin(), buffer.end(), file->pixels.begin());  // the holder keeps its buffer
    DynamicImageData data = {2, 0, buffer.data(), 10, 10, 40};
    auto noise = [this] {
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x) host.Frame().SetPixel(x, y, 0xFF000000u | (x * 0x050301u + y * 0x0b0007u));
    };
    float colour[4] = {230, 120, 40, 200};
    auto factory = [&](bool dynamic, int additive) {
        IParticleFactory2* f = StillSpring();
        SetFloat(f, "Life", 5000);
        SetFloat(f, "FadeInEnd", 0);
        SetFloat(f, "FadeOutStart", 1);
        SetInt(f, "AdditiveAlpha", additive);
        if (dynamic) {
            EXPECT_TRUE(f->SetValue("DynamicImage", &data));
            EXPECT_TRUE(AddImage(f, "MOX_DYNAMIC_IMAGE_2"));
        } else {
            EXPECT_TRUE(AddImage(f, "soft.png"));
        }
        Client(f)->AddKey("LK-Color", 0, colour);
        return f;
    };
    // A sprite inside the frame and one cut by its left edge.
    auto particles = [&](IParticleFactory2* f) {
        std::vector<IParticle*> out;
        for (float x : {0.5f, 0.03f}) {
            emitter->x = x;
            out.push_back(Emit(f));
        }
        return out;
    };
    auto frame = [&](const std::vector<IParticle*>& ps) {
        noise();
        for (IParticle* p : ps) {
            p->Update();
            p->Render(0);
        }
        std::vector<u32> pixels;
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x) pixels.push_back(host.Frame().Pixel(x, y));
        return pixels;
    };
    for (int format : {0, 1, 2, 3})
        for (int additive : {0, 1}) {
            host.SetPixelFormat(format);
            host.SetSimdLevel(1);
            const std::vector<u32> plain = frame(particles(factory(true, additive)));
            for (int level : {1, 3, 5}) {
                host.SetSimdLevel(level);
                const std::vector<IParticle*> ps = particles(factory(false, additive));
                for (int draw = 0; draw < 3; ++draw)
                    ASSERT_EQ(frame(ps), plain) << "format " << format << ", additive " << additive << ", level "
                                                << level << ", draw " << draw;
            }
        }
}
