/*
 * Places particles on a ring in the x-z plane, turns the ring about a rotation centre and scatters
 * the result. Settings land in the fields, OnValueSet brings three of them into the form the
 * emission code reads, and DriftCurrentPos moves the working centre's height. GetEmitPosition then
 * runs from centre to ring point, turns and scatter, while GetEmitDirection leaves the direction
 * to the shared pattern code. Both divide the ring by m_WorkingSegment, not m_Segment, so the two
 * counts must be kept in step.
 */
#include "EmitterCylinder.h"

#include <new>

#include "DlgEmitterCylinder.h"
#include "HostFactors.h"
#include "Vector.h"

CEmitterCylinder::CEmitterCylinder(const WCHAR* name, IEffectHost* host)
    : TEmitterKind(name, GetClassTypeName(), host) {
    // The drift method is protected, so it is handed to the base as a callback. The downcast holds
    // because the callback is stored in the cylinder it will be called with.
    m_driftCurrentPos = [](CShapeEmitter& e, int time) { static_cast<CEmitterCylinder&>(e).DriftCurrentPos(time); };
    PutDefaults();
}

const SettingsTable<CEmitterCylinder>& CEmitterCylinder::Settings() {
    using K = CEmitterCylinder;
    using S = CSegmentEmitter;
    constexpr u16 D = kSettingDefaultDirect;
    static const Setting<K> rows[] = {
        FloatSetting<K>("Radius", &S::m_Radius, 0.3f).Flags(D),
        SwitchSetting<K>("RandomCenterPos", &K::m_RandomCenterPos, 0).Flags(D).Effect(kCenterOnWhenPositive),
        SwitchSetting<K>("IsEdgeOnly", &S::m_IsEdgeOnly, 1),
        SwitchSetting<K>("IsSequential", &S::m_IsSequential, 0).Flags(kSettingNoGet),
        CountSetting<K>("Segment", &S::m_Segment, 1.0f).Flags(D).Effect(kSetSegment),
        RawIntSetting<K>("ParticlesPerFrame", &K::m_ParticlesPerFrame, 0),
        SwitchSetting<K>("RandomSpace", &K::m_RandomSpace, 0).Flags(D | kSettingNoGet).Effect(kSpaceOnWhenPositive),
        FloatSetting<K>("SpaceXRange", &K::m_SpaceXRange, 0.0f).Flags(D),
        FloatSetting<K>("SpaceYRange", &K::m_SpaceYRange, 0.0f).Flags(D),
        FloatSetting<K>("SpaceZRange", &K::m_SpaceZRange, 0.0f).Flags(D),
        FloatSetting<K>("VerticalSpeed", &K::m_VerticalSpeed, 0.0f).Flags(D),
        FloatSetting<K>("RotateXAngle", &K::m_RotateXAngle, 0.0f).Flags(D),
        FloatSetting<K>("RotateYAngle", &K::m_RotateYAngle, 0.0f).Flags(D),
        FloatSetting<K>("RotateZAngle", &K::m_RotateZAngle, 0.0f).Flags(D),
        FloatSetting<K>("XCenter", &K::m_XCenter, 0.5f).Flags(D).Fallback(0.5f),
        FloatSetting<K>("YCenter", &K::m_YCenter, 0.0f).Flags(D).Fallback(0.5f),
        FloatSetting<K>("ZCenter", &K::m_ZCenter, 0.0f).Flags(D),
        CurrentPosRow<K>("CurrentPosX", &CShapeEmitter::m_CurrentPosX),
        CurrentPosRow<K>("CurrentPosY", &CShapeEmitter::m_CurrentPosY),
        CurrentPosRow<K>("CurrentPosZ", &CShapeEmitter::m_CurrentPosZ),
    };
    // This order differs from the rows: RandomCenterPos comes before Radius, and the three
    // CurrentPos rows are left out. A new setting needs its place here as well as in the rows.
    static const char* const applyOrder[] = {
        "RandomCenterPos", "Radius",        "IsEdgeOnly",   "IsSequential", "Segment",      "ParticlesPerFrame",
        "RandomSpace",     "SpaceXRange",   "SpaceYRange",  "SpaceZRange",  "VerticalSpeed", "RotateXAngle",
        "RotateYAngle",    "RotateZAngle",  "XCenter",      "YCenter",      "ZCenter",
    };
    static const SettingsTable<K> table(rows, applyOrder);
    return table;
}

// The depth track is not offered to the key operations. It is saved when it
// holds keys, so that a saved cylinder loads back with its depth track.
const TrackTable<CEmitterCylinder>& CEmitterCylinder::Tracks() {
    return SegmentTracks<CEmitterCylinder, kTrackNoKeyOps>();
}

