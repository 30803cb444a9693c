// The mask emitter through the reference host: emission on a hand-made mask
// image, its string answers, commands, settings, file lists and clone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BackMaskTestImages.h"
#include "EmitterMask.h"
#include "FileList.h"
#include "WideString.h"
#include "support/HostFixture.h"
#include "support/KindFixture.h"

namespace {

const WCHAR kMaskPath[] = u"/media/mask.png";

class MaskEmitterTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        emitter = CreateEmitter("Mask");
        ASSERT_NE(emitter, nullptr);
    }
    void LoadMask(TestMaskImage& image, const WCHAR* path = kMaskPath) {
        host.Images().ServeMaskImage(path, &image.image);
        ASSERT_TRUE(emitter->SetData("LoadImageW", const_cast<WCHAR*>(path)));
    }
    void Position(float* x, float* y, float* z) { emitter->GetEmitPosition(0, x, y, z); }

    IEmitter2* emitter = nullptr;
};

TEST_F(MaskEmitterTest, WithoutAnImageEveryParticleStartsAtTheCentre) {
    float px = 0.2f;
    emitter->SetValue("PosX", &px);
    emitter->Update(0);
    const u64 draws = host.Random().DrawCount();
    float x = 0, y = 0, z = 1;
    Position(&x, &y, &z);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.5f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(host.Random().DrawCount(), draws);
    float v = 0;
    EXPECT_TRUE(emitter->GetValue("CurrentPosX", &v, 4));
    EXPECT_FLOAT_EQ(v, 0.2f);
    EXPECT_TRUE(emitter->GetValue("RectangleWidth", &v, 4));
    EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST_F(MaskEmitterTest, KeepsTheFirstTryOnALitPixel) {
    // Only pixel (2, 1) of a 4 x 4 image is lit, with a green of 1 and alpha 0.
    TestMaskImage mask(4, 4, 8, 0xFF000000u);
    mask.Set(2, 1, 0x00000100u);
    LoadMask(mask);
    emitter->Update(0);
    // The rectangle 0.5 x 0.5 about (0.5, 0.5): the first try (0.1, 0.1)
    // falls on pixel (0, 0), the second (0.6, 0.3) on pixel (2, 1).
    host.Random().Script({0.1f, 0.1f, 0.6f, 0.3f});
    const u64 draws = host.Random().DrawCount();
    float x, y, z;
    Position(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 0.55f);
    EXPECT_FLOAT_EQ(y, 0.4f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(host.Random().DrawCount(), draws + 4);
}

TEST_F(MaskEmitterTest, ABlackImageCostsAThousandTries) {
    TestMaskImage mask(4, 4, 0, 0xFF000000u);  // opaque black: alpha plays no part
    LoadMask(mask);
    emitter->Update(0);
    host.Random().Script({0.25f, 0.75f});
    const u64 draws = host.Random().DrawCount();
    float x, y, z;
    Position(&x, &y, &z);
    EXPECT_EQ(host.Random().DrawCount(), draws + 2000);
    EXPECT_FLOAT_EQ(x, 0.375f);
    EXPECT_FLOAT_EQ(y, 0.625f);
    // A width of 0: no try is accepted and the position lies on the centre line.
    float zero = 0;
    emitter->SetValue("RectangleWidth", &zero);
    Position(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 0.5f);
}

TEST_F(MaskEmitterTest, AnImageWithoutPixelsIsNoImage) {
    TestMaskImage empty(0, 0);
    LoadMask(empty);
    // Handed back at once; positions fall back to the centre.
    EXPECT_EQ(host.Images().LoadedCount(), 1);
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
    float x, y, z;
    const u64 draws = host.Random().DrawCount();
    Position(&x, &y, &z);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(host.Random().DrawCount(), draws);
    // Every Update asks the host again while the path is set.
    emitter->Update(0);
    emitter->Update(40);
    EXPECT_EQ(host.Images().LoadedCount(), 3);
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
    // Nor is an image that has a size but no pixels.
    ZORImageUtility::CImageARGB noPixels(nullptr, 4, 4, 16);
    host.Images().ServeMaskImage(u"/media/none.png", &noPixels);
    ASSERT_TRUE(emitter->SetData("LoadImageW", const_cast<WCHAR*>(u"/media/none.png")));
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
    Position(&x, &y, &z);
    EXPECT_EQ(y, 0.5f);
}

TEST_F(MaskEmitterTest, LoadingTheSamePathAgainOnlyNotifies) {
    TestMaskImage mask(4, 4, 0, 0xFFFFFFFFu);
    LoadMask(mask);
    host.ResetNotifyCount();
    EXPECT_TRUE(emitter->SetData("LoadImage", const_cast<char*>("/media/mask.png")));
    EXPECT_EQ(host.NotifyCount(), 1);
    emitter->Update(0);
    EXPECT_EQ(host.Images().LoadedCount(), 1);
    EXPECT_FALSE(emitter->SetData("LoadImageX", const_cast<char*>("x")));
    EXPECT_FALSE(emitter->SetData("LoadImage", nullptr));
}

TEST_F(MaskEmitterTest, StringAnswersKeepToTheCallersSize) {
    TestMaskImage mask(4, 4);
    LoadMask(mask);
    struct Case {
        const char* name;
        int size;
        BOOL answer;
        size_t written;  // bytes, terminator included
    };
    const Case cases[] = {
        {"MaskFile", 0, 0, 0},   {"MaskFile", -1, 0, 0},  {"MaskFile", 1, 1, 1},   {"MaskFile", 4, 1, 4},
        {"MaskFile", 99, 1, 16}, {"MaskFileW", 1, 0, 0},  {"MaskFileW", 0, 0, 0},  {"MaskFileW", 8, 1, 8},
        {"MaskFileW", 9, 1, 8},  {"MaskFileW", 200, 1, 32},
    };
    for (const Case& c : cases) {
        u8 buffer[96];
        std::memset(buffer, 0xCD, sizeof buffer);
        EXPECT_EQ(emitter->GetValue(c.name, buffer + 8, c.size), c.answer) << c.name << " " << c.size;
        for (size_t k = 0; k < sizeof buffer; ++k) {
            if (k < 8 || k >= 8 + c.written) {
                ASSERT_EQ(buffer[k], 0xCD) << c.name << " " << c.size << " byte " << k;
            }
        }
        if (c.answer && std::strcmp(c.name, "MaskFileW") == 0) {
            WString expected = WString(kMaskPath).substr(0, c.written / 2 - 1);
            EXPECT_EQ(WString(reinterpret_cast<char16_t*>(buffer + 8)), expected);
        } else if (c.answer) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 8)),
                      std::string("/media/mask.png").substr(0, c.written - 1));
        }
    }
}

