/*
 * Gives image blocks from posix_memalign, after refusing bad sizes and spending any pending forced
 * failure from one atomic count.
 */
#include "ImageMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ZORImageUtility {

namespace {

constexpr size_t kAlignment = 64;

std::atomic<int>& PendingFailures() {
    static std::atomic<int> count{0};
    return count;
}

bool TakeForcedFailure() {
    std::atomic<int>& pending = PendingFailures();
    int n = pending.load();
    while (n > 0) {
        // A failed exchange reloads n, so racing callers each take a different failure.
        if (pending.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

}  // namespace

u8* AllocateImageBytes(size_t bytes) {
    // Sizes are tested first, so a refused size uses up no forced failure.
    if (bytes == 0 || bytes > kMaxImageBytes || TakeForcedFailure()) return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, kAlignment, bytes) != 0) return nullptr;
    std::memset(block, 0, bytes);
    return static_cast<u8*>(block);
}

void FreeImageBytes(void* block) { std::free(block); }

void SetImageAllocationFailures(int count) { PendingFailures().store(count > 0 ? count : 0); }

}  // namespace ZORImageUtility
