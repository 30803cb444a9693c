// The image-codec layer: sizes from PNG and JPEG headers, the frame count of
// an animated PNG, and the frame shown at a position of the animation.
#include <gtest/gtest.h>

#include <memory>

#include "support/TempFolder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageCodec.h"
#include "WideString.h"

namespace {

// Appends v with its highest byte first, the byte order of PNG: 100 becomes 00 00 00 64.
void Put32(std::string& s, unsigned v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}
// The length field counts the data alone, without the type or the CRC.
void Chunk(std::string& s, const char* type, const std::string& data) {
    Put32(s, static_cast<unsigned>(data.size()));
    s += type;
    s += data;
    Put32(s, 0);  // the CRC is not read
}
// A PNG file's header chunks: IHDR of w x h, an acTL of frames when frames > 0.
std::string Png(unsigned w, unsigned h, unsigned frames) {
    std::string s("\x89PNG\r\n\x1a\n", 8), ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    // The length is passed explicitly because the literal contains zero bytes, and without it the
    // string would end at the first one.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    Chunk(s, "IHDR", ihdr);
    if (frames) {
        // The acTL chunk holds the frame count and then the play count, where 0 means endless. It
        // has to precede IDAT.
        std::string actl;
        Put32(actl, frames);
        Put32(actl, 0);
        Chunk(s, "acTL", actl);
    }
    Chunk(s, "IDAT", "");
    Chunk(s, "IEND", "");
    return s;
}
// The frame header stores the height before the width, each as two bytes with the high one first:
// a width of 640 is 02 80. Larger values than 65535 do not fit.
std::string Jpeg(unsigned w, unsigned h) {
    std::string s("\xFF\xD8", 2);
    s += std::string("\xFF\xE0\x00\x04\x00\x00", 6);  // an APP0 segment to skip
    s += std::string("\xFF\xC0\x00\x0B\x08", 5);
    s += static_cast<char>(h >> 8);
    s += static_cast<char>(h & 0xFF);
    s += static_cast<char>(w >> 8);
    s += static_cast<char>(w & 0xFF);
    s += std::string("\x01\x01\x11\x00", 4);
    return s;
}

class ImageCodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp = std::make_unique<TempFolder>("zor_codec_");
        folder = temp->Path();
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    // The temporary stream is closed at the end of its statement, so the bytes are written before
    // the path is handed back.
    WString Write(const char* name, const std::string& bytes) {
        std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return Utf8ToWideString(path.c_str());
    }
    std::unique_ptr<TempFolder> temp;
    std::filesystem::path folder;
};

TEST_F(ImageCodecTest, MeasuresPngAndJpegFiles) {
    struct {
        const char* name;
        std::string bytes;
        bool ok;
        u32 w, h;
    } cases[] = {
        {"a.png", Png(100, 50, 0), true, 100, 50},
        {"b.jpg", Jpeg(640, 480), true, 640, 480},
        {"c.txt", "hello", false, 7, 7},
        {"d.png", std::string("\x89PNG\r\n\x1a\n", 8), true, 0, 0},  // no IHDR: a size of 0
    };
    for (const auto& c : cases) {
        WString path = Write(c.name, c.bytes);
        // The 7s are markers: for "c.txt" they must survive, as a failed measurement leaves both
        // outputs alone.
        u32 w = 7, h = 7;
        EXPECT_EQ(MeasureImageFile(path.c_str(), &w, &h), c.ok) << c.name;
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
    }
    u32 w = 7, h = 7;
    EXPECT_FALSE(MeasureImageFile(u"/no/such/file.png", &w, &h));
    EXPECT_FALSE(MeasureImageFile(nullptr, &w, &h));
}

TEST_F(ImageCodecTest, AnimatedPngFrames) {
    WString still = Write("still.png", Png(4, 4, 0));
    // An acTL chunk with a single frame does not count as animated.
    WString one = Write("one.png", Png(4, 4, 1));
    WString moving = Write("moving.png", Png(4, 4, 4));
    IAnimatedImageDecoder* decoder = CreateAnimatedImageDecoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_FALSE(decoder->IsAnimated(still.c_str()));
    EXPECT_FALSE(decoder->IsAnimated(one.c_str()));
    EXPECT_TRUE(decoder->IsAnimated(moving.c_str()));
    EXPECT_EQ(decoder->FrameAtPosition(0.5f), 0);  // nothing opened
    decoder->Open(moving.c_str());
    EXPECT_EQ(decoder->GetFrameCount(), 4);
    // With four frames the expected one is the position times 4, rounded down and held within 0 to
    // 3: 0.24 gives 0.96 and so frame 0, 0.99 gives 3.96 and so frame 3, and 1.0 would give 4 but
    // stays at 3. A NaN counts as the start.
    struct {
        float position;
        i32 frame;
    } cases[] = {{0.0f, 0}, {0.24f, 0}, {0.25f, 1}, {0.99f, 3}, {1.0f, 3}, {-1.0f, 0}, {std::nanf(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(decoder->FrameAtPosition(c.position), c.frame) << c.position;
    // Creation already holds one reference, so this pair goes to two and back to one. The last
    // Release gives the decoder up, and it must not be used afterwards.
    decoder->AddRef();
    decoder->Release();
    EXPECT_EQ(decoder->GetFrameCount(), 4);  // still held once
    decoder->Release();
}

}  // namespace
