// particle-render: every example effect rendered through the module, sprites
// kept round in a wide frame, and bad documents refused with a message.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "EffectDocument.h"
#include "EffectRenderer.h"
#include "FrameOutput.h"
#include "FramePixels.h"
#include "HostFrame.h"
#include "ImageFiles.h"
#include "ZorTypes.h"

namespace {

// Renders effect documents to PNG frames and checks what lands on disk, partly in process through
// RenderEffect and partly by running the particle-render command as a child process. The fixture
// gives a test its own temporary folder: Write puts a document there, the render usually goes to
// its "out" subfolder, and the frames are loaded back and compared as B,G,R,A bytes. A document's
// Duration sets the frame count, 40 ms a frame unless it says otherwise, so 80 gives frames 0 and
// 1. Checks on exit status, signals and process limits use children, so that the test process
// itself is not affected.
class ParticleRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char folder[] = "/tmp/zor_render_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before the path is handed to a reader. Writing a name again
        // replaces the old text, which the loops over cases rely on.
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
    // Looks under the "out" subfolder only: 3 becomes /out/frame_00003.png. It tells that the name
    // exists, not that the picture behind it is complete.
    bool FrameExists(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "/out/frame_%05d.png", i);
        struct stat st;
        return stat((dir + name).c_str(), &st) == 0;
    }
    std::string dir;
};

// Pixels of a frame whose colour differs from its top-left corner's.
int DrawnPixels(const ImageFiles::Image& frame) {
    // The corner stands for the background, so the count means "drawn" only while no particle
    // covers that pixel.
    int drawn = 0;
    // Steps one pixel of four bytes at a time and compares three of them, so a difference in alpha
    // alone does not count. An empty frame never enters the loop and gives 0.
    for (size_t k = 0; k < frame.pixels.size(); k += 4)
        drawn += std::memcmp(&frame.pixels[k], &frame.pixels[0], 3) != 0;
    return drawn;
}

// Every document in examples/ renders through the module: its frame count,
// size and background, and particles drawn that grow in number from the
// first frame to the middle one.
TEST_F(ParticleRenderTest, EveryExampleDrawsParticles) {
    const std::string folder = ZOR_SOURCE_DIR "/examples/";
    // A set keeps the names sorted, so the examples run in the same order whatever order readdir
    // returns them in.
    std::set<std::string> files;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The length test comes first because size() - 4 is unsigned and would wrap for
            // shorter names. "a.xml" has length 5 and is compared from position 1; a file named
            // just ".xml" is left out.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) files.insert(name);
        }
        closedir(d);
    }
    // Without this list a folder that is empty or cannot be opened would leave the loop below
    // nothing to render, and the test would pass. Examples beyond these names are rendered as
    // well.
    for (const char* known : {"demo.xml", "stereo.xml", "meteor.xml", "star.xml", "ball.xml", "spiral.xml",
                              "bubble_sequence.xml", "lightning.xml", "ripple.xml", "mask.xml", "rectangle.xml"})
        EXPECT_EQ(files.count(known), 1u) << known;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EffectDocument doc;
        // The document is loaded here on its own to learn the frame count, size and background
        // that the rendered files are then held against.
        ASSERT_TRUE(doc.Load(folder + file)) << doc.Error();
        EffectRenderResult result;
        ASSERT_TRUE(RenderEffect(folder + file, dir + "/out", EffectRenderOptions(), result)) << result.error;
        EXPECT_EQ(result.frames, doc.FrameCount());
        EXPECT_GT(result.particlesDrawn, 0);
        char middleName[32];
        // With 25 frames this names frame 12, by integer division.
        std::snprintf(middleName, sizeof middleName, "/out/frame_%05d.png", doc.FrameCount() / 2);
        ImageFiles::Image first, middle;
        ASSERT_TRUE(ImageFiles::LoadFile(dir + "/out/frame_00000.png", first));
        ASSERT_TRUE(ImageFiles::LoadFile(dir + middleName, middle));
        ASSERT_EQ(middle.width, static_cast<int>(doc.width));
        ASSERT_EQ(middle.height, static_cast<int>(doc.height));
        if (doc.backgroundImage.empty()) {
            // The colour holds blue in its low byte, which matches the B,G,R order of the pixels:
            // for 0x204080, c = 0 gives 0x80, c = 1 gives 0x40 and c = 2 gives 0x20. It is read at
            // the top-left pixel, and only when no picture covers the plain background.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle.pixels[c], (doc.background >> (8 * c)) & 0xFF, 2) << c;
        }
        EXPECT_GT(DrawnPixels(middle), 500);
        EXPECT_GT(DrawnPixels(middle), DrawnPixels(first));
        // The next example must start without these frames, or a frame it failed to write could be
        // read from this one.
        std::system(("rm -rf '" + dir + "/out'").c_str());
    }
}

