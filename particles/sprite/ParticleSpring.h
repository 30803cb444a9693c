// The spring kind: sprites thrown along the emission direction and held on an
// invisible tether around their starting point, bouncing back damped by
// "Bounce" until they come to rest.
#pragma once

#include "SpriteFactory.h"
#include "SpriteParticle.h"

class CParticleSpringFactory : public CSpriteFactoryOf<CParticleSpringFactory> {
public:
    CParticleSpringFactory(const char* id, IEffectHost* host);
    CParticleSpringFactory(const CParticleSpringFactory& other);

    static const char* GetClassTypeName() { return "Spring"; }
    static const SettingsTable<CParticleSpringFactory>& Settings();
    static const TrackTable<CParticleSpringFactory>& Tracks();
    static const SpriteTimeline<CParticleSpringFactory>& Timeline();

    bool IsSingleStaticParticle() override;
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // Named values; the pairs hold the base (set) value and the working one
    // that the "TK-" tracks scale.
    float m_Size = 0, m_SizeSet = 0;
    float m_SizeVariation = 0, m_SizeVariationSet = 0;
    float m_Speed = 0, m_SpeedPerFrame = 0;
    float m_SpeedVariation = 0;
    float m_Acceleration = 0, m_AccelerationPerFrame = 0;
    float m_AccelerationVariation = 0;
    float m_RadianSpeed = 0, m_RadianSpeedPerFrame = 0;
    float m_RadianSpeedVar = 0;
    float m_DistanceSet = 0, m_Distance = 0;
    float m_DistanceVariation = 0;
    float m_Bounce = 0;

    CKeyframeTrackFloat m_SizeScaleTimeTrack;          // "TK-SizeScale"
    CKeyframeTrackFloat m_AngleTrack;                  // "LK-Angle"
    CKeyframeTrackFloat m_EmitIntervalTrack;           // "TK-EmitInterval"
    CKeyframeTrackFloat m_MaxCountScaleTrack;          // "TK-MaxCountScale"
    CKeyframeTrackFloat m_LifeScaleTrack;              // "TK-LifeScale"
    CKeyframeTrackFloat m_DistanceScaleTrack;          // "TK-SpringDistanceScale"
    CKeyframeTrackFloat m_LifeVariationScaleTrack;     // "TK-LifeVariationScale"
    CKeyframeTrackFloat m_SizeVariationScaleTrack;     // "TK-SizeVariationScale"
};

class CParticleSpring : public CSpriteParticle {
public:
    explicit CParticleSpring(CParticleSpringFactory* factory);
    CParticleSpring(const CParticleSpring& other) = default;

    void Init(int time, int index) override;
    void Update() override;
    void Move(int elapsed) override;
    IParticle* Clone() override;

    float m_AnchorX = 0, m_AnchorY = 0, m_AnchorZ = 0;
    float m_AngularSpeed = 0;  // radians per frame
    float m_MaxDistance = 0;   // frame widths; 0: no tether
    float m_VX = 0, m_VY = 0, m_VZ = 0;  // per frame
    float m_AX = 0, m_AY = 0, m_AZ = 0;  // per frame
    i32 m_AtRest = 0;

protected:
    void ApplyOwnLifeTracks(float u) override;

private:
    CParticleSpringFactory* Spring() const;
    // Puts x and y back onto the tether's sphere when the sprite is beyond
    // it; answers whether it was.
    bool Tether();
};

IParticleFactory2* MakeParticleSpringFactory(const char* id, IEffectHost* host);
