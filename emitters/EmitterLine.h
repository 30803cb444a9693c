// The line emitter: particles start on a polyline of points given relative to
// the working centre, at random or walking it evenly in index order.
#pragma once

#include <vector>

#include "ShapeEmitter.h"

class CEmitterLine : public TEmitterKind<CEmitterLine, CShapeEmitter> {
public:
    struct Point {
        float x, y, z;
    };

    CEmitterLine(const WCHAR* name, IEffectHost* host);
    static constexpr const char* GetClassTypeName() { return "Line"; }
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    static const SettingsTable<CEmitterLine>& Settings();
    static const TrackTable<CEmitterLine>& Tracks();
    // Without "EmitterAttribExt" a load keeps the current values.
    static constexpr bool kKeepValuesWithoutElement = true;

    BOOL SetData(const char* name, void* data) override;
    // Appends (x, y, z) without notifying the host.
    void AddPoint(float x, float y, float z) override;
    void GetEmitPosition(int index, float* x, float* y, float* z) override;
    void GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) override;

    // One "Point" element per point, after "EmitterAttribExt"; loading
    // replaces the list.
    void SaveOwnElements(IXMLDOMNode* node);
    void LoadOwnElements(IXMLDOMNode* node);

    i32 m_IsSequential = 0;
    i32 m_Segment = 10;  // steps per polyline segment in the sequential mode
    std::vector<Point> m_Points;
};
