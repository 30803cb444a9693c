// particle-render: an example effect rendered through the module, and bad
// documents refused with a message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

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

TEST_F(ParticleRenderTest, ExamplesDrawSprings) {
    struct {
        const char* file;
        int width, height;
        u8 corner[3];  // B, G, R of the background
    } examples[] = {{"demo.xml", 320, 240, {0x30, 0x18, 0x10}}, {"stereo.xml", 480, 180, {0x10, 0x20, 0x08}}};
    for (const auto& e : examples) {
        SCOPED_TRACE(e.file);
        EffectRenderResult result;
        ASSERT_TRUE(RenderEffect(std::string(ZOR_SOURCE_DIR "/examples/") + e.file, dir + "/out",
                                 EffectRenderOptions(), result))
            << result.error;
        EXPECT_EQ(result.frames, 60);
        EXPECT_GT(result.particlesDrawn, 0);
        ImageFiles::Image first, middle;
        ASSERT_TRUE(ImageFiles::LoadFile(dir + "/out/frame_00000.png", first));
        ASSERT_TRUE(ImageFiles::LoadFile(dir + "/out/frame_00030.png", middle));
        ASSERT_EQ(middle.width, e.width);
        ASSERT_EQ(middle.height, e.height);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle.pixels[c], e.corner[c], 2) << c;
        EXPECT_GT(DrawnPixels(middle), 500);
        EXPECT_GT(DrawnPixels(middle), DrawnPixels(first));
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
