/*
 * Splits a drawing into bands, hands all but the first to the pool and returns once every band has
 * run. The calling thread does band 0 and then collects the others in index order, running here
 * those the pool did not run.
 */
#include "PoolBandRunner.h"

#include <algorithm>
#include <vector>

#include "IEffectHost.h"
#include "ThreadPool.h"

// A grant of 20 workers gives a width of 8, and a grant of 0 gives 1.
CPoolBandRunner::CPoolBandRunner(CThreadPool* pool, IEffectHost* host) : pool_(pool) {
    int n = 0;
    if (pool && host && host->GetWorkerCount(&n)) width_ = std::clamp(n, 1, kMaxWidth);
}

namespace {

struct BandJob {
    void (*band)(void* context, int index);
    void* context;
    int index;
};

u32 RunBand(void* argument) {
    const BandJob* job = static_cast<const BandJob*>(argument);
    job->band(job->context, job->index);
    return 0;
}

}  // namespace

void CPoolBandRunner::Run(int count, void (*band)(void* context, int index), void* context) {
    if (count <= 0 || !band) return;
    // Sized once and never grown, since the pool holds pointers into these vectors until the waits
    // below finish.
    std::vector<BandJob> jobs(static_cast<size_t>(count));
    std::vector<u32> ids(static_cast<size_t>(count), 0);
    std::vector<char> submitted(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        jobs[size_t(i)] = {band, context, i};
        if (i > 0 && pool_)
            submitted[size_t(i)] = SUCCEEDED(pool_->SubmitJob(&RunBand, &jobs[size_t(i)], &ids[size_t(i)], 0));
    }
    RunBand(&jobs[0]);
    for (int i = 1; i < count; ++i) {
        if (!submitted[size_t(i)]) {
            RunBand(&jobs[size_t(i)]);
            continue;
        }
        // A band the pool's shutdown cancelled before it started runs here.
        u32 result = 0;
        if (pool_->WaitJob(ids[size_t(i)], ZOR_INFINITE, &result) == E_ABORT) RunBand(&jobs[size_t(i)]);
    }
}
