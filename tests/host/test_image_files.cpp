// Image files in the reference host: PNG and JPEG decoding into the module's
// image layouts, damaged and oversized files, stereo pictures, PNG writing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <zlib.h>

#include "ImageARGB.h"
#include "ImageFiles.h"
#include "ImageHolder.h"
#include "ReferenceHost.h"
#include "support/AllocFailure.h"
#include "support/TempFolder.h"
#include "WideString.h"

namespace {

std::vector<u8> Pattern(int w, int h) {
    std::vector<u8> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            u8* p = &px[(size_t(y) * w + x) * 4];
            p[0] = u8(x * 40);
            p[1] = u8(y * 60);
            p[2] = u8(200 - x * 10);
            p[3] = u8((x + y) % 3 == 0 ? 0 : 60 * (x + 1));
        }
    return px;
}

// A smooth picture that JPEG keeps close.
std::vector<u8> Smooth(int w, int h, int shift) {
    std::vector<u8> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            u8* p = &px[(size_t(y) * w + x) * 4];
            p[0] = u8(shift + x * 4);
            p[1] = u8(shift + y * 4);
            p[2] = u8(128);
            p[3] = 255;
        }
    return px;
}

std::string TempPath(const char* name) { return testing::TempDir() + "zor_image_files_" + name; }

void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

WString Wide(const std::string& s) { return Utf8ToWideString(s.c_str()); }

int MaxDifference(const u8* a, const u8* b, size_t n) {
    int worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

std::vector<u8> Jpeg(const std::vector<u8>& px, int w, int h) {
    std::vector<u8> out;
    EXPECT_TRUE(ImageFiles::EncodeJpeg(px.data(), w, h, w * 4, 95, out));
    return out;
}

// Two JPEG pictures as one stereo file: an APP2 "MPF" index right after the
// first picture's SOI lists both, offsets counted from its TIFF header.
std::vector<u8> StereoFile(const std::vector<u8>& left, const std::vector<u8>& right) {
    auto put16 = [](std::vector<u8>& v, uint32_t x) { v.push_back(u8(x)); v.push_back(u8(x >> 8)); };
    auto put32 = [&](std::vector<u8>& v, uint32_t x) { put16(v, x & 0xFFFF); put16(v, x >> 16); };
    const uint32_t segmentLength = 2 + 4 + 26 + 32;
    const uint32_t tiffStart = 2 + 4 + 4;
    const uint32_t firstSize = uint32_t(left.size()) + 2 + segmentLength;
    std::vector<u8> seg = {0xFF, 0xE2, u8(segmentLength >> 8), u8(segmentLength), 'M', 'P', 'F', 0};
    seg.insert(seg.end(), {'I', 'I', 0x2A, 0x00});
    put32(seg, 8);                        // first IFD
    put16(seg, 1);                        // one tag
    put16(seg, 0xB002);                   // MP Entry
    put16(seg, 7);                        // UNDEFINED
    put32(seg, 32);                       // two 16-byte entries
    put32(seg, 26);                       // at offset 26
    put32(seg, 0);                        // no next IFD
    put32(seg, 0); put32(seg, firstSize); put32(seg, 0); put32(seg, 0);
    put32(seg, 0); put32(seg, uint32_t(right.size())); put32(seg, firstSize - tiffStart); put32(seg, 0);
    std::vector<u8> file(left.begin(), left.begin() + 2);
    file.insert(file.end(), seg.begin(), seg.end());
    file.insert(file.end(), left.begin() + 2, left.end());
    file.insert(file.end(), right.begin(), right.end());
    return file;
}

}  // namespace

TEST(ImageFiles, PngRoundTripKeepsEveryByteWithAlpha) {
    const int w = 5, h = 3;
    std::vector<u8> px = Pattern(w, h), png;
    ASSERT_TRUE(ImageFiles::EncodePng(px.data(), w, h, w * 4, png));
    EXPECT_EQ(ImageFiles::DetectKind(png.data(), png.size()), ImageFiles::FileKind::Png);
    ImageFiles::Image image;
    ASSERT_TRUE(ImageFiles::DecodeToImage(png.data(), png.size(), image));
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(image.pixels, px);
}

