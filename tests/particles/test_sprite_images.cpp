// Sprite image lists: view numbers, dynamic paths, path resolution, file
// lists, relinking, removal and reloads.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "WideString.h"
#include "particles/SpriteFixture.h"
#include "sprite/SpriteImageList.h"

namespace {

// Mode 2 gives view 1 even for a png. In mode 0 the path must end in .mpo, wholly in lower or
// wholly in upper case; "clip.Mpo" gives 3, so the match does not ignore case in general, and the
// .mpo of a folder in "/a/b.mpo/c.png" does not count.
TEST(SpriteImageList, ViewNumbers) {
    struct {
        const WCHAR* path;
        u32 mode;
        int view;
    } cases[] = {{u"clip.png", 2, 1}, {u"clip.mpo", 0, 1}, {u"clip.MPO", 0, 1},
                 {u"clip.Mpo", 0, 3}, {u"clip.png", 0, 3}, {u"/a/b.mpo/c.png", 0, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(CSpriteImageList::ViewFor(c.path, c.mode), c.view) << WideToUtf8String(c.path);
}

// The result is -1 when the case-sensitive prefix is absent, 0 when the prefix is there but no
// number from 1 to 10 follows, and otherwise the slot. The separator after the prefix is skipped
// before the number is read: "-7" gives 7, while "_-3" leaves -3 and so gives 0. Reading stops at
// the first character that is not a digit, which makes " +4x" 4.
TEST(SpriteImageList, DynamicImageSlots) {
    struct {
        const WCHAR* path;
        int slot;
    } cases[] = {{u"MOX_DYNAMIC_IMAGE_3", 3},   {u"MOX_DYNAMIC_IMAGE-7", 7},  {u"MOX_DYNAMIC_IMAGE_10", 10},
                 {u"MOX_DYNAMIC_IMAGE_ +4x", 4}, {u"MOX_DYNAMIC_IMAGE_0", 0},  {u"MOX_DYNAMIC_IMAGE_11", 0},
                 {u"MOX_DYNAMIC_IMAGE_-3", 0},   {u"MOX_DYNAMIC_IMAGE_", 0},   {u"MOX_DYNAMIC_IMAGE", 0},
                 {u"MOX_DYNAMIC_IMAGE_99999999999", 0}, {u"mox_dynamic_image_3", -1}, {u"a.png", -1},
                 // Any white space leads, as the C library's conversion skips it.
                 {u"MOX_DYNAMIC_IMAGE_\n\r\v\f 5", 5}, {u"MOX_DYNAMIC_IMAGE__5", 0}};
    for (const auto& c : cases) EXPECT_EQ(DynamicImageSlot(c.path), c.slot) << WideToUtf8String(c.path);
}

// The path of an existing file is kept. Otherwise the text after the last slash or backslash is
// appended to the media folder, which here already ends in its separator, so an empty path gives
// the folder itself.
TEST(SpriteImageList, ResolveImagePath) {
    char folder[] = "/tmp/zor_resolve_XXXXXX";
    // mkdtemp writes the real name over the X's, so the template has to be a writable array.
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string existing = std::string(folder) + "/here.png";
    FILE* file = std::fopen(existing.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    WString media = u"/media/";
    WString here = Utf8ToWideString(existing.c_str());
    EXPECT_EQ(ResolveImagePath(here.c_str(), media.c_str()), here);
    EXPECT_EQ(ResolveImagePath(u"/gone/away.png", media.c_str()), u"/media/away.png");
    EXPECT_EQ(ResolveImagePath(u"X:\\gone\\a.png", u"D:\\"), u"D:\\a.png");
    EXPECT_EQ(ResolveImagePath(u"a.png", media.c_str()), u"/media/a.png");
    EXPECT_EQ(ResolveImagePath(u"", media.c_str()), u"/media/");
    // The 7 characters of the folder and these 400 exceed the limit, so the result is cut, with
    // room left for the terminating zero.
    WString longName(400, u'n');
    EXPECT_EQ(ResolveImagePath(longName.c_str(), media.c_str()).size(), size_t(ZOR_MAX_PATH - 1));
    // rmdir removes only an empty folder, so the file has to go first.
    std::remove(existing.c_str());
    rmdir(folder);
}

class SpriteImagesTest : public SpriteFixture {};

TEST_F(SpriteImagesTest, AddAndRemove) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"b.png", 2, 2, 0xFF00FF00u);
    ServeImage(u"c.png", 2, 2, 0xFF0000FFu);
    IParticleFactory2* f = Spring();
    IParticleFactoryClient* c = Client(f);
    EXPECT_TRUE(f->AddImage(u"a.png", nullptr, 0));
    EXPECT_FALSE(f->AddImage(u"missing.png", u"", 0));
    EXPECT_FALSE(f->AddImage(u"b.png", u"missing.png", 0));  // the alpha file is missing
    EXPECT_FALSE(f->AddImage(nullptr, u"", 0));
    EXPECT_EQ(host.Images().OutstandingCount(), 1);          // b.png was given back
    FileListEntry wide = {};
    WideCopy(wide.path, ZOR_MAX_PATH, u"b.png");
    EXPECT_TRUE(f->SetData("AddImageW", wide.path));
    // SetData gets a bare pointer, so the layout here must be the one the factory reads: the path
    // array first, then the mode.
    struct {
        WCHAR path[ZOR_MAX_PATH];
        u32 mode;
    } ext = {};
    WideCopy(ext.path, ZOR_MAX_PATH, u"c.png");
    ext.mode = 2;
    EXPECT_TRUE(f->SetData("AddImageWExt", &ext));
    ASSERT_EQ(c->GetImageCount(), 3);
    EXPECT_EQ(WString(c->GetImagePath(2)), u"c.png");
    // An index out of range gives an empty string, not null, so building a WString from it works.
    EXPECT_EQ(WString(c->GetImagePath(3)), u"");
    EXPECT_EQ(WString(c->GetImagePath(-1)), u"");

    // An index out of range removes nothing, yet the call succeeds and still notifies the host,
    // once for each of the two calls.
    int notes = host.NotifyCount();
    for (i32 index : {-1, 3}) EXPECT_TRUE(f->SetData("RemoveImage", &index));
    EXPECT_EQ(c->GetImageCount(), 3);
    EXPECT_EQ(host.NotifyCount(), notes + 2);
    i32 first = 0;
    EXPECT_TRUE(f->SetData("RemoveImage", &first));
    ASSERT_EQ(c->GetImageCount(), 2);
    // The later images move down by one, and the removed image is given back to the host, so 3
    // outstanding become 2.
    EXPECT_EQ(WString(c->GetImagePath(0)), u"b.png");
    EXPECT_EQ(host.Images().OutstandingCount(), 2);
}

std::vector<WString> Paths(const std::vector<FileListEntry>& list) {
    std::vector<WString> out;
    for (const FileListEntry& e : list) out.push_back(e.path);
    return out;
}

TEST_F(SpriteImagesTest, FileListsAreDistinctAndSorted) {
    host.SetMediaFolder(u"/media/");
    ServeImage(u"/gone/b.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    // An image from a resource has no file path, so it is listed as an empty string, which sorts
    // first.
    host.Images().ServeResourceImage("PNG", 1, &MakeImage(2, 2, 0xFF00FF00u)->holder);
    IParticleFactory2* f = Spring();
    f->AddImage(u"/gone/b.png", u"", 0);
    f->AddImage(u"a.png", u"", 0);
    f->AddImage(u"a.png", u"", 0);
    LoadSettingsText(f, "<Particle><Image ResourceType=\"PNG\" ResourceID=\"1\"/></Particle>");
    ASSERT_EQ(Client(f)->GetImageCount(), 4);

    u32 count = 99;
    // A null list asks for the count alone, which replaces the 99. Four images give 3 because
    // a.png is listed once.
    f->GetFileList(nullptr, &count);
    ASSERT_EQ(count, 3u);
    f->GetFileList(nullptr, nullptr);  // nothing to write to: nothing happens
    std::vector<FileListEntry> list(count);
    f->GetFileList(reinterpret_cast<FilePath260*>(list.data()), &count);
    EXPECT_EQ(Paths(list), (std::vector<WString>{u"", u"/gone/b.png", u"a.png"}));
    f->GetPackFile(reinterpret_cast<FilePath260*>(list.data()), &count);
    // The order is that of the stored paths, where "/" sorts before "a"; resolving them does not
    // sort again, so b.png stays ahead of a.png.
    EXPECT_EQ(Paths(list), (std::vector<WString>{u"/media/", u"/media/b.png", u"/media/a.png"}));
    std::vector<FileListEntryEx> ex(count);
    f->GetFileListEx(ex.data(), &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(ex[2].factory, f);
    EXPECT_EQ(WString(ex[2].path), u"/media/a.png");
}

TEST_F(SpriteImagesTest, ReplaceFilesRelinksStoredAndResolvedPaths) {
    host.SetMediaFolder(u"D:\\");
    ServeImage(u"D:\\a.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"X:\\gone\\a.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"X:\\alpha.png", 2, 2, 0xFFFFFFFFu);
    ServeImage(u"keep.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Spring();
    f->AddImage(u"D:\\a.png", u"", 0);
    // The stored path differs from the first entry's old path, but its file name in the media
    // folder gives D:\a.png, so it is relinked too.
    f->AddImage(u"X:\\gone\\a.png", u"X:\\alpha.png", 0);
    f->AddImage(u"keep.png", u"", 0);
    FileReplaceEntry list[2] = {};
    WideCopy(list[0].oldPath, ZOR_MAX_PATH, u"D:\\a.png");
    WideCopy(list[0].newPath, ZOR_MAX_PATH, u"E:\\new\\a.png");
    WideCopy(list[1].oldPath, ZOR_MAX_PATH, u"E:\\new\\a.png");  // compared with the new path
    WideCopy(list[1].newPath, ZOR_MAX_PATH, u"F:\\last.png");
    int notes = host.NotifyCount();
    // Entries apply in list order, each to the result of the one before: D:\a.png becomes
    // E:\new\a.png, then F:\last.png.
    f->ReplaceFiles(list, 2);
    f->ReplaceFiles(nullptr, 2);
    IParticleFactoryClient* c = Client(f);
    EXPECT_EQ(WString(c->GetImagePath(0)), u"F:\\last.png");
    EXPECT_EQ(WString(c->GetImagePath(1)), u"F:\\last.png");
    EXPECT_EQ(WString(c->GetImagePath(2)), u"keep.png");
    EXPECT_EQ(host.NotifyCount(), notes);

    // The alpha path stays as it was, and is saved so.
    std::string xml = SavedSettings(f);
    EXPECT_NE(xml.find("AlphaFile=\"X:\\alpha.png\""), std::string::npos) << xml;
}

TEST_F(SpriteImagesTest, SaveImageInfoAndOutputSizeReload) {
    host.SetMediaFolder(u"/m/");
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Spring("Springs");
    f->AddImage(u"a.png", u"", 0);
    f->AddImage(u"MOX_DYNAMIC_IMAGE_2", u"", 0);
    std::string xml = WrittenText([f](IXMLDOMNode* node) { EXPECT_TRUE(f->SaveImageInfo(node)); }, u"<Info/>");
    EXPECT_NE(xml.find("Filename=\"/m/a.png\" ParticleID=\"Springs\" EmitterID=\"Fake\""), std::string::npos)
        << xml;

    // The same size reloads nothing; a new one reloads the file entry only.
    int loaded = host.Images().LoadedCount();
    f->SetOutputSize(0, kFrameWidth, kFrameHeight);
    EXPECT_EQ(host.Images().LoadedCount(), loaded);
    f->SetOutputSize(0, 128, 96);
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 1);
    // The replaced a.png was given back, and the dynamic image never counts as a loaded file.
    EXPECT_EQ(host.Images().OutstandingCount(), 1);
    // A change of the first argument alone is not a new size, so nothing is reloaded.
    f->SetOutputSize(40, 128, 96);
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 1);
}

}  // namespace
