// The module's three exported entry points and the creators that
// registration hands to the host.
#pragma once

#include "IEffectHost.h"
#include "IEmitter.h"
#include "IParticle.h"
#include "IParticleFactory.h"
#include "ZorRecords.h"
#include "ZorTypes.h"
#include "ZorWindow.h"

extern "C" {

typedef IEmitter2* (*ZorEmitterCreator)(const WCHAR* name, const char* type, IEffectHost* host);
typedef IParticleFactory2* (*ZorParticleCreator)(const char* id, const char* type, IEffectHost* host);

// The host's registration callbacks; their results are ignored.
typedef int (*ZorRegisterEmitterCallback)(const char* typeName, ZorEmitterCreator creator);
typedef int (*ZorRegisterParticleCallback)(const char* typeName, ZorParticleCreator creator);

typedef int (*ZorGetMoxVersionFn)();
typedef HRESULT (*ZorRegisterEmitterFn)(ZorRegisterEmitterCallback callback);
typedef HRESULT (*ZorRegisterParticleFn)(ZorRegisterParticleCallback callback);

int GetMoxVersion();
HRESULT RegisterEmitter(ZorRegisterEmitterCallback callback);
HRESULT RegisterParticle(ZorRegisterParticleCallback callback);
}

constexpr int ZOR_INTERFACE_VERSION = 1000;
