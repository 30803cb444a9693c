// The module's three exported functions and its two creators.
#include <cstring>
#include <new>

#include "Creators.h"
#include "EmitterBackMask.h"
#include "EmitterCircle.h"
#include "EmitterCylinder.h"
#include "EmitterLine.h"
#include "EmitterMask.h"
#include "EmitterPoint.h"
#include "EmitterRectangle.h"
#include "EmitterSphere.h"
#include "InterfaceGuard.h"
#include "ZorPlugin.h"
#include "special/ParticleBubble.h"
#include "special/ParticleLightning.h"
#include "special/ParticleMask.h"
#include "special/ParticleRectangle.h"
#include "special/ParticleRipple.h"
#include "sprite/ParticleBall.h"
#include "sprite/ParticleMeteor.h"
#include "sprite/ParticleSpiral.h"
#include "sprite/ParticleSpring.h"
#include "sprite/ParticleStar.h"

#define ZOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each row names its kind by a type-name getter, asked when the host
// registers or creates: the tables hold only addresses, so they are fixed at
// link time and loading the module runs no initialiser of its own. The
// rectangle and mask factories go by their emitter namesakes' getters.
struct EmitterKind {
    const char* (*typeName)();
    IEmitter2* (*make)(const WCHAR* name, IEffectHost* host);
};

struct FactoryKind {
    const char* (*typeName)();
    IParticleFactory2* (*make)(const char* id, IEffectHost* host);
};

template <class Kind>
IEmitter2* MakeEmitter(const WCHAR* name, IEffectHost* host) {
    return NewGuardedEmitter<Kind>(name, host);
}

const EmitterKind kEmitterKinds[] = {
    {&CEmitterLine::GetClassTypeName, &MakeEmitter<CEmitterLine>},
    {&CEmitterPoint::GetClassTypeName, &MakeEmitter<CEmitterPoint>},
    {&CEmitterRectangle::GetClassTypeName, &MakeEmitter<CEmitterRectangle>},
    {&CEmitterMask::GetClassTypeName, &MakeEmitter<CEmitterMask>},
    {&CEmitterCircle::GetClassTypeName, &MakeEmitter<CEmitterCircle>},
    {&CEmitterSphere::GetClassTypeName, &MakeEmitter<CEmitterSphere>},
    {&CEmitterCylinder::GetClassTypeName, &MakeEmitter<CEmitterCylinder>},
    {&CEmitterBackMask::GetClassTypeName, &MakeEmitter<CEmitterBackMask>},
};

const FactoryKind kFactoryKinds[] = {
    {&CParticleBubbleFactory::GetClassTypeName, &MakeParticleBubbleFactory},
    {&CParticleStarFactory::GetClassTypeName, &MakeParticleStarFactory},
    {&CParticleBallFactory::GetClassTypeName, &MakeParticleBallFactory},
    {&CEmitterRectangle::GetClassTypeName, &MakeParticleRectangleFactory},
    {&CParticleSpringFactory::GetClassTypeName, &MakeParticleSpringFactory},
    {&CEmitterMask::GetClassTypeName, &MakeParticleMaskFactory},
    {&CParticleRippleFactory::GetClassTypeName, &MakeParticleRippleFactory},
    {&CParticleMeteorFactory::GetClassTypeName, &MakeParticleMeteorFactory},
    {&CParticleSpiralFactory::GetClassTypeName, &MakeParticleSpiralFactory},
    {&CParticleLightningFactory::GetClassTypeName, &MakeParticleLightningFactory},
};

// Runs a maker; an exception from a kind's constructor answers null, since no
// exception may reach the host.
template <typename Result, typename Name>
Result* Make(Result* (*make)(Name name, IEffectHost* host), Name name, IEffectHost* host) {
    return GuardCall<Result*>(nullptr, [&] { return make(name, host); });
}

}  // namespace

IEmitter2* CreateEmitter(const WCHAR* name, const char* type, IEffectHost* host) {
    if (!name || !type || !host) return nullptr;
    for (const EmitterKind& kind : kEmitterKinds)
        if (std::strcmp(kind.typeName(), type) == 0) return Make(kind.make, name, host);
    return nullptr;
}

IParticleFactory2* CreateParticleFactory(const char* id, const char* type, IEffectHost* host) {
    if (!id || !type || !host) return nullptr;
    for (const FactoryKind& kind : kFactoryKinds)
        if (std::strcmp(kind.typeName(), type) == 0) return Make(kind.make, id, host);
    return nullptr;
}

ZOR_EXPORT int GetMoxVersion() { return ZOR_INTERFACE_VERSION; }

ZOR_EXPORT HRESULT RegisterEmitter(ZorRegisterEmitterCallback callback) {
    if (!callback) return E_FAIL;
    for (const EmitterKind& kind : kEmitterKinds) callback(kind.typeName(), &CreateEmitter);
    return S_OK;
}

ZOR_EXPORT HRESULT RegisterParticle(ZorRegisterParticleCallback callback) {
    if (!callback) return E_FAIL;
    for (const FactoryKind& kind : kFactoryKinds) callback(kind.typeName(), &CreateParticleFactory);
    return S_OK;
}
