// The cylinder emitter: a ring lying flat in the x-z plane around the working
// centre, optionally turned about three axes through a rotation centre,
// scattered in a box around each point and drifting vertically over time.
// It tells the factories how many particles one emission step covers.
#pragma once

#include "ShapeEmitter.h"

class CEmitterCylinder : public TEmitterKind<CEmitterCylinder, CSegmentEmitter> {
public:
    CEmitterCylinder(const WCHAR* name, IEffectHost* host);
    static constexpr const char* GetClassTypeName() { return "Cylinder"; }
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    static const SettingsTable<CEmitterCylinder>& Settings();
    static const TrackTable<CEmitterCylinder>& Tracks();

    void GetEmitPosition(int index, float* x, float* y, float* z) override;
    void GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) override;
    int GetParticlesPerFrame() override { return m_ParticlesPerFrame; }
    int GetEmitPointCount() override { return SaturatingProduct(m_ParticlesPerFrame, m_WorkingSegment); }
    // Appended after CreatePropertyDialog in this class's table.
    virtual float GetRadius() { return m_Radius; }

    enum : u16 { kSetSegment = 1, kCenterOnWhenPositive = 2, kSpaceOnWhenPositive = 3 };
    void OnValueSet(u16 effect);

    i32 m_RandomCenterPos = 0;  // 0 or 1
    i32 m_ParticlesPerFrame = 0;
    i32 m_RandomSpace = 0;      // 0 or 1
    float m_SpaceXRange = 0, m_SpaceYRange = 0, m_SpaceZRange = 0;  // random box around each point
    float m_VerticalSpeed = 0;  // frame fractions per second
    float m_RotateXAngle = 0, m_RotateYAngle = 0, m_RotateZAngle = 0;  // degrees
    // Rotation centre; YCenter is also the line about which heights are
    // corrected for the aspect factor.
    float m_XCenter = 0.5f, m_YCenter = 0, m_ZCenter = 0;

protected:
    // The vertical drift of the centre (replaced by a position track's y).
    void DriftCurrentPos(int time);
};
