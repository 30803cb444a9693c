/*
 * Checks how image paths are listed, relinked and stored, and how image entries give back what
 * they own. An emitter gathers the lists of its attached factories; callers first pass a null
 * array to learn the count, then pass a buffer of that size. Below that, the tests call the
 * helpers directly for fixed-size path fields, replacement chains and list writing. The last test
 * follows ownership flags through erasing and releasing, using the host's release counter.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "FileList.h"
#include "ParticleImageEntry.h"
#include "WideString.h"
#include "support/KindFixture.h"

class FileListTest : public KindFixture {
protected:
    // Adds an entry with null images and ownership flags of 0, so only the path matters and
    // nothing has to be released.
    void AddPath(CTestFactory* f, const WCHAR* path) {
        f->m_images.emplace_back(nullptr, nullptr, path, nullptr, 0, 0, 0);
    }
};

TEST_F(FileListTest, EmitterWithoutFactoriesListsNothing) {
    CTestEmitter* e = NewEmitter();
    // Starts at a value no correct answer would give, so a call that leaves the count untouched is
    // noticed. It is reset before each call for the same reason.
    u32 count = 99;
    e->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 0u);
    count = 99;
    e->GetFileListEx(nullptr, &count);
    EXPECT_EQ(count, 0u);
    count = 99;
    e->GetPackFile(nullptr, &count);
    EXPECT_EQ(count, 0u);
    e->GetFileList(nullptr, nullptr);  // a null count does nothing
}

// Factory A holds three entries but two distinct paths and B holds one, so the total is 3. A's
// paths come back sorted, `a.png` before `b.png`, although they were added the other way round.
TEST_F(FileListTest, EmitterGathersEveryFactorysListInOrder) {
    host.SetMediaFolder(u"/media/");
    CTestEmitter* e = NewEmitter();
    CTestFactory* a = NewAttached(e, "A");
    CTestFactory* b = NewAttached(e, "B");
    AddPath(a, u"/img/b.png");
    AddPath(a, u"/img/a.png");
    AddPath(a, u"/img/a.png");  // one item per distinct path
    AddPath(b, u"/img/a.png");  // but the emitter keeps duplicates between factories

    u32 count = 0;
    e->GetFileList(nullptr, &count);
    ASSERT_EQ(count, 3u);
    std::vector<FilePath260> paths(count);
    e->GetFileList(paths.data(), &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(WString(paths[0]), u"/img/a.png");
    EXPECT_EQ(WString(paths[1]), u"/img/b.png");
    EXPECT_EQ(WString(paths[2]), u"/img/a.png");

    std::vector<FileListEntryEx> entries(count);
    e->GetFileListEx(entries.data(), &count);
    EXPECT_EQ(entries[0].factory, static_cast<IParticleFactory2*>(a));
    EXPECT_EQ(entries[2].factory, static_cast<IParticleFactory2*>(b));
    // The media folder is put in front as it is, with no merging of slashes: `/media/` plus
    // `/img/b.png` gives the double slash. `GetFileList` above returns the paths without the
    // folder.
    EXPECT_EQ(WString(entries[1].path), u"/media//img/b.png");
    // Records are contiguous: the second starts at byte 528, its path at 536.
    const u8* base = reinterpret_cast<const u8*>(entries.data());
    // 528 is an 8-byte factory pointer plus 260 two-byte characters (520). The path follows the
    // pointer, so the second one lies at 528 + 8 = 536. The numbers hold for 64-bit pointers and
    // change if a field is added.
    EXPECT_EQ(reinterpret_cast<const u8*>(&entries[1]) - base, 528);
    EXPECT_EQ(reinterpret_cast<const u8*>(entries[1].path) - base, 536);

    e->GetPackFile(paths.data(), &count);
    EXPECT_EQ(WString(paths[2]), u"/media//img/a.png");

    FileReplaceEntry relink = {};
    CopyPath260(relink.oldPath, u"/img/a.png");
    CopyPath260(relink.newPath, u"/new/a.png");
    e->ReplaceFiles(&relink, 1);
    // `m_images` keeps insertion order, unlike the sorted listing, so `a.png` is at index 1 here.
    // One call on the emitter reaches both factories, and paths that do not match stay as they
    // were.
    EXPECT_EQ(a->m_images[1].rgbPath, u"/new/a.png");
    EXPECT_EQ(a->m_images[0].rgbPath, u"/img/b.png");
    EXPECT_EQ(b->m_images[0].rgbPath, u"/new/a.png");
}

TEST_F(FileListTest, EmitterSaveImageInfoAsksEveryFactory) {
    CTestEmitter* e = NewEmitter();
    NewAttached(e, "A");
    NewAttached(e, "B");
    SettingsDoc doc;
    EXPECT_TRUE(e->SaveImageInfo(doc.root));
    const std::string text = doc.Text();
    size_t first = text.find("<Image filename=\"abc.jpg\"");
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from one past the first hit finds a second element, one for each factory.
    EXPECT_NE(text.find("<Image filename=\"abc.jpg\"", first + 1), std::string::npos) << text;
}

TEST(FileListRecords, PathsTruncateAndTerminateInTheirField) {
    WCHAR field[ZOR_MAX_PATH];
    // Fills the field with nonzero bytes, so a terminator found later must have been written by
    // the copy. Of 300 characters 259 are kept, and index 259 holds the terminator.
    std::memset(field, 0x55, sizeof field);
    WString longPath(300, u'x');
    CopyPath260(field, longPath.c_str());
    EXPECT_EQ(WideLength(field), 259u);
    EXPECT_EQ(field[259], 0);
    CopyPath260(field, static_cast<const WCHAR*>(nullptr));
    EXPECT_EQ(field[0], 0);

    // A new path of 259 characters fits; the terminator ends the field.
    FileReplaceEntry entry;
    std::memset(&entry, 0x41, sizeof entry);  // no terminators anywhere
    CopyPath260(entry.oldPath, u"/old.png");
    WString relinked = ApplyFileReplacements(u"/old.png", &entry, 1);
    // `newPath` is still filled with 0x41 bytes and has no end, so the read has to stop by itself
    // at 259 characters instead of running past the field.
    EXPECT_EQ(relinked.size(), 259u);
    WString exact(259, u'n');
    CopyPath260(entry.newPath, exact.c_str());
    EXPECT_EQ(ApplyFileReplacements(u"/old.png", &entry, 1), exact);
    EXPECT_EQ(ApplyFileReplacements(u"/other.png", &entry, 1), u"/other.png");
    // A null array is ignored even though the count says 1.
    EXPECT_EQ(ApplyFileReplacements(u"/old.png", nullptr, 1), u"/old.png");

    // Later replacements compare with the new path.
    FileReplaceEntry chain[2] = {};
    CopyPath260(chain[0].oldPath, u"a");
    CopyPath260(chain[0].newPath, u"b");
    CopyPath260(chain[1].oldPath, u"b");
    CopyPath260(chain[1].newPath, u"c");
    // The first entry turns `a` into `b`, which the second then matches and turns into `c`.
    // Swapping the two entries would end at `b`.
    EXPECT_EQ(ApplyFileReplacements(u"a", chain, 2), u"c");

    // A null count writes nothing; a null array only counts.
    FilePathSet paths = {u"b", u"a"};
    u32 count = 0;
    WriteFileList(paths, nullptr, &count);
    EXPECT_EQ(count, 2u);
    WriteFileList(paths, nullptr, nullptr);
}

TEST(ImageEntries, OwnedImagesAreReleasedThroughTheHostOnce) {
    ReferenceHost host;
    // The host only counts what it is given back, so stand-in pointers do.
    char images[4];
    // The pointers serve only as distinct identities and must never be dereferenced, since no
    // image object lies behind them.
    auto image = [&](int k) { return reinterpret_cast<CImageHolder*>(&images[k]); };
    ParticleImageList list;
    list.emplace_back(image(0), nullptr, u"/a.png", nullptr, 1, 0, 0);
    list.emplace_back(image(1), image(2), u"/b.png", u"/b-alpha.png", 1, 1, 2);
    list.emplace_back(image(3), nullptr, u"MOX_DYNAMIC_IMAGE_3", nullptr, 0, 0, 0);  // not owned
    EXPECT_EQ(list[1].alphaPath, u"/b-alpha.png");
    EXPECT_EQ(list[1].colorImageMode, 2u);
    EXPECT_EQ(list[0].alphaPath, u"");
    // Index 3 is one past the last of three entries. A rejected index must neither remove an entry
    // nor release an image, hence the count of 0 below.
    EXPECT_FALSE(EraseImageEntry(list, 3, &host));
    EXPECT_FALSE(EraseImageEntry(list, -1, &host));
    EXPECT_EQ(host.Images().ReleasedCount(), 0);
    EXPECT_TRUE(EraseImageEntry(list, 0, &host));
    EXPECT_EQ(host.Images().ReleasedCount(), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].rgbPath, u"/b.png");
    // The entry that moved to index 0 owns both a color and an alpha image, so the count goes from
    // 1 to 3. Pointer and flag are cleared as well, which keeps the later list release from giving
    // the same images back twice.
    ReleaseOwnedImages(list[0], &host);
    EXPECT_EQ(host.Images().ReleasedCount(), 3);
    EXPECT_EQ(list[0].rgbImage, nullptr);
    EXPECT_EQ(list[0].rgbOwned, 0u);
    ReleaseImageList(list, &host);  // nothing owned is left
    EXPECT_EQ(host.Images().ReleasedCount(), 3);
    EXPECT_TRUE(list.empty());
}
