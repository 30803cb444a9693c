// Bubble sequences whose frames are the entries of a zip archive, through the
// reference host: listing by the file name's prefix, loading the frames on
// the host's thread, drawing and describing them, copies, the stored
// sequence, hostile archives, and drawing through the host's image processor.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "particles/SpecialKindFixture.h"
#include "special/ParticleBubble.h"
#include "support/RecordingImageProcessor.h"
#include "support/TempFolder.h"
#include "support/ZipMaker.h"
#include "WideString.h"

namespace {

const u32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

class BubbleArchiveTest : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        temp = std::make_unique<TempFolder>("bubble_zip_");
        dir = temp->Path().string();
    }
    void TearDown() override {
        SpriteFixture::TearDown();
        temp.reset();
    }
    // frames.zip with two frames of a sequence and one other picture.
    void MakeArchive(ZipMaker extra = ZipMaker()) {
        ZipMaker zip = extra;
        zip.Add("fall_1.png", ZipMaker::Png(8, 8, kRed)).Add("rain.png", ZipMaker::Png(8, 8, 0xFF00FF00u));
        zip.Add("fall_2.png", ZipMaker::Png(8, 8, kBlue));
        ASSERT_TRUE(zip.Write(dir + "/frames.zip"));
    }
    WString Wide(const std::string& name) const { return Utf8ToWideString((dir + "/" + name).c_str()); }
    static BOOL SetSequenceW(IParticleFactory2* f, const WString& path) {
        std::vector<WCHAR> text(path.begin(), path.end());
        text.push_back(0);
        return f->SetData("SetAnimationImageW", text.data());
    }
    static CFrameStrip& Sequence(IParticleFactory2* f) { return static_cast<CParticleBubbleFactory*>(f)->Sequence(); }
    static std::vector<std::string> Narrow(const std::vector<WString>& names) {
        std::vector<std::string> out;
        for (const WString& n : names) out.push_back(WideToUtf8String(n.c_str()));
        return out;
    }
    // A bubble that stays where it is made, one frame-wide sprite.
    IParticleFactory2* Still() {
        IParticleFactory2* f = CreateAttachedFactory(emitter, "Bubble", "Bubble");
        for (const char* name : {"Speed", "SizeVariation", "Acceleration", "WavePeriod", "FadeInEnd"})
            SetFloat(f, name, 0);
        SetFloat(f, "Size", 50.0f);
        return f;
    }
    // The centre pixel is c, give or take the rounding of rotated drawing.
    bool CentreIs(u32 c) {
        const u32 got = Rgb(kFrameWidth / 2, kFrameHeight / 2);
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int(got >> shift & 0xFF), b = int(c >> shift & 0xFF);
            if (a - b > 4 || b - a > 4) return false;
        }
        return true;
    }

    std::unique_ptr<TempFolder> temp;
    std::string dir;
};

TEST_F(BubbleArchiveTest, FramesAreTheMatchingEntriesLoadedOnTheHostsThread) {
    MakeArchive();
    IParticleFactory2* f = Still();
    const int notes = host.NotifyCount();
    ASSERT_TRUE(SetSequenceW(f, Wide("fall_7.png")));  // no such file: the archive's entries
    EXPECT_EQ(host.NotifyCount(), notes + 1);
    CFrameStrip& sequence = Sequence(f);
    EXPECT_TRUE(sequence.IsZip());
    EXPECT_EQ(Narrow(sequence.Names()), (std::vector<std::string>{"fall_1.png", "fall_2.png"}));
    EXPECT_EQ(sequence.FullNames(), sequence.Names());
    EXPECT_EQ(sequence.ArchiveName(), u"frames.zip");
    char stored[260] = {0};
    ASSERT_TRUE(f->GetValue("AnimationImage", stored));
    EXPECT_EQ(std::string(stored), dir + "/fall_7.png");

    // Update leaves an archive sequence alone; its frames load on demand of the host.
    f->Update(0);
    EXPECT_TRUE(sequence.FramesInUse().empty());
    f->StartFramePreload(0);
    f->LoadSequenceFrames();
    EXPECT_EQ(sequence.FramesInUse().size(), 2u);
    EXPECT_EQ(host.Archive().LoadedCount(), 2);
    f->LoadSequenceFrames();  // once per sequence
    EXPECT_EQ(host.Archive().LoadedCount(), 2);

    IParticle* p = Emit(f);
    p->Render(0);
    EXPECT_TRUE(CentreIs(kRed));
    static_cast<CParticleBubble*>(p)->m_Age = 600;
    p->Render(0);
    EXPECT_TRUE(CentreIs(kBlue));
    EXPECT_EQ(host.Archive().LoadedCount(), 2);  // drawn from the cache

    // The host's route: a kind-2 request named by the entry, for the archive.
    DrawRecord record = Describe(p);
    EXPECT_NE(record.imageHandle, -1);
    EXPECT_EQ(host.LastHandleRequest().kind, 2);
    EXPECT_EQ(host.LastHandleRequest().frameIndex, 1);
    EXPECT_EQ(WString(host.LastHandleRequest().path), u"frames.zip");
    u32 w = 0, h = 0;
    EXPECT_EQ(host.GetHandleImage(record.imageHandle, &w, &h), 0);
    EXPECT_EQ(w, 8u);

    // Another sequence gives the archive frames back.
    host.ReleaseAllParticles();
    EXPECT_EQ(f->ClearSequence(), 0);
    EXPECT_FALSE(sequence.IsZip());
    EXPECT_EQ(host.Archive().OutstandingCount(), 0);
}