TEST_F(MaskEmitterTest, FileListsPackingAndRelinking) {
    TestMaskImage mask(4, 4);
    LoadMask(mask, u"/no/such/folder/mask.png");
    host.SetMediaFolder(u"/pack/");
    u32 count = 0;
    emitter->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 1u);
    FilePath260 paths[2] = {};
    count = 0;
    emitter->GetFileList(paths, &count);
    EXPECT_EQ(WString(paths[0]), WString(u"/no/such/folder/mask.png"));
    // The stored file is missing: packing takes it from the media folder.
    count = 0;
    emitter->GetPackFile(paths, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(WString(paths[0]), WString(u"/pack/mask.png"));
    // Relinking by the resolved form.
    FileReplaceEntry entry = {};
    CopyPath260(entry.oldPath, u"/pack/mask.png");
    CopyPath260(entry.newPath, u"/new/mask.png");
    emitter->ReplaceFiles(&entry, 1);
    count = 0;
    emitter->GetFileList(paths, &count);
    EXPECT_EQ(WString(paths[0]), WString(u"/new/mask.png"));
    // An existing file with a folder packs as it is.
    const std::string here = std::string(ZOR_SOURCE_DIR) + "/CMakeLists.txt";
    WString existing = Utf8ToWideString(here.c_str());
    emitter->SetData("LoadImageW", const_cast<WCHAR*>(existing.c_str()));
    count = 0;
    emitter->GetPackFile(paths, &count);
    EXPECT_EQ(WString(paths[0]), existing);
    emitter->GetFileList(nullptr, nullptr);  // no count: nothing
}

// Relinking stops once an entry has emptied the path: neither an entry with
// an empty old path nor one naming the media folder (the resolved form of an
// empty path) gives it a file again. The same for both kinds that name an
// image file of their own.
TEST_F(MaskEmitterTest, RelinkingStopsAtAnEmptiedPath) {
    host.SetMediaFolder(u"/pack/");
    FileReplaceEntry entries[3] = {};
    CopyPath260(entries[0].oldPath, u"/gone/a.png");
    CopyPath260(entries[0].newPath, u"");
    CopyPath260(entries[1].oldPath, u"");
    CopyPath260(entries[1].newPath, u"/other/a.png");
    CopyPath260(entries[2].oldPath, u"/pack/");
    CopyPath260(entries[2].newPath, u"/other/b.png");
    const struct {
        const char* kind;
        const char* command;
        const char* answer;
    } kinds[] = {{"Mask", "LoadImageW", "MaskFileW"}, {"BackMask", "LoadBackImageW", "BackMaskFileW"}};
    for (const auto& k : kinds) {
        IEmitter2* e = CreateEmitter(k.kind);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->SetData(k.command, const_cast<WCHAR*>(u"/gone/a.png")));
        e->ReplaceFiles(entries, 3);
        WCHAR path[16] = {u'?', 0};
        ASSERT_TRUE(e->GetValue(k.answer, path, sizeof path)) << k.kind;
        EXPECT_EQ(WString(path), WString()) << k.kind;
        u32 count = 0;
        e->GetFileList(nullptr, &count);
        EXPECT_EQ(count, 0u) << k.kind;
    }
}

