// The ball kind: sprites thrown out of the emitter with a speed, a spin and a
// gravity, bouncing on the bottom edge of the frame with a randomised bounce
// factor and, with "InteractiveWithBG", off the edges found in the background
// frame (see BallEdgeMap.h). With "GetImageFromEmitter" and a back-mask
// emitter each ball shows the piece of the emitter's picture where it started.
#pragma once

#include "ImageARGB.h"
#include "SpriteFactory.h"
#include "SpriteParticle.h"

class CParticleBallFactory : public CSpriteFactoryOf<CParticleBallFactory> {
public:
    CParticleBallFactory(const char* id, IEffectHost* host);
    CParticleBallFactory(const CParticleBallFactory& other);

    static const char* GetClassTypeName() { return "Ball"; }
    static const SettingsTable<CParticleBallFactory>& Settings();
    static const TrackTable<CParticleBallFactory>& Tracks();
    static const SpriteTimeline<CParticleBallFactory>& Timeline();

    // The timeline tracks, then the background grab, then the emission.
    void Update(int time) override;
    bool IsSingleStaticParticle() override;
    bool IsSizeTrackSimple() override;
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // Rewrites the pixels of a 32-bit image in place as the edge map of
    // EdgeType, by the vector path when the host's SIMD level is 3 or more.
    void BuildEdgeMap(ZORImageUtility::CImageBase& image);
    // Byte 0 of the edge-map pixel under (x, y) in frame fractions (0..1 each)
    // is 128 or more; false while the map holds no pixels.
    bool IsEdgeAt(float x, float y) const;
    const ZORImageUtility::CImageARGB& EdgeMap() const { return m_EdgeMap; }

    // Named values; the pairs hold the base (set) value and the working one
    // that the timeline tracks scale.
    float m_Size = 0, m_SizeSet = 0;                    // percent
    float m_SizeVariation = 0, m_SizeVariationSet = 0;  // percent
    float m_Speed = 0, m_SpeedPerFrame = 0;             // percent of the frame per second / per frame
    float m_SpeedVariation = 0, m_SpeedVariationSet = 0;
    float m_RadianSpeed = 0, m_RadianSpeedPerFrame = 0;  // radians per second / per frame
    float m_RadianSpeedVar = 0, m_RadianSpeedVarSet = 0;
    float m_Gravity = 0, m_GravityPerFrame = 0;
    float m_Bounce = 0, m_BounceVar = 0;
    i32 m_InteractiveWithBG = 0;
    i32 m_EdgeType = 0;  // 0: horizontal edges; other: vertical edges
    i32 m_GrabInterval = 3;    // frames
    i32 m_LastGrabTime = -1;   // ms
    i32 m_GetImageFromEmitter = 0;

    CKeyframeTrackFloat m_SizeScaleTimeTrack;        // "TK-SizeScale"
    CKeyframeTrackFloat m_SpeedScaleTrack;           // "LK-SpeedScale"
    CKeyframeTrackFloat m_EmitIntervalTrack;         // "TK-EmitInterval"
    CKeyframeTrackFloat m_GravityScaleTrack;         // "LK-GravityScale"
    CKeyframeTrackFloat m_RadianScaleTrack;          // "LK-RadianScale"
    CKeyframeTrackFloat m_RadianVariationScaleTrack; // "LK-RadianVariationScale" (over the timeline)
    CKeyframeTrackFloat m_MaxCountScaleTrack;        // "TK-MaxCountScale"
    CKeyframeTrackFloat m_LifeScaleTrack;            // "TK-LifeScale"
    CKeyframeTrackFloat m_LifeVariationScaleTrack;   // "TK-LifeVariationScale"
    CKeyframeTrackFloat m_SpeedVariationScaleTrack;  // "TK-SpeedVariationScale"
    CKeyframeTrackFloat m_SizeVariationScaleTrack;   // "TK-SizeVariationScale"
    CKeyframeTrackFloat m_AngleTrack;                // "LK-Angle"

private:
    // Every third frame, forward in time only: the host's frame into the
    // edge map.
    void GrabBackground(int time);

    ZORImageUtility::CImageARGB m_EdgeMap;  // empty until the first grab
};

class CParticleBall : public CSpriteParticle {
public:
    explicit CParticleBall(CParticleBallFactory* factory);
    CParticleBall(const CParticleBall& other) = default;

    void Init(int time, int index) override;
    void Update() override;
    void Move(int elapsed) override;
    IParticle* Clone() override;
    // Index 0 only: the sprite kind (2 with the emitter's picture, else 0),
    // then the draw record.
    void GetSpriteInfo(int index, void* info) override;
    void FillDrawRecord(DrawRecord* record) override;

    float m_BaseSpinSpeed = 0, m_SpinSpeed = 0;  // radians per frame
    float m_BaseAcceleration[3] = {0, 0, 0};     // frame fractions per frame per frame
    float m_Acceleration[3] = {0, 0, 0};
    float m_AccumulatedGravity[3] = {0, 0, 0};   // acceleration applied so far
    float m_GravitySinceBounce = 0;              // vertical, since the last floor bounce
    i32 m_BounceCount = 0;
    float m_InitialVelocity[3] = {0, 0, 0};      // frame fractions per frame
    float m_Velocity[3] = {0, 0, 0};
    i32 m_PictureFromEmitter = 0;
    float m_StartX = 0, m_StartY = 0, m_StartZ = 0;
    float m_BounceFactor = 0;

protected:
    void ApplyOwnLifeTracks(float u) override;
    void SpriteGeometry(float iw, float ih, float W, float H, float* sx, float* sy, float* cx, float* cy) override;
    bool DescribesDepthShrink() override { return true; }
    void ColorSprite(CImageHolder& sprite, const FrameRecord* frame) override;

private:
    CParticleBallFactory* Ball() const;
    // The floor bounce at y = 1 with the particle's bounce factor.
    void FloorBounce();
};

IParticleFactory2* MakeParticleBallFactory(const char* id, IEffectHost* host);
