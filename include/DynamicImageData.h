// The record with which the host hands a sprite factory one of its ten
// dynamic images ("DynamicImage" of SetValue). The host owns and fills the
// pixels; the factory only refers to them.
#pragma once

#include <cstddef>

#include "ZorTypes.h"

#pragma pack(push, 4)
struct DynamicImageData {
    i32 slot;        // 1..10
    i32 padding;
    void* pixels;    // first pixel of row 0, 32-bit B,G,R,A pixels
    i32 width;
    i32 height;
    i32 pitch;       // bytes from one row to the next
};
#pragma pack(pop)
static_assert(sizeof(DynamicImageData) == 28, "DynamicImageData layout");
static_assert(offsetof(DynamicImageData, pixels) == 8, "DynamicImageData layout");
static_assert(offsetof(DynamicImageData, pitch) == 24, "DynamicImageData layout");

// The path prefix that names a dynamic image instead of a file: the key, one
// separator character of any value, then the slot number.
#define MOX_DYNAMIC_IMAGE "MOX_DYNAMIC_IMAGE"
