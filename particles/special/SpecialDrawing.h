// Drawing steps that the special particles share: the stereo composing of a
// sized sprite and the parallax of a depth (mask, rectangle), and the host's
// drawing route through its effect object (ripple, mask). The tint is the
// sprite particles' TintSpriteByColor.
#pragma once

#include "IEffectHost.h"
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

// The render mode the host put at byte 16 of a DrawEffect context; 0 for a
// null context.
int EffectContextRenderMode(const void* context);

// Hands {kind, record} to the host's effect object (IEffectHost::
// GetEffectObject) with the context's first 8 bytes. No effect object or no
// context: nothing, false. A negative answer sends failureMessage to the
// debugger and answers false.
bool ApplyHostEffect(IEffectHostEffect* effect, i32 kind, void* record, const void* context,
                     const char* failureMessage);
