// The particle's host-facing interface, in table order.
#pragma once

#include "ZorRecords.h"
#include "ZorTypes.h"

class IParticleFactory2;
class CImageHolder;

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

// Every particle class appends its two-view composition to the table,
// ComposeSprite: the sized sprite centred on (cx, cy) pixels, drawn into one
// view (render mode 0) or the stereo views (1 left, 2 right, 3 both side by
// side), parallax in pixels, opacity 0..255. The image holders are the
// module's own; a host calls it only with holders the module made. The
// rectangle particle's form takes the parallax as an int and the opacity as
// a byte (IParticleRectangle).
class IParticleComposer : public IParticle {
public:
    virtual void ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float cx, float cy, float parallax,
                               int blendMode, int opacity, float angle, float verticalScale, int renderMode) = 0;
};

class IParticleRectangle : public IParticle {
public:
    virtual void ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float cx, float cy, int parallax,
                               int blendMode, u8 opacity, float angle, float aspect, int renderMode) = 0;
};

// The lightning and mask particles append a second operation. It makes no
// image in this module and answers null.
class IParticleDib32 : public IParticleComposer {
public:
    virtual void* CreateDib32(u32 width, u32 height) = 0;
};
