#include "SpecialDrawing.h"

#include <algorithm>
#include <cstddef>

#include "ImageHolder.h"
#include "Numbers.h"
#include "ParticleFactory.h"

void TintSpriteByColor(CImageHolder& sprite, const u8 color[4]) {
    const u8 r = color[0], g = color[1], b = color[2], a = color[3];
    if (r == 255 && g == 255 && b == 255 && a == 255) return;
    sprite.ModulateColor(r, g, b, a);
    u8* pixels = sprite.GetBuffer();
    if (!pixels) return;
    size_t n = static_cast<size_t>(sprite.GetWidth()) * static_cast<size_t>(sprite.GetHeight());
    for (size_t k = 0; k < n; ++k) {
        u8* p = pixels + 4 * k;
        if (p[0] <= 100 && p[1] <= 100 && p[2] <= 100 && p[3] != 0) {
            p[0] = static_cast<u8>(b * 100 >> 8);
            p[1] = static_cast<u8>(g * 100 >> 8);
            p[2] = static_cast<u8>(r * 100 >> 8);
        }
    }
}

int StereoParallax(CParticleFactory* factory, IEffectHost* host, int renderMode, float z) {
    if (renderMode < 1 || renderMode > 3 || !factory || !host) return 0;
    IEmitter2* emitter = factory->GetEmitterPtr();
    if (!emitter || !emitter->IsDepthEnabled()) return 0;
    float nearDepth = 0, farDepth = 0;
    host->GetDepthRange(&nearDepth, &farDepth);
    float depth = z > 0 ? std::min(farDepth, z * farDepth) : std::max(nearDepth, -z * nearDepth);
    float d = depth;
    host->DepthToParallax(depth, &d);
    return FloatToInt(d);
}
