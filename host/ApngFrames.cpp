/*
 * Turns an animated PNG into full-canvas pictures and writes a list of pictures back out as one
 * animated PNG. To read, Load parses the chunk structure, then Frame moves one shared canvas
 * forward, undoing the last frame as its dispose asks before Draw puts the next on top. Draw wraps
 * a frame's data as a still PNG so that the ordinary image decoder can read it. The encoder works
 * the other way, taking the compressed data out of still PNGs and framing it in animation chunks.
 */
#include "ApngFrames.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace ApngFrames {

namespace {

const u8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Most significant byte first, as PNG stores numbers: 0x01020304 goes out as 1, 2, 3, 4.
void Put32(std::vector<u8>& out, u32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(u8(v >> shift));
}
void Put16(std::vector<u8>& out, u16 v) {
    out.push_back(u8(v >> 8));
    out.push_back(u8(v));
}

// The CRC covers the type and the data but not the length field, so its start is taken after the
// length is written.
void PutChunk(std::vector<u8>& out, const char* type, const u8* data, size_t length) {
    Put32(out, u32(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (length) out.insert(out.end(), data, data + length);
    Put32(out, u32(crc32(0, out.data() + start, uInt(length + 4))));
}

// Straight-alpha "over" of one source pixel onto one canvas pixel.
void Over(const u8* s, u8* d) {
    const u32 sa = s[3], da = d[3];
    if (sa == 255 || da == 0) {
        std::memcpy(d, s, 4);
        return;
    }
    if (sa == 0) return;
    // Alpha 128 over alpha 128 gives a weight of 16256 and a total of 48896, so the result's alpha
    // is 192. The total cannot be zero here, as a zero source alpha has already returned.
    const u32 weight = da * (255 - sa);         // the canvas's share, x 255
    const u32 total = sa * 255 + weight;        // the result's alpha, x 255
    for (int c = 0; c < 3; ++c) d[c] = u8((s[c] * sa * 255 + d[c] * weight + total / 2) / total);
    d[3] = u8((total + 127) / 255);
}

}  // namespace

bool Composer::Load(std::vector<u8> bytes, const ImageFiles::Limits& limits) {
    bytes_ = std::move(bytes);
    limits_ = limits;
    composed_ = -1;
    canvas_.clear();
    if (!AnimatedPng::ReadMemory(bytes_.data(), bytes_.size(), structure_)) return false;
    const AnimatedPng::Structure& s = structure_;
    // The sides are checked before the product, which is taken in 64 bits so that it cannot wrap.
    if (s.width == 0 || s.height == 0 || s.width > u32(limits_.maxSide) || s.height > u32(limits_.maxSide) ||
        int64_t(s.width) * s.height > limits_.maxPixels) {
        // With no frames left, Frame refuses every index after a failed load.
        structure_.frames.clear();
        return false;
    }
    return true;
}

bool Composer::Draw(size_t k) {
    const AnimatedPng::Structure& s = structure_;
    const AnimatedPng::Frame& f = s.frames[k];
    // Summed in 64 bits, since an offset near the 32-bit limit would wrap and pass; the row copies
    // below rely on this test.
    if (f.width == 0 || f.height == 0 || uint64_t(f.x) + f.width > s.width || uint64_t(f.y) + f.height > s.height)
        return false;
    // The frame as a PNG of its own.
    std::vector<u8> png(kSignature, kSignature + 8);
    u8 header[13];
    // Only the first eight bytes, width and height, are replaced; the rest must stay as in the
    // file for the frame's data to decode.
    std::memcpy(header, s.header, 13);
    for (int b = 0; b < 4; ++b) {
        header[b] = u8(f.width >> (24 - 8 * b));
        header[4 + b] = u8(f.height >> (24 - 8 * b));
    }
    PutChunk(png, "IHDR", header, 13);
    // Shared spans are copied as they stand, so each must be a whole chunk with its length and
    // CRC, while the frame's data spans are bare payloads that PutChunk wraps.
    for (const AnimatedPng::Span& span : s.shared) png.insert(png.end(), &bytes_[span.offset], &bytes_[span.offset] + span.length);
    for (const AnimatedPng::Span& span : f.data) PutChunk(png, "IDAT", &bytes_[span.offset], span.length);
    PutChunk(png, "IEND", nullptr, 0);
    ImageFiles::Image image;
    if (!ImageFiles::DecodeToImage(png.data(), png.size(), image, limits_)) return false;
    if (u32(image.width) != f.width || u32(image.height) != f.height) return false;

    const size_t pitch = size_t(s.width) * 4, row = size_t(f.width) * 4;
    u8 dispose = f.dispose;
    // Nothing precedes the first frame, so "previous" means clearing. Frame makes the same
    // substitution; if the two differed, it would restore from a saved_ never filled for this
    // frame.
    if (k == 0 && dispose == AnimatedPng::kDisposePrevious) dispose = AnimatedPng::kDisposeBackground;
    if (dispose == AnimatedPng::kDisposePrevious) {
        // Saved before drawing, and only the frame's rectangle. One buffer is enough because Frame
        // restores it before the next Draw.
        saved_.resize(row * f.height);
        for (u32 y = 0; y < f.height; ++y)
            std::memcpy(&saved_[y * row], &canvas_[(f.y + y) * pitch + size_t(f.x) * 4], row);
    }
    for (u32 y = 0; y < f.height; ++y) {
        u8* d = &canvas_[(f.y + y) * pitch + size_t(f.x) * 4];
        const u8* src = &image.pixels[y * row];
        if (f.blend == AnimatedPng::kBlendOver)
            for (u32 x = 0; x < f.width; ++x) Over(src + 4 * x, d + 4 * x);
        else
            std::memcpy(d, src, row);
    }
    return true;
}

bool Composer::Frame(size_t index, ImageFiles::Image& out) {
    const AnimatedPng::Structure& s = structure_;
    if (index >= s.frames.size()) return false;
    // The canvas cannot go back, so the same or an earlier index starts again from frame 0. After
    // frame 4, asking for 6 draws 5 and 6, but asking for 4 draws 0 to 4.
    if (composed_ < 0 || long(index) <= composed_) {
        canvas_.assign(size_t(s.width) * s.height * 4, 0);
        composed_ = -1;
        disposed_ = true;
    }
    const size_t pitch = size_t(s.width) * 4;
    while (composed_ < long(index)) {
        // Disposal waits until another frame is needed, so the canvas handed out still shows the
        // frame asked for.
        if (composed_ >= 0 && !disposed_) {
            // The last frame's dispose, now that another is drawn over it.
            const AnimatedPng::Frame& f = s.frames[size_t(composed_)];
            u8 dispose = f.dispose;
            if (composed_ == 0 && dispose == AnimatedPng::kDisposePrevious) dispose = AnimatedPng::kDisposeBackground;
            const size_t row = size_t(f.width) * 4;
            for (u32 y = 0; y < f.height; ++y) {
                u8* d = &canvas_[(f.y + y) * pitch + size_t(f.x) * 4];
                if (dispose == AnimatedPng::kDisposeBackground) std::memset(d, 0, row);
                if (dispose == AnimatedPng::kDisposePrevious) std::memcpy(d, &saved_[y * row], row);
            }
        }
        const size_t k = size_t(composed_ + 1);
        if (!Draw(k)) {
            composed_ = -1;  // start again next time
            return false;
        }
        composed_ = long(k);
        disposed_ = false;
    }
    out.width = int(s.width);
    out.height = int(s.height);
    out.pixels = canvas_;
    return true;
}

// Composes every frame from 0 to index on each call; to step through an animation, keep one
// Composer and ask for rising indices.
bool DecodeFrame(const u8* data, size_t size, size_t index, ImageFiles::Image& out,
                 const ImageFiles::Limits& limits) {
    Composer composer;
    if (!data || !composer.Load(std::vector<u8>(data, data + size), limits)) return false;
    return composer.Frame(index, out);
}

// On failure, out is left holding whatever was written so far.
bool EncodeApng(const std::vector<EncodeFrame>& frames, u32 width, u32 height, std::vector<u8>& out) {
    out.assign(kSignature, kSignature + 8);
    if (frames.empty()) return false;
    u32 sequence = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const EncodeFrame& f = frames[k];
        std::vector<u8> png;
        if (!ImageFiles::EncodePng(f.image.pixels.data(), f.image.width, f.image.height, f.image.width * 4, png))
            return false;
        // The still PNG's header and image data.
        std::vector<std::pair<size_t, size_t>> data;
        const u8* header = nullptr;
        // Each chunk takes 12 bytes besides its data: length, type and CRC, four each.
        for (size_t at = 8; at + 12 <= png.size();) {
            const u32 length = u32(png[at]) << 24 | u32(png[at + 1]) << 16 | u32(png[at + 2]) << 8 | png[at + 3];
            const u8* type = &png[at + 4];
            if (std::memcmp(type, "IHDR", 4) == 0) header = &png[at + 8];
            if (std::memcmp(type, "IDAT", 4) == 0) data.push_back({at + 8, length});
            at += 12 + size_t(length);
        }
        if (!header) return false;
        // Only the first frame's header is written, with the canvas size put in, so later frames'
        // data must share its pixel format.
        if (k == 0) {
            u8 canvas[13];
            std::memcpy(canvas, header, 13);
            for (int b = 0; b < 4; ++b) {
                canvas[b] = u8(width >> (24 - 8 * b));
                canvas[4 + b] = u8(height >> (24 - 8 * b));
            }
            PutChunk(out, "IHDR", canvas, 13);
            std::vector<u8> control;
            Put32(control, u32(frames.size()));
            Put32(control, 0);  // plays for ever
            PutChunk(out, "acTL", control.data(), control.size());
        }
        std::vector<u8> control;
        // Control and fdAT chunks share one counter: two frames with one data chunk each give fcTL
        // 0, fcTL 1, fdAT 2.
        Put32(control, sequence++);
        Put32(control, u32(f.image.width));
        Put32(control, u32(f.image.height));
        Put32(control, f.x);
        Put32(control, f.y);
        Put16(control, f.delayNum);
        Put16(control, f.delayDen);
        control.push_back(f.dispose);
        control.push_back(f.blend);
        PutChunk(out, "fcTL", control.data(), control.size());
        for (const auto& span : data) {
            // The first frame stays in plain IDAT chunks, without a sequence number, so viewers
            // that ignore animation still show it.
            if (k == 0) {
                PutChunk(out, "IDAT", &png[span.first], span.second);
                continue;
            }
            std::vector<u8> chunk;
            Put32(chunk, sequence++);
            chunk.insert(chunk.end(), &png[span.first], &png[span.first] + span.second);
            PutChunk(out, "fdAT", chunk.data(), chunk.size());
        }
    }
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}

}  // namespace ApngFrames
