// Arbitrary bytes through the readers of bubble sequences: as a zip archive
// (listed, every entry read under a small cap and decoded as the host's
// archive does) and as an animated PNG (structure, frame timing, and every
// frame split out and composed). Nothing may crash, leak, read out of
// bounds or hang; no entry may exceed its cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AnimatedPng.h"
#include "ApngFrames.h"
#include "ImageFiles.h"
#include "ZipArchive.h"

namespace {

ImageFiles::Limits SmallImages() {
    ImageFiles::Limits limits;
    limits.maxSide = 1024;
    limits.maxPixels = 1 << 18;
    return limits;
}

void AsArchive(const uint8_t* data, size_t size) {
    ZipArchive::Limits limits;
    limits.maxEntryBytes = 1 << 18;
    limits.maxEntries = 64;
    ZipArchive archive(limits);
    if (!archive.OpenMemory(data, size)) return;
    for (const std::string& name : archive.Names()) {
        if (!ZipArchive::IsSafeName(name)) std::abort();
        std::vector<u8> bytes;
        if (!archive.Read(name, bytes)) continue;
        if (bytes.size() > limits.maxEntryBytes) std::abort();
        ImageFiles::Image image;
        ImageFiles::DecodeToImage(bytes.data(), bytes.size(), image, SmallImages());
    }
}

void AsAnimation(const uint8_t* data, size_t size) {
    AnimatedPng::Structure s;
    if (!AnimatedPng::ReadMemory(data, size, s)) return;
    const i32 count = static_cast<i32>(s.frames.size());
    for (float at : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f}) {
        const i32 k = AnimatedPng::FrameAtPosition(s, count, at);
        if (count > 0 && (k < 0 || k >= count)) std::abort();
    }
    ApngFrames::Composer composer;
    if (!composer.Load(std::vector<u8>(data, data + size), SmallImages())) return;
    ImageFiles::Image frame;
    const size_t frames = composer.FrameCount() < 16 ? composer.FrameCount() : 16;
    for (size_t k = 0; k < frames; ++k)
        if (composer.Frame(k, frame) && frame.pixels.size() != size_t(frame.width) * size_t(frame.height) * 4)
            std::abort();
    if (frames > 1) composer.Frame(0, frame);  // back to the start
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AsArchive(data, size);
    AsAnimation(data, size);
    // The same bytes behind a PNG signature reach the chunk walk itself.
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> png(kPng, kPng + 8);
    png.insert(png.end(), data, data + size);
    AsAnimation(png.data(), png.size());
    return 0;
}
