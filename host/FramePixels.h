// Between the host's frames and image files: colours in the frame's pixel
// format, a background image scaled to the frame, and a frame's pixels as
// the B,G,R,A rows the PNG writer and the editor's preview take.
#pragma once

#include <vector>

#include "HostFrame.h"
#include "ImageFiles.h"
#include "Types.h"

namespace FramePixels {

// A pixel as the frame stores it, from 0xAARRGGBB (AYUV frames convert).
u32 FromArgb(u32 argb, bool ayuv);
// The image scaled to width x height (nearest pixel), in the frame's format.
std::vector<u32> ScaledBackground(const ImageFiles::Image& image, u32 width, u32 height, bool ayuv);
// Fills the frame with background (one row after another, as
// ScaledBackground made it), or with color (in the frame's format) when
// background is empty.
void FillBackground(HostFrame& frame, const std::vector<u32>& background, u32 color);
// The frame as B,G,R,A rows of width x 4 bytes (AYUV turned into colours
// clamped to 0..255).
std::vector<u8> AsBGRA(HostFrame& frame, bool ayuv);
// The same from rows of pitch bytes into out (width x height x 4 bytes).
void ToBGRA(const u8* pixels, u32 width, u32 height, u32 pitch, bool ayuv, u8* out);

}  // namespace FramePixels
