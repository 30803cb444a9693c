#include "EffectRenderer.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "ColorSpace.h"
#include "EffectDocument.h"
#include "FolderList.h"
#include "FrameLoop.h"
#include "FrameOutput.h"
#include "ImageARGB.h"
#include "ImageFiles.h"
#include "ImageHolder.h"
#include "ModuleLoader.h"
#include "PathUtil.h"
#include "WideString.h"

namespace {

// Pixel as the frame's format stores it, from 0xAARRGGBB.
u32 FramePixel(u32 argb, bool ayuv) {
    if (!ayuv) return argb;
    int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    int y = 0, u = 0, v = 0;
    ZORImageUtility::RGBToYUV(r, g, b, &y, &u, &v);
    return (argb & 0xFF000000u) | (static_cast<u32>(y) << 16) | (static_cast<u32>(u) << 8) | static_cast<u32>(v);
}

// The background image scaled to the frame (nearest pixel), in the frame's format.
std::vector<u32> ScaleBackground(const ImageFiles::Image& image, u32 width, u32 height, bool ayuv) {
    std::vector<u32> out(static_cast<size_t>(width) * height);
    for (u32 y = 0; y < height; ++y) {
        u32 sy = static_cast<u32>(static_cast<u64>(y) * image.height / height);
        for (u32 x = 0; x < width; ++x) {
            u32 sx = static_cast<u32>(static_cast<u64>(x) * image.width / width);
            const u8* p = &image.pixels[(static_cast<size_t>(sy) * image.width + sx) * 4];
            u32 argb = (u32(p[3]) << 24) | (u32(p[2]) << 16) | (u32(p[1]) << 8) | p[0];
            out[static_cast<size_t>(y) * width + x] = FramePixel(argb, ayuv);
        }
    }
    return out;
}

// One decoded file, served under every name the document gives it.
struct ServedImage {
    ImageFiles::Image pixels;
    CImageHolder holder;
    std::unique_ptr<ZORImageUtility::CImageARGB> mask;
};

// Reads and decodes a file; false with a message naming it.
bool DecodeFile(const std::string& file, ImageFiles::Image& out, std::string* why) {
    std::vector<u8> bytes;
    if (!ImageFiles::ReadFile(file, bytes, ImageFiles::Limits().maxFileBytes, why)) return false;
    if (ImageFiles::DecodeToImage(bytes.data(), bytes.size(), out)) return true;
    *why = "not a PNG or JPEG file it can read";
    return false;
}

// Whether a file holds a PNG or JPEG whose header decodes.
bool ProbeFile(const std::string& file, std::string* why) {
    std::vector<u8> bytes;
    if (!ImageFiles::ReadFile(file, bytes, ImageFiles::Limits().maxFileBytes, why)) return false;
    bool header = false;
    ImageFiles::Decode(bytes.data(), bytes.size(), [&](int, int) -> u8* {
        header = true;
        return nullptr;
    });
    if (!header) *why = "not a PNG or JPEG file it can read";
    return header;
}

std::string Quoted(const WString& stored) { return "\"" + WideToUtf8String(stored.c_str()) + "\""; }

// A bubble's frames when no zip archive is beside them: the names its
// "AnimationImgList" gives (in the media folder, which is the document's), or
// the numbered files that share the named file's prefix up to its last '_',
// beside it or in the document's folder.
bool CheckSequence(const EffectDocument& doc, const EffectImageFile& image, const std::string& effectPath,
                   std::string* error) {
    // A zip archive there may hold the frames instead; the module lists its
    // entries through the host, which reads them itself.
    SplitPathResult where = SplitPath(Utf8ToWideString(image.file.c_str()).c_str());
    for (const WString& folder : {where.drive + where.dir, Utf8ToWideString(doc.folder.c_str())})
        if (!ListMatchingFiles(folder.c_str(), u"", u".zip").empty()) return true;
    std::vector<std::string> files;
    if (!image.sequence.empty()) {
        for (const WString& name : image.sequence) files.push_back(doc.folder + WideToUtf8String(name.c_str()));
    } else {
        const SplitPathResult& split = where;
        size_t underscore = split.fname.rfind(u'_');
        WString prefix = underscore == WString::npos ? split.fname : split.fname.substr(0, underscore + 1);
        for (const WString& folder : {split.drive + split.dir, Utf8ToWideString(doc.folder.c_str())}) {
            std::vector<WString> names = ListMatchingFiles(folder.c_str(), prefix, split.ext);
            std::sort(names.begin(), names.end());
            for (const WString& name : names) files.push_back(WideToUtf8String((folder + name).c_str()));
            if (!files.empty()) break;
        }
        struct stat st;
        if (files.empty() && stat(image.file.c_str(), &st) == 0) files.push_back(image.file);
        if (files.empty()) {
            *error = "cannot find the image sequence " + image.file + " (named " + Quoted(image.stored) + " in " +
                     effectPath + "): no such file, nor numbered files beside it";
            return false;
        }
    }
    for (const std::string& file : files) {
        std::string why;
        if (!ProbeFile(file, &why)) {
            *error = "cannot load the image sequence file " + file + " (of " + Quoted(image.stored) + " in " +
                     effectPath + "): " + why;
            return false;
        }
    }
    return true;
}

int EncoderThreads(const EffectRenderOptions& options) {
    if (options.encoderThreads >= 0) return options.encoderThreads;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, std::min(4, cores - 1));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Render(const std::string& effectPath, const std::string& outDir, const EffectRenderOptions& options,
            EffectRenderResult& result) {
    EffectDocument doc;
    if (!doc.Load(effectPath)) {
        result.error = doc.Error();
        return false;
    }
    const bool ayuv = doc.pixelFormat >= 2;

    // Declared before the images: the module makes image objects inside
    // them (AYUV copies), which must go while its code is still loaded.
    ModuleLoader module;
    // Every file the document names, each decoded once (by the file it is,
    // whatever the names), before anything is drawn: a missing or damaged one
    // stops the render.
    std::map<std::pair<dev_t, ino_t>, std::unique_ptr<ServedImage>> decoded;
    std::vector<std::pair<const EffectImageFile*, ServedImage*>> served;
    for (const EffectImageFile& image : doc.images) {
        if (image.use == EffectFileUse::Sequence) {
            if (!CheckSequence(doc, image, effectPath, &result.error)) return false;
            continue;
        }
        std::string why = "no such file";
        struct stat st;
        std::unique_ptr<ServedImage>* slot = nullptr;
        if (stat(image.file.c_str(), &st) == 0) slot = &decoded[{st.st_dev, st.st_ino}];
        if (slot && !*slot) {
            std::unique_ptr<ServedImage> s(new ServedImage);
            if (DecodeFile(image.file, s->pixels, &why)) {
                *slot = std::move(s);
                ++result.imagesDecoded;
            }
        }
        if (!slot || !*slot) {
            result.error = "cannot load the image " + image.file + " (named " + Quoted(image.stored) + " in " +
                           effectPath + "): " + why;
            return false;
        }
        ServedImage& s = **slot;
        if (image.use == EffectFileUse::Mask && !s.mask) {
            s.mask.reset(new ZORImageUtility::CImageARGB(s.pixels.width, s.pixels.height));
            if (!s.mask->GetBuffer()) throw std::bad_alloc();
            for (int y = 0; y < s.pixels.height; ++y)
                std::memcpy(s.mask->GetBuffer() + static_cast<size_t>(y) * s.mask->GetPitch(),
                            &s.pixels.pixels[static_cast<size_t>(y) * s.pixels.width * 4],
                            static_cast<size_t>(s.pixels.width) * 4);
        }
        served.emplace_back(&image, &s);
    }
    std::vector<u32> background;
    if (!doc.backgroundImage.empty()) {
        ImageFiles::Image image;
        std::string why;
        if (!DecodeFile(doc.backgroundImage, image, &why) || image.width <= 0 || image.height <= 0) {
            result.error = "cannot load the background image " + doc.backgroundImage + ": " + why;
            return false;
        }
        background = ScaleBackground(image, doc.width, doc.height, ayuv);
    }
    OutputFolder output;
    if (!output.Open(outDir, &result.error)) return false;

    std::string modulePath = options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    if (!module.Load(modulePath) || !module.Register()) {
        result.error = "cannot load the module " + modulePath + ": " + module.Error();
        return false;
    }
    ReferenceHost host;
    host.UseModule(module);
    if (!host.AllocateFrame(doc.width, doc.height, 0, doc.pixelFormat)) {
        result.error = "cannot make a frame of that size";
        return false;
    }
    host.SetFrameDurationMs(doc.frameLengthMs);
    host.SetEffectDurationMs(doc.durationMs);
    host.SetTotalDurationMs(doc.durationMs);
    host.SetTrackDurationMs(doc.durationMs);
    host.SetParticleLimit(options.particleLimit);
    if (options.simdLevel >= 0) host.SetSimdLevel(options.simdLevel);
    host.Random().Seed(doc.seed);
    host.SetMediaFolder(Utf8ToWideString(doc.folder.c_str()).c_str());
    host.Images().SetFileFolder(doc.folder);
    // Square pixels: a size measured in frame widths is W / H times as
    // many frame heights (kind 1 of both factors), and a sprite needs no
    // vertical stretch when it is drawn (kind 0).
    const float widthsToHeights = static_cast<float>(doc.width) / static_cast<float>(doc.height);
    host.SetFrameAspectFactor(1, widthsToHeights);
    host.SetAspectFactor(1, widthsToHeights);
    for (auto& [image, s] : served) {
        if (!s->holder.GetBuffer())
            s->holder.Attach(s->pixels.pixels.data(), s->pixels.width, s->pixels.height, s->pixels.width * 4, 0);
        if (image->use == EffectFileUse::Mask)
            host.Images().ServeMaskImage(image->stored.c_str(), s->mask.get());
        else
            host.Images().ServeImage(image->stored.c_str(), &s->holder);
    }

    for (const EffectEmitterSpec& spec : doc.emitters) {
        IEmitter2* emitter = host.CreateEmitter(spec.name.c_str(), spec.type.c_str());
        if (!emitter) {
            result.error = effectPath + ": the module makes no emitter of type \"" + spec.type + "\"";
            return false;
        }
        emitter->LoadSettings(spec.node);
    }

    const int frames = doc.FrameCount();
    result.staleFramesRemoved = output.RemoveFramesFrom(frames);
    ImageFiles::PngOptions png;
    png.alpha = doc.pixelFormat == 1 || doc.pixelFormat == 3;  // the drawing owns alpha only there
    png.fast = options.fastPng;
    FrameWriter writer(output, EncoderThreads(options), png);
    FrameLoop loop(host);
    loop.SetRenderMode(doc.renderMode);
    HostFrame& frame = host.Frame();
    const size_t rowBytes = static_cast<size_t>(doc.width) * 4;
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i) {
        const auto start = std::chrono::steady_clock::now();
        int t = i * doc.frameLengthMs;
        if (background.empty()) {
            host.ClearFrame(FramePixel(doc.background, ayuv));
        } else {
            for (u32 y = 0; y < doc.height; ++y)
                std::memcpy(frame.Pixels() + static_cast<size_t>(y) * frame.Pitch(),
                            &background[static_cast<size_t>(y) * doc.width], rowBytes);
        }
        loop.RunFrame(t);
        if (host.OutOfMemory()) throw std::bad_alloc();
        result.particlesDrawn += static_cast<long long>(host.Particles().size());
        FrameWriter::Frame out;
        out.index = i;
        out.width = doc.width;
        out.height = doc.height;
        out.ayuv = ayuv;
        out.pixels.resize(rowBytes * doc.height);
        for (u32 y = 0; y < doc.height; ++y)
            std::memcpy(&out.pixels[y * rowBytes], frame.Pixels() + static_cast<size_t>(y) * frame.Pitch(), rowBytes);
        result.drawSeconds += SecondsSince(start);
        ok = writer.Submit(std::move(out));
        if (ok) result.frames = i + 1;
        if (options.progress) {
            std::printf("\rframe %d of %d, %zu particles   ", i + 1, frames, host.Particles().size());
            std::fflush(stdout);
        }
    }
    if (options.progress) std::printf("\n");
    ok = writer.Finish(&result.error) && ok;
    result.writeSeconds = writer.WorkSeconds();
    host.ReleaseAll();
    return ok;
}

}  // namespace

bool RenderEffect(const std::string& effectPath, const std::string& outDir, const EffectRenderOptions& options,
                  EffectRenderResult& result) {
    result = EffectRenderResult();
    try {
        return Render(effectPath, outDir, options, result);
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& e) {
        result.error = std::string("failed: ") + e.what();
    }
    return false;
}
