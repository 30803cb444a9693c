// What an effect document sets in the host that runs it: the timing, the
// random seed, the media folder and the aspect factors of square pixels;
// and the document's emitters made in it.
#pragma once

#include <string>
#include <vector>

#include "EffectDocument.h"
#include "ModuleLoader.h"
#include "ReferenceHost.h"

void ApplyEffectSettings(ReferenceHost& host, const EffectDocument& doc);

// Makes each emitter of the document in the host and loads it from its
// element. False with *error set, before any is made, when the document
// names an emitter or factory type the module does not register: the module
// itself skips an unknown factory without a word. path names the document
// in messages.
bool CreateEffectEmitters(ReferenceHost& host, const ModuleLoader& module, const EffectDocument& doc,
                          const std::string& path, std::vector<IEmitter2*>* made, std::string* error);
