// The ball kind's background edge map: a black and white map of where the
// brightness of a frame changes from one row to the next (edge type 0) or
// from one column to the next (any other edge type).
//
// The filter runs on anchors two pixels apart along each row and two rows
// apart, counted as linear pixel indices from the first anchor (so on a frame
// whose top rows end inside a row the pattern runs on across row ends); each
// anchor's 4 x 4 weighted response decides one 2 x 2 block. The top 5 % of
// the rows are never filtered.
#pragma once

#include <cstddef>

#include "ImageARGB.h"
#include "Types.h"

class IEffectHost;

namespace BallEdgeMap {

// Whether the anchor at p (rows of rowBytes) lies on an edge: the weighted
// sums of bytes 0, 1 and 2 over the columns -1..+2 and rows -2..+1, each
// clamped to 0..255 by magnitude, give (2404 G + 1224 R + 467 B) >> 12 above
// 200. The plain form is the definition.
bool EdgeAtPlain(const u8* p, ptrdiff_t rowBytes, int edgeType);
// The same decision in 16-bit vector lanes; the plain form where the build
// has no vector unit.
bool EdgeAtVector(const u8* p, ptrdiff_t rowBytes, int edgeType);

// Rewrites a packed 32-bit image (pitch = width x 4) in place as its edge
// map: 255 in bytes 0 to 2 on an edge, 0 elsewhere, byte 3 always 0. Other
// pitches and empty images are left alone. Answers false when the work
// buffer could not be had; the image is then all 0.
bool Build(u8* bits, int width, int height, int pitch, int edgeType, bool vector);

// The background grab of the kinds that interact with the background: on
// every period-th frame (frame = time / the host's frame length) and only
// when time passes *lastTime, the host's frame is copied into map (re-made
// at the frame's size) and rewritten as its edge map (the vector form from
// SIMD level 3); *lastTime becomes time. A frame whose pitch is shorter than
// its rows is not read.
void Grab(IEffectHost* host, ZORImageUtility::CImageARGB& map, int time, int period, i32* lastTime, int edgeType);
// Byte 0 of the map pixel under (x, y), frame fractions clamped to the map,
// is 128 or more; false while the map holds no pixels.
bool IsEdgeAt(const ZORImageUtility::CImageARGB& map, float x, float y);

}  // namespace BallEdgeMap
