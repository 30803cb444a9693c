// sample-media FOLDER: writes the small media files of the bubble examples
// and the archive fuzz seeds into FOLDER: spin.png (an animated PNG of four
// frames of unequal length, with every dispose and blend operation),
// frames.zip (the frames of a numbered sequence, drop_1.png to drop_4.png)
// and hostile.zip (entries whose names reach out of the archive, and one
// that inflates far beyond the others).
#include <cstdio>
#include <string>
#include <vector>

#include <zip.h>

#include "ApngFrames.h"
#include "ImageFiles.h"

namespace {

// A w x h picture: a disc of colour (0xAARRGGBB) on clear pixels.
ImageFiles::Image Disc(int w, int h, u32 color) {
    ImageFiles::Image image;
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w) * h * 4, 0);
    const float cx = (w - 1) / 2.0f, cy = (h - 1) / 2.0f, r = (w < h ? w : h) / 2.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy > r * r) continue;
            u8* p = &image.pixels[(size_t(y) * w + x) * 4];
            p[0] = u8(color);
            p[1] = u8(color >> 8);
            p[2] = u8(color >> 16);
            p[3] = u8(color >> 24);
        }
    return image;
}

bool WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::vector<u8>>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const auto& e : entries) {
        zip_source_t* source = zip_source_buffer(archive, e.second.data(), e.second.size(), 0);
        if (zip_file_add(archive, e.first.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) zip_source_free(source);
    }
    return zip_close(archive) == 0;
}

std::vector<u8> Png(const ImageFiles::Image& image) {
    std::vector<u8> out;
    ImageFiles::EncodePng(image.pixels.data(), image.width, image.height, image.width * 4, out);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sample-media FOLDER\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    using namespace AnimatedPng;
    std::vector<ApngFrames::EncodeFrame> frames(4);
    frames[0].image = Disc(32, 32, 0xFF3080FFu);
    frames[0].delayNum = 2;
    frames[1].image = Disc(16, 16, 0xC0FFFFFFu);
    frames[1].x = frames[1].y = 8;
    frames[1].delayNum = 4;
    frames[1].blend = kBlendOver;
    frames[1].dispose = kDisposeBackground;
    frames[2].image = Disc(12, 12, 0xFFFF4020u);
    frames[2].x = frames[2].y = 10;
    frames[2].delayNum = 1;
    frames[2].dispose = kDisposePrevious;
    frames[3].image = Disc(8, 8, 0xFF20FF40u);
    frames[3].x = frames[3].y = 12;
    frames[3].delayNum = 3;
    frames[3].blend = kBlendOver;
    std::vector<u8> spin;
    if (!ApngFrames::EncodeApng(frames, 32, 32, spin) || !WriteBytes(dir + "spin.png", spin)) {
        std::fprintf(stderr, "sample-media: cannot write %sspin.png\n", dir.c_str());
        return 1;
    }
    std::vector<std::pair<std::string, std::vector<u8>>> drops;
    const u32 colors[4] = {0xFF80C0FFu, 0xFF60A0FFu, 0xFF4080FFu, 0xFF2060FFu};
    for (int k = 0; k < 4; ++k)
        drops.push_back({"drop_" + std::to_string(k + 1) + ".png", Png(Disc(12 + 4 * k, 16 + 2 * k, colors[k]))});
    std::vector<std::pair<std::string, std::vector<u8>>> hostile = {
        {"../drop_1.png", drops[0].second},
        {"/tmp/drop_2.png", drops[1].second},
        {"drop_3.png", std::vector<u8>(1 << 16, 0)},
        {"drop_4.png", drops[3].second},
    };
    if (!WriteZip(dir + "frames.zip", drops) || !WriteZip(dir + "hostile.zip", hostile)) {
        std::fprintf(stderr, "sample-media: cannot write the archives in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