TEST_F(MaskEmitterTest, CloneLoadsAnImageOfItsOwn) {
    TestMaskImage mask(4, 4, 0, 0xFFFFFFFFu);
    LoadMask(mask);
    auto* client = static_cast<IEmitterClient*>(emitter->GetInterface("IEmitterClient"));
    float key[6] = {0.1f, 0.0f, 0, 0, 0, 0};
    ASSERT_TRUE(client->AddKey("LK-Position", 0.0f, key));
    IEmitter2* copy = emitter->Clone();
    ASSERT_NE(copy, nullptr);
    host.OwnEmitter(copy);
    EXPECT_EQ(host.Images().LoadedCount(), 2);
    auto* copyClient = static_cast<IEmitterClient*>(copy->GetInterface("IEmitterClient"));
    EXPECT_EQ(copyClient->GetKeyCount("LK-Position"), 1);
    copy->Update(0);
    float v = 0;
    copy->GetValue("CurrentPosX", &v, 4);
    EXPECT_FLOAT_EQ(v, 0.6f);
    ASSERT_TRUE(host.ReleaseEmitter(copy));
    EXPECT_EQ(host.Images().OutstandingCount(), 1);
}

// Settings on objects of the test's own.
class MaskEmitterSettingsTest : public HostFixture {
protected:
    CEmitterMask* NewMask(const WCHAR* name = u"Mask") {
        auto* e = new CEmitterMask(name, &host);
        host.OwnEmitter(e);
        return e;
    }
};

TEST_F(MaskEmitterSettingsTest, SaveAndLoadWriteTheFieldsDirectly) {
    CEmitterMask* e = NewMask();
    e->m_RectangleWidth = 0.25f;
    e->SetData("LoadImageW", const_cast<WCHAR*>(u"/media/mask.png"));
    float z = 2.0f;
    e->AddKey("LK-PositionZ", 0.5f, &z);
    SettingsDoc doc;
    ASSERT_TRUE(e->SaveSettings(doc.root));
    const std::string text = doc.Text();
    EXPECT_NE(text.find("<EmitterAttribExt RectangleWidth=\"0.250000\" RectangleHeight=\"0.500000\" "
                        "MaskFile=\"/media/mask.png\" />"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<LK-PositionZ"), std::string::npos) << text;

    // The loaded path is stored, not loaded: the next Update loads it.
    TestMaskImage mask(4, 4, 0, 0xFFFFFFFFu);
    host.Images().ServeMaskImage(u"/media/mask.png", &mask.image);
    CEmitterMask* loaded = NewMask(u"Loaded");
    host.ResetNotifyCount();
    SettingsDoc ext(u"<Effect><EmitterAttribExt RectangleWidth=\"0.250000\" MaskFile=\"/media/mask.png\" />"
                    u"<LK-PositionZ Pos=\"0.5\" C1=\"2\"/></Effect>");
    loaded->LoadSettings(ext.root);
    EXPECT_EQ(host.NotifyCount(), 0);
    EXPECT_FLOAT_EQ(loaded->m_RectangleWidth, 0.25f);
    EXPECT_FLOAT_EQ(loaded->m_RectangleHeight, 0.0f);
    EXPECT_EQ(loaded->m_MaskFile, WString(u"/media/mask.png"));
    EXPECT_EQ(loaded->LoadedMaskImage(), nullptr);
    EXPECT_EQ(loaded->GetKeyCount("LK-PositionZ"), 1);
    loaded->Update(0);
    EXPECT_EQ(loaded->LoadedMaskImage(), &mask.image);

    // A held image stays when the loaded path differs, until a command sets it.
    SettingsDoc other(u"<Effect><EmitterAttribExt MaskFile=\"/media/other.png\"/></Effect>");
    loaded->LoadSettings(other.root);
    loaded->Update(40);
    EXPECT_EQ(loaded->m_MaskFile, WString(u"/media/other.png"));
    EXPECT_EQ(loaded->LoadedMaskImage(), &mask.image);

    // A missing or too long path keeps the stored one.
    const std::u16string longPath(259, u'a');
    const std::u16string tooLongXml = u"<Effect><EmitterAttribExt MaskFile=\"" + longPath + u"\"/></Effect>";
    SettingsDoc tooLong(tooLongXml.c_str());
    loaded->LoadSettings(tooLong.root);
    EXPECT_EQ(loaded->m_MaskFile, WString(u"/media/other.png"));
    SettingsDoc missing(u"<Effect><EmitterAttribExt/></Effect>");
    loaded->LoadSettings(missing.root);
    EXPECT_EQ(loaded->m_MaskFile, WString(u"/media/other.png"));
}

TEST_F(MaskEmitterSettingsTest, ImageInfoNamesTheMediaFolderCopy) {
    CEmitterMask* e = NewMask(u"Wipe");
    host.SetMediaFolder(u"/media/");
    e->SetData("LoadImageW", const_cast<WCHAR*>(u"mask.png"));
    SettingsDoc doc;
    EXPECT_TRUE(e->SaveImageInfo(doc.root));
    EXPECT_NE(doc.Text().find("<Image Filename=\"/media/mask.png\" ParticleID=\"none\" EmitterID=\"Wipe\" />"),
              std::string::npos)
        << doc.Text();
}

}  // namespace
