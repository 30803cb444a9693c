// The spiral kind: sprites circling a centre in the x-z plane, the circle
// turned about the centre by three rotations, its radius changing per frame
// of age. The centre is thrown (velocity, acceleration, gravity) or, with
// "UseNewFormula", follows a cubic curve between two points fixed at
// emission. With the back-mask emitter a particle can spiral into one of the
// emitter's samples, take its colours from the background image and mark
// its image in the emitter's wipe mask early in its life.
#pragma once

#include "SpriteFactory.h"
#include "SpriteParticle.h"

class CParticleSpiralFactory : public CSpriteFactoryOf<CParticleSpiralFactory> {
public:
    CParticleSpiralFactory(const char* id, IEffectHost* host);
    CParticleSpiralFactory(const CParticleSpiralFactory& other);

    static const char* GetClassTypeName() { return "Spiral"; }
    static const SettingsTable<CParticleSpiralFactory>& Settings();
    static const TrackTable<CParticleSpiralFactory>& Tracks();
    static const SpriteTimeline<CParticleSpiralFactory>& Timeline();

    // The timeline tracks, then the timeline phase, then the emission.
    void Update(int time) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // Named values; the pairs hold the base (set) value and the working one
    // that the timeline tracks scale.
    float m_Size = 0, m_SizeSet = 0;
    float m_SizeVariation = 0, m_SizeVariationSet = 0;
    float m_Speed = 0, m_SpeedPerFrame = 0;
    float m_SpeedVariation = 0, m_SpeedVariationSet = 0;
    float m_RadianSpeed = 0, m_RadianSpeedPerFrame = 0;
    float m_RadianSpeedVar = 0, m_RadianSpeedVarSet = 0;
    i32 m_RadianSpeedRandomInverse = 0;
    float m_Gravity = 0, m_GravityPerFrame = 0;
    i32 m_GetImageFromEmitter = 0;  // 0 or 1
    i32 m_UseNewFormula = 0;        // 0 or 1
    float m_Attraction = 0, m_AttractionVar = 0;
    float m_SpiralRadius = 0, m_SpiralRadiusVar = 0;
    float m_SpiralRadiusAccumumlate = 0, m_SpiralRadiusAccumVar = 0;
    float m_SpiralRadianVar = 0, m_SpiralRadian = 0;
    i32 m_AdjustColorValue = 0;
    float m_SpiralRadianSpeed = 0, m_SpiralRadianSpeedVar = 0;
    float m_RotateRadianX = 0, m_RotateRadianY = 0, m_RotateRadianZ = 0;
    float m_RotateRadianXVar = 0, m_RotateRadianYVar = 0, m_RotateRadianZVar = 0;
    // Effect position u x 3.14159, refreshed by Update while the host reports
    // an effect duration; the angle of particles placed by sample order.
    float m_TimelinePhase = 0;

    CKeyframeTrackFloat m_SpeedScaleTrack;              // "LK-SpeedScale"
    CKeyframeTrackFloat m_SizeScaleTimeTrack;           // "TK-SizeScale"
    CKeyframeTrackFloat m_AngleTrack;                   // "LK-Angle"
    CKeyframeTrackFloat m_EmitIntervalTrack;            // "TK-EmitInterval"
    CKeyframeTrackFloat m_GravityScaleTrack;            // "LK-GravityScale"
    CKeyframeTrackFloat m_RadianScaleTrack;             // "LK-RadianScale"
    CKeyframeTrackFloat m_RadianVariationScaleTrack;    // "LK-RadianVariationScale" (timeline)
    CKeyframeTrackFloat m_MaxCountScaleTrack;           // "TK-MaxCountScale"
    CKeyframeTrackFloat m_LifeScaleTrack;               // "TK-LifeScale"
    CKeyframeTrackFloat m_LifeVariationScaleTrack;      // "TK-LifeVariationScale"
    CKeyframeTrackFloat m_SpeedVariationScaleTrack;     // "TK-SpeedVariationScale"
    CKeyframeTrackFloat m_SizeVariationScaleTrack;      // "TK-SizeVariationScale"
};

struct SpiralPoint {
    float x = 0, y = 0, z = 0;
};

class CParticleSpiral : public CSpriteParticle {
public:
    explicit CParticleSpiral(CParticleSpiralFactory* factory);
    CParticleSpiral(const CParticleSpiral& other) = default;

    void Init(int time, int index) override;
    void Update() override;
    void Move(int elapsed) override;
    IParticle* Clone() override;
    // Marks the particle's image in the back-mask emitter's wipe mask during
    // the first tenth of its life.
    void InteractWithEmitter() override;
    void FillDrawRecord(DrawRecord* record) override;
    // Index 0 only: the tag (2 when the colours come from the emitter's
    // background, else 0) and the draw record behind it.
    void GetSpriteInfo(int index, void* info) override;

    // m_Size, m_Angle, m_BaseSize of the base are the sprite's size, its own
    // rotation and its size before "LK-SizeScale".
    float m_Spin = 0, m_BaseSpin = 0;  // radians per step
    float m_InitialRadius = 0;         // frame fractions
    float m_RadiusGrowth = 0;          // per whole frame of age
    SpiralPoint m_BaseVelocity, m_Velocity;          // per frame
    SpiralPoint m_BaseAcceleration, m_Acceleration;  // per frame per frame
    SpiralPoint m_AccumulatedAcceleration;
    i32 m_ImageFromEmitter = 0;
    SpiralPoint m_ColorSourcePoint;  // x, y: fractions of the background image
    SpiralPoint m_Centre;
    float m_RotateX = 0, m_RotateY = 0, m_RotateZ = 0;
    float m_InitialAngle = 0;
    float m_Radius = 0;
    i32 m_AdjustColor = 0;
    float m_AngularSpeed = 0;
    i32 m_AttractMode = 0;
    float m_AttractionFactor = 0;  // 0..1
    SpiralPoint m_StartPoint, m_EndPoint;

protected:
    void ApplyOwnLifeTracks(float u) override;
    bool RecordsStaticInfo() override { return false; }
    bool UsesAlphaImage() override { return false; }
    bool ShrinkForDepth(float* sx) override;
    float VerticalScale(int width, int height) override;
    // The background's colours under the sprite, when ImageFromEmitter is on.
    void ColorSprite(CImageHolder& sprite, const FrameRecord* frame) override;

private:
    CParticleSpiralFactory* Spiral() const;
    IEmitter2* Emitter() const;
    // Init's step towards a sample of the back-mask emitter in its mask
    // display mode: the curve's end points, the throw, the closing radius.
    void AimAtSample(int index, float x, float y, float z, bool hasOrder);
};

IParticleFactory2* MakeParticleSpiralFactory(const char* id, IEffectHost* host);
