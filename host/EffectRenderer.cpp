/*
 * Draws an effect document frame by frame on the calling thread and hands copies of the finished
 * frames to a writer that encodes them, on threads of its own or in place. Setup runs from cheap
 * checks to costly ones: document, images, output folder, module, host, emitters, each failure
 * ending the render with a message in the result. The frame loop then paints the background, runs
 * the module and submits the pixels until the frames run out, a stop is asked for or a write
 * fails. Exceptions are turned into error messages at the public entry point.
 */
#include "EffectRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "EffectDocument.h"
#include "EffectHostSetup.h"
#include "EffectImages.h"
#include "FrameLoop.h"
#include "FrameOutput.h"
#include "FramePixels.h"
#include "ModuleLoader.h"
#include "ReferenceHost.h"

namespace {

// One core is left for drawing: 8 cores give min(4, 7) = 4 encoders and 2 give 1. An unknown
// count, reported as 0, gives -1, which is raised to 1.
int EncoderThreads(const EffectRenderOptions& options) {
    if (options.encoderThreads >= 0) return options.encoderThreads;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, std::min(4, cores - 1));
}

// As many workers as the machine has processors, up to 8.
int ModuleWorkers(const EffectRenderOptions& options) {
    if (options.workers >= 0) return options.workers;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, std::min(8, cores));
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
    EffectImages images;
    if (!images.Load(doc, effectPath, &result.error)) return false;
    result.imagesDecoded = images.Decoded();
    // Opened after the document and images have passed, so a bad input does not create an output
    // folder.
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
    ApplyEffectSettings(host, doc);
    host.SetParticleLimit(options.particleLimit);
    if (options.simdLevel >= 0) host.SetSimdLevel(options.simdLevel);
    host.SetWorkerCount(ModuleWorkers(options));
    images.Serve(host, doc);

    if (!CreateEffectEmitters(host, module, doc, effectPath, nullptr, &result.error)) return false;

    const int frames = doc.FrameCount();
    ImageFiles::PngOptions png;
    png.alpha = doc.pixelFormat == 1 || doc.pixelFormat == 3;  // the drawing owns alpha only there
    png.fast = options.fastPng;
    // Declared after output and so destroyed before it: its destructor joins threads that may
    // still be writing into the folder, also when an exception leaves this function.
    FrameWriter writer(output, EncoderThreads(options), png);
    FrameLoop loop(host);
    loop.SetRenderMode(doc.renderMode);
    HostFrame& frame = host.Frame();
    const size_t rowBytes = static_cast<size_t>(doc.width) * 4;
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i) {
        if (options.stop && *options.stop) {
            result.stopped = true;
            ok = false;
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        // Times are multiplied out from the index: with 33 ms frames, frame 3 runs at 99.
        int t = i * doc.frameLengthMs;
        // RunFrame does not clear the frame, so without this the previous particles would stay
        // underneath.
        FramePixels::FillBackground(frame, images.Background(), FramePixels::FromArgb(doc.background, ayuv));
        loop.RunFrame(t);
        if (host.OutOfMemory()) throw std::bad_alloc();
        // RunFrame has already dropped the dead, so a particle counts once for each frame it
        // survives.
        result.particlesDrawn += static_cast<long long>(host.Particles().size());
        FrameWriter::Frame out;
        out.index = i;
        out.width = doc.width;
        out.height = doc.height;
        out.ayuv = ayuv;
        out.pixels.resize(rowBytes * doc.height);
        // The host's frame is repainted while encoders work, hence a copy. Going row by row drops
        // any padding between the pitch and width * 4.
        for (u32 y = 0; y < doc.height; ++y)
            std::memcpy(&out.pixels[y * rowBytes], frame.Pixels() + static_cast<size_t>(y) * frame.Pitch(), rowBytes);
        result.drawSeconds += SecondsSince(start);
        // May block while the writer's queue is full; that wait is outside drawSeconds. False
        // means a write has failed, which ends the loop.
        ok = writer.Submit(std::move(out));
        if (options.progress) {
            std::printf("\rframe %d of %d, %zu particles   ", i + 1, frames, host.Particles().size());
            std::fflush(stdout);
        }
    }
    if (options.progress) std::printf("\n");
    // Finish stands first so that it runs even when ok is already false: frames in the queue still
    // get written and the writer's error is collected.
    ok = writer.Finish(&result.error) && ok;
    result.frames = writer.Written();
    if (result.stopped && result.error.empty())
        result.error = "stopped after " + std::to_string(result.frames) + " of " + std::to_string(frames) +
                       " frames; those are written whole";
    result.writeSeconds = writer.WorkSeconds();
    // Only once the new frames are all in place: a failed render keeps the
    // earlier render's remaining frames.
    if (ok) result.staleFramesRemoved = output.RemoveFramesFrom(frames);
    host.ReleaseAll();
    return ok;
}

}  // namespace

// Clears the result first, so a reused one carries no old error or counts. After an exception,
// fields filled before it, such as imagesDecoded, keep their values.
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