// Memory running out at any allocation of the encoder (the growing output
// among them) answers false and leaves no exception behind: none is caught
// and then jumped over, which would keep it alive and corrupt the runtime's
// record of the exceptions being handled.
TEST(ImageFiles, PngEncoderOutOfMemoryAnswersFalseCleanly) {
    const int w = 64, h = 64;
    std::vector<u8> noise(w * h * 4);
    u32 state = 1;
    for (u8& byte : noise) byte = u8((state = state * 1664525u + 1013904223u) >> 24);  // incompressible
    std::vector<u8> png;
    int failures = 0;
    for (long n = 0; n < 200; ++n) {
        ArmAllocFailure(n);
        const bool ok = ImageFiles::EncodePng(noise.data(), w, h, w * 4, png);
        const bool failed = AllocFailureHappened();
        ArmAllocFailure(-1);
        EXPECT_FALSE(std::current_exception()) << "allocation " << n;
        if (!failed) {
            EXPECT_TRUE(ok);
            break;
        }
        EXPECT_FALSE(ok) << "allocation " << n;
        EXPECT_TRUE(png.empty());
        ++failures;
    }
    EXPECT_GE(failures, 3);  // the state, the reserve and at least one growth of the output
    ImageFiles::Image back;
    ASSERT_TRUE(ImageFiles::DecodeToImage(png.data(), png.size(), back));
    EXPECT_EQ(back.pixels, noise);
}

TEST(ImageFiles, PngWriterHonoursThePitch) {
    std::vector<u8> wide(3 * 20, 0xCC), png;
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 16; ++i) wide[y * 20 + i] = u8(y * 16 + i);
    const std::string path = TempPath("pitch.png");
    ASSERT_TRUE(ImageFiles::WritePng(path, wide.data(), 4, 3, 20));
    ImageFiles::Image image;
    ASSERT_TRUE(ImageFiles::LoadFile(path, image));
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 16; ++i) EXPECT_EQ(image.pixels[y * 16 + i], y * 16 + i);
    EXPECT_FALSE(ImageFiles::WritePng(path, wide.data(), 6, 3, 20));  // pitch too small
    EXPECT_FALSE(ImageFiles::WritePng("/no/such/folder/x.png", wide.data(), 4, 3, 20));
    std::remove(path.c_str());
}

TEST(ImageFiles, JpegDecodesOpaqueAndClose) {
    const int w = 16, h = 16;
    std::vector<u8> px = Smooth(w, h, 20), jpeg = Jpeg(px, w, h);
    EXPECT_EQ(ImageFiles::DetectKind(jpeg.data(), jpeg.size()), ImageFiles::FileKind::Jpeg);
    ImageFiles::Image image;
    ASSERT_TRUE(ImageFiles::DecodeToImage(jpeg.data(), jpeg.size(), image));
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    EXPECT_LE(MaxDifference(image.pixels.data(), px.data(), px.size()), 6);
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(image.pixels[i * 4 + 3], 255);
}

TEST(ImageFiles, DamagedAndForeignDataAnswerFalse) {
    const int w = 16, h = 16;
    std::vector<u8> px = Smooth(w, h, 0), png, jpeg = Jpeg(px, w, h);
    ASSERT_TRUE(ImageFiles::EncodePng(px.data(), w, h, w * 4, png));
    std::vector<std::vector<u8>> bad = {
        {},
        {0x89, 'P', 'N', 'G'},
        std::vector<u8>(png.begin(), png.begin() + png.size() / 2),
        std::vector<u8>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
        std::vector<u8>(jpeg.begin(), jpeg.begin() + 20),
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
        std::vector<u8>(300, 0xFF),
    };
    std::vector<u8> flipped = png;
    flipped[png.size() / 2] ^= 0xFF;  // IDAT damaged: its CRC no longer matches
    bad.push_back(flipped);
    for (size_t i = 0; i < bad.size(); ++i) {
        ImageFiles::Image image;
        EXPECT_FALSE(ImageFiles::DecodeToImage(bad[i].data(), bad[i].size(), image)) << i;
        EXPECT_TRUE(image.pixels.empty()) << i;
        EXPECT_EQ(ImageFiles::HolderFromMemory(bad[i].data(), bad[i].size(), 3), nullptr) << i;
    }
}

