// Fixtures of the mask and rectangle kinds. SpecialHostTest drives the built
// module through the reference host (SpriteFixture); SpecialDirectTest makes
// the kinds' objects directly over a ReferenceHost with a 64 x 48 frame in
// pixel format 0 cleared to opaque black, a pixel aspect of 1, 40 ms frames
// and the random source scripted to 0.5, so internals can be read.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ImageARGB.h"
#include "IEffectHost.h"
#include "Sinks.h"
#include "particles/SpriteFixture.h"

// An effect object that keeps a copy of what it was handed.
class RecordingEffect : public IEffectHostEffect {
public:
    int answer = 0;
    int calls = 0;
    i32 kind = 0;
    u64 context = 0;
    std::vector<u8> record;  // the bytes of the kind's record
    size_t recordSize = 0;
    int Apply(EffectDrawRequest* request, u64 value) override {
        ++calls;
        kind = request->kind;
        context = value;
        const u8* bytes = static_cast<const u8*>(request->record);
        record.assign(bytes, bytes + recordSize);
        return answer;
    }
};

// Collects the debugger output while it lives.
class DebugCapture {
public:
    DebugCapture() {
        Text().clear();
        SetDebugOutputSink(&Collect);
    }
    ~DebugCapture() { SetDebugOutputSink(nullptr); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    static std::string& Text() {
        static std::string text;
        return text;
    }

private:
    static void Collect(const char* text) { Text() += text; }
};

// SpriteFixture's helpers are protected; this opens the static ones.
class SpriteFixtureAccess : public SpriteFixture {
public:
    using SpriteFixture::LoadSettingsText;
    using SpriteFixture::SavedSettings;
    using SpriteFixture::WrittenText;
    using SpriteFixture::Describe;
};

class SpecialDirectTest : public ::testing::Test {
protected:
    static constexpr u32 kW = 64, kH = 48;
    void SetUp() override {
        ASSERT_TRUE(host.AllocateFrame(kW, kH));
        host.ClearFrame(0xFF000000u);
        host.SetFrameAspectFactor(1.0f);
        host.Random().Script({0.5f});
    }
    void TearDown() override { host.ReleaseAll(); }

    // A served colour image of one colour (0xAARRGGBB).
    CImageHolder* ServeImage(const WCHAR* path, int width, int height, u32 color) {
        images.emplace_back(new TestImage);
        TestImage* image = images.back().get();
        image->width = width;
        image->height = height;
        image->pixels.assign(size_t(width) * height, color);
        image->holder.Attach(image->pixels.data(), width, height, width * 4, 0);
        host.Images().ServeImage(path, &image->holder);
        return &image->holder;
    }
    // A served mask whose every pixel has red (and green, blue) = level.
    void ServeMask(const WCHAR* path, u8 level) {
        masks.emplace_back(new ZORImageUtility::CImageARGB(4, 4));
        masks.back()->FillColor(level, level, level);
        host.Images().ServeMaskImage(path, masks.back().get());
    }
    u32 Pixel(u32 x, u32 y) { return host.Frame().Pixel(x, y); }
    u32 Red(u32 x, u32 y) { return (Pixel(x, y) >> 16) & 0xFF; }
    int Changed() {
        int n = 0;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x) n += Pixel(x, y) != 0xFF000000u;
        return n;
    }
    static std::string Saved(IParticleFactory2* factory) { return SpriteFixtureAccess::SavedSettings(factory); }

    // Declared before the host, so they outlive what it releases.
    std::list<std::unique_ptr<TestImage>> images;
    std::list<std::unique_ptr<ZORImageUtility::CImageARGB>> masks;
    PlacedEmitter emitter;
    ReferenceHost host;
};

