// particle-edit's engine: an example effect loaded into a live host, its
// frames at chosen times, and the document saved back safely.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EffectSession.h"
#include "IEmitter.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as stored, so comparing with `original` is byte for byte. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The spiral example (and its dot image) copied into a folder of its own.
class EffectSessionTest : public ::testing::Test {
protected:
    // The tests overwrite the document, so they work on copies. These two files are also the whole
    // folder, which the later entry counts of 2 rely on.
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        for (const char* name : {"spiral.xml", "dot.png"})
            fs::copy_file(fs::path(ZOR_SOURCE_DIR) / "examples" / name, folder.Path() / name);
        effect = (folder.Path() / "spiral.xml").string();
        original = ReadAll(effect);
    }

    // Needs an opened session with at least one emitter; v stays 0 if GetValue writes nothing.
    float PosX(EffectSession& s) {
        float v = 0;
        s.Emitters()[0]->GetValue("PosX", &v, sizeof v);
        return v;
    }

    TempFolder folder{"zor_session_"};
    std::string effect;
    std::string original;
};

// Calls of FullDisk so far. It outlives a single save, so reset it to 0 first, or even the first
// write fails.
int g_writes = 0;
// A disk that fills up after the first 100 bytes.
ssize_t FullDisk(int fd, const void* data, size_t size) {
    // The first call may store fewer bytes than asked, so the saver has to come back for the rest
    // and meets ENOSPC there. A text of 100 bytes or less would fit into the first call.
    if (g_writes++ > 0) {
        errno = ENOSPC;
        return -1;
    }
    return write(fd, data, size < 100 ? size : 100);
}

}  // namespace

TEST_F(EffectSessionTest, FramesAtChosenTimesAndTheTunedEffectSavedBack) {
    EffectSession session;
    ASSERT_TRUE(session.Open(effect)) << session.Error();
    ASSERT_EQ(session.Emitters().size(), 1u);
    const EffectDocument& doc = session.Document();
    // Times round down to the start of their frame: with 40 ms frames, 1019 / 40 gives frame 25,
    // and 25 * 40 = 1000. Times past the end give the last frame.
    EXPECT_EQ(session.FrameTime(1000), 1000);
    EXPECT_EQ(session.FrameTime(1019), 1000);
    EXPECT_EQ(session.FrameTime(1 << 30), (doc.FrameCount() - 1) * doc.frameLengthMs);

    // The first frame has a dot or two; a second later the arms have grown.
    auto lit = [&](const std::vector<u8>& bgra) {
        int n = 0;
        // Adds 1 for each pixel whose blue, green and red sum to more than 200; alpha is left out.
        for (size_t k = 0; k + 3 < bgra.size(); k += 4) n += bgra[k] + bgra[k + 1] + bgra[k + 2] > 200;
        return n;
    };
    std::vector<u8> early = session.RenderAt(40), late = session.RenderAt(1000);
    ASSERT_EQ(late.size(), size_t(doc.width) * doc.height * 4);
    EXPECT_GT(lit(late), lit(early));
    EXPECT_EQ(session.RenderAt(1000), late);  // the same time draws the same frame

    int changes = 0;
    session.OnChanged([&] { ++changes; });
    // 0.25 has an exact binary form, so the reloaded value can be compared with plain equality.
    float x = 0.25f;
    session.Emitters()[0]->SetValue("PosX", &x);
    EXPECT_GT(changes, 0);
    std::string error;
    ASSERT_TRUE(session.Save(&error)) << error;
    // Still two entries: a successful save leaves no extra file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);

    // A second session reads the file from disk, so its values come from the save and not from the
    // first session's memory.
    EffectSession again;
    ASSERT_TRUE(again.Open(effect)) << again.Error();
    EXPECT_EQ(PosX(again), 0.25f);
    EXPECT_EQ(again.Document().seed, doc.seed);
    EXPECT_EQ(again.Document().durationMs, doc.durationMs);
    EXPECT_EQ(again.Document().background, doc.background);
    // Only the sizes are compared, because `late` was drawn before PosX changed.
    EXPECT_EQ(again.RenderAt(1000).size(), late.size());
}

TEST_F(EffectSessionTest, AFailingWriteLeavesTheOldDocumentWholeAndSaysSo) {
    EffectSession session;
    ASSERT_TRUE(session.Open(effect)) << session.Error();
    float x = 0.75f;
    // The edit makes the text to be saved differ from the file, so an unchanged file really shows
    // that nothing was replaced.
    session.Emitters()[0]->SetValue("PosX", &x);
    g_writes = 0;
    std::string error;
    EXPECT_FALSE(session.Save(&error, std::string(), &FullDisk));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_NE(error.find("unchanged"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(effect), original);
    // No half-written file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

TEST_F(EffectSessionTest, AnUnwritableFolderLeavesTheOldDocumentWholeAndSaysSo) {
    EffectSession session;
    ASSERT_TRUE(session.Open(effect)) << session.Error();
    float x = 0.75f;
    session.Emitters()[0]->SetValue("PosX", &x);
    std::string text;
    // Taken before the fork, so the child only has to write the finished text.
    ASSERT_TRUE(session.SaveText(&text));
    // Mode 0555 still lets everyone list and read the folder, but entries can no longer be
    // created, renamed or removed in it.
    chmod(folder.Path().c_str(), 0555);
    if (geteuid() != 0) {
        std::string error;
        EXPECT_FALSE(session.Save(&error));
        EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    } else {
        // Permissions do not bind the superuser: the save runs as nobody.
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // Dropping root with setuid cannot be undone, so a child does it and the test process
        // keeps its rights.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string error;
            // The group goes first, since after setuid the process may no longer change it. If
            // either call fails, the result is false and the test fails too.
            bool refused = setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0 &&
                           !ReplaceFileContents(effect, text, &error) &&
                           error.find("Permission denied") != std::string::npos &&
                           error.find("unchanged") != std::string::npos;
            // _exit skips destructors and exit handlers, so the child does not tear down the
            // fixture it shares with the parent. The exit code carries the verdict, as
            // expectations failing in the child would not reach the parent.
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal has not exited normally and so counts as a failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Without write permission on the folder, its files could not be deleted afterwards.
    chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(ReadAll(effect), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

TEST_F(EffectSessionTest, ABadDocumentIsRefusedWithItsReason) {
    // Each reason is a piece of the expected message: the attribute with the impossible value, or
    // the unknown type name in its quotes.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"<Effect Width=\"0\"><Emitter Type=\"Point\"/></Effect>", "Width"},
        {"<Effect><Emitter Type=\"Point\"><Particle Type=\"Sprnig\" ID=\"S\"/></Emitter></Effect>", "\"Sprnig\""},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Open reads it.
        std::ofstream(effect, std::ios::trunc) << c.text;
        EffectSession session;
        EXPECT_FALSE(session.Open(effect));
        EXPECT_NE(session.Error().find(c.reason), std::string::npos) << session.Error();
        EXPECT_TRUE(session.Emitters().empty());
    }
}
