// Renders an effect document through the module, frame by frame, into PNG
// files: the engine behind particle-render.
#pragma once

#include <string>

struct EffectRenderOptions {
    std::string modulePath;        // empty: the module this build made
    bool progress = false;         // a progress line on stdout
};

struct EffectRenderResult {
    int frames = 0;                // frames written
    long long particlesDrawn = 0;  // particle draws over all frames
    std::string error;             // set when the render failed
};

// Writes OUTDIR/frame_00000.png, frame_00001.png, ... Answers false with
// result.error set for a bad document, a missing image, a module that cannot
// be loaded or a frame that cannot be written.
bool RenderEffect(const std::string& effectPath, const std::string& outDir, const EffectRenderOptions& options,
                  EffectRenderResult& result);
