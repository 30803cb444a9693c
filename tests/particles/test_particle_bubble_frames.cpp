// The bubble kind's sequences of numbered files: finding and ordering the
// files, the frames in use under the host's preload limit, the preload
// thread, the frame a particle shows for its age, drawing a frame, and the
// stored sequence of the settings document.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <memory>

#include "particles/SpriteFixture.h"
#include "support/TempFolder.h"
#include "special/ParticleBubble.h"
#include "WideString.h"

namespace {

class FrameStripTest : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        temp = std::make_unique<TempFolder>("bubble_seq_");
        folder = temp->Path();
    }
    void TearDown() override {
        SpriteFixture::TearDown();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    // Empty files on disk, each served by the host as a one-colour image.
    void MakeFiles(std::initializer_list<const char*> names, u32 color = 0xFFFF0000u) {
        for (const char* name : names) {
            std::ofstream(Path(name)).put('x');
            ServeImage(Utf8ToWideString(Path(name).c_str()).c_str(), 4, 4, color);
        }
    }
    static std::vector<std::string> Narrow(const std::vector<WString>& names) {
        std::vector<std::string> out;
        for (const WString& n : names) out.push_back(WideToUtf8String(n.c_str()));
        return out;
    }
    IParticleFactory2* Bubble() { return CreateAttachedFactory(emitter, "Bubble", "Bubble"); }
    static CParticleBubbleFactory* AsFactory(IParticleFactory2* f) { return static_cast<CParticleBubbleFactory*>(f); }
    BOOL SetSequence(IParticleFactory2* f, const std::string& path) {
        return f->SetData("SetAnimationImage", const_cast<char*>(path.c_str()));
    }

    std::unique_ptr<TempFolder> temp;
    std::filesystem::path folder;
};

TEST_F(FrameStripTest, NumberedFilesAreFoundAndSortedByCodeUnit) {
    MakeFiles({"fall_1.png", "fall_2.png", "fall_10.png", "fall_3.jpg", "rain.png", "rainy.png", "other.png"});
    IParticleFactory2* f = Bubble();
    int notes = host.NotifyCount();
    EXPECT_TRUE(SetSequence(f, Path("fall_001.png")));
    EXPECT_EQ(host.NotifyCount(), notes + 1);
    EXPECT_EQ(Narrow(AsFactory(f)->Sequence().Names()),
              (std::vector<std::string>{Path("fall_1.png"), Path("fall_10.png"), Path("fall_2.png")}));
    char text[260] = {0};
    ASSERT_TRUE(f->GetValue("AnimationImage", text));
    EXPECT_EQ(std::string(text), Path("fall_001.png"));

    // A name without "_" is its own prefix.
    EXPECT_TRUE(SetSequence(f, Path("rain.png")));
    EXPECT_EQ(Narrow(AsFactory(f)->Sequence().Names()),
              (std::vector<std::string>{Path("rain.png"), Path("rainy.png")}));

    // Nothing matches: no names, the path is kept.
    EXPECT_TRUE(SetSequence(f, Path("snow_1.png")));
    EXPECT_TRUE(AsFactory(f)->Sequence().Names().empty());
    ASSERT_TRUE(f->GetValue("AnimationImage", text));
    EXPECT_EQ(std::string(text), Path("snow_1.png"));

    // A relative path is looked up in the media folder.
    std::string media = folder.string() + "/";
    host.SetMediaFolder(Utf8ToWideString(media.c_str()).c_str());
    EXPECT_TRUE(SetSequence(f, "fall_9.png"));
    EXPECT_EQ(AsFactory(f)->Sequence().Names().size(), 3u);
    EXPECT_EQ(f->ClearSequence(), 0);
    EXPECT_TRUE(AsFactory(f)->Sequence().Names().empty());
}

TEST_F(FrameStripTest, FramesInUseUnderThePreloadLimit) {
    struct {
        int n;
        i32 limit;
        std::vector<int> used;
    } cases[] = {
        {10, 3, {0, 3, 6}},
        {5, 0, {0, 1, 2, 3, 4}},
        {5, 5, {0, 1, 2, 3, 4}},
        {5, -1, {}},
        {100, 10, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95}},
    };
    for (const auto& c : cases) {
        CFrameStrip sequence(&host);
        std::vector<WString> names;
        for (int k = 0; k < c.n; ++k) names.push_back(u"f" + Utf8ToWideString(std::to_string(k).c_str()));
        u32 count = 99;
        sequence.SelectFramesInUse(names, c.limit, &count);
        EXPECT_EQ(count, c.used.size()) << c.n << " " << c.limit;
        ASSERT_EQ(sequence.FramesInUse().size(), size_t(c.n));
        std::vector<int> used;
        for (int k = 0; k < c.n; ++k)
            if (!sequence.FramesInUse()[k].empty()) used.push_back(k);
        EXPECT_EQ(used, c.used) << c.n << " " << c.limit;
    }
}

