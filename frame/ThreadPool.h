// Worker threads, at most one per processor, running submitted jobs that the
// submitter waits for by id.
//
// Jobs that find no free worker once the limit is reached wait in a pending
// list that is taken from the end last pushed (the last job submitted is the
// first to start). Each job is waited for by one caller, and that wait frees
// it. The destructor never ends a thread from outside: it cancels the pending
// jobs, lets every running job finish, joins all workers and waits until no
// caller is inside WaitJob before it frees anything.
//
// A job's thread priority is stored with the job and with the worker that runs
// it; on Linux it has no effect on scheduling.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Sync.h"
#include "ZorTypes.h"

typedef u32 (*ThreadPoolJobFn)(void* argument);

// The result value that marks a job cancelled by the pool's shutdown. A job
// function answering it is reported as cancelled too.
constexpr u32 ZOR_JOB_CANCELLED = 0x8FFFFFFFu;

struct ThreadPoolJob {
    u32 id = 0;
    Event done{false, false};  // auto-reset: one wait returns per completion
    u32 result = 0;
    ThreadPoolJobFn function = nullptr;
    void* argument = nullptr;
    int priority = 0;
    bool waited = false;  // a caller is inside WaitJob on this job
};

class CThreadPool;

struct ThreadPoolWorker {
    CThreadPool* pool = nullptr;
    Thread thread;
    ThreadPoolJob* current = nullptr;  // the job handed over; the pool's lock guards it
    int priority = 0;
};

class CThreadPool {
public:
    // The worker limit is the processor count.
    CThreadPool();
    // A chosen worker limit; 0 is taken as 1 so that a job can always run.
    explicit CThreadPool(u32 workerLimit);
    virtual ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // E_INVALIDARG for a null function or id pointer; E_OUTOFMEMORY or E_FAIL
    // when the job or a needed worker cannot be made (nothing is queued then
    // and no id is used).
    HRESULT SubmitJob(ThreadPoolJobFn function, void* argument, u32* outId, int priority);
    // timeoutMs ZOR_INFINITE waits without limit. Answers S_OK with the job's
    // result, ZOR_E_TIMEOUT (the job stays, wait again), E_ABORT for a
    // cancelled job (also written to *outResult), E_FAIL for an unknown id or
    // one that another caller is already waiting for, E_POINTER for a null
    // result pointer.
    HRESULT WaitJob(u32 id, u32 timeoutMs, u32* outResult);

    // The thread procedure of every worker.
    static u32 WorkerProc(ThreadPoolWorker* worker);

    u32 GetWorkerLimit() const { return workerLimit_; }
    u32 GetWorkerCount();
    u32 GetIdleWorkerCount();
    // Callers inside WaitJob right now.
    int GetWaiterCount();
    // Ids of the pending jobs, the next to start first.
    std::vector<u32> GetPendingIds();

protected:
    // Starts the worker's thread; answers false when the system cannot.
    virtual bool StartWorker(ThreadPoolWorker* worker);

private:
    ThreadPoolJob* FindJob(u32 id);  // lock held
    void FreeJob(ThreadPoolJob* job);  // lock held

    std::mutex mutex_;  // guards every list and counter below
    std::condition_variable waitersGone_;
    // Signalled when a worker is handed a job and when shutdown begins; a
    // worker waits on it, under the lock, for either (so a hand-over and the
    // shutdown can never merge into one wake-up).
    std::condition_variable workOrShutdown_;
    std::atomic<bool> shutdown_{false};
    std::vector<std::unique_ptr<ThreadPoolWorker>> workers_;
    std::vector<ThreadPoolWorker*> idle_;  // the last pushed is taken first
    // Jobs a worker has taken, finished ones not yet waited for, and, after
    // shutdown, the cancelled ones.
    std::vector<ThreadPoolJob*> running_;
    std::vector<ThreadPoolJob*> pending_;  // back is the front: LIFO
    u32 nextId_ = 0;
    u32 workerLimit_ = 1;
    int waiters_ = 0;
};
