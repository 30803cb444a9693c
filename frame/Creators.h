// The two creators that registration hands to the host. They are not
// exported; the host reaches them only through the registration callbacks.
#pragma once

#include "IEffectHost.h"
#include "IEmitter.h"
#include "IParticleFactory.h"

IEmitter2* CreateEmitter(const WCHAR* name, const char* type, IEffectHost* host);
IParticleFactory2* CreateParticleFactory(const char* id, const char* type, IEffectHost* host);
