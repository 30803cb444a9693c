// A whole effect document through the reference host, with the module's own
// kinds linked in: the document is loaded as particle-render loads it (into
// a small frame, with few particles), a few frames are drawn in the module's
// route and in the host's, and every emitter's settings must survive a save,
// a load into a new emitter of its type and a second save unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EffectDocument.h"
#include "FrameLoop.h"
#include "FuzzChecks.h"
#include "ModuleLoader.h"
#include "ReferenceHost.h"
#include "WideString.h"
#include "XmlDom.h"
#include "ZorPlugin.h"

namespace {

const ModuleLoader& Module() {
    static ModuleLoader* module = [] {
        auto* m = new ModuleLoader;
        m->registerEmitter = &RegisterEmitter;
        m->registerParticle = &RegisterParticle;
        Check(m->Register());
        return m;
    }();
    return *module;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EffectDocument doc;
    // No file the document names exists there: images load as missing.
    if (!doc.LoadText(data, size, "/nonexistent/zor_fuzz/", "fuzz.xml")) return 0;
    if (doc.emitters.size() > 4) return 0;

    ReferenceHost host;
    host.UseModule(Module());
    Check(host.AllocateFrame(std::min(doc.width, 32u), std::min(doc.height, 24u), 0, doc.pixelFormat));
    host.SetFrameDurationMs(doc.frameLengthMs);
    host.SetEffectDurationMs(doc.durationMs);
    host.SetTotalDurationMs(doc.durationMs);
    host.SetTrackDurationMs(doc.durationMs);
    host.SetParticleLimit(64);
    host.Random().Seed(doc.seed);
    host.SetMediaFolder(u"/nonexistent/zor_fuzz/");
    host.Images().SetFileFolder("/nonexistent/zor_fuzz/");
    std::vector<std::pair<IEmitter2*, const EffectEmitterEntry*>> emitters;
    for (const EffectEmitterEntry& entry : doc.emitters) {
        IEmitter2* emitter = host.CreateEmitter(entry.name.c_str(), entry.type.c_str());
        if (!emitter) continue;
        emitter->LoadSettings(entry.node);
        emitters.emplace_back(emitter, &entry);
    }

    FrameLoop loop(host);
    loop.SetRenderMode(doc.renderMode);
    const int step = doc.frameLengthMs;
    for (int i = 0; i < 2; ++i) loop.RunFrame(i * step);
    loop.SetRoute(FrameLoop::Route::Host);
    loop.RunFrame(2 * step);

    // The settings saved, loaded into a fresh emitter of the kind and saved
    // again. Times are saved with six decimals, so keys of one track closer
    // than that fall on one saved time, and a load keeps one key per time:
    // the first round trip may merge them, the second must change nothing.
    const auto roundTrip = [&host](const EffectEmitterEntry& entry, const std::string& text) {
        XmlDomDocument again;
        Check(SUCCEEDED(again.LoadBuffer(text.data(), text.size())));
        IXMLDOMElement* root = nullptr;
        Check(again.GetDocumentElement(&root) == S_OK);
        IEmitter2* copy = host.CreateEmitter(entry.name.c_str(), entry.type.c_str());
        Check(copy != nullptr);
        copy->LoadSettings(root);
        root->Release();
        return SavedSettings(copy);
    };
    for (auto& [emitter, entry] : emitters) {
        const std::string once = roundTrip(*entry, SavedSettings(emitter));
        Check(roundTrip(*entry, once) == once);
    }
    host.ReleaseAll();
    return 0;
}
