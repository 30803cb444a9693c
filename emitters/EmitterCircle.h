// The circle emitter: a ring of points around the working centre, stepped
// through in index order with each particle leaving along its point's angle;
// edge switch off, one point beside the centre and random directions.
#pragma once

#include <vector>

#include "ShapeEmitter.h"

class CEmitterCircle : public TEmitterKind<CEmitterCircle, CSegmentEmitter> {
public:
    struct RingPoint {
        float x, y;  // offsets from CurrentPos
    };

    CEmitterCircle(const WCHAR* name, IEffectHost* host);
    static constexpr const char* GetClassTypeName() { return "Circle"; }
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    static const SettingsTable<CEmitterCircle>& Settings();
    static const TrackTable<CEmitterCircle>& Tracks();

    void Update(int time) override;
    void GetEmitPosition(int index, float* x, float* y, float* z) override;
    void GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) override;

    enum : u16 { kRebuild = 1, kRebuildWhenOn = 2, kSetSegment = 3 };
    void OnValueSet(u16 effect);
    void OnBaseValueSet(const char* name);
    void BuildRing();

    std::vector<RingPoint> m_RingPoints;
};
