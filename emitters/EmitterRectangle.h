// The rectangle emitter: particles start anywhere in a rectangle around the
// emitter's position or, edge-only, on points spaced along its four sides. It
// has no working centre and no tracks.
#pragma once

#include <vector>

#include "ShapeEmitter.h"

class CEmitterRectangle : public TEmitterKind<CEmitterRectangle, CEmitter> {
public:
    struct EdgePoint {
        float x, y;
    };

    CEmitterRectangle(const WCHAR* name, IEffectHost* host);
    static constexpr const char* GetClassTypeName() { return "Rectangle"; }
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    static const SettingsTable<CEmitterRectangle>& Settings();

    void GetEmitPosition(int index, float* x, float* y, float* z) override;
    void GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) override;

    enum : u16 { kRebuild = 1, kRebuildWhenOn = 2 };
    void OnValueSet(u16 effect);
    void OnBaseValueSet(const char* name);
    // From the top-left corner down the left side, along the bottom, up the
    // right side and back along the top, each corner once.
    void BuildEdgePoints();

    i32 m_IsEdgeOnly = 1;
    i32 m_IsSequential = 0;  // kept, saved and loaded; emission ignores it
    i32 m_XSegment = 1;      // edge points per horizontal side
    i32 m_YSegment = 1;      // per vertical side
    std::vector<EdgePoint> m_EdgePoints;
    float m_RectangleWidth = 0.5f;   // fraction of the frame width
    float m_RectangleHeight = 0.5f;  // fraction of the frame height
};
