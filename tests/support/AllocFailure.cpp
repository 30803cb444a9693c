/*
 * Replaces the program's global operator new and delete, sending new through a countdown to malloc
 * and delete to free. The countdown and its flag are per thread, so arming one thread leaves the
 * others alone.
 */
#include "support/AllocFailure.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long g_failAfter = -1;
thread_local bool g_failed = false;

void* Allocate(std::size_t n) {
    // With n = 2 the counter runs 2, 1, 0: two allocations pass, the third throws and leaves -1,
    // which disarms it.
    if (g_failAfter >= 0 && g_failAfter-- == 0) {
        g_failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhaustion.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void ArmAllocFailure(long n) {
    g_failAfter = n;
    g_failed = false;
}

bool AllocFailureHappened() { return g_failed; }

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
