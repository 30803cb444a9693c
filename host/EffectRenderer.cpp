#include "EffectRenderer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "EffectDocument.h"
#include "EffectHostSetup.h"
#include "FrameLoop.h"
#include "FramePixels.h"
#include "ImageFiles.h"
#include "ImageHolder.h"
#include "ModuleLoader.h"
#include "ReferenceHost.h"
#include "WideString.h"

namespace {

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
        background = FramePixels::ScaledBackground(image, doc.width, doc.height, ayuv);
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
        ApplyEffectSettings(host, doc);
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
            FramePixels::FillBackground(host.Frame(), background, FramePixels::FromArgb(doc.background, ayuv));
            loop.RunFrame(t);
            result.particlesDrawn += static_cast<long long>(host.Particles().size());
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%05d.png", i);
            std::vector<u8> rgba = FramePixels::AsBGRA(host.Frame(), ayuv);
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
