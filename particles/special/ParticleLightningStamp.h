// The glow brush stamps of the lightning drawing: the brush's alpha times an
// amount, added into an integer accumulation buffer along a line of pixels.
#pragma once

#include "Types.h"

class CImageHolder;

// Adds the alpha of brush (a B,G,R,A holder) times (int)(intensity x opacity)
// at stamps half a brush width apart from (x1, y1) towards (x2, y2) into
// data (width x height cells); maximum becomes the largest cell written.
// Cells saturate at the 32-bit maximum; a negative amount adds nothing.
// With a budget, each stamp spends the cells it covers and no stamp is made
// once the budget cannot pay for it.
void StampLine(int x1, int y1, int x2, int y2, i32* data, int width, int height, CImageHolder& brush,
               int intensity, float opacity, int* maximum, long long* budget = nullptr);
// The same stamps with the same sums, four cells at a time (SSE4.1).
void StampLineVector(int x1, int y1, int x2, int y2, i32* data, int width, int height, CImageHolder& brush,
                     int intensity, float opacity, int* maximum, long long* budget = nullptr);

namespace LightningStamp {

// Off by default: the passes work on the whole frame instead of the pixels
// the bolt can reach (the results are the same; a test compares the two).
extern bool g_wholeFrame;

// One row of a brush stamp: cells[k] += alpha[4 k] x amount for k < count,
// saturating; answers the largest new cell (or previous when larger).
typedef int (*RowKernel)(i32* cells, const u8* alpha, int count, i32 amount, int previous);
int AddRowPlain(i32* cells, const u8* alpha, int count, i32 amount, int previous);
int AddRowSse41(i32* cells, const u8* alpha, int count, i32 amount, int previous);

// The glow layer's alpha of one row: alpha[4 k] = (int)(min(cells[k] / m, 1)
// x 255) for k < count; m above 0, cells not negative.
void NormalizeRowPlain(const i32* cells, u8* alpha, int count, float m);
// The same, four cells at a time (SSE2).
void NormalizeRowSse2(const i32* cells, u8* alpha, int count, float m);

// The stamp walk of StampLine over the given row kernel.
void Stamp(int x1, int y1, int x2, int y2, i32* data, int width, int height, CImageHolder& brush, int intensity,
           float opacity, int* maximum, RowKernel kernel, long long* budget = nullptr);

}  // namespace LightningStamp
