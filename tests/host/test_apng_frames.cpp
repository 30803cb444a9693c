// Animated PNG frames: the host's frame splitter against a hand-made
// animation (every dispose and blend operation), the module's decoder timing
// frames of unequal delays, and a bubble drawing the frame of its age.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "ApngFrames.h"
#include "ImageCodec.h"
#include "particles/SpriteFixture.h"
#include "special/ParticleBubble.h"
#include "support/TempFolder.h"
#include "WideString.h"

namespace {

using AnimatedPng::kBlendOver;
using AnimatedPng::kBlendSource;
using AnimatedPng::kDisposeBackground;
using AnimatedPng::kDisposeNone;
using AnimatedPng::kDisposePrevious;

const u32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu;
const u32 kHalfBlue = 0x800000FFu, kClear = 0;

ImageFiles::Image Pixels(int w, int h, std::vector<u32> colors) {
    ImageFiles::Image image;
    image.width = w;
    image.height = h;
    for (u32 c : colors) image.pixels.insert(image.pixels.end(), {u8(c), u8(c >> 8), u8(c >> 16), u8(c >> 24)});
    return image;
}

ApngFrames::EncodeFrame Frame(ImageFiles::Image image, u32 x, u32 y, u16 delay, u8 dispose, u8 blend) {
    ApngFrames::EncodeFrame f;
    f.image = std::move(image);
    f.x = x;
    f.y = y;
    f.delayNum = delay;
    f.delayDen = 10;
    f.dispose = dispose;
    f.blend = blend;
    return f;
}

// Four frames on a 4 x 4 canvas, 0.1 s, 0.3 s, 0.1 s and 0.5 s long:
//  0: opaque red everywhere (kept);
//  1: 2 x 2 at (1, 1) over it: blue, half-transparent blue, clear, green
//     (cleared to the background afterwards);
//  2: white at (0, 0) replacing what is there (the canvas before it comes back afterwards);
//  3: a clear pixel at (3, 3), replacing.
std::vector<u8> HandMade() {
    std::vector<u32> red(16, kRed);
    std::vector<ApngFrames::EncodeFrame> frames = {
        Frame(Pixels(4, 4, red), 0, 0, 1, kDisposeNone, kBlendSource),
        Frame(Pixels(2, 2, {kBlue, kHalfBlue, kClear, kGreen}), 1, 1, 3, kDisposeBackground, kBlendOver),
        Frame(Pixels(1, 1, {kWhite}), 0, 0, 1, kDisposePrevious, kBlendSource),
        Frame(Pixels(1, 1, {kClear}), 3, 3, 5, kDisposeNone, kBlendSource),
    };
    std::vector<u8> out;
    EXPECT_TRUE(ApngFrames::EncodeApng(frames, 4, 4, out));
    return out;
}

u32 At(const ImageFiles::Image& image, int x, int y) {
    const u8* p = &image.pixels[size_t(y * image.width + x) * 4];
    return u32(p[3]) << 24 | u32(p[2]) << 16 | u32(p[1]) << 8 | p[0];
}

TEST(ApngFramesTest, FramesAreComposedWithTheirDisposeAndBlend) {
    const std::vector<u8> file = HandMade();
    // Expected canvases, row by row.
    const u32 R = kRed, W = kWhite, B = kBlue, G = kGreen, C = kClear;
    const u32 M = 0xFF7F0080u;  // half blue over red
    const std::vector<std::vector<u32>> expected = {
        {R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R},
        {R, R, R, R, R, B, M, R, R, R, G, R, R, R, R, R},
        {W, R, R, R, R, C, C, R, R, C, C, R, R, R, R, R},
        {R, R, R, R, R, C, C, R, R, C, C, R, R, R, R, C},
    };
    ApngFrames::Composer inOrder;
    ASSERT_TRUE(inOrder.Load(file));
    ASSERT_EQ(inOrder.FrameCount(), 4u);
    for (size_t k : {0, 1, 2, 3, 1, 3, 0}) {  // in order, then back and forth
        ImageFiles::Image alone, composed;
        ASSERT_TRUE(ApngFrames::DecodeFrame(file.data(), file.size(), k, alone)) << k;
        ASSERT_TRUE(inOrder.Frame(k, composed)) << k;
        EXPECT_EQ(alone.pixels, composed.pixels) << k;
        ASSERT_EQ(alone.width, 4);
        for (int i = 0; i < 16; ++i) {
            const u32 got = At(alone, i % 4, i / 4), want = expected[k][size_t(i)];
            if (want == M) {
                // Rounding of the half-transparent blend: within one step.
                for (int shift = 0; shift < 32; shift += 8)
                    EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 1) << k << " " << i;
            } else {
                EXPECT_EQ(got, want) << "frame " << k << " pixel " << i;
            }
        }
    }
    ImageFiles::Image none;
    EXPECT_FALSE(inOrder.Frame(4, none));
}

