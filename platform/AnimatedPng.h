// The structure of a PNG file, animated or still, read chunk by chunk
// without decoding any pixels: the canvas size, the header chunk, the chunks
// every frame shares (palette, transparency, colour space), and for each
// frame of an animated PNG its region, delay, dispose and blend operations
// and where its compressed image data lie in the file. The module's image
// codec counts and times frames with it; the reference host splits the
// frames out of the file with it and decodes them.
//
// Reading is bounded: chunks beyond kMaxChunks or frames beyond kMaxFrames
// end the walk, and every length is checked against the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Types.h"

namespace AnimatedPng {

const int kMaxChunks = 1 << 20;
const int kMaxFrames = 65536;

// A byte range of the file.
struct Span {
    uint64_t offset = 0;
    uint32_t length = 0;
};

enum : u8 { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
enum : u8 { kBlendSource = 0, kBlendOver = 1 };

struct Frame {
    u32 width = 0, height = 0, x = 0, y = 0;
    u16 delayNum = 0, delayDen = 0;
    u8 dispose = kDisposeNone, blend = kBlendSource;
    std::vector<Span> data;  // the compressed image data (IDAT or fdAT payloads)
};

struct Structure {
    u32 width = 0, height = 0;
    u8 header[13] = {};          // the IHDR payload
    std::vector<Span> shared;    // whole chunks before the image data that frames share
    u32 declaredFrames = 0;      // acTL's count; 0 for a still PNG
    std::vector<Frame> frames;   // fcTL frames, in order
    // The delay of frame k in seconds (a denominator of 0 counts as 100).
    double Delay(size_t k) const;
};

// Reads n bytes at offset into out; false past the end or on error.
typedef std::function<bool(uint64_t offset, void* out, size_t n)> Reader;

// False when the bytes are no PNG (a damaged tail ends the walk; what was
// read before it stands).
bool Read(const Reader& read, uint64_t size, Structure& out);
bool ReadMemory(const u8* data, size_t size, Structure& out);

// The frame shown at position 0..1 of the animation: the one whose delay
// span holds position x the total delay; frames of equal length when the
// delays are unknown or all 0. 0 without frames.
i32 FrameAtPosition(const Structure& s, i32 frameCount, float position);

}  // namespace AnimatedPng
