// The part of a source that a draw into the rectangle (x, y, w, h) shows
// when that rectangle is clipped to the target, for DrawImage and
// DrawImageStamps alike.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Numbers.h"

namespace ZORImageUtility {

// The source part's first column and row and its size, in source pixels,
// for a source of sw x sh drawn at (x, y) with size w x h, of which a
// view x view pixels lie inside the target. False when the part or the view
// is under 3 pixels on a side: nothing is drawn then.
struct ClippedPart {
    int left, top, width, height;
};

inline bool ClipSourcePart(int sw, int sh, int x, int y, int w, int h, int viewWidth, int viewHeight,
                           ClippedPart& part) {
    const float left = float(sw) * (float(std::max<int64_t>(-int64_t(x), 0)) / float(w));
    const float width = float(sw) * (float(viewWidth) / float(w));
    const float top = float(sh) * (float(std::max<int64_t>(-int64_t(y), 0)) / float(h));
    const float height = float(sh) * (float(viewHeight) / float(h));
    part = {FloatToInt(left), FloatToInt(top), FloatToInt(width), FloatToInt(height)};
    return part.width >= 3 && part.height >= 3 && viewWidth >= 3 && viewHeight >= 3;
}

}  // namespace ZORImageUtility
