// The sprite fixture with the spiral kind's helpers: factories without
// random variation, particles that sit on their centre, and the module's own
// objects behind the interfaces for the fields no interface answers.
#pragma once

#include "particles/SpriteFixture.h"
#include "sprite/ParticleSpiral.h"

class SpiralFixture : public SpriteFixture {
protected:
    // A spiral attached to on (the placed emitter when null) whose particles
    // take nothing from the random numbers but the image pick and angles.
    IParticleFactory2* Plain(IEmitter2* on = nullptr, const char* id = "Spiral") {
        IParticleFactory2* f = CreateAttachedFactory(on ? on : emitter, "Spiral", id);
        for (const char* name : {"SpeedVariation", "SizeVariation", "LifeVariation", "SpiralRadiusVar",
                                 "SpiralRadiusAccumVar", "SpiralRadianVar", "SpiralRadianSpeedVar"})
            SetFloat(f, name, 0);
        return f;
    }
    // As Plain, with a radius of 0 that never grows: the position is the centre.
    IParticleFactory2* OnCentre(IEmitter2* on = nullptr, const char* id = "Spiral") {
        IParticleFactory2* f = Plain(on, id);
        SetFloat(f, "SpiralRadius", 0);
        SetFloat(f, "SpiralRadiusAccumumlate", 0);
        return f;
    }
    static CParticleSpiral* Fields(IParticle* p) { return static_cast<CParticleSpiral*>(p); }
    static CParticleSpiralFactory* Fields(IParticleFactory2* f) { return static_cast<CParticleSpiralFactory*>(f); }
    static void Age(IParticle* p, int updates) {
        for (int k = 0; k < updates; ++k) p->Update();
    }
};
