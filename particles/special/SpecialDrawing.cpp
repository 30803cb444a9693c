/*
 * Holds drawing steps shared by several particle kinds: stereo parallax, composing a sprite into
 * one or two views, and calls to the host's effect object. The functions keep no state of their
 * own; everything comes in through the arguments.
 */
#include "SpecialDrawing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ImageARGB.h"
#include "ImageHolder.h"
#include "Numbers.h"
#include "ParticleFactory.h"
#include "Sinks.h"

int StereoParallax(CParticleFactory* factory, IEffectHost* host, int renderMode, float z) {
    if (renderMode < 1 || renderMode > 3 || !factory || !host) return 0;
    IEmitter2* emitter = factory->GetEmitterPtr();
    if (!emitter || !emitter->IsDepthEnabled()) return 0;
    float nearDepth = 0, farDepth = 0;
    host->GetDepthRange(&nearDepth, &farDepth);
    // Positive z scales towards the far depth, other values towards the near one, each stopping at
    // its limit. With far 100, z = 0.5 gives 50 and z = 2 gives 100; with near -40, z = -0.5 gives
    // -20 and z = -3 gives -40.
    float depth = z > 0 ? std::min(farDepth, z * farDepth) : std::max(nearDepth, -z * nearDepth);
    float d = depth;
    host->DepthToParallax(depth, &d);
    return FloatToInt(d);
}

void ComposeSpriteViews(CImageHolder& frame, CImageHolder& sprite, CImageHolder* rightSprite, float cx, float cy,
                        float parallax, int blendMode, int opacity, float angle, float verticalScale, int renderMode,
                        bool plainWhenStraight) {
    float sw = static_cast<float>(sprite.GetWidth());
    float sh = static_cast<float>(sprite.GetHeight());
    // Limited before the cast, as an opacity of 256 would otherwise wrap to 0 and vanish.
    u8 alpha = static_cast<u8>(std::clamp(opacity, 0, 255));
    bool plain = plainWhenStraight && angle == 0.0f && verticalScale == 1.0f;
    if (renderMode == 0) {
        if (plain)
            frame.DrawImage(sprite, blendMode, cx - sw / 2.0f, cy - sh / 2.0f, sw, sh, alpha);
        else
            frame.DrawImageRotated(sprite, blendMode, cx, cy, sw, sh, verticalScale, angle, alpha);
        return;
    }
    if (renderMode < 1 || renderMode > 3) return;
    ZORImageUtility::CImageARGB whole, image, second, left, right;
    if (!CSpriteParticle::CurrentAsARGB(frame, whole) || !CSpriteParticle::CurrentAsARGB(sprite, image)) return;
    CSpriteParticle::StereoViews(whole, renderMode, left, right);
    auto draw = [&](ZORImageUtility::CImageARGB& view, ZORImageUtility::CImageARGB& image, float x) {
        if (plain)
            view.DrawImage(image, blendMode, x - sw / 2.0f, cy - sh / 2.0f, sw, sh, alpha);
        else
            view.DrawImageRotated(image, blendMode, x, cy, sw, sh, verticalScale, angle, alpha);
    };
    if (renderMode == 1 || renderMode == 3) draw(left, image, cx - parallax);
    if (renderMode == 2 || renderMode == 3) {
        // Without a right-eye image, or when it cannot be converted, the right view falls back to
        // the left eye's image.
        bool own = rightSprite && CSpriteParticle::CurrentAsARGB(*rightSprite, second);
        draw(right, own ? second : image, cx + parallax);
    }
}

int EffectContextRenderMode(const void* context) {
    if (!context) return 0;
    i32 mode = 0;
    // Copied bytewise because the context is an untyped block with no promised alignment.
    std::memcpy(&mode, static_cast<const u8*>(context) + 16, sizeof mode);
    return mode;
}

bool ApplyHostEffect(IEffectHostEffect* effect, i32 kind, void* record, const void* context,
                     const char* failureMessage) {
    if (!effect || !context) return false;
    EffectDrawRequest request;
    request.kind = kind;
    request.record = record;
    u64 value = 0;
    // The effect receives the context's first 8 bytes as a value, not the context's address.
    std::memcpy(&value, context, sizeof value);
    if (effect->Apply(&request, value) < 0) {
        OutputDebugStringA(failureMessage);
        return false;
    }
    return true;
}