TEST(ImageFiles, OversizedImagesAnswerFalseBeforeAllocating) {
    std::vector<u8> px = Smooth(2, 2, 0), png;
    ASSERT_TRUE(ImageFiles::EncodePng(px.data(), 2, 2, 8, png));
    // Claim 100000 x 100000 pixels in IHDR (bytes 16-23) and mend its CRC.
    for (int i = 0; i < 2; ++i) {
        uint32_t v = 100000;
        png[16 + i * 4] = u8(v >> 24), png[17 + i * 4] = u8(v >> 16);
        png[18 + i * 4] = u8(v >> 8), png[19 + i * 4] = u8(v);
    }
    uint32_t crc = uint32_t(crc32(0, png.data() + 12, 17));
    png[29] = u8(crc >> 24), png[30] = u8(crc >> 16), png[31] = u8(crc >> 8), png[32] = u8(crc);
    bool asked = false;
    EXPECT_FALSE(ImageFiles::Decode(png.data(), png.size(), [&](int, int) -> u8* {
        asked = true;
        return nullptr;
    }));
    EXPECT_FALSE(asked);
    // The same for a smaller limit on an honest file.
    ImageFiles::Limits small;
    small.maxSide = 1;
    ImageFiles::Image image;
    EXPECT_FALSE(ImageFiles::DecodeToImage(png.data(), png.size(), image, small));
    std::vector<u8> jpeg = Jpeg(Smooth(8, 8, 0), 8, 8);
    EXPECT_FALSE(ImageFiles::DecodeToImage(jpeg.data(), jpeg.size(), image, small));
}

TEST(ImageFiles, StereoFileServesEachViewItsPicture) {
    std::vector<u8> left = Jpeg(Smooth(8, 8, 10), 8, 8), right = Jpeg(Smooth(8, 8, 150), 8, 8);
    std::vector<u8> file = StereoFile(left, right);
    for (int view : {1, 2, 3}) {
        CImageHolder* holder = ImageFiles::HolderFromMemory(file.data(), file.size(), view);
        ASSERT_NE(holder, nullptr) << view;
        int blue = holder->GetBuffer()[0];
        if (view == 2)
            EXPECT_NEAR(blue, 150, 6);
        else
            EXPECT_NEAR(blue, 10, 6);
        delete holder;
    }
    // A plain picture serves both views.
    CImageHolder* plain = ImageFiles::HolderFromMemory(left.data(), left.size(), 2);
    ASSERT_NE(plain, nullptr);
    EXPECT_NEAR(plain->GetBuffer()[0], 10, 6);
    delete plain;
}

TEST(HostImageFiles, LoadsPngAndJpegFilesIntoTheModulesLayouts) {
    const int w = 5, h = 3;
    std::vector<u8> px = Pattern(w, h), smooth = Smooth(16, 16, 40);
    const std::string png = TempPath("host.png"), jpg = TempPath("host.jpg");
    ASSERT_TRUE(ImageFiles::WritePng(png, px.data(), w, h, w * 4));
    WriteBytes(jpg, Jpeg(smooth, 16, 16));

    ReferenceHost host;
    CImageHolder* image = host.LoadImageFile(Wide(png).c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Format, 0);
    EXPECT_EQ(image->Processor, nullptr);
    ASSERT_NE(image->ImageARGB, nullptr);
    EXPECT_EQ(image->ImageAYUV, nullptr);
    EXPECT_EQ(image->GetWidth(), w);
    EXPECT_EQ(image->GetHeight(), h);
    EXPECT_EQ(image->ImageARGB->GetPitch(), w * 4);
    EXPECT_EQ(std::vector<u8>(image->GetBuffer(), image->GetBuffer() + px.size()), px);

    CImageHolder* photo = host.LoadImageFileEx(Wide(jpg).c_str(), 3);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->GetWidth(), 16);
    EXPECT_LE(MaxDifference(photo->GetBuffer(), smooth.data(), smooth.size()), 6);
    // The module may switch a host image to AYUV; it goes with the image.
    photo->SetFormat(1);

    ZORImageUtility::CImageBase* mask = host.LoadMaskImageFile(Wide(png).c_str());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetWidth(), w);
    EXPECT_EQ(mask->GetBuffer()[3], px[3]);
    EXPECT_EQ(mask->GetPixelPtr(1, 0)[3], px[7]);

    EXPECT_EQ(host.Images().OutstandingCount(), 3);
    host.ReleaseImage(image);
    host.ReleaseImage(photo);
    host.ReleaseMaskImage(mask);
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
    std::remove(png.c_str());
    std::remove(jpg.c_str());
}

