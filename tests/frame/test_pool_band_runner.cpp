// CPoolBandRunner: as many bands at once as the host grants workers, every
// band run once, on the pool or on the caller's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "PoolBandRunner.h"
#include "ReferenceHost.h"
#include "ThreadPool.h"

namespace {

struct Counts {
    std::vector<std::atomic<int>> runs;
    explicit Counts(int n) : runs(size_t(n)) {}
};

void Count(void* context, int index) { static_cast<Counts*>(context)->runs[size_t(index)]++; }

}  // namespace

TEST(PoolBandRunner, WidthFollowsTheHostsWorkers) {
    CThreadPool pool(4);
    ReferenceHost host;
    struct Case {
        int workers;
        bool declines;
        int width;
    };
    const Case cases[] = {{0, true, 1}, {0, false, 1}, {1, false, 1}, {3, false, 3}, {100, false, 8}, {-5, false, 1}};
    for (const Case& c : cases) {
        host.SetWorkerCount(c.workers, c.declines);
        EXPECT_EQ(CPoolBandRunner(&pool, &host).Width(), c.width) << c.workers << " " << c.declines;
    }
    host.SetWorkerCount(4);
    EXPECT_EQ(CPoolBandRunner(nullptr, &host).Width(), 1);
}

TEST(PoolBandRunner, EveryBandRunsOnce) {
    ReferenceHost host;
    host.SetWorkerCount(8);
    // A pool with room for fewer jobs than bands, one without a pool.
    CThreadPool pool(2);
    for (CThreadPool* p : {&pool, static_cast<CThreadPool*>(nullptr)}) {
        CPoolBandRunner runner(p, &host);
        for (int n : {1, 5, 40}) {
            Counts counts(n);
            runner.Run(n, &Count, &counts);
            for (int i = 0; i < n; ++i) EXPECT_EQ(counts.runs[size_t(i)].load(), 1) << i;
        }
    }
}
