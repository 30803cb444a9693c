// The reference host's random source. Seeded, it is a xorshift32 stream whose
// floats are k / 2^24 (k below 2^24), so always in [0, 1). Scripted, it
// serves the given values in order and repeats them from the start when they
// run out; scripted values are served as given, even outside [0, 1). Every
// draw is counted. Safe to call from several threads.
#pragma once

#include <mutex>
#include <vector>

#include "Types.h"

class HostRandom {
public:
    explicit HostRandom(u32 seed = 1) { Seed(seed); }

    // Back to the seeded stream; a seed of 0 is taken as 1.
    void Seed(u32 seed);
    // An empty script goes back to the seeded stream, where it left off.
    void Script(const std::vector<float>& values);
    float Next();

    u64 DrawCount() const;
    void ResetDrawCount();

private:
    mutable std::mutex lock_;
    u32 state_ = 1;
    std::vector<float> script_;
    size_t scriptPos_ = 0;
    u64 draws_ = 0;
};
