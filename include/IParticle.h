// The particle's host-facing interface, in table order.
#pragma once

#include "ZorRecords.h"
#include "ZorTypes.h"

class IParticleFactory2;

class IParticle {
public:
    virtual void Move(int elapsed) = 0;
    virtual int GetZOrder() = 0;
    virtual void Update() = 0;
    virtual void ApplyLifeTracks() = 0;
    virtual void Render(int renderMode) = 0;
    virtual void Release() = 0;
    virtual void Init(int time, int index) = 0;
    virtual int IsDead() = 0;
    virtual IParticle* Clone() = 0;
    virtual void GetFactory(IParticleFactory2** out) = 0;
    virtual float GetZ() = 0;
    virtual int IsEmitterVisible() = 0;
    virtual int GetSubKind() = 0;
    virtual int SpawnChildParticles() = 0;
    virtual void InteractWithEmitter() = 0;
    virtual void FillDrawRecord(DrawRecord* record) = 0;
    virtual void DrawEffect(void* context) = 0;
    virtual void RenderToFrame(FrameRecord* frame) = 0;
    virtual void SetOpacity(float opacity) = 0;
    virtual int GetSpriteCount() = 0;
    // info: a 32-bit tag followed by a DrawRecord.
    virtual void GetSpriteInfo(int index, void* info) = 0;
    virtual int GetBlendKind() = 0;
    virtual ~IParticle() {}
    virtual int Reserved23() = 0;
};
