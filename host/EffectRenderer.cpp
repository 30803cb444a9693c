#include "EffectRenderer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ColorSpace.h"
#include "EffectDocument.h"
#include "FrameLoop.h"
#include "ImageFiles.h"
#include "ImageHolder.h"
#include "ModuleLoader.h"
#include "ReferenceHost.h"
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

// The frame as B,G,R,A rows for the PNG writer.
std::vector<u8> FrameAsBGRA(HostFrame& frame, bool ayuv) {
    u32 w = frame.Width(), h = frame.Height();
    std::vector<u8> out(static_cast<size_t>(w) * h * 4);
    for (u32 y = 0; y < h; ++y) {
        const u8* row = frame.Pixels() + static_cast<size_t>(y) * frame.Pitch();
        u8* dst = &out[static_cast<size_t>(y) * w * 4];
        for (u32 x = 0; x < w; ++x) {
            const u8* p = row + 4 * x;
            if (ayuv) {
                int r = 0, g = 0, b = 0;
                ZORImageUtility::YUVToRGB(p[2], p[1], p[0], &r, &g, &b);
                dst[4 * x] = static_cast<u8>(b);
                dst[4 * x + 1] = static_cast<u8>(g);
                dst[4 * x + 2] = static_cast<u8>(r);
            } else {
                dst[4 * x] = p[0];
                dst[4 * x + 1] = p[1];
                dst[4 * x + 2] = p[2];
            }
            dst[4 * x + 3] = p[3];
        }
    }
    return out;
}

struct ServedImage {
    ImageFiles::Image pixels;
    CImageHolder holder;
};

bool MakeFolder(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return mkdir(path.c_str(), 0777) == 0;
}

}  // namespace

bool RenderEffect(const std::string& effectPath, const std::string& outDir, const EffectRenderOptions& options,
                  EffectRenderResult& result) {
    result = EffectRenderResult();
    EffectDocument doc;
    if (!doc.Load(effectPath)) {
        result.error = doc.Error();
        return false;
    }
    bool ayuv = doc.pixelFormat >= 2;

    // Declared before the images: the module makes image objects inside
    // them (AYUV copies), which must go while its code is still loaded.
    ModuleLoader module;
    // Images first: a missing one stops before anything is drawn.
    std::vector<std::unique_ptr<ServedImage>> served;
    for (const EffectImageFile& image : doc.images) {
        std::unique_ptr<ServedImage> s(new ServedImage);
        if (!ImageFiles::LoadFile(image.file, s->pixels)) {
            result.error = "cannot load the image " + image.file + " (named \"" +
                           WideToUtf8String(image.stored.c_str()) + "\" in " + effectPath + ")";
            return false;
        }
        served.push_back(std::move(s));
    }
    std::vector<u32> background;
    if (!doc.backgroundImage.empty()) {
        ImageFiles::Image image;
        if (!ImageFiles::LoadFile(doc.backgroundImage, image) || image.width <= 0 || image.height <= 0) {
            result.error = "cannot load the background image " + doc.backgroundImage;
            return false;
        }
        background = ScaleBackground(image, doc.width, doc.height, ayuv);
    }
    if (!MakeFolder(outDir)) {
        result.error = "cannot make the output folder " + outDir;
        return false;
    }

    std::string modulePath = options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    if (!module.Load(modulePath) || !module.Register()) {
        result.error = "cannot load the module " + modulePath + ": " + module.Error();
        return false;
    }
    {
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
        host.Random().Seed(doc.seed);
        host.SetMediaFolder(Utf8ToWideString(doc.folder.c_str()).c_str());
        // Square pixels: a size measured in frame widths is W / H times as
        // many frame heights (kind 1 of both factors), and a sprite needs no
        // vertical stretch when it is drawn (kind 0).
        const float widthsToHeights = static_cast<float>(doc.width) / static_cast<float>(doc.height);
        host.SetFrameAspectFactor(1, widthsToHeights);
        host.SetAspectFactor(1, widthsToHeights);
        for (size_t k = 0; k < served.size(); ++k) {
            ServedImage& s = *served[k];
            s.holder.Attach(s.pixels.pixels.data(), s.pixels.width, s.pixels.height, s.pixels.width * 4, 0);
            host.Images().ServeImage(doc.images[k].stored.c_str(), &s.holder);
        }

        for (const EffectEmitterSpec& spec : doc.emitters) {
            IEmitter2* emitter = host.CreateEmitter(spec.name.c_str(), spec.type.c_str());
            if (!emitter) {
                result.error = effectPath + ": the module makes no emitter of type \"" + spec.type + "\"";
                return false;
            }
            emitter->LoadSettings(spec.node);
        }

        FrameLoop loop(host);
        loop.SetRenderMode(doc.renderMode);
        int frames = doc.FrameCount();
        for (int i = 0; i < frames; ++i) {
            int t = i * doc.frameLengthMs;
            if (background.empty()) {
                host.ClearFrame(FramePixel(doc.background, ayuv));
            } else {
                HostFrame& frame = host.Frame();
                for (u32 y = 0; y < doc.height; ++y)
                    std::memcpy(frame.Pixels() + static_cast<size_t>(y) * frame.Pitch(),
                                &background[static_cast<size_t>(y) * doc.width], doc.width * 4u);
            }
            loop.RunFrame(t);
            result.particlesDrawn += static_cast<long long>(host.Particles().size());
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%05d.png", i);
            std::vector<u8> rgba = FrameAsBGRA(host.Frame(), ayuv);
            if (!ImageFiles::WritePng(outDir + name, rgba.data(), static_cast<int>(doc.width),
                                      static_cast<int>(doc.height), static_cast<int>(doc.width * 4))) {
                result.error = "cannot write " + outDir + name;
                return false;
            }
            result.frames = i + 1;
            if (options.progress) {
                std::printf("\rframe %d of %d, %zu particles   ", i + 1, frames, host.Particles().size());
                std::fflush(stdout);
            }
        }
        if (options.progress) std::printf("\n");
        host.ReleaseAll();
    }
    return true;
}
