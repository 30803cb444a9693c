/*
 * Checks the event, thread and recursive lock wrappers, partly on one thread with zero-length
 * waits and partly across real threads. Lambdas capture locals by reference, so those locals must
 * outlive the thread body, which a join, the Thread destructor or a final event ensures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "Sync.h"

TEST(Sync, AutoResetEventLetsOneWaitThroughPerSet) {
    // The first argument selects manual reset, the second the initial state.
    Event e(false, false);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
    Event initially(false, true);
    EXPECT_TRUE(initially.Wait(0));
    EXPECT_FALSE(initially.Wait(0));
}

TEST(Sync, ManualResetEventStaysSetUntilReset) {
    Event e(true, false);
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    // The event must still be set here; had the wait above consumed it, this one would hang.
    EXPECT_TRUE(e.Wait(ZOR_INFINITE));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Sync, EventWaitTimesOutWithoutASet) {
    Event e;
    EXPECT_FALSE(e.Wait(20));
}

TEST(Sync, ManualResetEventReleasesEveryWaiter) {
    Event gate(true, false);
    std::atomic<int> through{0};
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::make_unique<Thread>());
        ASSERT_TRUE(threads.back()->Start([&] {
            gate.Wait();
            ++through;
        }));
    }
    // One Set is enough however far the threads have got: waiting ones are released, and late ones
    // find the gate still open.
    gate.Set();
    for (auto& t : threads) t->Join();
    EXPECT_EQ(through.load(), 4);
}

TEST(Sync, AutoResetEventWakesAWaiterOnAnotherThread) {
    Event e;
    std::atomic<bool> woke{false};
    Thread t;
    // Set may run before or after this wait begins; either order must wake the thread.
    ASSERT_TRUE(t.Start([&] { woke = e.Wait(ZOR_INFINITE); }));
    e.Set();
    t.Join();
    EXPECT_TRUE(woke.load());
}

TEST(Sync, ThreadStartsOnceAndJoins) {
    std::atomic<int> runs{0};
    Thread t;
    EXPECT_FALSE(t.IsStarted());
    ASSERT_TRUE(t.Start([&] { ++runs; }));
    EXPECT_TRUE(t.IsStarted());
    EXPECT_FALSE(t.Start([&] { ++runs; }));  // already running or not yet joined
    t.Join();
    EXPECT_FALSE(t.IsStarted());
    t.Join();  // a second join is harmless
    EXPECT_EQ(runs.load(), 1);
    ASSERT_TRUE(t.Start([&] { ++runs; }));  // joined threads may be started again
    t.Join();
    EXPECT_EQ(runs.load(), 2);
}

TEST(Sync, ThreadMayDestroyItsOwnHandle) {
    // The body deletes the Thread object that runs it; this must neither
    // deadlock nor end the process.
    Event started(true, false), done(true, false);
    auto* self = new Thread;
    ASSERT_TRUE(self->Start([self, &started, &done] {
        // Deleting earlier could destroy the object while Start is still using it on the main
        // thread.
        started.Wait(ZOR_INFINITE);  // Start has returned
        delete self;
        // The handle is gone by now, so completion is signalled by an event instead of a join.
        done.Set();
    }));
    started.Set();
    EXPECT_TRUE(done.Wait(ZOR_INFINITE));
}

TEST(Sync, DestructorJoins) {
    std::atomic<bool> finished{false};
    {
        Thread t;
        ASSERT_TRUE(t.Start([&] {
            // The delay makes it likely that the scope ends first, which would expose a destructor
            // that does not wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        }));
    }
    EXPECT_TRUE(finished.load());
}

TEST(Sync, RecursiveLockIsReentrant) {
    RecursiveLock lock;
    lock.Lock();
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
    // Starts as true so that a body that never ran fails the check.
    std::atomic<bool> otherGot{true};
    Thread t;
    // Two locks and one unlock leave one level held, so another thread must be refused.
    ASSERT_TRUE(t.Start([&] { otherGot = lock.TryLock(); }));
    t.Join();
    EXPECT_FALSE(otherGot.load());
    lock.Unlock();
}

TEST(Sync, ProcessorCountIsAtLeastOne) { EXPECT_GE(GetProcessorCount(), 1u); }

TEST(Sync, WaiterMayDestroyTheEventAsSoonAsItsWaitReturns) {
    // Repeated to vary how far Set has got when the event is deleted.
    for (int i = 0; i < 200; ++i) {
        auto* e = new Event;
        Thread setter;
        ASSERT_TRUE(setter.Start([e] { e->Set(); }));
        e->Wait(ZOR_INFINITE);
        delete e;  // the setter may still be inside Set
        setter.Join();
    }
}
