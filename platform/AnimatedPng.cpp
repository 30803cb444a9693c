/*
 * Walks the chunks of a PNG through a caller's read function and records where the data lie, then
 * maps an animation position to a frame. Read does the walk and ReadMemory feeds it from a buffer;
 * the Structure it fills holds offsets into the source, so the source must stay available to
 * whoever decodes the frames. FrameAtPosition weighs the recorded delays, or falls back to equal
 * lengths when they don't match the caller's frame count.
 */
#include "AnimatedPng.h"

#include <cmath>
#include <cstring>

namespace AnimatedPng {

namespace {

u32 Be32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }
u16 Be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

const u8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool Is(const u8* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace

double Structure::Delay(size_t k) const {
    if (k >= frames.size()) return 0.0;
    const Frame& f = frames[k];
    // The delay is a fraction of a second: 5 over 0 is read as 5/100, or 0.05 s.
    return static_cast<double>(f.delayNum) / static_cast<double>(f.delayDen ? f.delayDen : 100);
}

bool Read(const Reader& read, uint64_t size, Structure& out) {
    out = Structure();
    u8 head[8];
    if (size < 8 || !read(0, head, 8) || std::memcmp(head, kSignature, 8) != 0) return false;
    uint64_t at = 8;
    bool header = false, imageData = false;
    Frame* current = nullptr;  // the frame the next image data belong to
    // A chunk takes at least 12 bytes: length, type and checksum, 4 each. The checksum is stepped
    // over, not verified.
    for (int chunk = 0; chunk < kMaxChunks && at + 12 <= size; ++chunk) {
        u8 h[8];
        if (!read(at, h, 8)) break;
        const u32 length = Be32(h);
        const u8* type = h + 4;
        const uint64_t payload = at + 8;
        if (length > 0x7FFFFFFFu || payload + length + 4 > size) break;  // damaged: stop here
        if (Is(type, "IHDR")) {
            if (length != 13 || !read(payload, out.header, 13)) return false;
            out.width = Be32(out.header);
            out.height = Be32(out.header + 4);
            header = true;
        } else if (!header) {
            return false;  // IHDR comes first
        } else if (Is(type, "IEND")) {
            break;
        } else if (Is(type, "acTL")) {
            u8 c[8];
            if (length >= 8 && read(payload, c, 8)) out.declaredFrames = Be32(c);
        } else if (Is(type, "fcTL")) {
            u8 c[26];
            if (length < 26 || !read(payload, c, 26) || out.frames.size() >= size_t(kMaxFrames)) {
                // Without a current frame, the image data after a refused fcTL are dropped rather
                // than added to the frame before it.
                current = nullptr;
            } else {
                Frame f;
                f.width = Be32(c + 4);
                f.height = Be32(c + 8);
                f.x = Be32(c + 12);
                f.y = Be32(c + 16);
                f.delayNum = Be16(c + 20);
                f.delayDen = Be16(c + 22);
                f.dispose = c[24];
                f.blend = c[25];
                out.frames.push_back(f);
                // The pointer holds until the next push_back, which may move the frames; that
                // branch sets it anew.
                current = &out.frames.back();
            }
        } else if (Is(type, "IDAT")) {
            // The default image is a frame only when an fcTL came before it.
            if (current && out.frames.size() == 1) current->data.push_back({payload, length});
            imageData = true;
        } else if (Is(type, "fdAT")) {
            // The payload of an fdAT opens with a 4-byte sequence number that is not image data.
            if (current && length >= 4) current->data.push_back({payload + 4, length - 4});
        } else if (!imageData) {
            // Before the image data: the palette and the ancillary chunks
            // (transparency, colour space) every frame is decoded with.
            out.shared.push_back({at, length + 12});
        }
        at = payload + length + 4;
    }
    // A signature without chunks is a PNG of no size.
    return header || at == 8;
}

bool ReadMemory(const u8* data, size_t size, Structure& out) {
    return Read(
        [data, size](uint64_t offset, void* target, size_t n) {
            // Subtracting after the offset check avoids the overflow that offset + n could run
            // into.
            if (!data || offset > size || n > size - offset) return false;
            std::memcpy(target, data + offset, n);
            return true;
        },
        size, out);
}

i32 FrameAtPosition(const Structure& s, i32 frameCount, float position) {
    // The negated comparison also sends a NaN position to frame 0.
    if (frameCount <= 0 || !(position > 0.0f)) return 0;
    if (!(position < 1.0f)) return frameCount - 1;
    double total = 0.0;
    const bool timed = s.frames.size() == static_cast<size_t>(frameCount);
    if (timed)
        for (size_t k = 0; k < s.frames.size(); ++k) total += s.Delay(k);
    if (!(total > 0.0)) {
        // Frames of equal length.
        const float index = std::floor(position * static_cast<float>(frameCount));
        // The float product can round up to frameCount for a position just under 1.
        if (!(index < static_cast<float>(frameCount))) return frameCount - 1;
        return static_cast<i32>(index);
    }
    const double point = static_cast<double>(position) * total;
    double end = 0.0;
    for (size_t k = 0; k < s.frames.size(); ++k) {
        end += s.Delay(k);
        // With delays 0.1 and 0.3, position 0.5 gives point 0.2; the ends are 0.1 and 0.4, so
        // frame 1 is shown. A frame with no delay is passed over.
        if (point < end) return static_cast<i32>(k);
    }
    return frameCount - 1;
}

}  // namespace AnimatedPng