TEST_F(FrameStripTest, FrameForTheParticlesAge) {
    CFrameStrip sequence(&host);
    std::vector<WString> names = {u"a", u"b", u"c", u"d"};
    sequence.SelectFramesInUse(names, 0, nullptr);
    struct {
        int age, loop, tail, frame;
    } cases[] = {
        {0, 1, 0, 0},    {250, 1, 0, 1},  {500, 1, 0, 2}, {999, 1, 0, 3}, {1000, 1, 0, 0},
        {1000, 0, 0, 3}, {1500, 0, 1, 0}, {1000, 0, 2, -1}, {999, 0, 2, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sequence.ChooseFrame(c.age, 1000, c.loop, c.tail), c.frame) << c.age << " " << c.loop;
    // Frames 0 and 2 in use: the nearest earlier frame shows.
    CFrameStrip thin(&host);
    thin.SelectFramesInUse(names, 2, nullptr);
    EXPECT_EQ(thin.ChooseFrame(250, 1000, 1, 0), 0);
    EXPECT_EQ(thin.ChooseFrame(750, 1000, 1, 0), 2);
    EXPECT_EQ(thin.ChooseFrame(0, 0, 1, 0), -1);
}

TEST_F(FrameStripTest, PreloadFillsTheCacheOnceAndIsJoined) {
    MakeFiles({"fall_1.png", "fall_2.png", "fall_3.png"});
    IParticleFactory2* f = Bubble();
    ASSERT_TRUE(SetSequence(f, Path("fall_1.png")));
    CFrameStrip& sequence = AsFactory(f)->Sequence();
    f->Update(0);  // frames in use and cache slots
    ASSERT_EQ(sequence.FramesInUse().size(), 3u);
    f->StartFramePreload(0);
    f->StartFramePreload(0);  // one thread per sequence
    sequence.JoinPreload();
    int loaded = host.Images().LoadedCount();
    EXPECT_EQ(loaded, 3);
    bool owned = true;
    EXPECT_NE(sequence.AcquireFrame(1, &owned), nullptr);
    EXPECT_FALSE(owned);
    EXPECT_EQ(host.Images().LoadedCount(), loaded);
    // The stopped preload of this sequence does not start again.
    f->StartFramePreload(0);
    sequence.JoinPreload();
    EXPECT_EQ(host.Images().LoadedCount(), loaded);
    // A new sequence releases the cached frames.
    ASSERT_TRUE(SetSequence(f, Path("fall_2.png")));
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
}

TEST_F(FrameStripTest, ParticlesDrawAndDescribeTheirFrame) {
    MakeFiles({"fall_1.png"}, 0xFFFF0000u);
    MakeFiles({"fall_2.png"}, 0xFF0000FFu);
    int first = host.RegisterHandleImage(Utf8ToWideString(Path("fall_1.png").c_str()).c_str(), 4, 4);
    int second = host.RegisterHandleImage(Utf8ToWideString(Path("fall_2.png").c_str()).c_str(), 4, 4);
    IParticleFactory2* f = Bubble();
    for (const char* name : {"Speed", "SizeVariation", "Acceleration", "WavePeriod", "FadeInEnd"}) SetFloat(f, name, 0);
    SetFloat(f, "Size", 100.0f * 40 / kFrameWidth);
    ASSERT_TRUE(SetSequence(f, Path("fall_1.png")));
    f->Update(0);
    const int firstUses = host.HandleUseCount(first);
    IParticle* p = Emit(f);
    EXPECT_EQ(Describe(p).imageHandle, first);
    p->Render(0);
    EXPECT_GE(Rgb(kFrameWidth / 2, kFrameHeight / 2) >> 16, 0xF0u);
    // Half the animation on: the second frame, the first handle given back.
    static_cast<CParticleBubble*>(p)->m_Age = 600;
    EXPECT_EQ(Describe(p).imageHandle, second);
    EXPECT_EQ(host.HandleUseCount(first), firstUses);
    p->Render(0);
    EXPECT_GE(Rgb(kFrameWidth / 2, kFrameHeight / 2) & 0xFFu, 0xF0u);
}

TEST_F(FrameStripTest, StoredSequenceRoundTrip) {
    MakeFiles({"fall_1.png", "fall_2.png"});
    IParticleFactory2* f = Bubble();
    ASSERT_TRUE(SetSequence(f, Path("fall_1.png")));
    // Below feature level 2 only the path is stored.
    EXPECT_EQ(SavedSettings(f).find("AnimationImgCount"), std::string::npos);
    host.SetFeatureLevel(2.0f);
    std::string text = SavedSettings(f);
    EXPECT_NE(text.find("AnimationImgCount=\"2\""), std::string::npos) << text;
    EXPECT_NE(text.find("AnimationImgList=\"fall_1.png, fall_2.png, \""), std::string::npos) << text;

    std::string media = folder.string() + "/";
    host.SetMediaFolder(Utf8ToWideString(media.c_str()).c_str());
    IParticleFactory2* g = CreateAttachedFactory(emitter, "Bubble", "Loaded");
    LoadSettingsText(g, text);
    EXPECT_EQ(Narrow(AsFactory(g)->Sequence().Names()),
              (std::vector<std::string>{media + "fall_1.png", media + "fall_2.png"}));
    // Without the list the stored path sets the sequence up again.
    host.SetFeatureLevel(1.0f);
    IParticleFactory2* h = CreateAttachedFactory(emitter, "Bubble", "Plain");
    LoadSettingsText(h, SavedSettings(f));
    EXPECT_EQ(AsFactory(h)->Sequence().Names().size(), 2u);
    // A document without a sequence leaves none behind.
    LoadSettingsText(h, "<Particle/>");
    char stored[260] = {0};
    ASSERT_TRUE(h->GetValue("AnimationImage", stored));
    EXPECT_STREQ(stored, "(None)");
    EXPECT_TRUE(AsFactory(h)->Sequence().Names().empty());
    // A count larger than the list makes no more names than the list holds.
    IParticleFactory2* k = CreateAttachedFactory(emitter, "Bubble", "Huge");
    LoadSettingsText(k, "<Particle><ParticleAttribExt AnimationImgCount=\"2000000000\" "
                        "AnimationImgList=\"a.png, b.png, \"/></Particle>");
    EXPECT_LE(AsFactory(k)->Sequence().Names().size(), 3u);
}

}  // namespace

