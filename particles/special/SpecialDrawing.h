// Drawing steps that the mask and rectangle particles share: the stereo
// composing of a sized sprite and the parallax of a depth. The tint is the
// sprite particles' TintSpriteByColor.
#pragma once

#include "Types.h"
#include "sprite/SpriteParticle.h"

class CImageHolder;
class CParticleFactory;
class IEffectHost;

// The widest or highest sprite drawn, in pixels: a size setting far beyond
// any frame would otherwise allocate without bound.
constexpr int kMaxSpriteSide = 16384;

// Draws the sprite about the centre (cx, cy) into one view (render mode 0) or
// the stereo views of the frame (1 left, 2 right, 3 both side by side, the
// left eye at cx - parallax, the right at cx + parallax). rightSprite, when
// given, is the right eye's image. plainWhenStraight: an angle of exactly 0
// with a vertical scale of exactly 1 takes the plain drawing, else every
// drawing is rotated. The stereo views take the images' bytes as B,G,R,A
// whatever the format, as the sprite kinds do.
void ComposeSpriteViews(CImageHolder& frame, CImageHolder& sprite, CImageHolder* rightSprite, float cx, float cy,
                        float parallax, int blendMode, int opacity, float angle, float verticalScale, int renderMode,
                        bool plainWhenStraight);

// Whole pixels of parallax for depth z in render modes 1 to 3 when the
// factory's emitter has depth on; 0 otherwise.
int StereoParallax(CParticleFactory* factory, IEffectHost* host, int renderMode, float z);
