// The sphere emitter: a grid of points on a sphere around the working centre
// (or a random centre): rings of points stepping round a horizontal angle,
// each ring turned about the vertical axis by a vertical angle, both with a
// random jitter. One emission step covers the whole grid.
#pragma once

#include <vector>

#include "ShapeEmitter.h"

class CEmitterSphere : public TEmitterKind<CEmitterSphere, CSegmentEmitter> {
public:
    struct GridPoint {
        float x, y, z;  // absolute emission point
    };

    CEmitterSphere(const WCHAR* name, IEffectHost* host);
    static constexpr const char* GetClassTypeName() { return "Sphere"; }
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    static const SettingsTable<CEmitterSphere>& Settings();
    static const TrackTable<CEmitterSphere>& Tracks();

    void Update(int time) override;
    void GetEmitPosition(int index, float* x, float* y, float* z) override;
    void GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) override;
    int GetParticlesPerFrame() override { return m_EmitPointTotal; }
    int GetEmitPointCount() override { return m_EmitPointTotal; }

    enum : u16 { kRebuild = 1, kRebuildWhenOn = 2, kSetSegment = 3, kOnWhenPositive = 4 };
    void OnValueSet(u16 effect);
    void OnBaseValueSet(const char* name);
    // Rows of the grid in use: "VSegment", fewer when the grid would exceed
    // kMaxSpherePoints.
    int GridRows() const;
    void BuildPoints();

    static constexpr int kMaxSpherePoints = 1 << 20;

    i32 m_RandomCenterPos = 0;  // 0 or 1
    std::vector<GridPoint> m_SpherePoints;
    i32 m_VSegment = 1;         // rings
    float m_VStargAngle = 0;    // degrees: the first vertical angle
    float m_VEmitRange = 180;   // degrees: half the vertical span
    float m_HRandomRange = 0;   // degrees: horizontal jitter width
    float m_VRandomRange = 0;   // degrees: vertical jitter width
    i32 m_EmitPointTotal = 1;   // points of the last build
    float m_HCenterStartPos = 0, m_HCenterRange = 1.0f;  // where a random centre is drawn
    float m_VCenterStartPos = 0, m_VCenterRange = 1.0f;

private:
    // CurrentPos at the last build.
    float m_builtCenter[3] = {0, 0, 0};
};
