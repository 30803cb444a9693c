// The machinery of the special kinds over a small kind of the test's own: an
// image list with the lightning's options, a single stored path, one track
// open to the key operations and one that is only saved.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KeyframeTrack.h"
#include "WideString.h"
#include "XmlDom.h"
#include "special/SpecialFactory.h"
#include "support/KindFixture.h"

namespace {

// Runs the shared code of the special factories through a small kind and checks what callers can
// observe. The static tables from Settings() and Tracks() give names to members, and SetValue and
// the key operations reach those members by name. The file methods gather the image list's paths
// and m_Path, then hand them to shared helpers that list, resolve or relink them. Each test builds
// one factory through Make() on the fixture's host, and TearDown deletes it.
class CTestSpecial : public CSpecialFactoryOf<CTestSpecial> {
public:
    CTestSpecial(IEffectHost* host, bool keyOps)
        : CSpecialFactoryOf<CTestSpecial>("T", "TestSpecial", host, SpecialKindOptions{keyOps}),
          m_ColorTrack(0, this), m_SavedOnly(0, this), m_Images(host, kLightningImageOptions) {
        // Has to run in the constructor body, after the member initialisers: m_Radius is first set
        // to 0 and only then gets 0.25 from its row. Done any earlier, the default would be
        // overwritten by 0.
        PutDefaults();
    }
    static const SettingsTable<CTestSpecial>& Settings() {
        // Static like the table built from it, so the rows last as long as the table does.
        static const Setting<CTestSpecial> rows[] = {
            SwitchSetting<CTestSpecial>("AdditiveAlpha", &CTestSpecial::m_AdditiveAlpha, 0)
                .Effect(kSpecialEffectAdditiveAlpha),
            FloatSetting<CTestSpecial>("Radius", &CTestSpecial::m_Radius, 0.25f),
        };
        static const SettingsTable<CTestSpecial> table(rows);
        return table;
    }
    static const TrackTable<CTestSpecial>& Tracks() {
        static const TrackSlot<CTestSpecial> slots[] = {
            Float4Track<CTestSpecial>("LK-Color", &CTestSpecial::m_ColorTrack),
            FloatTrack<CTestSpecial>("LK-Saved", &CTestSpecial::m_SavedOnly).Flags(kTrackNoKeyOps),
        };
        static const TrackTable<CTestSpecial> table(slots);
        return table;
    }
    IParticle* CreateParticle() override { return nullptr; }

    bool SaveImageInfo(IXMLDOMNode* node) override {
        // Holds pointers into m_Images and m_Path, not copies, so neither may change until
        // SaveImageInfoPaths has returned.
        std::vector<const WString*> paths;
        m_Images.AppendPaths(paths);
        paths.push_back(&m_Path);
        SaveImageInfoPaths(node, paths);
        return true;
    }
    // With includeEmpty an empty m_Path still goes in as an entry of its own; without it, only a
    // path that has text is inserted.
    FilePathSet Paths(bool includeEmpty) const {
        FilePathSet set;
        m_Images.CollectPaths(set, includeEmpty);
        if (includeEmpty || !m_Path.empty()) set.insert(m_Path);
        return set;
    }
    void GetFileList(FilePath260* out, u32* count) override { ListStoredPaths(Paths(true), out, count); }
    void GetPackFile(FilePath260* out, u32* count) override { ListPackPaths(Paths(false), out, count); }
    void GetFileListEx(FileListEntryEx* out, u32* count) override { ListOwnedPaths(Paths(false), out, count); }
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override {
        if (!list) return;
        // The media folder is passed so that an entry naming the full path, such as /media/B.png,
        // also matches the stored B.png.
        m_Path = Relink(m_Path, list, count, m_host->GetMediaFolder());
    }

    float m_Radius = 0;
    CKeyframeTrackFloat4 m_ColorTrack;
    CKeyframeTrackFloat m_SavedOnly;
    CSpriteImageList m_Images;
    WString m_Path;
};

std::string Narrow(const WCHAR* text) {
    // One UTF-16 unit needs at most three bytes in UTF-8, so a path of ZOR_MAX_PATH units,
    // terminator included, fits.
    char out[ZOR_MAX_PATH * 3];
    WideToUtf8(text, out, sizeof out);
    return out;
}

FileReplaceEntry Replacement(const WCHAR* from, const WCHAR* to) {
    FileReplaceEntry e;
    // Gives defined contents to the bytes after each path's terminator and to whatever the two
    // copies don't set.
    std::memset(&e, 0, sizeof e);
    WideCopy(e.oldPath, ZOR_MAX_PATH, from);
    WideCopy(e.newPath, ZOR_MAX_PATH, to);
    return e;
}

}  // namespace

class SpecialFactoryTest : public KindFixture {
protected:
    void TearDown() override {
        delete kind;
    }
    // Meant for one call per test, since TearDown deletes only the factory that kind points to
    // last.
    CTestSpecial* Make(bool keyOps = true) {
        kind = new CTestSpecial(&host, keyOps);
        return kind;
    }
    CTestSpecial* kind = nullptr;
};

