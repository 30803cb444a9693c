// DrawImageStamps against the DrawImage calls it stands for, one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "ImageARGB.h"
#include "BandRunner.h"
#include "ImageAYUV.h"
#include "ImageHolder.h"

using ZORImageUtility::CImageARGB;
using ZORImageUtility::ImageStamp;

namespace {

// A sprite with transparent corners, a soft rim and random colours, or one
// colour throughout.
CImageARGB Sprite(int w, int h, std::mt19937& rng, bool oneColour) {
    CImageARGB s(w, h);
    const u32 colour = rng();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            u8* p = s.GetPixelPtr(x, y);
            const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
            const float d = std::sqrt(dx * dx + dy * dy) * 2;
            const u32 c = oneColour ? colour : u32(rng());
            p[0] = u8(c);
            p[1] = u8(c >> 8);
            p[2] = u8(c >> 16);
            p[3] = d >= 1 ? 0 : d > 0.7f ? u8(rng() % 40) : u8(rng());
        }
    return s;
}

void Noise(CImageARGB& image, std::mt19937& rng) {
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth() * 4; ++x) image.GetRow(y)[x] = u8(rng());
}

bool SameBytes(const CImageARGB& a, const CImageARGB& b) {
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetRow(y), b.GetRow(y), size_t(a.GetWidth()) * 4) != 0) return false;
    return true;
}

// Stamps along a jagged walk across and beyond the target, some at their own
// size, some resized, a few with arguments that draw nothing.
std::vector<ImageStamp> Walk(std::vector<CImageARGB>& sprites, int tw, int th, std::mt19937& rng) {
    std::vector<ImageStamp> stamps;
    float x = -40, y = float(rng() % th);
    const u8 opacities[] = {0, 1, 2, 40, 128, 254, 255};
    while (x < tw + 40) {
        CImageARGB* s = &sprites[rng() % sprites.size()];
        const float w = float(s->GetWidth()), h = float(s->GetHeight());
        ImageStamp st{s, x - w / 2.0f, y - h / 2.0f, w, h, opacities[rng() % 7]};
        const u32 roll = rng() % 40;
        if (roll == 0) st.w = w * 1.5f;  // resized
        if (roll == 1) st.h = h - 3;     // resized
        if (roll == 2) st.x = std::numeric_limits<float>::quiet_NaN();
        if (roll == 3) st.w = 0.4f;
        if (roll == 4) st.x += 0.5f;  // a position that rounds
        stamps.push_back(st);
        x += float(rng() % 3);
        y = std::clamp(y + float(int(rng() % 5) - 2) * 3.0f, -10.0f, float(th) + 10.0f);
    }
    return stamps;
}

}  // namespace

// Every mode, at every level, with clipped, resized and empty stamps in the
// run: the same bytes as the calls one by one.
TEST(ImageStamps, SameBytesAsOneDrawAfterAnother) {
    std::mt19937 rng(7);
    const int modes[] = {0, 1, 5, 7, 8, 3};
    for (int level : {0, 3, 5})
        for (int mode : modes)
            for (bool oneColour : {false, true}) {
                std::vector<CImageARGB> sprites;
                sprites.push_back(Sprite(21, 13, rng, oneColour));
                sprites.push_back(Sprite(8, 30, rng, oneColour));
                sprites.push_back(Sprite(3, 3, rng, oneColour));
                CImageARGB a(90, 50), b(90, 50);
                Noise(a, rng);
                std::memcpy(b.GetBuffer(), a.GetBuffer(), size_t(a.GetPitch()) * 50);
                a.SetSimdLevel(level);
                b.SetSimdLevel(level);
                const std::vector<ImageStamp> stamps = Walk(sprites, 90, 50, rng);
                for (const ImageStamp& s : stamps) a.DrawImage(*s.source, mode, s.x, s.y, s.w, s.h, s.opacity);
                b.DrawImageStamps(mode, stamps.data(), stamps.size());
                EXPECT_TRUE(SameBytes(a, b)) << "level " << level << " mode " << mode << " one colour " << oneColour;
            }
}

