// Threads, events and the recursive lock that stand where the Win32 kernel
// objects stood. Threads are joined, never killed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// A lock that one thread may take again while it holds it.
class RecursiveLock {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

constexpr uint32_t ZOR_INFINITE = 0xFFFFFFFFu;

// A signalled flag with waiters. An auto-reset event lets exactly one wait
// return per Set; a manual-reset event stays set until Reset.
class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false)
        : manual_(manualReset), set_(initiallySet) {}
    void Set();
    void Reset();
    // Answers true when the event was set, false on timeout.
    bool Wait(uint32_t timeoutMs = ZOR_INFINITE);

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool manual_;
    bool set_;
};

// A started thread that is always joined. Start answers false when the
// system cannot create the thread; nothing runs then.
class Thread {
public:
    Thread() = default;
    ~Thread() { Join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start(std::function<void()> body);
    void Join();
    bool IsStarted() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

// Number of processors the system reports; never less than 1.
uint32_t GetProcessorCount();
