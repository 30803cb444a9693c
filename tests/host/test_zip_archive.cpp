// The reference host's zip archive: what it lists and reads, and what a
// missing, truncated or hostile archive gives (no entry, a message, no file
// touched outside the archive).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HostArchive.h"
#include "ZipArchive.h"
#include "support/TempFolder.h"
#include "support/ZipMaker.h"
#include "WideString.h"

namespace {

// Patches the 32-bit size field at offset within the first record of signature.
void PatchSize(std::vector<u8>& zip, u32 signature, size_t offset, u32 value) {
    // Steps byte by byte because zip records are not aligned. The bound keeps the whole patched
    // field inside the data, and with it the four bytes read at k.
    for (size_t k = 0; k + offset + 4 <= zip.size(); ++k) {
        u32 word = u32(zip[k]) | u32(zip[k + 1]) << 8 | u32(zip[k + 2]) << 16 | u32(zip[k + 3]) << 24;
        if (word != signature) continue;
        for (int b = 0; b < 4; ++b) zip[k + offset + b] = u8(value >> (8 * b));
        // Stops at the first match; without a match the data stays as it was.
        return;
    }
}

// The local header stands before an entry's data and the central one in the directory at the end.
// Both state the entry's size.
const u32 kLocalHeader = 0x04034b50, kCentralHeader = 0x02014b50;

TEST(ZipArchiveTest, ListsOnlySafeNamesAndReadsThemWhole) {
    std::vector<u8> red = ZipMaker::Png(4, 4, 0xFFFF0000u);
    std::vector<u8> zip = ZipMaker()
                              .Add("fall_1.png", red)
                              .Add("../evil.png", red)
                              .Add("/abs.png", red)
                              .Add("C:drive.png", red)
                              .Add("a/../b.png", red)
                              .Add("sub\\..\\c.png", red)
                              .Add("folder/", {})
                              .Add("ok/sub.png", red, false)
                              .Bytes();
    ASSERT_FALSE(zip.empty());
    ZipArchive archive;
    ASSERT_TRUE(archive.OpenMemory(zip.data(), zip.size())) << archive.Error();
    EXPECT_EQ(archive.Names(), (std::vector<std::string>{"fall_1.png", "ok/sub.png"}));
    // Opening succeeds and still leaves a message. The six are the five names that are absolute or
    // climb out through a drive or dots, and the plain folder entry.
    EXPECT_NE(archive.Error().find("unsafe names ignored: 6"), std::string::npos) << archive.Error();
    std::vector<u8> out;
    ASSERT_TRUE(archive.Read("fall_1.png", out));
    EXPECT_EQ(out, red);
    ASSERT_TRUE(archive.Read("ok/sub.png", out));
    EXPECT_EQ(out, red);
    EXPECT_FALSE(archive.Read("../evil.png", out));
    // The failed read empties the vector, which held the previous entry's bytes.
    EXPECT_TRUE(out.empty());
    EXPECT_NE(archive.Error().find("no such entry"), std::string::npos);
}

// The cap has to hold for what really unpacks. With 16 declared, a reader that went by the header
// alone would let the entry through and then unpack a megabyte.
TEST(ZipArchiveTest, EntriesAboveTheCapAreRefusedWhateverTheyDeclare) {
    ZipArchive::Limits limits;
    limits.maxEntryBytes = 4096;
    const std::vector<u8> zeros(1 << 20, 0);  // a megabyte that deflates to a kilobyte
    const std::vector<u8> bomb = ZipMaker().Add("bomb.png", zeros).Bytes();
    ASSERT_LT(bomb.size(), size_t(8192));
    struct {
        const char* what;
        u32 declared;  // 0: as written
    } cases[] = {{"declared as it is", 0}, {"declared small", 16}, {"declared huge", 0xFFFFFFF0u}};
    for (const auto& c : cases) {
        // Each case patches a fresh copy, so no size carries over from the case before.
        std::vector<u8> zip = bomb;
        if (c.declared) {
            // The unpacked size is at byte 22 of a local header and byte 24 of a central one. Both
            // are changed so that they agree with each other.
            PatchSize(zip, kLocalHeader, 22, c.declared);
            PatchSize(zip, kCentralHeader, 24, c.declared);
        }
        ZipArchive archive(limits);
        if (!archive.OpenMemory(zip.data(), zip.size())) continue;  // refused whole: also sound
        std::vector<u8> out;
        EXPECT_FALSE(archive.Read("bomb.png", out)) << c.what;
        // A refused read may leave some bytes behind, but no more than the cap.
        EXPECT_LE(out.size(), limits.maxEntryBytes) << c.what;
        EXPECT_FALSE(archive.Error().empty()) << c.what;
    }
}

TEST(ZipArchiveTest, MissingTruncatedAndOddFilesGiveAMessage) {
    TempFolder temp("zip_archive_");
    const std::vector<u8> zip = ZipMaker().Add("fall_1.png", ZipMaker::Png(4, 4, 0xFF00FF00u)).Bytes();
    ZipArchive archive;
    EXPECT_FALSE(archive.Open((temp.Path() / "none.zip").string()));
    EXPECT_NE(archive.Error().find("not found"), std::string::npos);
    // This path exists, so it must give a different message from the missing file above.
    EXPECT_FALSE(archive.Open(temp.Path().string()));  // a folder
    EXPECT_NE(archive.Error().find("not a regular file"), std::string::npos);
    // A zip is found through the record at its end, so each of these cuts damages it, even the one
    // that drops just 3 bytes. The failure must leave a message and no names.
    for (size_t cut : {zip.size() / 2, size_t(10), zip.size() - 3}) {
        EXPECT_FALSE(archive.OpenMemory(zip.data(), cut)) << cut;
        EXPECT_FALSE(archive.Error().empty());
        EXPECT_TRUE(archive.Names().empty());
    }
    std::vector<u8> garbage(300, 'x');
    EXPECT_FALSE(archive.OpenMemory(garbage.data(), garbage.size()));
}

TEST(HostArchiveTest, ServesDecodedEntriesAndReportsWhatItCannot) {
    TempFolder temp("host_archive_");
    const std::string dir = temp.Path().string();
    // The second entry is 40 letters and no picture. It can be listed but not decoded, which
    // separates the two steps.
    ASSERT_TRUE(ZipMaker()
                    .Add("fall_1.png", ZipMaker::Png(6, 3, 0xFF0000FFu))
                    .Add("fall_2.png", std::vector<u8>(40, 'x'))
                    .Write(dir + "/frames.zip"));
    HostArchive archive;
    const WString folder = Utf8ToWideString(dir.c_str());
    ASSERT_EQ(archive.OpenFile(u"frames.zip", folder.c_str()), 0);
    const WCHAR* list = nullptr;
    int count = 0;
    ASSERT_EQ(archive.EntryList(&list, &count), 0);
    ASSERT_EQ(count, 2);
    // The list is one block of fixed-width names, so the second starts ZOR_MAX_PATH characters
    // after the first.
    EXPECT_EQ(WString(list + ZOR_MAX_PATH), u"fall_2.png");
    IArchiveImage* image = archive.LoadImage(u"fall_1.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 6);
    EXPECT_EQ(image->GetHeight(), 3);
    // Rows are packed: 6 pixels x 4 bytes = 24.
    EXPECT_EQ(image->GetPitch(), 24);
    EXPECT_EQ(image->GetPixels()[0], 0xFF);  // blue first
    EXPECT_EQ(archive.LoadImage(u"fall_2.png"), nullptr);
    EXPECT_EQ(archive.LoadImage(u"fall_3.png"), nullptr);
    // Each of the two failed loads left one message, in call order; opening, listing and the good
    // load left none.
    const std::vector<std::string> messages = archive.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("no readable image: fall_2.png"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("no such entry in the zip archive: fall_3.png"), std::string::npos);
    // Failed loads do not count as outstanding, so the one good image is all there is to give
    // back.
    EXPECT_EQ(archive.OutstandingCount(), 1);
    archive.ReleaseImage(image);
    EXPECT_EQ(archive.OutstandingCount(), 0);
    // A missing archive closes the one before.
    EXPECT_LT(archive.OpenFile(u"gone.zip", folder.c_str()), 0);
    EXPECT_LT(archive.EntryList(&list, &count), 0);
    // The count was 2 before, so the failed call has to clear it; a caller looping up to it then
    // visits no names.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(archive.LoadImage(u"fall_1.png"), nullptr);
    // Nothing was ever written beside the archive.
    size_t files = 0;
    // Adds 1 for each regular file; the one expected is frames.zip itself.
    for (auto& entry : std::filesystem::directory_iterator(temp.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

}  // namespace
