// The star kind: twinkling sprites that sit where the emitter placed them (or
// follow its current position), turn at a steady rate, fade in, stay bright,
// fade out and start again with the next image of the list. A star can blow
// its image up to the whole frame or view (stretched, letterboxed or
// cropped); such sprites come from the factory's scaled-sprite cache.
#pragma once

#include <string>

#include "SpriteFactory.h"
#include "SpriteParticle.h"
#include "StarSpriteCache.h"

// The star's image record: the same seven fields as every sprite kind's.
typedef ParticleImageEntry StarImageEntry;

class CParticleStarFactory : public CSpriteFactoryOf<CParticleStarFactory> {
public:
    CParticleStarFactory(const char* id, IEffectHost* host);
    // Settings, tracks and images; the cache starts empty with a lock of its own.
    CParticleStarFactory(const CParticleStarFactory& other);

    static const char* GetClassTypeName() { return "Star"; }
    static const SettingsTable<CParticleStarFactory>& Settings();
    static const TrackTable<CParticleStarFactory>& Tracks();
    static const SpriteTimeline<CParticleStarFactory>& Timeline();

    IParticleFactory2* Clone() override;
    bool IsSingleStaticParticle() override;
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    int OptionValue(int index);
    // The star has no "AdditiveAlpha" of its own.
    bool IsAdditiveAlpha() override { return CParticleFactory::IsAdditiveAlpha(); }

    // The scaled copy of entry's RGB image at width x height for a particle
    // whose colour alpha is alpha; key receives the key to release it with.
    // Null without an entry or an image. The copy is shared: never change it.
    CImageHolder* GetScaledImage(StarImageEntry* entry, int width, int height, u8 alpha, std::string* key);
    void ReleaseScaledImage(const std::string& key);
    CStarSpriteCache& Cache() { return m_Cache; }

    float m_AngleVariation = 0;
    float m_Size = 0, m_SizeSet = 0;                    // percent of the frame width; working, set
    float m_SizeVariation = 0, m_SizeVariationSet = 0;
    i32 m_FadeTime = 0, m_FadeFrames = 0;               // ms, frames
    float m_FadeTimeVariation = 0;
    i32 m_BrightTime = 0, m_BrightFrames = 0;           // ms, frames
    float m_BrightTimeVariation = 0;
    float m_RadianSpeed = 0, m_RadianSpeedPerFrame = 0;
    float m_RadianSpeedVar = 0, m_RadianSpeedVarSet = 0;
    i32 m_AttachedEmitter = 0;
    i32 m_RandomImage = 0;
    i32 m_FullFrame = 0;
    i32 m_FullFrameStrechMode = 0;  // 0 stretch, 1 letterbox, 2 crop
    i32 m_CountDown = 0;            // kept and saved; nothing reads it

    CKeyframeTrackFloat2 m_PositionTrack;             // "LK-Position"
    CKeyframeTrackFloat m_AngleTrack;                 // "LK-Angle"
    CKeyframeTrackFloat m_RadianScaleTrack;           // "LK-RadianScale"
    CKeyframeTrackFloat m_BrightTimeScaleTrack;       // "LK-BrightTimeScale"
    CKeyframeTrackFloat m_RadianVariationScaleTrack;  // "LK-RadianVariationScale", on the timeline
    CKeyframeTrackFloat m_EmitIntervalTrack;          // "TK-EmitInterval"
    CKeyframeTrackFloat m_MaxCountScaleTrack;         // "TK-MaxCountScale"
    CKeyframeTrackFloat m_LifeScaleTrack;             // "TK-LifeScale"
    CKeyframeTrackFloat m_LifeVariationScaleTrack;    // "TK-LifeVariationScale"
    CKeyframeTrackFloat m_SizeScaleTimeTrack;         // "TK-SizeScale"
    CKeyframeTrackFloat m_SizeVariationScaleTrack;    // "TK-SizeVariationScale"

protected:
    void OnSettingEffect(u16 effect);
    template <class, class>
    friend class CTableFactoryOf;

private:
    CStarSpriteCache m_Cache;
};

class CParticleStar : public CSpriteParticle {
public:
    enum TwinkleState : i32 { kFadeIn = 0, kBright = 1, kFadeOut = 2 };

    explicit CParticleStar(CParticleStarFactory* factory);
    CParticleStar(const CParticleStar& other) = default;

    void Init(int time, int index) override;
    void Update() override;
    void Move(int elapsed) override;
    IParticle* Clone() override;
    void RenderToFrame(FrameRecord* frame) override;
    void FillDrawRecord(DrawRecord* record) override;

    using CSpriteParticle::ComposeSprite;
    // fullFrame 1 lays the sprite over the whole frame or view, ignoring the
    // centre, parallax, angle and vertical scale; 0 is the common composition.
    void ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float cx, float cy, float parallax, int blendMode,
                       int opacity, float angle, float verticalScale, int fullFrame, int renderMode);

    // 1 - c / F in fade-in, c / F in fade-out, 1 when bright or F <= 0.
    float TwinkleFactor() const;

    float m_StartX = 0, m_StartY = 0, m_StartZ = 0;
    i32 m_TwinkleState = kFadeIn;
    i32 m_FadeFrames = 0, m_FadeCounter = 0;
    i32 m_BaseBrightFrames = 0, m_BrightFrames = 0, m_BrightCounter = 0;
    float m_BaseRadianSpeed = 0, m_RadianSpeed = 0;  // radians per frame

protected:
    void ApplyOwnLifeTracks(float u) override;
    // The twinkle takes the place of the life fades, in both routes.
    float FadeFraction() override;

private:
    CParticleStarFactory* Star() const;
    // The sprite's centre and size in pixels for an image of iw x ih, the
    // size s (frame widths) and height h (frame heights), in a view V pixels
    // wide and H high, under AlignedCenter and the full-frame modes.
    void SpriteRect(float iw, float ih, float s, float h, float V, float H, float* px, float* py, float* pw,
                    float* ph);
    void Twinkle();
};

IParticleFactory2* MakeParticleStarFactory(const char* id, IEffectHost* host);
