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
