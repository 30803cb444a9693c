// CParticle: the common base of every particle class. It holds the factory
// link, life and age, position and depth, z-order, sub-kind and opacity; ages
// the particle each frame and takes its opacity from the emitter's fade;
// builds the FrameRecord of the module's own drawing route; draws the small
// marker block of kinds that have no image; and fills the common part of the
// DrawRecord of the host's route.
#pragma once

#include "IEffectHost.h"
#include "IParticle.h"
#include "Types.h"

class CParticleFactory;

class CParticle : public IParticle {
public:
    // subKind: 0, or 1 for a meteor tail spark.
    CParticle(CParticleFactory* factory, int subKind);
    ~CParticle() override;

    int GetZOrder() override;
    // Ageing (age += frame length, dead past a life above 0) and opacity from
    // the emitter's fade. Kinds call it first, then apply their physics.
    void Update() override;
    void ApplyLifeTracks() override;
    // Fills a FrameRecord from the host's frame and calls RenderToFrame.
    void Render(int renderMode) override;
    void Release() override;
    void Init(int time, int index) override;
    int IsDead() override;
    void GetFactory(IParticleFactory2** out) override;
    float GetZ() override;
    int IsEmitterVisible() override;
    int GetSubKind() override;
    int SpawnChildParticles() override;
    void InteractWithEmitter() override;
    // The common fields: colour 1,1,1,1, position, the constant 1, the
    // emitter's visibility (1 without emitter), the insets and the source
    // rectangle.
    void FillDrawRecord(DrawRecord* record) override;
    void DrawEffect(void* context) override;
    // The base marker block (two in the stereo render modes with depth).
    void RenderToFrame(FrameRecord* frame) override;
    void SetOpacity(float opacity) override;
    int GetSpriteCount() override;
    void GetSpriteInfo(int index, void* info) override;
    int GetBlendKind() override;
    int Reserved23() override;

    // GetSpriteInfo's answer: the 32-bit tag, then FillDrawRecord behind it.
    void WriteSpriteInfo(void* info, u32 tag);
    // The marker drawing itself, for kinds that fall back to it.
    void DrawMarker(const FrameRecord* frame);
    // The factory's host; null without factory.
    IEffectHost* GetHost() const;
    CParticleFactory* GetParticleFactory() const { return m_pFactory; }

    CParticleFactory* m_pFactory = nullptr;  // not owned
    i32 m_Life = 0;     // ms; 0 or less never dies by age
    i32 m_Age = 0;      // ms lived
    i32 m_Dead = 0;
    float m_X = 0, m_Y = 0;  // frame fractions
    float m_Z = 0;           // depth
    i32 m_ZOrder = 0;
    i32 m_SubKind = 0;
    float m_Opacity = 1.0f;
};
