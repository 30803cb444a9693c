/*
 * Runs submitted jobs on worker threads, made on demand up to a limit, and gives a job's result to
 * the caller that waits for its id. A submitted job goes to an idle worker, a new worker or the
 * pending list, and a worker that finishes takes a pending job itself before it goes idle. Once
 * taken or cancelled, a job stays in the running list until a wait or the destructor frees it. One
 * mutex guards the lists; job functions run outside it.
 */
#include "ThreadPool.h"

#include <algorithm>
#include <new>

namespace {

template <typename T>
void RemoveFrom(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

}  // namespace

CThreadPool::CThreadPool() : CThreadPool(GetProcessorCount()) {}

CThreadPool::CThreadPool(u32 workerLimit) : workerLimit_(workerLimit == 0 ? 1 : workerLimit) {}

CThreadPool::~CThreadPool() {
    {
        // The flag changes under the lock, so a worker cannot test it, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> g(mutex_);
        shutdown_.store(true);
        // Pending jobs never start; a caller waiting for one learns that it
        // was cancelled.
        for (ThreadPoolJob* job : pending_) {
            job->result = ZOR_JOB_CANCELLED;
            // A cancelled job joins the running list so that its waiter can free it through
            // FreeJob, or the loop below if nobody waits.
            running_.push_back(job);
            job->done.Set();
        }
        pending_.clear();
    }
    // A busy worker finishes its job (and one handed over but not yet begun)
    // first, then sees the flag and returns.
    workOrShutdown_.notify_all();
    for (auto& worker : workers_) worker->thread.Join();

    // The workers are gone by now, but a caller in WaitJob may still be reading its job, so
    // deletion waits for the count to reach 0.
    std::unique_lock<std::mutex> g(mutex_);
    waitersGone_.wait(g, [this] { return waiters_ == 0; });
    for (ThreadPoolJob* job : running_) delete job;
    running_.clear();
    idle_.clear();
}

bool CThreadPool::StartWorker(ThreadPoolWorker* worker) {
    return worker->thread.Start([worker] { WorkerProc(worker); });
}

HRESULT CThreadPool::SubmitJob(ThreadPoolJobFn function, void* argument, u32* outId, int priority) {
    if (!function || !outId) return E_INVALIDARG;
    std::unique_ptr<ThreadPoolJob> job;
    try {
        job.reset(new ThreadPoolJob);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;  // the done event could not be made
    }
    job->function = function;
    job->argument = argument;
    job->priority = priority;

    std::lock_guard<std::mutex> g(mutex_);
    if (shutdown_.load()) return E_FAIL;
    ThreadPoolWorker* worker = nullptr;
    try {
        // Room in every list first, so that nothing below can fail halfway;
        // the running list can come to hold every job, and workers move
        // pending jobs into it without allocating.
        running_.reserve(running_.size() + pending_.size() + 1);
        pending_.reserve(pending_.size() + 1);
        if (idle_.empty() && workers_.size() < workerLimit_) {
            workers_.reserve(workers_.size() + 1);
            // workers_ does not count the new worker yet, hence the extra one: with 2 workers
            // present, idle_ gets room for 3, enough for all to be idle together.
            idle_.reserve(workers_.size() + 1);
            std::unique_ptr<ThreadPoolWorker> fresh(new ThreadPoolWorker);
            fresh->pool = this;
            fresh->current = job.get();
            fresh->priority = priority;
            // The new thread blocks on the lock held here until the job has its id and is listed.
            // Its current job is already set, so it needs no notification.
            if (!StartWorker(fresh.get())) return E_FAIL;
            worker = fresh.get();
            workers_.push_back(std::move(fresh));
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }

    ThreadPoolJob* j = job.release();
    j->id = nextId_++;
    *outId = j->id;
    if (!worker && !idle_.empty()) {
        worker = idle_.back();
        idle_.pop_back();
        worker->current = j;
        worker->priority = priority;
        // The workers share one condition, so waking a single one could pick a worker without a
        // job and leave this one asleep.
        workOrShutdown_.notify_all();
    }
    if (worker)
        running_.push_back(j);
    else
        pending_.push_back(j);
    return S_OK;
}

u32 CThreadPool::WorkerProc(ThreadPoolWorker* worker) {
    if (!worker || !worker->pool) return u32(E_POINTER);
    CThreadPool* pool = worker->pool;
    for (;;) {
        ThreadPoolJob* job;
        {
            std::unique_lock<std::mutex> g(pool->mutex_);
            pool->workOrShutdown_.wait(g, [&] { return worker->current || pool->shutdown_.load(); });
            // A job already handed over runs even when shutdown has begun,
            // so that its waiter is answered.
            job = worker->current;
            if (!job) return 0;
        }
        while (job) {
            u32 result = job->function(job->argument);
            // Taking the next job, or going idle, and publishing the result form one step under
            // the lock.
            std::lock_guard<std::mutex> g(pool->mutex_);
            ThreadPoolJob* next = nullptr;
            if (!pool->pending_.empty()) {
                next = pool->pending_.back();
                pool->pending_.pop_back();
                pool->running_.push_back(next);
                worker->priority = next->priority;
            } else {
                pool->idle_.push_back(worker);  // capacity reserved when the worker was made
            }
            worker->current = next;
            job->result = result;
            // After this the waiter may free the job as soon as the lock is released, so the job
            // is not touched again.
            job->done.Set();
            job = next;
        }
    }
}

HRESULT CThreadPool::WaitJob(u32 id, u32 timeoutMs, u32* outResult) {
    if (!outResult) return E_POINTER;
    ThreadPoolJob* job;
    {
        std::lock_guard<std::mutex> g(mutex_);
        job = FindJob(id);
        if (!job || job->waited) return E_FAIL;
        // This mark and the count keep the job alive while the lock is off: a second caller is
        // refused, and the destructor waits.
        job->waited = true;
        ++waiters_;
    }
    bool signalled = job->done.Wait(timeoutMs);

    std::lock_guard<std::mutex> g(mutex_);
    job->waited = false;
    if (--waiters_ == 0) waitersGone_.notify_all();
    if (!signalled) return ZOR_E_TIMEOUT;
    u32 result = job->result;
    FreeJob(job);
    if (result == ZOR_JOB_CANCELLED) {
        *outResult = u32(E_ABORT);
        return E_ABORT;
    }
    *outResult = result;
    return S_OK;
}

ThreadPoolJob* CThreadPool::FindJob(u32 id) {
    for (ThreadPoolJob* job : running_)
        if (job->id == id) return job;
    for (ThreadPoolJob* job : pending_)
        if (job->id == id) return job;
    return nullptr;
}

void CThreadPool::FreeJob(ThreadPoolJob* job) {
    RemoveFrom(running_, job);
    delete job;
}

u32 CThreadPool::GetWorkerCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return u32(workers_.size());
}

u32 CThreadPool::GetIdleWorkerCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return u32(idle_.size());
}

int CThreadPool::GetWaiterCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return waiters_;
}

std::vector<u32> CThreadPool::GetPendingIds() {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<u32> ids;
    // Walks from the back, where workers take jobs: with 1 and then 2 pending, the answer is 2, 1.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) ids.push_back((*it)->id);
    return ids;
}