// One still particle of a round picture in a frame twice as wide as high is
// drawn round by every sprite kind: sizes in frame widths become frame
// heights by W / H, and the drawing adds no vertical stretch.
TEST_F(ParticleRenderTest, RoundSpritesStayRoundInAWideFrame) {
    for (const char* kind : {"Meteor", "Ball", "Spiral", "Star", "Spring"}) {
        SCOPED_TRACE(kind);
        // Speeds, variations and fades are set so that the one particle stays at the centre with a
        // constant size. Its life of 4000 ms outlasts the 240 ms effect, so it is still there in
        // the last frame.
        std::string doc = Write("round.xml",
                                std::string("<Effect Width=\"320\" Height=\"160\" Duration=\"240\"><Emitter Type=\"Point\">"
                                            "<Particle Type=\"") +
                                    kind +
                                    "\" ID=\"P\"><ParticleAttrib ParticleMaxCount=\"1\" EmitInterval=\"40\" "
                                    "Life=\"4000\"/><ParticleAttribExt Size=\"20\" SizeVariation=\"0\" Speed=\"0\" "
                                    "SpeedVariation=\"0\" RadianSpeed=\"0\" AlignedCenter=\"1\" NeedMoreBrightSpot=\"0\" "
                                    "AdjustBright=\"0\" DragRatio=\"0.5\" FadeInEnd=\"0\" FadeOutStart=\"1\" "
                                    "SpiralRadianSpeed=\"0\" UseNewFormula=\"1\" Distance=\"0.3\"/>"
                                    "<Image RGBFile=\"" ZOR_SOURCE_DIR "/examples/ball_red.png\"/></Particle>"
                                    "<EmitterAttrib PosX=\"0.5\" PosY=\"0.5\" Visible=\"1\" EndProgress=\"1\" "
                                    "FadeOutStart=\"1\"/></Emitter></Effect>");
        EffectRenderResult result;
        ASSERT_TRUE(RenderEffect(doc, dir + "/out", EffectRenderOptions(), result)) << result.error;
        ImageFiles::Image frame;
        // 240 ms at 40 ms a frame is six frames, so frame 5 is the last.
        ASSERT_TRUE(ImageFiles::LoadFile(dir + "/out/frame_00005.png", frame));
        // The box starts inside out, so the first drawn pixel sets all four sides. If nothing is
        // drawn, right stays -1 and left stays at the width, which the ASSERT after the loops
        // catches.
        int left = frame.width, right = -1, top = frame.height, bottom = -1;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                // The cast makes the product a size_t before it can overflow an int. For x = 3, y
                // = 2 in a frame 320 wide the offset is (640 + 3) * 4 = 2572.
                const u8* p = &frame.pixels[(static_cast<size_t>(y) * frame.width + x) * 4];
                if (std::memcmp(p, &frame.pixels[0], 3) == 0) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        ASSERT_GE(right, left);
        EXPECT_NEAR(right - left + 1, 64, 4);  // 20 percent of 320
        // Both sides leave out the + 1 of an inclusive box, since it cancels. A height taken as 20
        // percent of 160 would give 32 rows against 64 columns and fail.
        EXPECT_NEAR(bottom - top, right - left, 2);
    }
}

// The picture is a single colour, so once it is stretched from 4 x 2 to 40 x 20 any pixel it
// failed to cover would differ from the corner. The three byte checks at the end then tell the
// picture's colour from a plain background, which would be uniform too.
TEST_F(ParticleRenderTest, BackgroundImageFillsTheFrame) {
    std::vector<u32> pixels(4 * 2, 0xFF2040C0u);  // B,G,R,A bytes C0 40 20 FF
    // The last argument is the length of a row in bytes: 4 pixels of 4 bytes are 16.
    ASSERT_TRUE(ImageFiles::WritePng(dir + "/bg.png", reinterpret_cast<u8*>(pixels.data()), 4, 2, 16));
    std::string doc = Write("bg.xml",
                            "<Effect Width=\"40\" Height=\"20\" Duration=\"80\" BackgroundImage=\"bg.png\">"
                            "<Emitter Type=\"Point\"/></Effect>");
    EffectRenderResult result;
    ASSERT_TRUE(RenderEffect(doc, dir + "/out", EffectRenderOptions(), result)) << result.error;
    EXPECT_EQ(result.frames, 2);
    ImageFiles::Image frame;
    ASSERT_TRUE(ImageFiles::LoadFile(dir + "/out/frame_00001.png", frame));
    EXPECT_EQ(DrawnPixels(frame), 0);
    EXPECT_EQ(frame.pixels[0], 0xC0);
    EXPECT_EQ(frame.pixels[1], 0x40);
    EXPECT_EQ(frame.pixels[2], 0x20);
}