void CEmitterCylinder::OnValueSet(u16 effect) {
    switch (effect) {
        // Ring positions, directions and GetEmitPointCount read the working copy, so a new Segment
        // has no effect on them until it is copied here.
        case kSetSegment: m_WorkingSegment = m_Segment; break;
        // Folds any number into a switch: 5 becomes 1, while 0 and -3 become 0.
        case kCenterOnWhenPositive: m_RandomCenterPos = m_RandomCenterPos > 0 ? 1 : 0; break;
        case kSpaceOnWhenPositive: m_RandomSpace = m_RandomSpace > 0 ? 1 : 0; break;
        default: break;
    }
}

void CEmitterCylinder::DriftCurrentPos(int time) {
    // Time is in milliseconds: at 500 with a speed of 0.2 the centre lies 0.1 from m_PosY.
    // Starting from m_PosY rather than the last height keeps repeated calls from adding up.
    if (m_VerticalSpeed != 0.0f) m_CurrentPosY = m_PosY + static_cast<float>(time) * m_VerticalSpeed / 1000.0f;
}

void CEmitterCylinder::GetEmitPosition(int index, float* x, float* y, float* z) {
    // With the edge switch off, index, turns and scatter play no part: each call answers the same
    // point, one radius from the centre along both x and z.
    if (!m_IsEdgeOnly) {
        *x = m_CurrentPosX + m_Radius;
        *y = m_CurrentPosY;
        *z = m_CurrentPosZ + m_Radius;
        return;
    }
    float cx = m_CurrentPosX, cy = m_CurrentPosY, cz = m_CurrentPosZ;
    // The three draws replace the working centre completely, so neither CurrentPos nor the
    // vertical drift affects this point.
    if (m_RandomCenterPos) {
        cx = m_host->GetRandomFloat();
        cy = m_host->GetRandomFloat();
        cz = m_host->GetRandomFloat();
    }
    const int n = m_WorkingSegment;
    // m_EmitRange is half the arc in degrees: with 180, index 1 of 4 gives 1/4 * 2 * 180 = 90. The
    // casts keep the division from truncating to 0.
    float angle = static_cast<float>(WrapIndex(index, n)) / static_cast<float>(n) * 2.0f * m_EmitRange;
    float d[3];
    DirectionFromAnglesXZ(m_EmitAngle, DegToRad(angle), d);
    float X = cx + m_Radius * d[0];
    float Z = cz + m_Radius * d[2];
    float a = AspectFactor(m_host, 2);
    // Only the centre's height offset is divided by the aspect factor; the radius term is added
    // unscaled. With a = 2, m_YCenter = 0 and cy = 0.5 the centre goes to 0.25 for the turns.
    float Y = m_YCenter + (cy - m_YCenter) / a + m_Radius * d[1];
    // Each turn works on the offsets from the rotation centre.
    auto turn = [](float* p, float* q, float pc, float qc, float degrees) {
        float dp = *p - pc, dq = *q - qc;
        Rotate2D(&dp, &dq, DegToRad(degrees));
        *p = pc + dp;
        *q = qc + dq;
    };
    // The order x, y, z matters, since each turn works on the coordinates the previous one left.
    if (m_RotateXAngle != 0.0f) turn(&Y, &Z, m_YCenter, m_ZCenter, m_RotateXAngle);
    if (m_RotateYAngle != 0.0f) turn(&X, &Z, m_XCenter, m_ZCenter, m_RotateYAngle);
    if (m_RotateZAngle != 0.0f) turn(&X, &Y, m_XCenter, m_YCenter, m_RotateZAngle);
    a = AspectFactor(m_host, 2);
    // Undoes the division above, so without turns the centre's height comes back unchanged. It
    // must follow the turns, which work in the corrected space.
    Y = (Y - m_YCenter) * a + m_YCenter;
    if (m_RandomSpace) {
        // The offset is centred on the point: a draw of 0.75 with a range of 0.2 shifts it by
        // 0.05. Coming last, the box is neither turned nor scaled by the aspect factor.
        X = X + (m_host->GetRandomFloat() - 0.5f) * m_SpaceXRange;
        Y = Y + (m_host->GetRandomFloat() - 0.5f) * m_SpaceYRange;
        Z = Z + (m_host->GetRandomFloat() - 0.5f) * m_SpaceZRange;
    }
    *x = X;
    *y = Y;
    *z = Z;
}

void CEmitterCylinder::GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) {
    static const EmitDirectionRule rule = {EmitDirectionRule::XZ, 3.1416f, false, false};
    // The edge switch, not m_IsSequential, goes in as the flag here, with the same segment count
    // that GetEmitPosition uses.
    EmitPatternDirection(*this, rule, index, m_IsEdgeOnly != 0, m_WorkingSegment, dx, dy, dz, w);
}

CDialog* CEmitterCylinder::CreatePropertyDialog(CWnd* hostWindow) {
    // A failed allocation yields null instead of an exception, so callers have to expect null.
    return new (std::nothrow) CDlgEmitterCylinder(hostWindow, this, nullptr);
}