TEST(HostImageFiles, MissingEmptyDamagedAndFolderPathsAnswerNull) {
    std::vector<u8> jpeg = Jpeg(Smooth(16, 16, 0), 16, 16);
    const std::string empty = TempPath("empty.png"), cut = TempPath("cut.jpg");
    WriteBytes(empty, {});
    WriteBytes(cut, std::vector<u8>(jpeg.begin(), jpeg.begin() + jpeg.size() - 40));
    ReferenceHost host;
    const std::string paths[] = {TempPath("missing.png"), empty, cut, testing::TempDir()};
    for (const std::string& p : paths) {
        EXPECT_EQ(host.LoadImageFile(Wide(p).c_str()), nullptr) << p;
        EXPECT_EQ(host.LoadImageFileEx(Wide(p).c_str(), 1), nullptr) << p;
        EXPECT_EQ(host.LoadMaskImageFile(Wide(p).c_str()), nullptr) << p;
    }
    EXPECT_EQ(host.Images().LoadedCount(), 0);
    std::remove(empty.c_str());
    std::remove(cut.c_str());
}

TEST(HostImageFiles, ImagesTheModuleNeverReleasedGoWithTheHost) {
    std::vector<u8> px = Pattern(4, 4);
    const std::string png = TempPath("kept.png");
    ASSERT_TRUE(ImageFiles::WritePng(png, px.data(), 4, 4, 16));
    {
        ReferenceHost host;
        EXPECT_NE(host.LoadImageFile(Wide(png).c_str()), nullptr);
        EXPECT_NE(host.LoadMaskImageFile(Wide(png).c_str()), nullptr);
    }  // the leak checker of the sanitizer build would report them otherwise
    std::remove(png.c_str());
}