TEST_F(BubbleArchiveTest, NameWithoutMatchOrArchiveOrWithoutUnderscore) {
    MakeArchive();
    IParticleFactory2* f = Still();
    const int notes = host.NotifyCount();
    // Entries that do not share the prefix: no sequence, no notification.
    EXPECT_FALSE(SetSequenceW(f, Wide("snow_1.png")));
    EXPECT_EQ(host.NotifyCount(), notes);
    char stored[260] = {1};
    ASSERT_TRUE(f->GetValue("AnimationImage", stored));
    EXPECT_STREQ(stored, "");
    // A name without "_" takes every entry.
    ASSERT_TRUE(SetSequenceW(f, Wide("all.png")));
    EXPECT_EQ(Sequence(f).Names().size(), 3u);
    // No archive in the folder: numbered files, of which there are none.
    std::filesystem::remove(dir + "/frames.zip");
    EXPECT_TRUE(SetSequenceW(f, Wide("fall_1.png")));
    EXPECT_FALSE(Sequence(f).IsZip());
    EXPECT_TRUE(Sequence(f).Names().empty());
}

TEST_F(BubbleArchiveTest, HostileArchivesGiveNoFrameAndAMessage) {
    DebugCapture capture;
    // Unsafe names are never listed: nothing to match, numbered files next.
    ASSERT_TRUE(ZipMaker()
                    .Add("../fall_1.png", ZipMaker::Png(8, 8, kRed))
                    .Add("/fall_2.png", ZipMaker::Png(8, 8, kRed))
                    .Write(dir + "/frames.zip"));
    IParticleFactory2* f = Still();
    EXPECT_TRUE(SetSequenceW(f, Wide("fall_1.png")));
    EXPECT_TRUE(Sequence(f).Names().empty());
    EXPECT_FALSE(Sequence(f).IsZip());

    // A truncated archive opens not at all.
    std::vector<u8> whole = ZipMaker().Add("fall_1.png", ZipMaker::Png(8, 8, kRed)).Bytes();
    std::vector<u8> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
    {
        std::FILE* file = std::fopen((dir + "/frames.zip").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(cut.data(), 1, cut.size(), file);
        std::fclose(file);
    }
    EXPECT_TRUE(SetSequenceW(f, Wide("fall_1.png")));
    EXPECT_TRUE(Sequence(f).Names().empty());

    // A bomb and a broken picture among good frames: those frames stay empty.
    ZipArchive::Limits limits;
    limits.maxEntryBytes = 64 * 1024;
    host.Archive().SetLimits(limits);
    ASSERT_TRUE(ZipMaker()
                    .Add("fall_1.png", ZipMaker::Png(8, 8, kRed))
                    .Add("fall_2.png", std::vector<u8>(1 << 20, 0))
                    .Add("fall_3.png", std::vector<u8>(64, 'x'))
                    .Write(dir + "/frames.zip"));
    ASSERT_TRUE(SetSequenceW(f, Wide("fall_1.png")));
    ASSERT_EQ(Sequence(f).Names().size(), 3u);
    f->LoadSequenceFrames();
    EXPECT_EQ(host.Archive().LoadedCount(), 1);
    const std::vector<std::string> messages = host.Archive().Messages();
    auto said = [&](const char* text) {
        for (const std::string& m : messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(said("unsafe names ignored: 2"));
    EXPECT_TRUE(said("damaged or truncated zip archive"));
    EXPECT_TRUE(said("zip entry too large: fall_2.png"));
    EXPECT_TRUE(said("no readable image: fall_3.png"));
    EXPECT_NE(capture.Text().find("zip entry too large"), std::string::npos);
    // The empty frames draw nothing, the good one draws.
    IParticle* p = Emit(f);
    SetFloat(f, "AnimationDuration", 3000);
    static_cast<CParticleBubble*>(p)->m_Age = 1500;
    p->Render(0);
    EXPECT_EQ(CountNot(0xFF000000u), 0);
    static_cast<CParticleBubble*>(p)->m_Age = 0;
    p->Render(0);
    EXPECT_TRUE(CentreIs(kRed));
    // Only the archive itself lies in the folder.
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(temp->Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(BubbleArchiveTest, ACopyOwnsArchiveFramesOfItsOwn) {
    MakeArchive();
    IParticleFactory2* f = Still();
    ASSERT_TRUE(SetSequenceW(f, Wide("fall_1.png")));
    f->LoadSequenceFrames();
    IParticleFactory2* copy = nullptr;
    host.CloneParticleFactory(f, &copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(host.Archive().LoadedCount(), 4);
    EXPECT_TRUE(Sequence(copy).ArchiveRoute());
    ASSERT_TRUE(host.ReleaseFactory(f));
    EXPECT_EQ(host.Archive().OutstandingCount(), 2);
    copy->LoadSequenceFrames();  // loaded already
    EXPECT_EQ(host.Archive().LoadedCount(), 4);
    host.AttachParticleFactory(emitter, copy);
    IParticle* p = Emit(copy);
    p->Render(0);
    EXPECT_TRUE(CentreIs(kRed));
    host.ReleaseAll();
    EXPECT_EQ(host.Archive().OutstandingCount(), 0);
}

TEST_F(BubbleArchiveTest, StoredArchiveSequenceIsFoundAgain) {
    MakeArchive();
    host.SetFeatureLevel(2.0f);
    IParticleFactory2* f = Still();
    ASSERT_TRUE(SetSequenceW(f, Wide("fall_1.png")));
    const std::string text = SavedSettings(f);
    EXPECT_NE(text.find("AnimationImgList=\"fall_1.png, fall_2.png, \""), std::string::npos) << text;

    const std::string media = dir + "/";
    host.SetMediaFolder(Utf8ToWideString(media.c_str()).c_str());
    IParticleFactory2* g = CreateAttachedFactory(emitter, "Bubble", "Loaded");
    LoadSettingsText(g, text);
    CFrameStrip& sequence = Sequence(g);
    EXPECT_TRUE(sequence.IsZip());
    EXPECT_EQ(Narrow(sequence.Names()), (std::vector<std::string>{"fall_1.png", "fall_2.png"}));
    EXPECT_EQ(WideToUtf8String(sequence.ArchiveName().c_str()), media + "frames.zip");
    ASSERT_FALSE(host.NotedSequenceFiles().empty());
    EXPECT_EQ(host.NotedSequenceFiles().back(), u"fall_1.png");
    g->LoadSequenceFrames();
    EXPECT_EQ(sequence.FramesInUse().size(), 2u);
    EXPECT_EQ(host.Archive().LoadedCount(), 2);
}

TEST_F(BubbleArchiveTest, SpritesGoThroughTheHostsImageProcessor) {
    MakeArchive();
    IParticleFactory2* f = Still();
    ASSERT_TRUE(SetSequenceW(f, Wide("fall_1.png")));
    f->LoadSequenceFrames();
    RecordingImageProcessor processor;
    host.SetImageProcessor(&processor);
    host.SetFrameAspectFactor(1.0f);  // straight drawing
    IParticle* p = Emit(f);
    p->Render(0);
    // Untinted: the 8 x 8 frame itself is stretched to the sprite's size and blitted.
    auto stretchesFrame = [&] {
        for (const auto& c : processor.calls)
            if (c.name == "Stretch" && c.ints[3] == 8 && c.ints[4] == 8) return true;
        return false;
    };
    EXPECT_TRUE(stretchesFrame());
    EXPECT_EQ(processor.Names().back(), "Blit");
    EXPECT_EQ(processor.calls.back().sourceFirstByte, RecordingImageProcessor::kStretchByte);
    EXPECT_EQ(CountNot(0xFF000000u), 0);  // the recording processor draws nothing itself
    // Tinted: the sized sprite is drawn as it is.
    processor.calls.clear();
    static_cast<CParticleBubble*>(p)->m_Color[1] = 128;
    p->Render(0);
    EXPECT_FALSE(stretchesFrame());
    ASSERT_FALSE(processor.calls.empty());
    EXPECT_EQ(processor.Names().back(), "Blit");
    EXPECT_NE(processor.calls.back().sourceFirstByte, RecordingImageProcessor::kStretchByte);
    host.SetImageProcessor(nullptr);
}

}  // namespace
