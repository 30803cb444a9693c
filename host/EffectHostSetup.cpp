#include "EffectHostSetup.h"

#include "WideString.h"

void ApplyEffectSettings(ReferenceHost& host, const EffectDocument& doc) {
    host.SetFrameDurationMs(doc.frameLengthMs);
    host.SetEffectDurationMs(doc.durationMs);
    host.SetTotalDurationMs(doc.durationMs);
    host.SetTrackDurationMs(doc.durationMs);
    host.Random().Seed(doc.seed);
    host.SetMediaFolder(Utf8ToWideString(doc.folder.c_str()).c_str());
    // Square pixels: a size measured in frame widths is W / H times as
    // many frame heights (kind 1 of both factors), and a sprite needs no
    // vertical stretch when it is drawn (kind 0).
    const float widthsToHeights = static_cast<float>(doc.width) / static_cast<float>(doc.height);
    host.SetFrameAspectFactor(1, widthsToHeights);
    host.SetAspectFactor(1, widthsToHeights);
}