namespace {

// A 2 x 1 16-bit PNG written through libpng itself, without gAMA or sRGB
// unless gamma is given: grey 0x8080 and 0xFFFF, or RGB with alpha.
std::vector<u8> SixteenBitPng(bool rgba, double gamma) {
    std::vector<u8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, [](png_structp p, png_bytep d, png_size_t n) {
        auto* v = static_cast<std::vector<u8>*>(png_get_io_ptr(p));
        v->insert(v->end(), d, d + n);
    }, nullptr);
    png_set_IHDR(png, info, 2, 1, 16, rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (gamma > 0) png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    std::vector<u8> row;
    if (rgba)  // R 0x8080, G 0x4040, B 0xFFFF, A 0x8080; then all 0x0000 with A 0xFFFF
        row = {0x80, 0x80, 0x40, 0x40, 0xFF, 0xFF, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    else
        row = {0x80, 0x80, 0xFF, 0xFF};
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

// 16-bit samples are scaled to 8 bits as stored; only a file that gives its
// own gamma is converted.
TEST(ImageFiles, SixteenBitPngReadsAsStored) {
    ImageFiles::Image image;
    std::vector<u8> grey = SixteenBitPng(false, 0);
    ASSERT_TRUE(ImageFiles::DecodeToImage(grey.data(), grey.size(), image));
    EXPECT_EQ(std::vector<u8>(image.pixels.begin(), image.pixels.end()),
              (std::vector<u8>{0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    std::vector<u8> rgba = SixteenBitPng(true, 0);
    ASSERT_TRUE(ImageFiles::DecodeToImage(rgba.data(), rgba.size(), image));
    EXPECT_EQ(std::vector<u8>(image.pixels.begin(), image.pixels.end()),
              (std::vector<u8>{0xFF, 0x40, 0x80, 0x80, 0, 0, 0, 0xFF}));
    std::vector<u8> linear = SixteenBitPng(false, 1.0);  // the file says its samples are linear
    ASSERT_TRUE(ImageFiles::DecodeToImage(linear.data(), linear.size(), image));
    EXPECT_GT(image.pixels[0], 0xB0);
}

// An "MPF" segment too short for its TIFF header, at the very end of the
// input: the index reader stays inside the input (ASan sees any overread).
TEST(ImageFiles, ShortStereoIndexAtTheEndIsNoPicture) {
    for (size_t body : {8u, 9u, 10u, 11u}) {
        std::vector<u8> bytes = {0xFF, 0xD8, 0xFF, 0xE2, 0, u8(body + 2), 'M', 'P', 'F', 0, 'I', 'I', 0x2A, 0, 8, 0};
        bytes.resize(6 + body);
        std::unique_ptr<u8[]> exact(new u8[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        EXPECT_FALSE(ImageFiles::DecodeJpegPicture(exact.get(), bytes.size(), 1, [](int, int) -> u8* {
            return nullptr;
        })) << body;
    }
}

// Only regular files are read: a FIFO answers at once instead of blocking,
// a device is never read, and a file's size is checked before reading.
TEST(ImageFiles, ReadFileTakesRegularFilesOnly) {
    TempFolder folder("zor_read_file_");
    const std::string fifo = (folder.Path() / "pipe.png").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // keeps a reader's read waiting
    ASSERT_GE(writer, 0);
    std::vector<u8> bytes;
    std::string why;
    auto read = std::async(std::launch::async, [&] { return ImageFiles::ReadFile(fifo, bytes, 1 << 20, &why); });
    const bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    close(writer);  // lets a blocked read end
    EXPECT_TRUE(answered) << "ReadFile blocked on a FIFO";
    EXPECT_FALSE(read.get());
    EXPECT_EQ(why, "not a regular file");
    EXPECT_FALSE(ImageFiles::ReadFile("/dev/zero", bytes, 1 << 20, &why));
    EXPECT_EQ(why, "not a regular file");
    const std::string big = (folder.Path() / "big.png").string();
    WriteBytes(big, std::vector<u8>(5000, 1));
    EXPECT_FALSE(ImageFiles::ReadFile(big, bytes, 4999, &why));
    EXPECT_EQ(why, "too large");
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(ImageFiles::ReadFile(big, bytes, 5000, &why));
    EXPECT_EQ(bytes.size(), 5000u);
    EXPECT_FALSE(ImageFiles::ReadFile((folder.Path() / "none.png").string(), bytes, 10, &why));
    EXPECT_EQ(why, "no such file");
    // Any other reason a file cannot be opened is told as the system tells it.
    EXPECT_FALSE(ImageFiles::ReadFile(big + "/inner.png", bytes, 10, &why));
    EXPECT_EQ(why, std::string("cannot be opened: ") + std::strerror(ENOTDIR));
}

// Opaque PNGs carry no alpha channel; their pixels read back opaque.
TEST(ImageFiles, OpaquePngDropsAlpha) {
    std::vector<u8> px = Pattern(4, 3), png;
    for (bool fast : {false, true}) {
        ImageFiles::PngOptions options;
        options.alpha = false;
        options.fast = fast;
        ASSERT_TRUE(ImageFiles::EncodePng(px.data(), 4, 3, 16, png, options));
        EXPECT_EQ(png[25], PNG_COLOR_TYPE_RGB);  // IHDR colour type
        ImageFiles::Image image;
        ASSERT_TRUE(ImageFiles::DecodeToImage(png.data(), png.size(), image));
        for (size_t k = 0; k < px.size(); k += 4) {
            EXPECT_EQ(std::memcmp(&image.pixels[k], &px[k], 3), 0) << k;
            EXPECT_EQ(image.pixels[k + 3], 255) << k;
        }
    }
}
