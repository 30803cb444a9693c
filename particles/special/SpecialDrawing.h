// Drawing steps that the mask and rectangle particles share: the tint of a
// sized sprite by the particle's colour and the stereo parallax of a depth.
#pragma once

#include "Types.h"

class CImageHolder;
class CParticleFactory;
class IEffectHost;

// A colour other than opaque white (R, G, B, A) is modulated into the sprite,
// and every pixel whose first three bytes are all 100 or less and whose alpha
// is not 0 takes colour x 100 >> 8 in B, G, R byte order. Walks the holder's
// own width x height pixels, four bytes each.
void TintSpriteByColor(CImageHolder& sprite, const u8 color[4]);

// Whole pixels of parallax for depth z in render modes 1 to 3 when the
// factory's emitter has depth on; 0 otherwise.
int StereoParallax(CParticleFactory* factory, IEffectHost* host, int renderMode, float z);