// Sources that are views of wider images (rows further apart than their
// pixels) or parts of the target itself, and positions and sizes that round,
// saturate or are not numbers: the same bytes as the calls one by one.
TEST(ImageStamps, ViewSourcesPartsOfTheTargetAndOddArguments) {
    std::mt19937 rng(21);
    const float inf = std::numeric_limits<float>::infinity();
    struct Odd {
        float dx, dy, x, y, w, h;  // offsets from a stamp at its own size; x, y, w, h replace when not 0
    };
    const Odd odd[] = {{0, 0, 0, 0, 0, 0},       {0.5f, -0.999f, 0, 0, 0, 0}, {0, 0, -1e9f, 0, 0, 0},
                       {0, 0, 0, 0, 3e9f, 0},    {0, 0, 0, 0, 0, -4},         {0, 0, inf, 0, 0, 0},
                       {0, 0, -2147483648.0f, 0, 0, 0}, {0, 0, 0, 0, 0, 2147483648.0f}};
    for (int level : {0, 3, 5})
        for (int mode : {0, 1, 7, 8}) {
            const int tw = 70, th = 40, pitch = (tw + 3) * 4;
            std::vector<u8> ba(size_t(pitch) * th), bb;
            for (u8& v : ba) v = u8(rng());
            bb = ba;
            CImageARGB a(ba.data(), tw, th, pitch), b(bb.data(), tw, th, pitch);
            a.SetSimdLevel(level);
            b.SetSimdLevel(level);
            // A sprite inside a wider image, and the same part of each target.
            CImageARGB wide = Sprite(29, 17, rng, false), inWide;
            wide.GetSubImage(inWide, 4, 2, 19, 13);
            CImageARGB partA, partB;
            a.GetSubImage(partA, 30, 10, 15, 11);
            b.GetSubImage(partB, 30, 10, 15, 11);
            std::vector<ImageStamp> sa, sb;
            for (int i = 0; i < 300; ++i) {
                const bool ownPart = i % 5 == 0;
                CImageARGB* source = ownPart ? &partA : &inWide;
                const float w = float(source->GetWidth()), h = float(source->GetHeight());
                const Odd& o = odd[rng() % (sizeof odd / sizeof odd[0])];
                ImageStamp st{source, float(int(rng() % 100) - 15) - w / 2 + o.dx, float(int(rng() % 70) - 15) - h / 2 + o.dy,
                              w, h, u8(rng() % 3 == 0 ? 255 : rng())};
                if (o.x != 0) st.x = o.x;
                if (o.y != 0) st.y = o.y;
                if (o.w != 0) st.w = o.w;
                if (o.h != 0) st.h = o.h;
                sa.push_back(st);
                st.source = ownPart ? &partB : &inWide;
                sb.push_back(st);
            }
            for (const ImageStamp& s : sb) b.DrawImage(*s.source, mode, s.x, s.y, s.w, s.h, s.opacity);
            a.DrawImageStamps(mode, sa.data(), sa.size());
            EXPECT_EQ(ba, bb) << "level " << level << " mode " << mode;
        }
}

// Bands on threads of their own, each started for the call.
class ThreadBands : public ZORImageUtility::CBandRunner {
public:
    explicit ThreadBands(int width) : width_(width) {}
    int Width() override { return width_; }
    void Run(int count, void (*band)(void*, int), void* context) override {
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) threads.emplace_back(band, context, i);
        for (std::thread& t : threads) t.join();
        runs += count;
    }
    int runs = 0;

private:
    int width_;
};

// Bands side by side give the bytes of the draws one by one, whatever the
// number of bands, also when there are more bands at once than rows.
TEST(ImageStamps, BandsSideBySide) {
    std::mt19937 rng(3);
    for (int width : {2, 3, 64}) {
        std::vector<CImageARGB> sprites;
        sprites.push_back(Sprite(40, 36, rng, false));
        sprites.push_back(Sprite(9, 9, rng, true));
        CImageARGB a(120, 100), b(120, 100);
        Noise(a, rng);
        std::memcpy(b.GetBuffer(), a.GetBuffer(), size_t(a.GetPitch()) * 100);
        const std::vector<ImageStamp> stamps = Walk(sprites, 120, 100, rng);
        for (const ImageStamp& s : stamps) a.DrawImage(*s.source, 0, s.x, s.y, s.w, s.h, s.opacity);
        ThreadBands bands(width);
        b.DrawImageStamps(0, stamps.data(), stamps.size(), &bands);
        EXPECT_TRUE(SameBytes(a, b)) << width;
        EXPECT_GT(bands.runs, 0) << width;
    }
}

// A view of a wider image: the stamps stay inside the view's rows.
TEST(ImageStamps, DrawsIntoAViewOnly) {
    std::mt19937 rng(11);
    std::vector<CImageARGB> sprites;
    sprites.push_back(Sprite(15, 15, rng, false));
    CImageARGB whole(60, 40), copy(60, 40);
    Noise(whole, rng);
    std::memcpy(copy.GetBuffer(), whole.GetBuffer(), size_t(whole.GetPitch()) * 40);
    CImageARGB a, b;
    whole.GetSubImage(a, 10, 5, 30, 20);
    copy.GetSubImage(b, 10, 5, 30, 20);
    const std::vector<ImageStamp> stamps = Walk(sprites, 30, 20, rng);
    for (const ImageStamp& s : stamps) a.DrawImage(*s.source, 0, s.x, s.y, s.w, s.h, s.opacity);
    b.DrawImageStamps(0, stamps.data(), stamps.size());
    EXPECT_TRUE(SameBytes(whole, copy));
}

// Through the holder, in both formats.
TEST(ImageStamps, HolderInBothFormats) {
    std::mt19937 rng(5);
    for (int format : {0, 1}) {
        std::vector<u32> pa(80 * 40), pb, sp(17 * 11);
        for (u32& v : pa) v = rng();
        pb = pa;
        for (u32& v : sp) v = rng();
        CImageHolder a, b, sprite;
        a.Attach(pa.data(), 80, 40, 320, 0);
        b.Attach(pb.data(), 80, 40, 320, 0);
        sprite.Attach(sp.data(), 17, 11, 68, 0);
        if (format == 1) {
            a.SetFormat(1);
            b.SetFormat(1);
            sprite.SetFormat(1);
        }
        std::vector<ImageHolderStamp> stamps;
        for (int i = 0; i < 120; ++i)
            stamps.push_back({&sprite, float(int(rng() % 100) - 20), float(int(rng() % 60) - 20), 17, 11,
                              u8(rng())});
        for (const ImageHolderStamp& s : stamps) a.DrawImage(*s.source, 7, s.x, s.y, s.w, s.h, s.opacity);
        b.DrawImageStamps(7, stamps.data(), stamps.size());
        EXPECT_EQ(std::memcmp(a.GetBuffer(), b.GetBuffer(), 320 * 40), 0) << "format " << format;
    }
}
