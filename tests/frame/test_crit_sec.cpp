/*
 * Checks that CCritSec can be locked again by the thread that holds it and that it keeps
 * increments from several threads from being lost.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CritSec.h"

TEST(CritSec, RecursiveForOneThread) {
    CCritSec cs;
    cs.Lock();
    cs.Lock();
    cs.Unlock();
    cs.Unlock();
    SUCCEED();
}

TEST(CritSec, GuardsACounterAcrossThreads) {
    CCritSec cs;
    long counter = 0;
    std::vector<std::unique_ptr<Thread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<Thread>());
        ASSERT_TRUE(threads.back()->Start([&] {
            for (int i = 0; i < 10000; ++i) {
                cs.Lock();
                cs.Lock();  // nested, as owners' cache helpers do
                ++counter;
                cs.Unlock();
                cs.Unlock();
            }
        }));
    }
    for (auto& t : threads) t->Join();
    // Read after the joins, so the 4 x 10000 increments are finished.
    EXPECT_EQ(counter, 40000);
}
