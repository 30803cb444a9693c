/*
 * Builds a grid of points ring by ring and emits from it by index, aiming each particle with the
 * same angle formulas that place the points. Setting hooks rebuild the grid at once; Update
 * rebuilds it when the working centre, working segment count, frame size or aspect pair changed,
 * and on each call while a random centre is on. Directions draw their own jitter, so they match
 * the stored points exactly only when both random ranges are 0.
 */
#include "EmitterSphere.h"

#include <new>

#include "DlgEmitterSphere.h"
#include "HostFactors.h"
#include "Vector.h"

CEmitterSphere::CEmitterSphere(const WCHAR* name, IEffectHost* host)
    : TEmitterKind(name, GetClassTypeName(), host) {
    // The IsEdgeOnly default goes through SetValue and so builds the first grid.
    PutDefaults();
}

const SettingsTable<CEmitterSphere>& CEmitterSphere::Settings() {
    using K = CEmitterSphere;
    using S = CSegmentEmitter;
    constexpr u16 D = kSettingDefaultDirect;
    static const Setting<K> rows[] = {
        FloatSetting<K>("Radius", &S::m_Radius, 0.3f).Flags(D).Effect(kRebuild),
        SwitchSetting<K>("RandomCenterPos", &K::m_RandomCenterPos, 0).Flags(D).Effect(kOnWhenPositive),
        SwitchSetting<K>("IsEdgeOnly", &S::m_IsEdgeOnly, 1).Flags(kSettingNoGet).Effect(kRebuildWhenOn),
        SwitchSetting<K>("IsSequential", &S::m_IsSequential, 0).Flags(kSettingNoGet),
        CountSetting<K>("Segment", &S::m_Segment, 1.0f).Flags(D).Effect(kSetSegment),
        FloatSetting<K>("HRandomRange", &K::m_HRandomRange, 0.0f).Flags(D).Effect(kRebuild),
        CountSetting<K>("VSegment", &K::m_VSegment, 1.0f).Flags(D).Effect(kRebuild),
        FloatSetting<K>("VStargAngle", &K::m_VStargAngle, 0.0f).Flags(D).Effect(kRebuild),
        FloatSetting<K>("VEmitRange", &K::m_VEmitRange, 180.0f).Flags(D).Effect(kRebuild),
        FloatSetting<K>("VRandomRange", &K::m_VRandomRange, 0.0f).Flags(D).Effect(kRebuild),
        FloatSetting<K>("HCenterStartPos", &K::m_HCenterStartPos, 0.0f).Flags(D).Effect(kRebuild),
        FloatSetting<K>("HCenterRange", &K::m_HCenterRange, 1.0f).Flags(D).Effect(kRebuild).Fallback(1.0f),
        FloatSetting<K>("VCenterStartPos", &K::m_VCenterStartPos, 0.0f).Flags(D).Effect(kRebuild),
        FloatSetting<K>("VCenterRange", &K::m_VCenterRange, 1.0f).Flags(D).Effect(kRebuild).Fallback(1.0f),
        CurrentPosRow<K>("CurrentPosX", &CShapeEmitter::m_CurrentPosX),
        CurrentPosRow<K>("CurrentPosY", &CShapeEmitter::m_CurrentPosY),
        CurrentPosRow<K>("CurrentPosZ", &CShapeEmitter::m_CurrentPosZ),
    };
    // Names each settable row once; the three CurrentPos rows are left out because they cannot be
    // set.
    static const char* const applyOrder[] = {
        "RandomCenterPos", "Radius",       "IsEdgeOnly",   "IsSequential",    "Segment",
        "VSegment",        "HRandomRange", "VRandomRange", "VStargAngle",     "VEmitRange",
        "HCenterStartPos", "HCenterRange", "VCenterStartPos", "VCenterRange",
    };
    static const SettingsTable<K> table(rows, applyOrder);
    return table;
}

const TrackTable<CEmitterSphere>& CEmitterSphere::Tracks() { return SegmentTracks<CEmitterSphere>(); }

void CEmitterSphere::OnValueSet(u16 effect) {
    switch (effect) {
        // No rebuild is needed to switch this on: Update rebuilds on each call while it is 1.
        case kOnWhenPositive: m_RandomCenterPos = m_RandomCenterPos > 0 ? 1 : 0; break;
        // The count goes back to the unscaled Segment; the next Update applies the segment-scale
        // track again.
        case kSetSegment: m_WorkingSegment = m_Segment; BuildPoints(); break;
        case kRebuild: BuildPoints(); break;
        case kRebuildWhenOn:
            if (m_IsEdgeOnly) BuildPoints();
            break;
        default: break;
    }
}

void CEmitterSphere::OnBaseValueSet(const char* name) {
    // The base class stores EmitRange and EmitAngle, but both are built into the grid. PosZ is not
    // listed: it reaches the grid through CurrentPosZ, which Update compares.
    static const char* const kRebuildNames[] = {"PosX", "PosY", "EmitRange", "EmitAngle"};
    for (const char* n : kRebuildNames)
        if (std::strcmp(name, n) == 0) BuildPoints();
}

int CEmitterSphere::GridRows() const {
    // The cap depends on the working segment count: with 10000 segments, 1048576 / 10000 leaves
    // 104 rows, so a VSegment of 200 gives 104 and one of 50 stays 50.
    int rows = kMaxSpherePoints / m_WorkingSegment;
    if (rows < 1) rows = 1;
    return m_VSegment < rows ? m_VSegment : rows;
}

