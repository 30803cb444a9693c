// Renders an effect document through the module, frame by frame, into PNG
// files: the engine behind particle-render.
#pragma once

#include <csignal>
#include <string>

#include "ReferenceHost.h"

struct EffectRenderOptions {
    std::string modulePath;        // empty: the module this build made
    bool progress = false;         // a progress line on stdout
    // The most particles alive at once (the host's GetParticleLimit); -1: no limit.
    int particleLimit = ReferenceHost::kDefaultParticleLimit;
    int simdLevel = -1;            // the host's SIMD level; -1: the best the CPU supports
    int encoderThreads = -1;       // threads encoding frames; -1: by the machine; 0: none
    int workers = -1;              // workers the host grants the module; -1: by the machine
    bool fastPng = true;           // false: zlib's default level and libpng's own filter choice
    // When it becomes nonzero (a signal handler may set it) no further frame
    // is drawn; the frames already drawn are written out whole first.
    const volatile std::sig_atomic_t* stop = nullptr;
};

struct EffectRenderResult {
    int frames = 0;                // frames written in full
    long long particlesDrawn = 0;  // particle draws over all frames
    int imagesDecoded = 0;         // image files decoded for the document
    int staleFramesRemoved = 0;    // frames of an earlier, longer render removed from OUTDIR
    bool stopped = false;          // options.stop ended the render early
    double drawSeconds = 0;        // running the frame loop
    double writeSeconds = 0;       // converting, compressing and writing, over all threads
    std::string error;             // set when the render failed
};

// Writes OUTDIR/frame_00000.png, frame_00001.png, ... (opaque for pixel
// formats 0 and 2, with alpha for 1 and 3) and, when all of them are
// written, removes the frames numbered beyond them. Answers false with
// result.error set for a bad document, a missing or damaged file it names, a
// module that cannot be loaded, a frame that cannot be written, memory
// running out, or a stop asked for.
bool RenderEffect(const std::string& effectPath, const std::string& outDir, const EffectRenderOptions& options,
                  EffectRenderResult& result);