TEST(ApngFramesTest, DamagedAnimationsGiveNoFrame) {
    std::vector<u8> file = HandMade();
    ImageFiles::Image out;
    // A frame region beyond the canvas.
    std::vector<ApngFrames::EncodeFrame> outside = {
        Frame(Pixels(2, 2, {kRed, kRed, kRed, kRed}), 0, 0, 1, kDisposeNone, kBlendSource),
        Frame(Pixels(2, 2, {kRed, kRed, kRed, kRed}), 1, 1, 1, kDisposeNone, kBlendSource),
    };
    std::vector<u8> bad;
    ASSERT_TRUE(ApngFrames::EncodeApng(outside, 2, 2, bad));
    EXPECT_TRUE(ApngFrames::DecodeFrame(bad.data(), bad.size(), 0, out));
    EXPECT_FALSE(ApngFrames::DecodeFrame(bad.data(), bad.size(), 1, out));
    // Cut short: the frames before the cut still decode, the rest do not.
    for (size_t cut = 8; cut < file.size(); cut += 7) {
        AnimatedPng::Structure s;
        AnimatedPng::ReadMemory(file.data(), cut, s);
        for (size_t k = 0; k < 5; ++k) ApngFrames::DecodeFrame(file.data(), cut, k, out);
    }
    EXPECT_FALSE(ApngFrames::DecodeFrame(file.data(), 20, 0, out));
    EXPECT_FALSE(ApngFrames::DecodeFrame(nullptr, 0, 0, out));
}

class ApngDecoderTest : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        const std::vector<u8> file = HandMade();
        path = (temp.Path() / "spin.png").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
        wide = Utf8ToWideString(path.c_str());
    }
    TempFolder temp{"apng_"};
    std::string path;
    WString wide;
};

TEST_F(ApngDecoderTest, TheFrameShownIsTheOneWhoseDelaySpanHoldsThePoint) {
    IAnimatedImageDecoder* decoder = CreateAnimatedImageDecoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->IsAnimated(wide.c_str()));
    decoder->Open(wide.c_str());
    ASSERT_EQ(decoder->GetFrameCount(), 4);
    // Spans 0-0.1, 0.1-0.4, 0.4-0.5, 0.5-1.0 of the whole second.
    const struct {
        float at;
        int frame;
    } cases[] = {{0.0f, 0}, {0.05f, 0}, {0.099f, 0}, {0.101f, 1}, {0.39f, 1}, {0.41f, 2},
                 {0.49f, 2}, {0.51f, 3}, {0.99f, 3}, {1.0f, 3}, {-1.0f, 0}};
    for (const auto& c : cases) EXPECT_EQ(decoder->FrameAtPosition(c.at), c.frame) << c.at;

    // Drawing threads ask while the host's thread opens the image again.
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!done.load()) {
                const int k = decoder->FrameAtPosition(0.45f);
                EXPECT_TRUE(k == 2 || k == 0);
            }
        });
    for (int k = 0; k < 50; ++k) decoder->Open(wide.c_str());
    done = true;
    for (std::thread& t : readers) t.join();
    decoder->Release();
}

TEST_F(ApngDecoderTest, ABubbleDrawsTheComposedFrameOfItsAge) {
    IParticleFactory2* f = CreateAttachedFactory(emitter, "Bubble", "Bubble");
    for (const char* name : {"Speed", "SizeVariation", "Acceleration", "WavePeriod", "FadeInEnd"}) SetFloat(f, name, 0);
    SetFloat(f, "Size", 50.0f);
    SetFloat(f, "Life", 0);  // no fades
    host.SetFrameAspectFactor(1.0f);
    std::vector<WCHAR> text(wide.begin(), wide.end());
    text.push_back(0);
    ASSERT_TRUE(f->SetData("SetAnimationImageW", text.data()));
    CFrameStrip& sequence = static_cast<CParticleBubbleFactory*>(f)->Sequence();
    ASSERT_TRUE(sequence.IsAnimatedSource());
    ASSERT_EQ(sequence.Names().size(), 4u);
    f->Update(0);
    IParticle* p = Emit(f);
    // The sprite covers the frame's centre with the canvas's top-left pixel
    // region scaled up: frame 2 shows white there, the others red.
    const struct {
        int age;
        u32 topLeft;
    } cases[] = {{50, kRed}, {450, kWhite}, {700, kRed}, {1450, kWhite}};
    for (const auto& c : cases) {
        host.ClearFrame(0xFF000000u);
        static_cast<CParticleBubble*>(p)->m_Age = c.age;
        p->Render(0);
        // The sprite is 32 x 24 pixels centred at (32, 24); its top-left
        // pixel is the canvas's, the scaling blurs the rest.
        const u32 rgb = Rgb(16, 12);
        EXPECT_GT(rgb >> 16, 0xF0u) << c.age;
        if (c.topLeft == kWhite)
            EXPECT_GT(rgb >> 8 & 0xFF, 0xF0u) << c.age;
        else
            EXPECT_LT(rgb >> 8 & 0xFF, 0x10u) << c.age;
    }
    // The three frames shown were decoded by the host from the file, each once.
    EXPECT_EQ(host.Images().LoadedCount(), 3);
}

}  // namespace
