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

// The widest or highest sprite drawn, in pixels: a size setting far beyond
// any frame would otherwise allocate without bound.
constexpr int kMaxSpriteSide = 16384;

// Draws the sprite about the centre (cx, cy) into one view (render mode 0) or
// the stereo views of the frame (1 left, 2 right, 3 both side by side, the
// left eye at cx - parallax, the right at cx + parallax). rightSprite, when
// given, is the right eye's image. plainWhenStraight: an angle of exactly 0
// with a vertical scale of exactly 1 takes the plain drawing, else every
// drawing is rotated. The stereo views are B,G,R,A images: an AYUV frame
// gets nothing in modes 1 to 3.
void ComposeSpriteViews(CImageHolder& frame, CImageHolder& sprite, CImageHolder* rightSprite, float cx, float cy,
                        float parallax, int blendMode, int opacity, float angle, float verticalScale, int renderMode,
                        bool plainWhenStraight);

// Whole pixels of parallax for depth z in render modes 1 to 3 when the
// factory's emitter has depth on; 0 otherwise.
int StereoParallax(CParticleFactory* factory, IEffectHost* host, int renderMode, float z);
