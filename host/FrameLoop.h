// The host's frame loop over a ReferenceHost's emitters and particles. For a
// frame at time t:
//  1. the host's current time becomes t;
//  2. SetOutputSize (t, frame size) and StartFramePreload (t) on each emitter,
//     then LoadSequenceFrames on each of its factories (zip-archive sequences);
//  3. Update (t) on each emitter (which emits through its factories);
//  4. for each live particle: Update, ApplyLifeTracks, SpawnChildParticles
//     (where its factory has child particles), Move (when a move step is
//     set), and, while it lives, Render (render mode) or, in the host's
//     route, one DrawRecord per sprite;
//  5. the dead particles are released, and every factory of every emitter
//     is told its live count (SetParticleCount).
#pragma once

#include <vector>

#include "ReferenceHost.h"

class FrameLoop {
public:
    enum class Route { Module, Host };

    explicit FrameLoop(ReferenceHost& host) : host_(host) {}

    void SetRenderMode(int mode) { renderMode_ = mode; }
    void SetRoute(Route route) { route_ = route; }
    // Update already advances a particle by one frame; Move (elapsed) adds
    // motion on top of that (sub-frame steps, catching up). 0, the default,
    // leaves Move uncalled.
    void SetMoveStep(int elapsedMs) { moveStep_ = elapsedMs; }

    // One frame at time ms.
    void RunFrame(int time);
    // Frames at from, from + frame length, ... up to and including to.
    void Run(int from, int to);

    // The sprites the last frame described in the host's route, in
    // particle order.
    const std::vector<DrawRecord>& DrawRecords() const { return records_; }
    int FramesRun() const { return frames_; }

private:
    ReferenceHost& host_;
    int renderMode_ = 0;
    Route route_ = Route::Module;
    int moveStep_ = 0;
    std::vector<DrawRecord> records_;
    int frames_ = 0;
};