TEST_F(ParticleRenderTest, BadDocumentsAreRefusedWithAMessage) {
    // missing.png is never created, so the document is well formed and fails only when its picture
    // is looked up.
    const std::string emitter =
        "<Emitter Type=\"Point\"><Particle Type=\"Spring\" ID=\"S\"><Image RGBFile=\"missing.png\"/></Particle>"
        "</Emitter>";
    // Each message is a part of the expected error, not the whole of it: the name of the
    // attribute, element, type or file at fault, or the words that describe the fault. The user
    // has to be able to find the mistake from it.
    struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"not xml", "<Effect", "well-formed"},
        {"wrong root", "<Scene/>", "\"Effect\""},
        {"width", "<Effect Width=\"0\"><Emitter Type=\"Point\"/></Effect>", "\"Width\""},
        {"format", "<Effect PixelFormat=\"7\"><Emitter Type=\"Point\"/></Effect>", "\"PixelFormat\""},
        {"colour", "<Effect Background=\"red\"><Emitter Type=\"Point\"/></Effect>", "\"Background\""},
        {"no emitter", "<Effect/>", "no \"Emitter\""},
        {"no type", "<Effect><Emitter/></Effect>", "\"Type\""},
        {"unknown type", "<Effect><Emitter Type=\"Nope\"/></Effect>", "no emitter of type \"Nope\""},
        {"missing image", "<Effect>" + emitter + "</Effect>", "missing.png"},
        {"missing background", "<Effect BackgroundImage=\"gone.png\"><Emitter Type=\"Point\"/></Effect>",
         "gone.png"},
        {"truncated", "<Effect><Emitter Type=\"Point\"><Particle Type=\"Spring\"", "well-formed"},
        {"misspelt attribute", "<Effect Widht=\"16\"><Emitter Type=\"Point\"/></Effect>", "\"Widht\""},
        {"misspelt element", "<Effect><Emitter Type=\"Point\"/><Emiter Type=\"Point\"/></Effect>", "\"Emiter\""},
        {"unknown factory", "<Effect><Emitter Type=\"Point\"><Particle Type=\"Sprnig\" ID=\"S\"/></Emitter></Effect>",
         "no particle factory of type \"Sprnig\""},
        {"factory without type", "<Effect><Emitter Type=\"Point\"><Particle ID=\"S\"/></Emitter></Effect>",
         "\"Particle\" element lacks its \"Type\""},
    };
    for (const auto& c : cases) {
        EffectRenderResult result;
        EXPECT_FALSE(RenderEffect(Write("effect.xml", c.text), dir + "/out", EffectRenderOptions(), result)) << c.name;
        EXPECT_NE(result.error.find(c.message), std::string::npos) << c.name << ": " << result.error;
        // A refusal has to come before the first frame is written. The folder is shared by all the
        // cases, so a frame left by one would also fail those after it.
        EXPECT_FALSE(FrameExists(0)) << c.name;
    }
    EffectRenderResult result;
    EXPECT_FALSE(RenderEffect(dir + "/none.xml", dir + "/out", EffectRenderOptions(), result));
    EXPECT_NE(result.error.find("cannot open"), std::string::npos);
    // What other readers put in a document is no error.
    const std::string annotated =
        "<Effect xmlns:n=\"urn:notes\" n:by=\"me\" Duration=\"40\"><!-- a spring -->\n<Emitter Type=\"Point\">"
        "<Particle Type=\"Spring\" ID=\"S\"/></Emitter></Effect>";
    EXPECT_TRUE(RenderEffect(Write("effect.xml", annotated), dir + "/out", EffectRenderOptions(), result))
        << result.error;
}

TEST_F(ParticleRenderTest, CommandExitsNonZeroOnABadDocument) {
    std::string bad = Write("bad.xml", "<Effect");
    // The paths are in single quotes for the shell, and the error stream goes to a file so that
    // its first line can be read back.
    std::string command = std::string(ZOR_BINARY_DIR "/particle-render '") + bad + "' '" + dir + "/out' 2>'" + dir +
                          "/err.txt'";
    int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so it is first checked for a normal
    // exit and then unpacked.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream err(dir + "/err.txt");
    std::string line;
    std::getline(err, line);
    EXPECT_NE(line.find("particle-render:"), std::string::npos) << line;
    // Without arguments the command exits with 2, which sets a wrong command line apart from a bad
    // document's 1. The shift takes the code out of the wait status: 2 is stored as 512, and 512
    // >> 8 is 2.
    EXPECT_EQ(std::system((std::string(ZOR_BINARY_DIR "/particle-render") + " >/dev/null 2>&1").c_str()) >> 8, 2);
}

// ---- Output -----------------------------------------------------------------