namespace {

void Put32(std::string& s, unsigned v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}
// The header chunks of a w x h PNG, animated with frames > 1.
std::string PngHeader(unsigned w, unsigned h, unsigned frames) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    Put32(s, 13);
    s += "IHDR";
    Put32(s, w);
    Put32(s, h);
    s += std::string("\x08\x06\x00\x00\x00", 5);
    Put32(s, 0);
    if (frames > 1) {
        Put32(s, 8);
        s += "acTL";
        Put32(s, frames);
        Put32(s, 0);
        Put32(s, 0);
    }
    return s;
}

TEST_F(FrameStripTest, AnimatedImageAndMemoryEstimate) {
    const std::string moving = Path("spin.png");
    std::ofstream(moving, std::ios::binary) << PngHeader(100, 50, 4);
    const WString wide = Utf8ToWideString(moving.c_str());
    ServeImage(wide.c_str(), 4, 4, 0xFF00FF00u);
    IParticleFactory2* f = Bubble();
    std::vector<WCHAR> path(wide.begin(), wide.end());
    path.push_back(0);
    EXPECT_TRUE(f->SetData("SetAnimationImageW", path.data()));
    CFrameStrip& sequence = AsFactory(f)->Sequence();
    EXPECT_TRUE(sequence.IsAnimatedSource());
    ASSERT_EQ(sequence.Names().size(), 4u);
    EXPECT_EQ(sequence.Names()[3], wide);
    u32 bytes = 1;
    EXPECT_EQ(f->EstimateMemory(&bytes), 0);
    EXPECT_EQ(bytes, 100u * 50u * 4u * 4u);
    // Not stored as a list of names.
    host.SetFeatureLevel(2.0f);
    EXPECT_EQ(SavedSettings(f).find("AnimationImgCount"), std::string::npos);

    // The particle's frame is the decoder's, its handle keyed by path and index.
    f->Update(0);
    SetFloat(f, "AnimationDuration", 1000);
    WString key = wide + u"_2";
    int handle = host.RegisterHandleImage(key.c_str(), 4, 4);
    IParticle* p = Emit(f);
    static_cast<CParticleBubble*>(p)->m_Age = 1600;  // 0.6 of the second loop
    EXPECT_EQ(Describe(p).imageHandle, handle);

    // A still PNG is a numbered-file sequence; no frames: no estimate.
    const std::string still = Path("still_1.png");
    std::ofstream(still, std::ios::binary) << PngHeader(10, 10, 1);
    WString stillWide = Utf8ToWideString(still.c_str());
    std::vector<WCHAR> stillPath(stillWide.begin(), stillWide.end());
    stillPath.push_back(0);
    EXPECT_TRUE(f->SetData("SetAnimationImageW", stillPath.data()));
    EXPECT_FALSE(sequence.IsAnimatedSource());
    EXPECT_EQ(sequence.Names().size(), 1u);
    EXPECT_EQ(f->ClearSequence(), 0);
    EXPECT_EQ(f->EstimateMemory(&bytes), 0);
    EXPECT_EQ(bytes, 0u);
}

}  // namespace
