/*
 * Exercises the thread pool through its whole life: submitting jobs, waiting for their results,
 * reusing workers and shutting down. A submission yields an id, and a successful wait on that id
 * hands back the job's return value and frees the job, so each id can be collected once. Most
 * tests hold workers on a shared event to fix the pool's state, look at the pending and idle
 * counts, and then open the event. The shutdown tests destroy the pool while jobs are running,
 * pending or being waited for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ThreadPool.h"

namespace {

// A job argument: the job blocks on the gate (when given), records that it
// started, and answers its value.
struct GatedJob {
    Event* gate = nullptr;
    std::atomic<int>* started = nullptr;
    // When order is set, orderLock must be set too, because RunGated locks it without a check.
    std::vector<u32>* order = nullptr;
    std::mutex* orderLock = nullptr;
    u32 tag = 0;
    u32 answer = 0;
    // Set only after the gate has opened, so false means the job is either blocked or has not
    // begun.
    std::atomic<bool> ran{false};
};

// The order is recorded and the start counted before the job blocks, so a test can see that a
// worker holds the job while the gate is still closed.
u32 RunGated(void* arg) {
    auto* job = static_cast<GatedJob*>(arg);
    if (job->order) {
        std::lock_guard<std::mutex> g(*job->orderLock);
        job->order->push_back(job->tag);
    }
    if (job->started) ++*job->started;
    if (job->gate) job->gate->Wait(ZOR_INFINITE);
    job->ran = true;
    return job->answer;
}

// Carries the answer in the pointer value itself, so a test needs no storage that outlives the
// job.
u32 AnswerArgument(void* arg) { return u32(reinterpret_cast<uintptr_t>(arg)); }

// Spins without a time limit, so the target must be a count the submitted jobs can reach while
// their gate is closed.
void WaitUntil(const std::atomic<int>& value, int target) {
    while (value.load() < target) std::this_thread::yield();
}

// A pool whose workers cannot be started, as when the system refuses a thread.
class NoThreadPool : public CThreadPool {
public:
    NoThreadPool() : CThreadPool(2) {}

protected:
    bool StartWorker(ThreadPoolWorker*) override { return false; }
};

}  // namespace

TEST(ThreadPool, ArgumentErrors) {
    CThreadPool pool(2);
    u32 id = 77, result = 0;
    EXPECT_EQ(pool.SubmitJob(nullptr, nullptr, &id, 0), E_INVALIDARG);
    EXPECT_EQ(pool.SubmitJob(&AnswerArgument, nullptr, nullptr, 0), E_INVALIDARG);
    // A refused submission leaves the caller's id untouched.
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(pool.WaitJob(0, ZOR_INFINITE, &result), E_FAIL);  // never submitted
    ASSERT_EQ(pool.SubmitJob(&AnswerArgument, reinterpret_cast<void*>(5), &id, 0), S_OK);
    // The missing result pointer is refused without using up the job: the next wait on the same id
    // still gets its answer.
    EXPECT_EQ(pool.WaitJob(id, ZOR_INFINITE, nullptr), E_POINTER);
    EXPECT_EQ(pool.WaitJob(id, ZOR_INFINITE, &result), S_OK);
    EXPECT_EQ(result, 5u);
}

TEST(ThreadPool, IdsCountFromZeroAndResultsComeBackOnce) {
    CThreadPool pool(3);
    std::vector<u32> ids;
    for (uintptr_t i = 0; i < 10; ++i) {
        u32 id = 0;
        ASSERT_EQ(pool.SubmitJob(&AnswerArgument, reinterpret_cast<void*>(i * 10), &id, 0), S_OK);
        ids.push_back(id);
    }
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(ids[i], i);
    for (u32 i = 0; i < 10; ++i) {
        u32 result = 0;
        EXPECT_EQ(pool.WaitJob(ids[i], ZOR_INFINITE, &result), S_OK);
        EXPECT_EQ(result, i * 10);
        EXPECT_EQ(pool.WaitJob(ids[i], 0, &result), E_FAIL);  // freed by the wait
    }
    // Only an upper bound holds here: how many workers were made depends on how quickly the
    // earlier jobs finished.
    EXPECT_LE(pool.GetWorkerCount(), 3u);
}

TEST(ThreadPool, SixJobsOnFourWorkersLeaveTwoPendingLastFirst) {
    CThreadPool pool(4);
    // A single Set has to let six jobs through, including two that reach the gate later, so the
    // event must stay set once it is opened.
    Event gate(true, false);
    std::atomic<int> started{0};
    GatedJob jobs[6];
    u32 ids[6];
    for (int i = 0; i < 6; ++i) {
        jobs[i].gate = &gate;
        jobs[i].started = &started;
        jobs[i].answer = u32(100 + i);
        ASSERT_EQ(pool.SubmitJob(&RunGated, &jobs[i], &ids[i], 0), S_OK);
    }
    EXPECT_EQ(pool.GetWorkerCount(), 4u);
    // Jobs 0 to 3 take the four workers at submission, so only ids 4 and 5 are left, with the
    // newest at the front.
    EXPECT_EQ(pool.GetPendingIds(), (std::vector<u32>{5, 4}));  // the sixth starts first
    WaitUntil(started, 4);
    EXPECT_FALSE(jobs[4].ran.load());
    EXPECT_FALSE(jobs[5].ran.load());
    gate.Set();
    for (int i = 0; i < 6; ++i) {
        u32 result = 0;
        EXPECT_EQ(pool.WaitJob(ids[i], ZOR_INFINITE, &result), S_OK);
        EXPECT_EQ(result, u32(100 + i));
    }
    EXPECT_EQ(pool.GetWorkerCount(), 4u);
    // Each worker is idle again by the time the last wait returns, because it goes idle before its
    // job is reported finished.
    EXPECT_EQ(pool.GetIdleWorkerCount(), 4u);
}

TEST(ThreadPool, PendingJobsStartInReverseOrderOfSubmission) {
    CThreadPool pool(1);
    Event gate(true, false);
    std::atomic<int> started{0};
    std::vector<u32> order;
    std::mutex orderLock;
    GatedJob jobs[4];
    u32 ids[4];
    for (int i = 0; i < 4; ++i) {
        jobs[i].order = &order;
        jobs[i].orderLock = &orderLock;
        jobs[i].tag = u32(i);
    }
    jobs[0].gate = &gate;
    jobs[0].started = &started;
    ASSERT_EQ(pool.SubmitJob(&RunGated, &jobs[0], &ids[0], 0), S_OK);
    // Job 0 must occupy the only worker first, so that the three later jobs pile up behind it.
    WaitUntil(started, 1);
    for (int i = 1; i < 4; ++i) ASSERT_EQ(pool.SubmitJob(&RunGated, &jobs[i], &ids[i], i), S_OK);
    gate.Set();
    u32 result;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pool.WaitJob(ids[i], ZOR_INFINITE, &result), S_OK);
    // The list can be read without its lock because the four jobs have been waited for. Job 0 ran
    // first; the rest were taken newest first.
    EXPECT_EQ(order, (std::vector<u32>{0, 3, 2, 1}));
    EXPECT_EQ(pool.GetWorkerCount(), 1u);
}

TEST(ThreadPool, IdleWorkersAreReusedBeforeNewOnesAreMade) {
    CThreadPool pool(4);
    u32 id, result;
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(pool.SubmitJob(&AnswerArgument, nullptr, &id, 0), S_OK);
        ASSERT_EQ(pool.WaitJob(id, ZOR_INFINITE, &result), S_OK);
        // The worker goes idle before the job is reported finished.
        EXPECT_EQ(pool.GetIdleWorkerCount(), 1u);
    }
    EXPECT_EQ(pool.GetWorkerCount(), 1u);
}

TEST(ThreadPool, TimeoutLeavesTheJobToWaitAgain) {
    CThreadPool pool(2);
    Event gate(true, false);
    GatedJob job;
    job.gate = &gate;
    job.answer = 42;
    u32 id, result = 9;
    ASSERT_EQ(pool.SubmitJob(&RunGated, &job, &id, 0), S_OK);
    // A timeout of 0 only polls: the job is blocked, so the call returns at once and the id stays
    // valid.
    EXPECT_EQ(pool.WaitJob(id, 0, &result), ZOR_E_TIMEOUT);
    EXPECT_EQ(u32(ZOR_E_TIMEOUT), 0xE0000102u);
    EXPECT_EQ(pool.WaitJob(id, 10, &result), ZOR_E_TIMEOUT);
    // A timed-out wait does not write the result, so the initial 9 is still there.
    EXPECT_EQ(result, 9u);
    gate.Set();
    EXPECT_EQ(pool.WaitJob(id, ZOR_INFINITE, &result), S_OK);
    EXPECT_EQ(result, 42u);
    EXPECT_EQ(pool.WaitJob(id, ZOR_INFINITE, &result), E_FAIL);
}

TEST(ThreadPool, CancelMarkerIsReportedAsAbort) {
    CThreadPool pool(1);
    u32 id, result = 0;
    // The job returns 0x8FFFFFFF, which the pool treats as its cancel marker: the wait reports
    // E_ABORT both as its status and as the result, not the raw value.
    ASSERT_EQ(pool.SubmitJob(&AnswerArgument, reinterpret_cast<void*>(uintptr_t(0x8FFFFFFFu)), &id, 0),
              S_OK);
    EXPECT_EQ(pool.WaitJob(id, ZOR_INFINITE, &result), E_ABORT);
    EXPECT_EQ(result, u32(E_ABORT));
    // The cancelled job is freed by its wait as well: a second wait cannot hang.
    EXPECT_EQ(pool.WaitJob(id, ZOR_INFINITE, &result), E_FAIL);
}

TEST(ThreadPool, ZeroLimitIsTakenAsOne) {
    CThreadPool pool(0);
    EXPECT_EQ(pool.GetWorkerLimit(), 1u);
    u32 id, result = 0;
    ASSERT_EQ(pool.SubmitJob(&AnswerArgument, reinterpret_cast<void*>(3), &id, 0), S_OK);
    EXPECT_EQ(pool.WaitJob(id, ZOR_INFINITE, &result), S_OK);
    EXPECT_EQ(result, 3u);
    // Without an argument the limit is the number of processors.
    CThreadPool byProcessors;
    EXPECT_EQ(byProcessors.GetWorkerLimit(), GetProcessorCount());
}

TEST(ThreadPool, WorkerThatCannotStartFailsTheSubmission) {
    NoThreadPool pool;
    u32 id = 55, result;
    // With no worker to run it, the job is withdrawn: the id stays unwritten and the pending list
    // is empty, so nobody can wait for a job that would not start.
    EXPECT_EQ(pool.SubmitJob(&AnswerArgument, nullptr, &id, 0), E_FAIL);
    EXPECT_EQ(id, 55u);
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    EXPECT_TRUE(pool.GetPendingIds().empty());
    EXPECT_EQ(pool.WaitJob(0, 0, &result), E_FAIL);  // nothing was queued to wait for
}

TEST(ThreadPool, WorkerProcRefusesANullWorker) {
    EXPECT_EQ(CThreadPool::WorkerProc(nullptr), u32(E_POINTER));
}

TEST(ThreadPool, DestroyingAPoolWithIdleWorkersJoinsThem) {
    auto pool = std::make_unique<CThreadPool>(4);
    Event gate(true, false);
    std::atomic<int> started{0};
    GatedJob jobs[4];
    u32 ids[4], result;
    for (int i = 0; i < 4; ++i) {
        jobs[i].gate = &gate;
        jobs[i].started = &started;
        ASSERT_EQ(pool->SubmitJob(&RunGated, &jobs[i], &ids[i], 0), S_OK);
    }
    WaitUntil(started, 4);
    gate.Set();
    for (u32 id : ids) ASSERT_EQ(pool->WaitJob(id, ZOR_INFINITE, &result), S_OK);
    EXPECT_EQ(pool->GetIdleWorkerCount(), 4u);
    pool.reset();  // returns once every worker has ended
}

// Runs body on a thread of its own and ends the whole test process when it
// has not returned in time, so that a shutdown that never returns fails the
// test instead of hanging the run.
void FinishesWithin(std::chrono::seconds limit, const std::function<void()>& body) {
    // The future of a packaged_task does not block in its destructor, unlike one from std::async,
    // so the time limit can take effect.
    std::packaged_task<void()> task(body);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "the pool's destructor did not return\n");
        // Ends the process without running destructors. Returning instead would destroy a joinable
        // std::thread, which calls std::terminate.
        std::_Exit(1);
    }
    runner.join();
}

// The destructor's wake-up must not merge with the one that hands a worker
// its job: the pool is destroyed right after the submission, while the job
// is still in flight, both on a fresh worker and on an idle one.
TEST(ThreadPool, DestroyingThePoolWithAJobInFlightReturns) {
    for (bool idleWorker : {false, true}) {
        // The outcome depends on thread timing, so each variant is repeated many times.
        for (int round = 0; round < 200; ++round) {
            FinishesWithin(std::chrono::seconds(20), [idleWorker] {
                CThreadPool pool(1);
                u32 id, result;
                if (idleWorker) {
                    ASSERT_EQ(pool.SubmitJob(&AnswerArgument, nullptr, &id, 0), S_OK);
                    ASSERT_EQ(pool.WaitJob(id, ZOR_INFINITE, &result), S_OK);
                    while (pool.GetIdleWorkerCount() == 0) std::this_thread::yield();
                }
                // The lambda ends here, so the pool is destroyed at once, with nobody waiting for
                // this job.
                ASSERT_EQ(pool.SubmitJob(&AnswerArgument, nullptr, &id, 0), S_OK);
            });
        }
    }
}

TEST(ThreadPool, DestructorLetsRunningJobsFinishAndDropsPendingOnes) {
    Event gate(true, false);
    std::atomic<int> started{0};
    GatedJob running, pending;
    running.gate = &gate;
    running.started = &started;
    u32 id;
    // Declared outside the block so that it outlives the pool: the destructor can only return
    // after this thread has opened the gate.
    Thread opener;
    {
        CThreadPool pool(1);
        ASSERT_EQ(pool.SubmitJob(&RunGated, &running, &id, 0), S_OK);
        // The only worker is held by the first job, so this one stays pending until the pool drops
        // it.
        ASSERT_EQ(pool.SubmitJob(&RunGated, &pending, &id, 0), S_OK);
        WaitUntil(started, 1);
        // The job is still blocked when the destructor begins; it is opened
        // a little later from another thread.
        ASSERT_TRUE(opener.Start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            gate.Set();
        }));
    }
    EXPECT_TRUE(running.ran.load());
    EXPECT_FALSE(pending.ran.load());
    opener.Join();
}

TEST(ThreadPool, WaiterOnAPendingJobLearnsOfTheShutdown) {
    Event gate(true, false);
    std::atomic<int> started{0};
    GatedJob blocker, pending;
    blocker.gate = &gate;
    blocker.started = &started;
    // Starts as S_OK, so the E_ABORT checked below can only come from the wait.
    std::atomic<HRESULT> waitAnswer{S_OK};
    std::atomic<u32> waitResult{0};
    Thread waiter, opener;
    {
        CThreadPool pool(1);
        u32 blockerId, pendingId;
        ASSERT_EQ(pool.SubmitJob(&RunGated, &blocker, &blockerId, 0), S_OK);
        ASSERT_EQ(pool.SubmitJob(&RunGated, &pending, &pendingId, 0), S_OK);
        WaitUntil(started, 1);
        // The id is copied because the variable belongs to the block, which may end before this
        // thread does.
        ASSERT_TRUE(waiter.Start([&, pendingId] {
            u32 r = 0;
            waitAnswer = pool.WaitJob(pendingId, ZOR_INFINITE, &r);
            waitResult = r;
        }));
        // The waiter must be inside its wait before the pool goes away.
        while (pool.GetWaiterCount() == 0) std::this_thread::yield();
        // The destructor lets the blocked job finish, so another thread has to open the gate once
        // the shutdown is under way.
        ASSERT_TRUE(opener.Start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            gate.Set();
        }));
    }
    waiter.Join();
    opener.Join();
    EXPECT_EQ(waitAnswer.load(), E_ABORT);
    EXPECT_EQ(waitResult.load(), u32(E_ABORT));
    EXPECT_FALSE(pending.ran.load());
}

TEST(ThreadPool, ManyJobsFromSeveralSubmitters) {
    CThreadPool pool(4);
    std::atomic<int> failures{0};
    std::vector<std::unique_ptr<Thread>> submitters;
    for (int t = 0; t < 3; ++t) {
        // Held by pointer, so a Thread stays where it is when the vector grows.
        submitters.push_back(std::make_unique<Thread>());
        ASSERT_TRUE(submitters.back()->Start([&pool, &failures, t] {
            for (uintptr_t i = 0; i < 200; ++i) {
                u32 id, result = 0;
                // Each submitter has its own range, 0-199, 1000-1199 and 2000-2199, so an answer
                // delivered to the wrong waiter is noticed.
                uintptr_t value = uintptr_t(t) * 1000 + i;
                if (pool.SubmitJob(&AnswerArgument, reinterpret_cast<void*>(value), &id, 0) != S_OK ||
                    pool.WaitJob(id, ZOR_INFINITE, &result) != S_OK || result != value)
                    ++failures;
            }
        }));
    }
    for (auto& s : submitters) s->Join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(pool.GetWorkerCount(), 4u);
}
