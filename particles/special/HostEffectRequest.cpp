/*
 * Reads the render mode from byte 16 of an opaque context, and hands the context's first 8 bytes
 * with a kind-tagged record to the host's effect object.
 */
#include "HostEffectRequest.h"

#include <cstring>

#include "Sinks.h"

int EffectContextRenderMode(const void* context) {
    if (!context) return 0;
    i32 mode = 0;
    std::memcpy(&mode, static_cast<const u8*>(context) + 16, sizeof mode);
    return mode;
}

bool ApplyHostEffect(IEffectHostEffect* effect, i32 kind, void* record, const void* context,
                     const char* failureMessage) {
    if (!effect || !context) return false;
    EffectDrawRequest request;
    request.kind = kind;
    request.record = record;
    u64 value = 0;
    std::memcpy(&value, context, sizeof value);
    // Zero and positive results count as success. A null effect or context has already returned
    // false without any message.
    if (effect->Apply(&request, value) < 0) {
        OutputDebugStringA(failureMessage);
        return false;
    }
    return true;
}
