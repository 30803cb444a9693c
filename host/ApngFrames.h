// Animated PNG frames for the reference host. The frame splitter makes each
// frame's image data a PNG of its own (the file's header at the frame's
// size, the shared palette and colour chunks, the frame's data as IDAT),
// decodes it with libpng (ImageFiles) and composes it onto the canvas with
// the frame's blend operation; the frame's dispose operation is applied
// before the next frame is drawn. Frames come out as B,G,R,A canvases with
// straight alpha; canvas and frames are held to ImageFiles' limits.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "AnimatedPng.h"
#include "ImageFiles.h"

namespace ApngFrames {

// Composes the frames of one file in order; asking for a frame after the
// last one composed continues from there, an earlier one starts again.
class Composer {
public:
    // Takes the file's bytes; false when they are no PNG.
    bool Load(std::vector<u8> bytes, const ImageFiles::Limits& limits = ImageFiles::Limits());
    size_t FrameCount() const { return structure_.frames.size(); }
    const AnimatedPng::Structure& Structure() const { return structure_; }
    // Frame index composed; false for a frame that does not exist or cannot
    // be decoded, or a region outside the canvas.
    bool Frame(size_t index, ImageFiles::Image& out);

private:
    bool Draw(size_t k);

    std::vector<u8> bytes_;
    AnimatedPng::Structure structure_;
    ImageFiles::Limits limits_;
    std::vector<u8> canvas_;
    std::vector<u8> saved_;   // the region a "previous" dispose restores
    long composed_ = -1;      // the last frame drawn onto the canvas
    bool disposed_ = true;    // whether that frame's dispose was applied
};

// One frame of an animated PNG in memory (a still PNG has none).
bool DecodeFrame(const u8* data, size_t size, size_t index, ImageFiles::Image& out,
                 const ImageFiles::Limits& limits = ImageFiles::Limits());

// A frame for EncodeApng: pixels of its own size placed at (x, y).
struct EncodeFrame {
    ImageFiles::Image image;
    u32 x = 0, y = 0;
    u16 delayNum = 1, delayDen = 10;
    u8 dispose = AnimatedPng::kDisposeNone, blend = AnimatedPng::kBlendSource;
};
// An animated PNG of a width x height canvas; the first frame is the default
// image and must cover the canvas. False when a frame cannot be encoded.
bool EncodeApng(const std::vector<EncodeFrame>& frames, u32 width, u32 height, std::vector<u8>& out);

}  // namespace ApngFrames