std::string ReadAll(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // so a check for expected text fails with a message instead of stopping the run.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
    // A folder that cannot be opened gives an empty list, the same as a folder with nothing in it.
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// 80 ms at 40 ms a frame makes frames 0 and 1. There are no particles, so tests that care only
// about the files stay quick.
const char kTwoFrames[] = "<Effect Width=\"16\" Height=\"8\" Duration=\"80\"><Emitter Type=\"Point\"/></Effect>";

// particle-render's exit status and what it printed, run as the user nobody
// when asked (permissions do not bind the superuser), its standard output
// going to stdoutFile when one is given.
struct Outcome {
    // Stays -1 when the child could not be started or was ended by a signal. A real exit status
    // lies in 0 to 255, so the two cannot be confused.
    int status = -1;
    std::string out, err;
};

// Forks, points the child's streams at files, drops to the other user if asked, and replaces the
// child with the command. The parent waits and then reads the files. No shell is involved, so the
// arguments need no quoting.
Outcome RunRender(const std::string& dir, const std::vector<std::string>& args, bool asNobody = false,
                  const char* stdoutFile = nullptr) {
    const std::string outFile = stdoutFile ? stdoutFile : dir + "/stdout.txt", errFile = dir + "/stderr.txt";
    // Only the superuser can change user, so otherwise this stays null and the command runs as the
    // current user, who is already bound by permissions.
    const passwd* nobody = asNobody && geteuid() == 0 ? getpwnam("nobody") : nullptr;
    std::vector<std::string> argv = {ZOR_BINARY_DIR "/particle-render"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // These pointers lead into the strings of argv, which must not be changed or moved from here
    // until execv. The null after them marks the end of the list.
    for (std::string& a : argv) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return Outcome();
    if (child == 0) {
        // Both files are opened before the user is changed, because the folder belongs to the
        // test's own user and the other one could not create files in it.
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // The statuses 125, 126 and 127 tell a failed set-up from the command's own 0, 1 and 2.
        // _exit ends the child without running the exit handlers and buffers it inherited from the
        // test program.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
        // The group has to go first: once the user is no longer the superuser, the process has
        // lost the right to change its group.
        if (nobody && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) _exit(126);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    // A given stdoutFile is not read back. It may be a device such as /dev/full, which returns
    // zero bytes without end when read.
    outcome.out = stdoutFile ? std::string() : ReadAll(outFile);
    outcome.err = ReadAll(errFile);
    return outcome;
}

// An output folder that cannot be made, opened or written is a message and
// exit status 1, never a count of frames written.
TEST_F(ParticleRenderTest, AnOutputFolderThatCannotTakeTheFramesIsReported) {
    // mkdtemp makes the folder with mode 0700, which would keep another user from reaching
    // anything inside it.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);  // the document readable by nobody
    const std::string doc = Write("two.xml", kTwoFrames);
    Write("file", "x");
    ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0555), 0);
    // mkdir's mode is cut down by the umask; chmod sets exactly 0555, so the folder can be listed
    // and entered but not written to.
    ASSERT_EQ(chmod((dir + "/ro").c_str(), 0555), 0);
    const struct {
        const char* what;
        std::string folder;
        bool asNobody;
        const char* message;
    } cases[] = {
        {"no parent", dir + "/none/out", false, "cannot make the output folder"},
        {"a file", dir + "/file", false, "cannot open the output folder"},
        {"unwritable", dir + "/ro", true, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = RunRender(dir, {doc, c.folder}, c.asNobody);
        EXPECT_EQ(o.status, 1);
        // The prefix has to stand at position 0, so nothing else may be printed before the
        // message.
        EXPECT_EQ(o.err.find("particle-render: "), 0u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("written"), std::string::npos) << o.out;
    }
    // Neither a frame nor a temporary file got into the unwritable folder.
    EXPECT_TRUE(Listing(dir + "/ro").empty());
    // The frames are on disk, but a report that cannot be given is no success.
    const Outcome o = RunRender(dir, {doc, dir + "/out"}, false, "/dev/full");
    // Writes to /dev/full fail as if the disk were full, so the command can draw both frames but
    // cannot print its report.
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot write to the standard output"), std::string::npos) << o.err;
    EXPECT_TRUE(FrameExists(1));
}

// An interrupt ends the render once the frames drawn are written: exit
// status 128 + the signal, a message, frames 0 to n - 1 each whole, no
// temporary file left and nothing of an earlier render removed.
TEST_F(ParticleRenderTest, AnInterruptedRenderLeavesWholeFramesOnly) {
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0777), 0);
    // An hour at 40 ms a frame is 90,000 frames, numbered up to 89999, so this file lies past the
    // end of the new render. A finished render would remove it as left over; an interrupted one
    // has to keep it.
    std::ofstream(dir + "/out/frame_99999.png") << "old";
    const std::string doc = Write("long.xml", "<Effect Width=\"96\" Height=\"64\" Duration=\"3600000\">"
                                              "<Emitter Type=\"Point\"><Particle Type=\"Spring\" ID=\"S\"/>"
                                              "</Emitter></Effect>");
    std::fflush(nullptr);
    // The child is started directly and not through a shell, so its process id is that of the
    // command and the signal reaches the render itself.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int err = open((dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err < 0 || dup2(err, 2) < 0) _exit(125);
        execl(ZOR_BINARY_DIR "/particle-render", "particle-render", doc.c_str(), (dir + "/out").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Interrupted once a few frames are there; 40 s in all before it counts as hung.
    int status = 0;
    bool ended = false;
    const auto start = std::chrono::steady_clock::now();
    // The flag sends the signal once only. The steady clock keeps the limit true even if the
    // system time is changed.
    for (bool sent = false; !ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(40);) {
        if (!sent && FrameExists(3)) {
            kill(child, SIGINT);
            sent = true;
        }
        // With WNOHANG waitpid returns 0 while the child runs and its id once it has ended. That
        // also reaps it, so the loop stops there and never signals or waits for an id no longer in
        // use.
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(2000);
    }
    if (!ended) {
        // A hung child is killed and reaped before the failure is reported, so that it does not go
        // on writing into a folder TearDown removes.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the render did not end";
    }
    // Fails if the signal itself ended the process: the command has to catch it and exit on its
    // own. SIGINT is 2, so the status expected next is 130.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_NE(ReadAll(dir + "/err.txt").find("particle-render: stopped after "), std::string::npos)
        << ReadAll(dir + "/err.txt");
    const std::vector<std::string> names = Listing(dir + "/out");
    // Frames 0 to 3 were there or due when the signal was sent, and the old file makes five.
    ASSERT_GE(names.size(), 5u);
    // Zero-padded names sort in number order, so the name at position i has to be that of frame i.
    // A gap or a temporary file would shift the list and show up here. The last entry, the old
    // file, is left out and checked by its name alone.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        EXPECT_EQ(names[i], FrameFileName(int(i)));
        ImageFiles::Image frame;
        EXPECT_TRUE(ImageFiles::LoadFile(dir + "/out/" + names[i], frame)) << names[i];
    }
    EXPECT_EQ(names.back(), "frame_99999.png");
}

