// Bands of a drawing run side by side on a thread pool's workers, as many at
// once as the host grants workers.
#pragma once

#include "BandRunner.h"

class CThreadPool;
class IEffectHost;

class CPoolBandRunner : public ZORImageUtility::CBandRunner {
public:
    // Bands at once: the host's worker count (IEffectHost::GetWorkerCount)
    // up to kMaxWidth; 1 when the host declines or grants fewer than 2, or
    // there is no pool.
    CPoolBandRunner(CThreadPool* pool, IEffectHost* host);

    int Width() override { return width_; }
    // Band 0 runs on this thread; a band the pool cannot take runs here too.
    void Run(int count, void (*band)(void* context, int index), void* context) override;

    static constexpr int kMaxWidth = 8;

private:
    CThreadPool* pool_;
    int width_ = 1;
};
