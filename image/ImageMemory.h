// Pixel memory of the image classes: zero-filled, cache-line aligned blocks,
// with a switch through which tests make allocations fail.
#pragma once

#include <cstddef>

#include "ZorTypes.h"

namespace ZORImageUtility {

// Largest block an image may own; larger requests fail like an exhausted heap.
constexpr size_t kMaxImageBytes = size_t(1) << 32;

// A zero-filled block of bytes, or null when bytes is 0, too large, or the
// heap is exhausted.
u8* AllocateImageBytes(size_t bytes);
void FreeImageBytes(void* block);

// Makes the next count allocations fail (0 lets them succeed again).
void SetImageAllocationFailures(int count);

}  // namespace ZORImageUtility
