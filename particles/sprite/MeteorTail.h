// Tail sparks of the meteor kind: what a head hands to each spark it places
// behind itself along its path (CParticleMeteor::SpawnChildParticles and
// CParticleMeteor::InitSpark in MeteorTail.cpp).
#pragma once

#include "Types.h"

struct SparkSpawnRecord {
    float position[3];
    float velocity[3];
    float size;
    float brightness;
    i32 life;    // ms
    u8 color[4];  // R, G, B, A
};

// Sparks one call of SpawnChildParticles places at most; the owed distance
// beyond them is dropped, keeping the spacing.
constexpr int kMaxSparksPerCall = 10000;