TEST_F(SpecialFactoryTest, TableValuesAndAdditiveAlphaAnnouncement) {
    CTestSpecial* f = Make();
    EXPECT_FLOAT_EQ(f->m_Radius, 0.25f);
    int notified = host.NotifyCount();
    float r = 0.5f;
    EXPECT_TRUE(f->SetValue("Radius", &r));
    EXPECT_EQ(host.NotifyCount(), notified + 1);
    // Names match by exact case, and a null name is refused too. Neither failure notifies the
    // host, so the count below is still one above the start.
    EXPECT_FALSE(f->SetValue("radius", &r));
    EXPECT_FALSE(f->SetValue(nullptr, &r));
    EXPECT_EQ(host.NotifyCount(), notified + 1);
    // Taken just before the switch is set, so index stages is the first of the two entries that
    // setting it appends.
    size_t stages = host.BlendStages().size();
    i32 on = 1;
    EXPECT_TRUE(f->SetValue("AdditiveAlpha", &on));
    ASSERT_EQ(host.BlendStages().size(), stages + 2);
    EXPECT_EQ(host.BlendStages()[stages], 3);
    EXPECT_TRUE(f->IsAdditiveAlpha());
}

TEST_F(SpecialFactoryTest, AddKeySwitchesKeyframesOnBeforeMatching) {
    CTestSpecial* f = Make();
    float value[4] = {1, 2, 3, 4};
    // The unknown name has to come first: a successful AddKey before it would also leave keyframes
    // on, and the next check would prove nothing.
    EXPECT_FALSE(f->AddKey("LK-Nothing", 0.5f, value));
    EXPECT_TRUE(f->IsKeyframeEnabled());
    EXPECT_TRUE(f->AddKey("LK-Color", 0.5f, value));
    float again[4] = {9, 9, 9, 9};
    EXPECT_TRUE(f->AddKey("LK-Color", 0.5f, again));  // the existing key keeps its value
    float time = -1, out[4] = {0};
    ASSERT_TRUE(f->GetKeyByIndex("LK-Color", 0, &time, out));
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FALSE(f->AddKey("lk-color", 0.25f, value));
    // The saved-only track is out of reach of every key operation.
    EXPECT_FALSE(f->AddKey("LK-Saved", 0.5f, value));
    EXPECT_EQ(f->GetKeyCount("LK-Saved"), 0);
}

TEST_F(SpecialFactoryTest, WithoutTheSwitchAddKeyLeavesKeyframesOff) {
    CTestSpecial* f = Make(false);
    float value = 1;
    // A refused call again, but with keyOps false it must not turn keyframes on as a side effect.
    EXPECT_FALSE(f->AddKey("LK-Saved", 0.5f, &value));
    EXPECT_FALSE(f->IsKeyframeEnabled());
}

TEST_F(SpecialFactoryTest, FileListsSortDistinctResolveAndRelinkInChains) {
    host.SetMediaFolder(u"/media/");
    CTestSpecial* f = Make();
    f->m_Path = u"b.png";
    f->m_Images.AddImageFromResource("", 3);  // refused silently with the lightning's options
    EXPECT_EQ(f->m_Images.Count(), 0);
    // Starts at a wrong value to show that a call with a null list still writes the count.
    u32 count = 99;
    f->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 1u);
    f->m_Path = u"B.png";
    FilePath260 list[2];
    f->GetPackFile(list, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Narrow(list[0]), "/media/B.png");
    FileListEntryEx ex[1];
    f->GetFileListEx(ex, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ex[0].factory, static_cast<IParticleFactory2*>(f));

    // The entries apply in order, each to the result of the one before: B.png resolves to
    // /media/B.png and becomes q.png, which the second entry turns into r.png. Stopping at the
    // first match would leave q.png.
    FileReplaceEntry chain[2] = {Replacement(u"/media/B.png", u"q.png"), Replacement(u"q.png", u"r.png")};
    f->ReplaceFiles(chain, 2);
    EXPECT_EQ(Narrow(f->m_Path.c_str()), "r.png");
}

TEST_F(SpecialFactoryTest, ImageInfoNamesTheMediaFolderAndTheStoredPath) {
    host.SetMediaFolder(u"/media/");
    CTestSpecial* f = Make();
    // Gets no special treatment: it is joined to the media folder like any other relative path.
    f->m_Path = u"(None)";
    XmlDomDocument doc;
    doc.LoadXml(u"<Root/>");
    IXMLDOMElement* root = nullptr;
    ASSERT_EQ(doc.GetDocumentElement(&root), S_OK);
    EXPECT_TRUE(f->SaveImageInfo(root));
    root->Release();
    std::string xml;
    doc.SaveXmlUtf8(&xml);
    EXPECT_NE(xml.find("Filename=\"/media/(None)\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("ParticleID=\"T\""), std::string::npos) << xml;
}
