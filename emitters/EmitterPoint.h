// The point emitter: every particle starts at the working centre; directions
// spread around EmitAngle, at random or stepping through the range.
#pragma once

#include "ShapeEmitter.h"

class CEmitterPoint : public TEmitterKind<CEmitterPoint, CShapeEmitter> {
public:
    CEmitterPoint(const WCHAR* name, IEffectHost* host);
    static constexpr const char* GetClassTypeName() { return "Point"; }
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    static const SettingsTable<CEmitterPoint>& Settings();
    static const TrackTable<CEmitterPoint>& Tracks();
    // Without "EmitterAttribExt" a load keeps the current values.
    static constexpr bool kKeepValuesWithoutElement = true;

    void GetEmitPosition(int index, float* x, float* y, float* z) override;
    void GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) override;

    i32 m_IsSequential = 0;
    i32 m_Segment = 10;  // direction steps of the sequential mode
};
