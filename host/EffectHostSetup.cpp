/*
 * Carries a loaded document over to the host in two separate steps: the global settings, then the
 * emitters. The second checks every type name against the module before it makes anything, then
 * creates each emitter and loads it from its XML node, so the document must still hold those
 * nodes.
 */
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
    // A 320 x 240 frame gives about 1.33. LoadText keeps the height at 1 or more, so the division
    // is defined for a loaded document.
    host.SetFrameAspectFactor(1, widthsToHeights);
    host.SetAspectFactor(1, widthsToHeights);
}

bool CreateEffectEmitters(ReferenceHost& host, const ModuleLoader& module, const EffectDocument& doc,
                          const std::string& path, std::vector<IEmitter2*>* made, std::string* error) {
    // A pass of its own, so that a bad name in the last emitter is found before the first is
    // created.
    for (const EffectEmitterEntry& entry : doc.emitters) {
        if (!module.EmitterCreator(entry.type.c_str())) {
            *error = path + ": the module makes no emitter of type \"" + entry.type + "\"";
            return false;
        }
        for (const std::string& type : entry.factoryTypes) {
            if (type.empty()) {
                *error = path + ": a \"Particle\" element lacks its \"Type\"";
                return false;
            }
            if (!module.ParticleCreator(type.c_str())) {
                *error = path + ": the module makes no particle factory of type \"" + type + "\"";
                return false;
            }
        }
    }
    for (const EffectEmitterEntry& entry : doc.emitters) {
        IEmitter2* emitter = host.CreateEmitter(entry.name.c_str(), entry.type.c_str());
        if (!emitter) {
            *error = path + ": the module could not make the emitter \"" + WideToUtf8String(entry.name.c_str()) + "\"";
            // Emitters made before this one stay in the host and in *made.
            return false;
        }
        emitter->LoadSettings(entry.node);
        // made may be null when the caller needs no list; error may not.
        if (made) made->push_back(emitter);
    }
    return true;
}
