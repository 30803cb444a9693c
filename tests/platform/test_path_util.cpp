/*
 * Runs the path helpers over tables of inputs and expected results: whether a path counts as
 * having a drive, how it splits into four parts, and whether it exists on disk. A failing table
 * row prints its path as UTF-8. The existence cases need the source tree at ZOR_SOURCE_DIR to be
 * present when the binary runs.
 */
#include <gtest/gtest.h>

#include "PathUtil.h"
#include "WideString.h"

TEST(PathUtil, DriveRule) {
    struct Case {
        const WCHAR* path;
        bool hasDrive;
    };
    // A leading slash counts, and so does a letter with a colon even when no separator follows; a
    // digit before the colon or a leading double backslash does not.
    const Case cases[] = {
        {u"/home/a.png", true}, {u"C:\\media\\a.png", true}, {u"c:a.png", true},
        {u"media/a.png", false}, {u"\\\\server\\a.png", false}, {u"1:\\a.png", false},
        {u"", false},           {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathHasDrive(c.path), c.hasDrive) << WideToUtf8String(c.path);
}

TEST(PathUtil, SplitPathWithBothSeparators) {
    struct Case {
        const WCHAR* path;
        const WCHAR* drive;
        const WCHAR* dir;
        const WCHAR* fname;
        const WCHAR* ext;
    };
    // In every row the four parts joined together give back the input. The extension starts at the
    // last dot after the last separator, so the dot in dir.d/star stays in the directory.
    const Case cases[] = {
        {u"C:\\media\\star.png", u"C:", u"\\media\\", u"star", u".png"},
        {u"/home/user/star.tar.gz", u"", u"/home/user/", u"star.tar", u".gz"},
        {u"media/sub\\star", u"", u"media/sub\\", u"star", u""},
        {u"star.", u"", u"", u"star", u"."},
        {u"dir.d/star", u"", u"dir.d/", u"star", u""},
        {u"D:star.jpg", u"D:", u"", u"star", u".jpg"},
        {u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SplitPathResult r = SplitPath(c.path);
        EXPECT_EQ(r.drive, WString(c.drive)) << WideToUtf8String(c.path);
        EXPECT_EQ(r.dir, WString(c.dir)) << WideToUtf8String(c.path);
        EXPECT_EQ(r.fname, WString(c.fname)) << WideToUtf8String(c.path);
        EXPECT_EQ(r.ext, WString(c.ext)) << WideToUtf8String(c.path);
    }
    EXPECT_EQ(PathFileName(u"C:\\media/star.png"), WString(u"star.png"));
}

TEST(PathUtil, FileExistsUsesStat) {
    EXPECT_TRUE(FileExistsUtf8(ZOR_SOURCE_DIR "/CMakeLists.txt"));
    EXPECT_TRUE(FileExists(Utf8ToWideString(ZOR_SOURCE_DIR "/CMakeLists.txt").c_str()));
    // A directory counts as existing too.
    EXPECT_TRUE(FileExists(Utf8ToWideString(ZOR_SOURCE_DIR).c_str()));
    EXPECT_FALSE(FileExists(u"/no/such/file.png"));
    EXPECT_FALSE(FileExists(u""));
    EXPECT_FALSE(FileExists(nullptr));
}
