// particle-render: every example effect rendered through the module, sprites
// kept round in a wide frame, and bad documents refused with a message.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "EffectDocument.h"
#include "EffectRenderer.h"
#include "ImageFiles.h"
#include "ZorTypes.h"

namespace {

class ParticleRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/zor_render_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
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
    int drawn = 0;
    for (size_t k = 0; k < frame.pixels.size(); k += 4)
        drawn += std::memcmp(&frame.pixels[k], &frame.pixels[0], 3) != 0;
    return drawn;
}

// Every document in examples/ renders through the module: its frame count,
// size and background, and particles drawn that grow in number from the
// first frame to the middle one.
TEST_F(ParticleRenderTest, EveryExampleDrawsParticles) {
    const std::string folder = ZOR_SOURCE_DIR "/examples/";
    std::set<std::string> files;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) files.insert(name);
        }
        closedir(d);
    }
    for (const char* known : {"demo.xml", "stereo.xml", "meteor.xml", "star.xml", "ball.xml", "spiral.xml",
                              "bubble_sequence.xml", "lightning.xml", "ripple.xml", "mask.xml", "rectangle.xml"})
        EXPECT_EQ(files.count(known), 1u) << known;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EffectDocument doc;
        ASSERT_TRUE(doc.Load(folder + file)) << doc.Error();
        EffectRenderResult result;
        ASSERT_TRUE(RenderEffect(folder + file, dir + "/out", EffectRenderOptions(), result)) << result.error;
        EXPECT_EQ(result.frames, doc.FrameCount());
        EXPECT_GT(result.particlesDrawn, 0);
        char middleName[32];
        std::snprintf(middleName, sizeof middleName, "/out/frame_%05d.png", doc.FrameCount() / 2);
        ImageFiles::Image first, middle;
        ASSERT_TRUE(ImageFiles::LoadFile(dir + "/out/frame_00000.png", first));
        ASSERT_TRUE(ImageFiles::LoadFile(dir + middleName, middle));
        ASSERT_EQ(middle.width, static_cast<int>(doc.width));
        ASSERT_EQ(middle.height, static_cast<int>(doc.height));
        if (doc.backgroundImage.empty()) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle.pixels[c], (doc.background >> (8 * c)) & 0xFF, 2) << c;
        }
        EXPECT_GT(DrawnPixels(middle), 500);
        EXPECT_GT(DrawnPixels(middle), DrawnPixels(first));
        std::system(("rm -rf '" + dir + "/out'").c_str());
    }
}

// One still particle of a round picture in a frame twice as wide as high is
// drawn round by every sprite kind: sizes in frame widths become frame
// heights by W / H, and the drawing adds no vertical stretch.
TEST_F(ParticleRenderTest, RoundSpritesStayRoundInAWideFrame) {
    for (const char* kind : {"Meteor", "Ball", "Spiral", "Star", "Spring"}) {
        SCOPED_TRACE(kind);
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
        ASSERT_TRUE(ImageFiles::LoadFile(dir + "/out/frame_00005.png", frame));
        int left = frame.width, right = -1, top = frame.height, bottom = -1;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const u8* p = &frame.pixels[(static_cast<size_t>(y) * frame.width + x) * 4];
                if (std::memcmp(p, &frame.pixels[0], 3) == 0) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        ASSERT_GE(right, left);
        EXPECT_NEAR(right - left + 1, 64, 4);  // 20 percent of 320
        EXPECT_NEAR(bottom - top, right - left, 2);
    }
}

TEST_F(ParticleRenderTest, BackgroundImageFillsTheFrame) {
    std::vector<u32> pixels(4 * 2, 0xFF2040C0u);  // B,G,R,A bytes C0 40 20 FF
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
    const std::string emitter =
        "<Emitter Type=\"Point\"><Particle Type=\"Spring\" ID=\"S\"><Image RGBFile=\"missing.png\"/></Particle>"
        "</Emitter>";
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
    };
    for (const auto& c : cases) {
        EffectRenderResult result;
        EXPECT_FALSE(RenderEffect(Write("effect.xml", c.text), dir + "/out", EffectRenderOptions(), result)) << c.name;
        EXPECT_NE(result.error.find(c.message), std::string::npos) << c.name << ": " << result.error;
        EXPECT_FALSE(FrameExists(0)) << c.name;
    }
    EffectRenderResult result;
    EXPECT_FALSE(RenderEffect(dir + "/none.xml", dir + "/out", EffectRenderOptions(), result));
    EXPECT_NE(result.error.find("cannot open"), std::string::npos);
}

TEST_F(ParticleRenderTest, CommandExitsNonZeroOnABadDocument) {
    std::string bad = Write("bad.xml", "<Effect");
    std::string command = std::string(ZOR_BINARY_DIR "/particle-render '") + bad + "' '" + dir + "/out' 2>'" + dir +
                          "/err.txt'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream err(dir + "/err.txt");
    std::string line;
    std::getline(err, line);
    EXPECT_NE(line.find("particle-render:"), std::string::npos) << line;
    EXPECT_EQ(std::system((std::string(ZOR_BINARY_DIR "/particle-render") + " >/dev/null 2>&1").c_str()) >> 8, 2);
}

}  // namespace
