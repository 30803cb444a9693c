// What an effect document sets in the host that runs it: the timing, the
// random seed, the media folder and the aspect factors of square pixels.
#pragma once

#include "EffectDocument.h"
#include "ReferenceHost.h"

void ApplyEffectSettings(ReferenceHost& host, const EffectDocument& doc);
