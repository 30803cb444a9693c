// The host's scale factors as the module uses them: a factor that is not
// above 0 (or not finite) is taken as 1, so that a host answering 0 can put
// no NaN or infinity into a position, a record or a pixel.
#pragma once

#include <cfloat>

#include "IEffectHost.h"

inline float UsableFactor(float factor) { return factor > 0.0f && factor <= FLT_MAX ? factor : 1.0f; }
inline float AspectFactor(IEffectHost* host, int kind) { return UsableFactor(host->GetAspectFactor(kind)); }
inline float FrameAspectFactor(IEffectHost* host, int width, int height, int kind) {
    return UsableFactor(host->GetFrameAspectFactor(width, height, kind));
}