void CEmitterSphere::BuildPoints() {
    const int n = m_WorkingSegment, rows = GridRows();
    const float nf = static_cast<float>(n), vf = static_cast<float>(rows);
    m_SpherePoints.clear();
    // Records CurrentPos even when a random centre replaces it below, because Update compares
    // against CurrentPos to detect movement.
    m_builtCenter[0] = m_CurrentPosX;
    m_builtCenter[1] = m_CurrentPosY;
    m_builtCenter[2] = m_CurrentPosZ;
    float cx = m_CurrentPosX, cy = m_CurrentPosY;
    const float cz = m_CurrentPosZ;
    // One draw per axis for the whole build, so all points share the centre. It replaces x and y
    // outright instead of offsetting them; z stays at CurrentPosZ.
    if (m_RandomCenterPos) {
        cx = m_host->GetRandomFloat() * m_HCenterRange + m_HCenterStartPos;
        cy = m_host->GetRandomFloat() * m_VCenterRange + m_VCenterStartPos;
    }
    m_SpherePoints.reserve(static_cast<size_t>(n) * rows);
    for (int j = 0; j < rows; ++j) {
        // Dividing by the row count stops the last ring one step short of the full span, so a full
        // turn does not repeat the first ring: 4 rows with VEmitRange 180 and start 0 give 0, 90,
        // 180 and 270 degrees. The jitter is drawn once per ring, which turns the ring as a whole.
        float v = static_cast<float>(j) / vf * 2.0f * m_VEmitRange + m_VStargAngle +
                  (m_host->GetRandomFloat() - 0.5f) * m_VRandomRange;
        v = DegToRad(v);
        for (int i = 0; i < n; ++i) {
            // The horizontal jitter is drawn for each point. With a range of 20, a draw of 0
            // shifts the angle by -10 degrees and 0.5 leaves it alone.
            float h = static_cast<float>(i) / nf * 2.0f * m_EmitRange +
                      (m_host->GetRandomFloat() - 0.5f) * m_HRandomRange;
            float d[3];
            DirectionFromAnglesXY(m_EmitAngle, DegToRad(h), d);
            float a = AspectFactor(m_host, 2);
            float px = m_Radius * d[0], pz = 0.0f;
            // The turn must come before the centre is added, or the points would circle the origin
            // instead of the centre. It mixes only x and z, so the aspect factor on y is
            // unaffected.
            Rotate2D(&px, &pz, v);
            m_SpherePoints.push_back({px + cx, m_Radius * d[1] * a + cy, pz + cz});
        }
    }
    m_EmitPointTotal = n * rows;
}

void CEmitterSphere::Update(int time) {
    // The track call stands first so that it runs even with a random centre; the other way round,
    // || would skip it and the tracks would stop moving.
    bool rebuild = UpdateTracksAndHostValues(time) || m_RandomCenterPos;
    rebuild = rebuild || m_CurrentPosX != m_builtCenter[0] || m_CurrentPosY != m_builtCenter[1] ||
              m_CurrentPosZ != m_builtCenter[2];
    // The grid is brought up to date before the base Update runs.
    if (rebuild) BuildPoints();
    CEmitter::Update(time);
}

void CEmitterSphere::GetEmitPosition(int index, float* x, float* y, float* z) {
    if (m_IsEdgeOnly && !m_SpherePoints.empty()) {
        const GridPoint& p = m_SpherePoints[WrapIndex(index, static_cast<int>(m_SpherePoints.size()))];
        *x = p.x;
        *y = p.y;
        *z = p.z;
    } else {
        *x = m_CurrentPosX + m_Radius;
        *y = m_CurrentPosY + m_Radius;
        *z = m_CurrentPosZ + m_Radius;
    }
}

void CEmitterSphere::GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) {
    float d[3];
    if (m_IsEdgeOnly) {
        const int n = m_WorkingSegment, rows = GridRows();
        // Splits the index as the grid is laid out: with 4 segments and 3 rows, index 6 is column
        // 2 of row 1. Index -1 gives column 3 of row 2, the same point 11 that GetEmitPosition
        // wraps to.
        float h = static_cast<float>(WrapIndex(index, n)) / static_cast<float>(n) * 2.0f * m_EmitRange +
                  (m_host->GetRandomFloat() - 0.5f) * m_HRandomRange;
        DirectionFromAnglesXY(m_EmitAngle, DegToRad(h), d);
        if (w) *w = 1.0f;
        float v = static_cast<float>(WrapIndex(FloorDiv(index, n), rows)) / static_cast<float>(rows) * 2.0f *
                      m_VEmitRange +
                  m_VStargAngle + (m_host->GetRandomFloat() - 0.5f) * m_VRandomRange;
        Rotate2D(&d[0], &d[2], DegToRad(v));
        *dx = d[0];
        *dy = d[1] * AspectFactor(m_host, 2);
        *dz = d[2];
        return;
    }
    // One draw drives both the main and the depth angle, so they move together: 0.75 gives o =
    // 0.5, half of each range. The two conversions use different values of pi.
    float o = 2.0f * m_host->GetRandomFloat() - 1.0f;
    DirectionFromAnglesXY(m_EmitAngle, DegToRad(o * m_EmitRange, 3.14159f), d);
    *dx = d[0];
    *dy = d[1];
    float depth[3];
    DirectionFromAnglesXY(m_EmitAngleZ, DegToRad(o * m_EmitRangeZ), depth);
    *dz = depth[0];
    if (w) *w = 1.0f;
}

CDialog* CEmitterSphere::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgEmitterSphere(hostWindow, this, nullptr);
}