// AYUV frames become colours clamped to 0..255, never wrapped.
TEST(FrameOutput, AyuvFramesAreClamped) {
    HostFrame frame;
    ASSERT_TRUE(frame.Allocate(3, 1, 20));
    frame.SetPixel(0, 0, 0x80FFFFFFu);  // Y, U, V 255: red and blue far past 255
    frame.SetPixel(1, 0, 0x40000000u);  // Y, U, V 0: every colour below 0
    frame.SetPixel(2, 0, 0xFF808080u);  // grey
    u8 out[12];
    FramePixels::ToBGRA(frame.Pixels(), 3, 1, frame.Pitch(), true, out);
    // The bytes are B, G, R, A for each pixel, with alpha passed through. Green stays inside the
    // range in the first two pixels because U and V pull it against Y: 125 at full values, 136 at
    // zero. Grey fits the video-range formula, where 1.164 * (128 - 16) is about 130.
    EXPECT_EQ(std::vector<u8>(out, out + 12),
              (std::vector<u8>{255, 125, 255, 0x80, 0, 136, 0, 0x40, 130, 130, 130, 0xFF}));
}

// Frames handed to writer threads all land, each whole under its own name,
// whatever order the threads finish in.
TEST(FrameWriterSync, EveryFrameLandsWhole) {
    char folder[] = "/tmp/zor_writer_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    OutputFolder output;
    std::string error;
    ASSERT_TRUE(output.Open(std::string(folder) + "/out", &error)) << error;
    // The writer lives for one round only, and the second round writes the same twelve names over
    // the first one's files.
    for (int threads : {0, 3}) {
        FrameWriter writer(output, threads, ImageFiles::PngOptions());
        for (int i = 0; i < 12; ++i) {
            FrameWriter::Frame frame;
            frame.index = i;
            // Width and fill both depend on the index, so a frame stored under another's name is
            // noticed: frame 3 is 10 wide and filled with 60. The largest fill, 11 * 20 = 220,
            // still fits a byte.
            frame.width = 7 + i;
            frame.height = 5;
            frame.pixels.assign(size_t(frame.width) * 5 * 4, u8(i * 20));
            ASSERT_TRUE(writer.Submit(std::move(frame)));
        }
        // The files may be read only after Finish, since until then frames can still be waiting in
        // the writer threads.
        ASSERT_TRUE(writer.Finish(&error)) << error;
        for (int i = 0; i < 12; ++i) {
            ImageFiles::Image image;
            ASSERT_TRUE(ImageFiles::LoadFile(std::string(folder) + "/out/" + FrameFileName(i), image)) << i;
            EXPECT_EQ(image.width, 7 + i);
            EXPECT_EQ(image.pixels[1], u8(i * 20));
        }
        // Exactly the twelve frames remain, so no temporary file was left behind.
        EXPECT_EQ(Listing(std::string(folder) + "/out").size(), 12u);
    }
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}

// Formats 0 and 2 do not draw alpha, so their frames are opaque files;
// formats 1 and 3 keep the frame's alpha.
TEST_F(ParticleRenderTest, OnlyFormatsWithAlphaKeepIt) {
    for (int format : {0, 1, 2, 3}) {
        SCOPED_TRACE(format);
        // The background's four bytes are alpha 20, red 40, green 80 and blue 60. The checks below
        // read alpha from byte 3 of the first pixel and blue from byte 0.
        std::string doc = Write("alpha.xml", "<Effect Width=\"8\" Height=\"4\" Duration=\"40\" PixelFormat=\"" +
                                                 std::to_string(format) +
                                                 "\" Background=\"#20408060\"><Emitter Type=\"Point\"/></Effect>");
        EffectRenderResult result;
        ASSERT_TRUE(RenderEffect(doc, dir + "/out", EffectRenderOptions(), result)) << result.error;
        ImageFiles::Image frame;
        ASSERT_TRUE(ImageFiles::LoadFile(dir + "/out/frame_00000.png", frame));
        EXPECT_EQ(frame.pixels[3], format == 1 || format == 3 ? 0x20 : 0xFF);
        EXPECT_NEAR(frame.pixels[0], 0x60, 2);
    }
}

// Frames of an earlier, longer render are removed; other files stay.
TEST_F(ParticleRenderTest, FramesOfALongerRenderAreRemoved) {
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0777), 0);
    // The new render has frames 0 and 1, so 00001 is replaced while 00002 and 00017 are left over.
    // frame_2.png lacks the five digits and notes.txt is no frame, so both stay.
    for (const char* name : {"frame_00001.png", "frame_00002.png", "frame_00017.png", "frame_2.png", "notes.txt"})
        std::ofstream(dir + "/out/" + name) << "old";
    EffectRenderResult result;
    ASSERT_TRUE(RenderEffect(Write("two.xml", kTwoFrames), dir + "/out", EffectRenderOptions(), result))
        << result.error;
    // Counts 00002 and 00017 only; a file that is overwritten is not a removed one.
    EXPECT_EQ(result.staleFramesRemoved, 2);
    EXPECT_EQ(Listing(dir + "/out"),
              (std::vector<std::string>{"frame_00000.png", "frame_00001.png", "frame_2.png", "notes.txt"}));
    EXPECT_NE(ReadAll(dir + "/out/frame_00001.png"), "old");
}

