/*
 * Emits from points spread along an arc around the emitter's current position. The points are kept
 * as offsets, so moving the emitter needs no new ring; GetEmitPosition just looks one up and adds
 * the position. Changes to the radius, segment count, angle or range, whether from settings or
 * tracks, lead back to BuildRing.
 */
#include "EmitterCircle.h"

#include <new>

#include "DlgEmitterCircle.h"
#include "HostFactors.h"
#include "Vector.h"

CEmitterCircle::CEmitterCircle(const WCHAR* name, IEffectHost* host)
    : TEmitterKind(name, GetClassTypeName(), host) {
    PutDefaults();
}

const SettingsTable<CEmitterCircle>& CEmitterCircle::Settings() {
    using K = CEmitterCircle;
    using S = CSegmentEmitter;
    static const Setting<K> rows[] = {
        FloatSetting<K>("Radius", &S::m_Radius, 0.3f).Flags(kSettingDefaultDirect).Effect(kRebuild),
        SwitchSetting<K>("IsEdgeOnly", &S::m_IsEdgeOnly, 1).Flags(kSettingNoGet).Effect(kRebuildWhenOn),
        SwitchSetting<K>("IsSequential", &S::m_IsSequential, 0).Flags(kSettingNoGet),
        CountSetting<K>("Segment", &S::m_Segment, 1.0f).Flags(kSettingDefaultDirect).Effect(kSetSegment),
        CurrentPosRow<K>("CurrentPosX", &CShapeEmitter::m_CurrentPosX),
        CurrentPosRow<K>("CurrentPosY", &CShapeEmitter::m_CurrentPosY),
        CurrentPosRow<K>("CurrentPosZ", &CShapeEmitter::m_CurrentPosZ),
    };
    static const SettingsTable<K> table(rows);
    return table;
}

const TrackTable<CEmitterCircle>& CEmitterCircle::Tracks() { return SegmentTracks<CEmitterCircle>(); }

void CEmitterCircle::OnValueSet(u16 effect) {
    // The ring is built from m_WorkingSegment, so the new count must be copied before BuildRing
    // runs.
    if (effect == kSetSegment) m_WorkingSegment = m_Segment;
    if (effect == kRebuild || effect == kSetSegment || (effect == kRebuildWhenOn && m_IsEdgeOnly != 0)) BuildRing();
}

void CEmitterCircle::OnBaseValueSet(const char* name) {
    static const char* const kRebuildNames[] = {"PosX", "PosY", "EmitAngle", "EmitRange"};
    for (const char* n : kRebuildNames)
        if (std::strcmp(name, n) == 0) BuildRing();
}

// A segment count of zero leaves the ring empty and never reaches the division.
void CEmitterCircle::BuildRing() {
    m_RingPoints.clear();
    const float n = static_cast<float>(m_WorkingSegment);
    for (int i = 0; i < m_WorkingSegment; ++i) {
        // The arc spans twice m_EmitRange in degrees and leaves out its end, so a full circle does
        // not repeat its first point. Four segments with a range of 180 give 0, 90, 180 and 270
        // degrees.
        float angle = DegToRad(static_cast<float>(i) / n * 2.0f * m_EmitRange);
        float d[3];
        DirectionFromAngles(m_EmitAngle, angle, d);
        float y = d[1] * AspectFactor(m_host, 2);
        m_RingPoints.push_back({m_Radius * d[0], m_Radius * y});
    }
}

void CEmitterCircle::Update(int time) {
    // Tracks come first, so the ring already matches this time's values when the base update runs.
    if (UpdateTracksAndHostValues(time)) BuildRing();
    CEmitter::Update(time);
}

void CEmitterCircle::GetEmitPosition(int index, float* x, float* y, float* z) {
    *z = m_CurrentPosZ;
    // The empty test keeps WrapIndex from being called with a size of zero.
    if (m_IsEdgeOnly && !m_RingPoints.empty()) {
        const RingPoint& p = m_RingPoints[WrapIndex(index, static_cast<int>(m_RingPoints.size()))];
        *x = m_CurrentPosX + p.x;
        *y = m_CurrentPosY + p.y;
    } else {
        *x = m_CurrentPosX + m_Radius;
        *y = m_CurrentPosY + m_Radius;
    }
}

void CEmitterCircle::GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) {
    static const EmitDirectionRule rule = {EmitDirectionRule::Angles, 3.1416f, true, false};
    // Passes the same segment count the ring was built with, which keeps directions in step with
    // positions for an index.
    EmitPatternDirection(*this, rule, index, m_IsEdgeOnly != 0, m_WorkingSegment, dx, dy, dz, w);
}

CDialog* CEmitterCircle::CreatePropertyDialog(CWnd* hostWindow) {
    // Returns null when memory runs out, so the caller has to check.
    return new (std::nothrow) CDlgEmitterCircle(hostWindow, this, nullptr);
}
