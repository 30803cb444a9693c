// Loads arbitrary bytes as an emitter's settings node into an emitter and a
// factory made on the base classes alone, runs a few frames with whatever
// values came in, and checks that saving, loading the saved settings into new
// objects and saving again gives the same document.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Emitter.h"
#include "FrameLoop.h"
#include "FuzzChecks.h"
#include "Particle.h"
#include "ParticleFactory.h"
#include "ReferenceHost.h"
#include "XmlDom.h"

namespace {

// The least a particle needs to run: Init takes its life from the factory and its place from the
// emitter, and Move leaves it there.
class FuzzParticle : public CParticle {
public:
    explicit FuzzParticle(CParticleFactory* factory) : CParticle(factory, 0) {}
    void Init(int, int index) override {
        m_Life = m_pFactory->m_Life;
        // Without an emitter the position stays as the base constructor left it.
        if (IEmitter2* e = m_pFactory->GetEmitterPtr()) e->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
    }
    void Move(int) override {}
    IParticle* Clone() override { return new FuzzParticle(*this); }
};

class FuzzFactory : public CParticleFactory {
public:
    FuzzFactory(const char* id, IEffectHost* host) : CParticleFactory(id, "Fuzz", host) {}
    IParticle* CreateParticle() override { return new FuzzParticle(this); }
    IParticleFactory2* Clone() override { return new FuzzFactory(*this); }
};

class FuzzEmitter : public CEmitter {
public:
    FuzzEmitter(const WCHAR* name, IEffectHost* host) : CEmitter(name, "Fuzz", host) {}
    void GetEmitPosition(int, float* x, float* y, float* z) override {
        *x = m_PosX;
        *y = m_PosY;
        *z = m_PosZ;
    }
    void GetEmitDirection(int, float* dx, float* dy, float* dz, float* w) override {
        *dx = 0;
        *dy = -1;
        *dz = 0;
        // w may be null, unlike the other three outputs, which are written without a test.
        if (w) *w = 1;
    }
    IEmitter2* Clone() override { return new FuzzEmitter(*this); }
};

IParticleFactory2* MakeFactory(const char* id, const char* type, IEffectHost* host) {
    // type is only tested for null, so any type name in the settings yields a FuzzFactory.
    return id && type && host ? new FuzzFactory(id, host) : nullptr;
}

FuzzEmitter* Loaded(ReferenceHost& host, IXMLDOMNode* node) {
    auto* emitter = new FuzzEmitter(u"Fuzz", &host);
    host.OwnEmitter(emitter);
    emitter->LoadSettings(node);
    return emitter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlDomDocument input;
    if (FAILED(input.LoadBuffer(data, size))) return 0;
    IXMLDOMElement* root = nullptr;
    if (input.GetDocumentElement(&root) != S_OK || !root) return 0;

    ReferenceHost host;
    host.SetParticleCreator(&MakeFactory);
    host.AllocateFrame(64, 48);
    host.SetParticleLimit(64);  // keeps any loaded emission rate bounded
    FuzzEmitter* emitter = Loaded(host, root);
    // Released before the early return below, so both ways out drop the reference.
    root->Release();
    // Bounds the work per input: settings that produce more than 8 factories are not run.
    if (emitter->GetParticleFactoryCount() > 8) return 0;

    FrameLoop loop(host);
    loop.Run(0, 80);
    loop.SetRoute(FrameLoop::Route::Host);
    loop.SetRenderMode(3);
    loop.RunFrame(120);

    // Saved after the frames, so the comparison also covers whatever running them changed.
    const std::string first = SavedSettings(emitter);
    XmlDomDocument again;
    // Input that does not parse ends the run quietly above, but this text is the program's own
    // output and has to parse.
    Check(SUCCEEDED(again.LoadBuffer(first.data(), first.size())));
    IXMLDOMElement* againRoot = nullptr;
    Check(again.GetDocumentElement(&againRoot) == S_OK);
    FuzzEmitter* copy = Loaded(host, againRoot);
    againRoot->Release();
    // The second save is compared with the first and not with the input, whose numbers may be
    // spelled differently from the saved form.
    Check(SavedSettings(copy) == first);
    return 0;
}
