// The sprite fixture with meteor helpers: factories from the loaded module,
// and factories built in this process where a test reads a particle's own
// fields (brightness, life, velocity) that no host call reports.
#pragma once

#include <cmath>
#include <cstring>

#include "Numbers.h"
#include "particles/SpriteFixture.h"
#include "sprite/ParticleMeteor.h"

// An emitter whose direction has a fourth output of the test's choosing.
class WeightedEmitter : public PlacedEmitter {
public:
    float weight = 1.0f;
    int points = 1;
    int perFrame = 0;
    void GetEmitDirection(int index, float* ox, float* oy, float* oz, float* w) override {
        PlacedEmitter::GetEmitDirection(index, ox, oy, oz, w);
        if (w) *w = weight;
    }
    int GetEmitPointCount() override { return points; }
    int GetParticlesPerFrame() override { return perFrame; }
};

class MeteorFixture : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        weighted = new WeightedEmitter;
        host.OwnEmitter(weighted);
    }

    // A meteor factory of the module attached to the weighted emitter.
    IParticleFactory2* Meteor(const char* id = "Meteor") {
        return CreateAttachedFactory(weighted, "Meteor", id);
    }
    // The same kind built here, owned by the host, so that its particles'
    // fields can be read.
    CParticleMeteorFactory* Local(const char* id = "Local") {
        CParticleMeteorFactory* f = new CParticleMeteorFactory(id, &host);
        host.OwnFactory(f);
        host.AttachParticleFactory(weighted, f);
        return f;
    }
    // No spread, drag, spin or variation: heads fly straight at Speed.
    static void Straight(IParticleFactory2* f, float speed) {
        for (const char* name : {"SpeedVariation", "SizeVariation", "DragForce", "RadianSpeed", "LifeVariation"})
            SetFloat(f, name, 0);
        SetFloat(f, "Speed", speed);
    }
    // A still, endless, white head centred on its position, size percent wide.
    static void Still(IParticleFactory2* f, float size) {
        Straight(f, 0);
        SetFloat(f, "Size", size);
        SetFloat(f, "Life", 0);
        SetInt(f, "UseGroupColor", 0);
        SetInt(f, "AlignedCenter", 1);
    }
    CParticleMeteor* EmitLocal(CParticleMeteorFactory* f, int index = 0) {
        return static_cast<CParticleMeteor*>(Emit(f, 0, index));
    }
    // The particles the host holds after the first `skip`.
    std::vector<IParticle*> After(size_t skip) {
        const std::vector<IParticle*>& all = host.Particles();
        return std::vector<IParticle*>(all.begin() + static_cast<long>(std::min(skip, all.size())), all.end());
    }
    static float Rotation(const DrawRecord& r) {
        float a;
        std::memcpy(&a, &r.rotation, sizeof a);
        return a;
    }

    WeightedEmitter* weighted = nullptr;
};
