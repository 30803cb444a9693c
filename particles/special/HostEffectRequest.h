// The host's drawing route through its effect object, shared by the
// particles that draw through it (ripple, lightning, mask).
#pragma once

#include "IEffectHost.h"
#include "Types.h"

// The render mode the host put at byte 16 of a DrawEffect context; 0 for a
// null context.
int EffectContextRenderMode(const void* context);

// Hands {kind, record} to the host's effect object (IEffectHost::
// GetEffectObject) with the context's first 8 bytes. No effect object or no
// context: nothing, false. A negative answer sends failureMessage to the
// debugger and answers false.
bool ApplyHostEffect(IEffectHostEffect* effect, i32 kind, void* record, const void* context,
                     const char* failureMessage);
