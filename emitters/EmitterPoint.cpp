/*
 * Emits every particle from the working centre itself, so only the direction varies between
 * particles. GetEmitPosition copies CurrentPos, and GetEmitDirection hands the index, the
 * sequential switch and the segment count to the shared pattern code.
 */
#include "EmitterPoint.h"

#include <new>

#include "DlgEmitterPoint.h"

CEmitterPoint::CEmitterPoint(const WCHAR* name, IEffectHost* host)
    : TEmitterKind(name, GetClassTypeName(), host) {
    // Fills the fields from the defaults in the Settings table, so a default is changed there and
    // not here.
    PutDefaults();
}

const SettingsTable<CEmitterPoint>& CEmitterPoint::Settings() {
    using K = CEmitterPoint;
    static const Setting<K> rows[] = {
        SwitchSetting<K>("IsSequential", &K::m_IsSequential, 0).Flags(kSettingDefaultDirect),
        CountSetting<K>("Segment", &K::m_Segment, 10.0f).Flags(kSettingDefaultDirect),
        CurrentPosRow<K>("CurrentPosX", &CShapeEmitter::m_CurrentPosX),
        CurrentPosRow<K>("CurrentPosY", &CShapeEmitter::m_CurrentPosY),
        CurrentPosRow<K>("CurrentPosZ", &CShapeEmitter::m_CurrentPosZ),
    };
    static const SettingsTable<K> table(rows);
    return table;
}

const TrackTable<CEmitterPoint>& CEmitterPoint::Tracks() { return PositionTracks<CEmitterPoint>(); }

void CEmitterPoint::GetEmitPosition(int index, float* x, float* y, float* z) {
    (void)index;
    *x = m_CurrentPosX;
    *y = m_CurrentPosY;
    *z = m_CurrentPosZ;
}

void CEmitterPoint::GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) {
    static const EmitDirectionRule rule = {EmitDirectionRule::ByIs3D, 3.1416f, true, true};
    // m_Segment is passed directly; this kind keeps no working copy, so an edit counts from the
    // next particle.
    EmitPatternDirection(*this, rule, index, m_IsSequential != 0, m_Segment, dx, dy, dz, w);
}

CDialog* CEmitterPoint::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgEmitterPoint(hostWindow, this, nullptr);
}
