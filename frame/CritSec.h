// The lock that emitters and factories embed around their caches. One thread
// may take it again while it holds it.
#pragma once

#include "Sync.h"

class CCritSec {
public:
    CCritSec() = default;
    ~CCritSec() = default;
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock();
    void Unlock();

private:
    RecursiveLock lock_;
};

// Holds a CCritSec for the length of a scope.
class ScopedCritSec {
public:
    explicit ScopedCritSec(CCritSec& lock) : lock_(lock) { lock_.Lock(); }
    ~ScopedCritSec() { lock_.Unlock(); }
    ScopedCritSec(const ScopedCritSec&) = delete;
    ScopedCritSec& operator=(const ScopedCritSec&) = delete;

private:
    CCritSec& lock_;
};
