#include "Sync.h"

#include <chrono>
#include <system_error>

void Event::Set() {
    // Notifying under the lock lets a waiter destroy the event as soon as its
    // wait returns: the waiter cannot return before Set is done with it.
    std::lock_guard<std::mutex> g(mutex_);
    set_ = true;
    if (manual_)
        cond_.notify_all();
    else
        cond_.notify_one();
}

void Event::Reset() {
    std::lock_guard<std::mutex> g(mutex_);
    set_ = false;
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> g(mutex_);
    auto ready = [this] { return set_; };
    if (timeoutMs == ZOR_INFINITE) {
        cond_.wait(g, ready);
    } else if (!cond_.wait_for(g, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    if (!manual_) set_ = false;
    return true;
}

bool Thread::Start(std::function<void()> body) {
    if (thread_.joinable()) return false;
    try {
        thread_ = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Thread::Join() {
    if (!thread_.joinable()) return;
    // A thread cannot join itself; letting go of the handle keeps the
    // destructor from ending the process when a thread destroys its own
    // Thread object.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

uint32_t GetProcessorCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1u : n;
}