// A link already in OUTDIR is replaced by the frame, never written through.
TEST_F(ParticleRenderTest, LinksInTheOutputFolderAreNotFollowed) {
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0777), 0);
    std::ofstream(dir + "/outside.png") << "keep";
    // One link leads to an existing file and the next to a name that does not exist. Writing
    // through the first would change outside.png; writing through the second would create
    // nowhere.png.
    ASSERT_EQ(symlink((dir + "/outside.png").c_str(), (dir + "/out/frame_00000.png").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/nowhere.png").c_str(), (dir + "/out/frame_00001.png").c_str()), 0);
    EffectRenderResult result;
    ASSERT_TRUE(RenderEffect(Write("two.xml", kTwoFrames), dir + "/out", EffectRenderOptions(), result))
        << result.error;
    EXPECT_EQ(ReadAll(dir + "/outside.png"), "keep");
    struct stat st;
    EXPECT_NE(lstat((dir + "/nowhere.png").c_str(), &st), 0);
    for (const char* name : {"/out/frame_00000.png", "/out/frame_00001.png"}) {
        // lstat looks at the entry itself. stat would follow a link and report a regular file even
        // if the link were still in place.
        ASSERT_EQ(lstat((dir + name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
}

// A frame that cannot be written in full (here: past the file size limit)
// leaves the previous complete file under its name and no partial file.
TEST_F(ParticleRenderTest, AFailedWriteKeepsThePreviousFrame) {
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0777), 0);
    // 300 bytes fit under the limit set below, and the size and content make it easy to see
    // whether the old file survived.
    const std::string previous(300, 'p');
    std::ofstream(dir + "/out/frame_00000.png") << previous;
    std::ofstream(dir + "/out/frame_00005.png") << previous;  // of a longer render: kept while this one fails
    const std::string doc = Write("noise.xml", "<Effect Width=\"64\" Height=\"64\" Duration=\"40\" "
                                               "BackgroundImage=\"noise.png\"><Emitter Type=\"Point\"/></Effect>");
    std::vector<u8> noise(64 * 64 * 4);
    // Multiplying spreads the index over the bits and the cast keeps eight of them: k = 0 gives 0
    // and k = 1 gives 187. Such bytes hardly compress, so the frame's file stays far above 1000
    // bytes. The picture has the frame's size, so no scaling smooths the noise.
    for (size_t k = 0; k < noise.size(); ++k) noise[k] = u8(k * 2654435761u >> 13);
    ASSERT_TRUE(ImageFiles::WritePng(dir + "/noise.png", noise.data(), 64, 64, 256));
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would end the process at the limit. Ignored, it lets the write
        // fail with an error that the renderer can report.
        signal(SIGXFSZ, SIG_IGN);
        // Set in the child only, because a hard limit once lowered cannot be raised again by an
        // ordinary user.
        struct rlimit limit = {1000, 1000};  // bytes: far below one noisy frame
        setrlimit(RLIMIT_FSIZE, &limit);
        EffectRenderResult result;
        const bool ok = RenderEffect(doc, dir + "/out", EffectRenderOptions(), result);
        // A failed expectation in the child would not reach the parent's results, so the three
        // conditions are folded into the exit status: 0 only if the render failed, counted no
        // frames and named the file.
        _exit(!ok && result.frames == 0 && result.error.find("frame_00000.png") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the render did not fail with the frame's name";
    EXPECT_EQ(ReadAll(dir + "/out/frame_00000.png"), previous);
    EXPECT_EQ(Listing(dir + "/out"), (std::vector<std::string>{"frame_00000.png", "frame_00005.png"}));
}

// ---- The files a document names ------------------------------------------------

// Every kind of file a document can name is found from the document's
// folder, whatever the working directory; a missing or damaged one stops
// the render with its name.
TEST_F(ParticleRenderTest, EveryNamedFileIsFoundFromTheDocumentsFolderOrReported) {
    ASSERT_EQ(mkdir((dir + "/doc").c_str(), 0777), 0);
    std::vector<u32> white(8 * 8, 0xFFFFFFFFu);
    ASSERT_TRUE(ImageFiles::WritePng(dir + "/doc/white.png", reinterpret_cast<u8*>(white.data()), 8, 8, 32));
    // This file exists but cannot be decoded, while gone.png below is never made. Both the opening
    // and the decoding are thus seen to fail.
    std::ofstream(dir + "/doc/broken.png") << "not an image";
    const std::string spring = "<Particle Type=\"Spring\" ID=\"S\"><ParticleAttrib ParticleMaxCount=\"5\" "
                               "EmitInterval=\"40\" Life=\"1000\"/><Image RGBFile=\"white.png\"/></Particle>";
    // The "mask" case must stay fourth, because the end of the test picks it out as cases[3].
    struct {
        const char* what;
        std::string emitter;  // FILE stands for the file's name
    } cases[] = {
        {"image", "<Emitter Type=\"Point\"><Particle Type=\"Spring\" ID=\"S\"><Image RGBFile=\"FILE\"/></Particle></Emitter>"},
        {"alpha", "<Emitter Type=\"Point\"><Particle Type=\"Spring\" ID=\"S\"><Image RGBFile=\"white.png\" AlphaFile=\"FILE\"/></Particle></Emitter>"},
        {"glow", "<Emitter Type=\"Point\"><Particle Type=\"Lightning\" ID=\"L\"><GlowImage RGBFile=\"FILE\"/></Particle></Emitter>"},
        {"mask", "<Emitter Type=\"Mask\">" + spring + "<EmitterAttribExt MaskFile=\"FILE\"/></Emitter>"},
        {"back mask", "<Emitter Type=\"BackMask\">" + spring + "<EmitterAttribExt BackMaskFile=\"FILE\"/></Emitter>"},
        {"rectangle", "<Emitter Type=\"Point\"><Particle Type=\"Rectangle\" ID=\"R\"><ParticleAttribExt ColorImage=\"FILE\"/></Particle></Emitter>"},
        {"mask colour", "<Emitter Type=\"Point\"><Particle Type=\"Mask\" ID=\"M\"><ParticleAttribExt ColorImage=\"FILE\"/></Particle></Emitter>"},
        {"mask image", "<Emitter Type=\"Point\"><Particle Type=\"Mask\" ID=\"M\"><ParticleAttribExt MaskImage=\"FILE\"/></Particle></Emitter>"},
        {"sequence", "<Emitter Type=\"Point\"><Particle Type=\"Bubble\" ID=\"B\"><ParticleAttribExt AnimationImage=\"FILE\"/></Particle></Emitter>"},
        {"sequence list", "<Emitter Type=\"Point\"><Particle Type=\"Bubble\" ID=\"B\"><ParticleAttribExt AnimationImage=\"white.png\" AnimationImgCount=\"2\" AnimationImgList=\"white.png, FILE, \"/></Particle></Emitter>"},
    };
    auto with = [](std::string text, const std::string& file) {
        // The search starts afresh after each replacement and stops when no FILE is left, so the
        // file name put in must not itself contain FILE.
        for (size_t at; (at = text.find("FILE")) != std::string::npos;) text.replace(at, 4, file);
        return "<Effect Width=\"32\" Height=\"24\" Duration=\"80\">" + text + "</Effect>";
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory belongs to the whole process and is put back at the end. The checks in
    // between are EXPECTs, since a failing ASSERT would return and leave later tests in "/".
    ASSERT_EQ(chdir("/"), 0);  // nothing is looked up from the working directory
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EffectRenderResult result;
        // The same document with a good file has to render first, which shows that the refusals
        // below come from the file and not from the rest of the text.
        const std::string present = Write("doc/present.xml", with(c.emitter, "white.png"));
        EXPECT_TRUE(RenderEffect(present, dir + "/out", EffectRenderOptions(), result)) << result.error;
        for (const char* file : {"gone.png", "broken.png"}) {
            const std::string doc = Write("doc/bad.xml", with(c.emitter, file));
            EXPECT_FALSE(RenderEffect(doc, dir + "/out2", EffectRenderOptions(), result)) << file;
            EXPECT_NE(result.error.find(file), std::string::npos) << result.error;
        }
    }
    // The mask emitter emits where its mask, found beside the document, is white.
    EffectRenderResult result;
    EXPECT_TRUE(RenderEffect(Write("doc/mask.xml", with(cases[3].emitter, "white.png")), dir + "/out",
                             EffectRenderOptions(), result));
    EXPECT_GT(result.particlesDrawn, 0);
    ASSERT_EQ(chdir(cwd), 0);
}

// One file named many times, under different names, is decoded once.
TEST_F(ParticleRenderTest, EachImageFileIsDecodedOnce) {
    std::vector<u32> white(8 * 8, 0xFFFFFFFFu);
    ASSERT_TRUE(ImageFiles::WritePng(dir + "/dot.png", reinterpret_cast<u8*>(white.data()), 8, 8, 32));
    ASSERT_TRUE(ImageFiles::WritePng(dir + "/other.png", reinterpret_cast<u8*>(white.data()), 8, 8, 32));
    std::string emitters;
    // Five emitters name two pictures each. The entry dir.c_str() is only a marker, recognised by
    // its address, for the absolute path, so dir must not change while the loop runs.
    for (const char* name : {"dot.png", "./dot.png", dir.c_str(), "dot.png", "other.png"}) {
        std::string file = name == dir.c_str() ? dir + "/dot.png" : std::string(name);
        emitters += "<Emitter Type=\"Point\"><Particle Type=\"Spring\" ID=\"S\"><ParticleAttrib ParticleMaxCount=\"3\" "
                    "EmitInterval=\"40\"/><Image RGBFile=\"" + file + "\"/><Image RGBFile=\"" + file +
                    "\"/></Particle></Emitter>";
    }
    EffectRenderResult result;
    ASSERT_TRUE(RenderEffect(Write("many.xml", "<Effect Width=\"32\" Height=\"24\" Duration=\"120\">" + emitters +
                                                   "</Effect>"),
                             dir + "/out", EffectRenderOptions(), result))
        << result.error;
    // Of the ten references eight lead to dot.png, by three spellings, and two to other.png. The
    // two files hold the same pixels and still count as two, so sharing goes by file and not by
    // content.
    EXPECT_EQ(result.imagesDecoded, 2);
    EXPECT_GT(result.particlesDrawn, 0);
}

// ---- Documents that would take the whole process --------------------------------

TEST_F(ParticleRenderTest, DocumentsAreBoundedAndNeverBlock) {
    EffectDocument big;
    {
        std::ofstream out(dir + "/big.xml");
        // The padding alone reaches the limit and the tags take the file past it. The document is
        // otherwise well formed, so its size is the only reason to refuse it.
        out << "<Effect><!--" << std::string(EffectDocument::kMaxBytes, ' ') << "--><Emitter Type=\"Point\"/></Effect>";
    }
    EXPECT_FALSE(big.Load(dir + "/big.xml"));
    EXPECT_NE(big.Error().find("larger than 32 MB"), std::string::npos) << big.Error();

    ASSERT_EQ(mkfifo((dir + "/pipe.xml").c_str(), 0600), 0);
    // Opening for both reading and writing does not wait for another process. While this end is
    // open and silent, a reader would wait for data instead of seeing the end of the file.
    const int writer = open((dir + "/pipe.xml").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EffectDocument fifo;
    // Load runs on its own thread so that a blocked call can be noticed after five seconds.
    auto load = std::async(std::launch::async, [&] { return fifo.Load(dir + "/pipe.xml"); });
    const bool answered = load.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Closed before get is called: if Load is stuck reading, losing the last writer ends its read,
    // so get can return and the test fails instead of hanging.
    close(writer);
    EXPECT_TRUE(answered) << "Load blocked on a FIFO";
    EXPECT_FALSE(load.get());
    EXPECT_NE(fifo.Error().find("not a regular file"), std::string::npos) << fifo.Error();

    // Nested 100,000 deep inside an emitter: walked without recursion.
    {
        std::ofstream out(dir + "/deep.xml");
        out << "<Effect><Emitter Type=\"Point\">";
        for (int i = 0; i < 100000; ++i) out << "<a>";
        out << "<Image RGBFile=\"deep.png\"/>";
        for (int i = 0; i < 100000; ++i) out << "</a>";
        out << "</Emitter></Effect>";
    }
    EffectDocument deep;
    ASSERT_TRUE(deep.Load(dir + "/deep.xml")) << deep.Error();
    ASSERT_EQ(deep.images.size(), 1u);
    // The picture below all the nested elements was reached, and its name was resolved against the
    // document's folder.
    EXPECT_EQ(deep.images[0].file, dir + "/deep.png");
}

// The host's particle limit holds whatever the document asks for, and the
// option moves it.
TEST_F(ParticleRenderTest, TheParticleLimitBoundsEveryFrame) {
    const std::string doc = Write("fill.xml",
                                  "<Effect Width=\"32\" Height=\"24\" Duration=\"80\"><Emitter Type=\"Point\">"
                                  "<Particle Type=\"Spring\" ID=\"S\"><ParticleAttrib ParticleMaxCount=\"2147483647\" "
                                  "EmitInterval=\"0\" Life=\"100000\"/></Particle></Emitter></Effect>");
    EffectRenderOptions options;
    options.particleLimit = 300;
    EffectRenderResult result;
    ASSERT_TRUE(RenderEffect(doc, dir + "/out", options, result)) << result.error;
    // The count adds up over the frames: 300 in each of two frames makes 600.
    EXPECT_EQ(result.particlesDrawn, 2 * 300);
    const std::string command = std::string(ZOR_BINARY_DIR "/particle-render --particle-limit ");
    EXPECT_EQ(std::system((command + "7 '" + doc + "' '" + dir + "/out' >/dev/null").c_str()), 0);
    // A value that is no number is a fault of the command line and gives status 2, as running
    // without arguments does.
    EXPECT_EQ(std::system((command + "many '" + doc + "' '" + dir + "/out' 2>/dev/null").c_str()) >> 8, 2);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with these macros, while Clang is asked through __has_feature
// below. That test needs its own nested #if, because a compiler without __has_feature could not
// parse it in one condition.
#define ZOR_NO_ADDRESS_LIMIT 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZOR_NO_ADDRESS_LIMIT 1
#endif
#endif

// Memory running out is a message and an exit status, not an abort.
TEST_F(ParticleRenderTest, RunningOutOfMemoryIsReported) {
#ifdef ZOR_NO_ADDRESS_LIMIT
    GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#else
    std::vector<u32> pixels(4, 0xFF2040C0u);
    ASSERT_TRUE(ImageFiles::WritePng(dir + "/bg.png", reinterpret_cast<u8*>(pixels.data()), 2, 2, 8));
    // The background stretched to 8192 x 8192 needs 256 MB.
    const std::string doc = Write("huge.xml", "<Effect Width=\"8192\" Height=\"8192\" Duration=\"40\" "
                                              "BackgroundImage=\"bg.png\"><Emitter Type=\"Point\"/></Effect>");
    // The limit is in units of 1024 bytes, so about 205 million bytes against the 8192 * 8192 * 4
    // = 268,435,456 the background needs. It is set in the shell that system starts, not in the
    // test, and exec puts the command in that shell's place so that the status is its own.
    const std::string command = "ulimit -v 200000; exec " ZOR_BINARY_DIR "/particle-render '" + doc + "' '" + dir +
                                "/out' 2>'" + dir + "/err.txt'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The whole error output is compared, so nothing may be printed beside this one line.
    EXPECT_EQ(ReadAll(dir + "/err.txt"), "particle-render: out of memory\n");
#endif
}

}  // namespace
