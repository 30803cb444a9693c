/*
 * Works out the centre and segment count that shape emitters place particles by, and turns an
 * index or a random draw into a direction. A track step resets the centre to the base position,
 * runs the drift hook, applies the position tracks, then runs the hook that scales the segments.
 * The segment emitter also remembers the host's frame size and aspect pair, so a kind can tell
 * when its points are stale.
 */
#include "ShapeEmitter.h"

#include "HostFactors.h"
#include "Numbers.h"
#include "Vector.h"

void EmitPatternDirection(CEmitter& emitter, const EmitDirectionRule& rule, int index, bool sequential,
                          int n, float* dx, float* dy, float* dz, float* w) {
    IEffectHost* host = emitter.GetHost();
    float offset, offsetZ;
    if (sequential) {
        // Sequential offsets run from 0 up to one step short of twice the range: with n = 4 and
        // EmitRange 90, index 5 wraps to 1 and gives 45 degrees.
        float f = static_cast<float>(WrapIndex(index, n)) / static_cast<float>(n);
        offset = f * 2.0f * emitter.m_EmitRange;
        offsetZ = f * 2.0f * emitter.m_EmitRangeZ;
    } else {
        float r = host->GetRandomFloat();
        // Random offsets lie on both sides of EmitAngle: a draw of 0.25 with EmitRange 90 gives
        // -45 degrees. The depth offset uses the same draw.
        offset = (2.0f * r - 1.0f) * emitter.m_EmitRange;
        offsetZ = (2.0f * r - 1.0f) * emitter.m_EmitRangeZ;
    }
    float d[3] = {0, 0, 0};
    float angle = DegToRad(offset, rule.pi);
    switch (rule.routine) {
        case EmitDirectionRule::ByIs3D:
            if (emitter.m_Is3D)
                DirectionFromAngles(emitter.m_EmitAngle, angle, d);
            else
                DirectionFromAnglesXY(emitter.m_EmitAngle, angle, d);
            break;
        case EmitDirectionRule::Angles: DirectionFromAngles(emitter.m_EmitAngle, angle, d); break;
        case EmitDirectionRule::XZ: DirectionFromAnglesXZ(emitter.m_EmitAngle, angle, d); break;
    }
    *dx = d[0];
    *dy = d[1];
    if (sequential ? rule.aspectSequential : rule.aspectRandom) *dy = d[1] * AspectFactor(host, 2);
    if (rule.routine == EmitDirectionRule::XZ) {
        *dz = d[2];
    } else {
        float depth[3];
        DirectionFromAngles(emitter.m_EmitAngleZ, DegToRad(offsetZ), depth);
        *dz = depth[0];
    }
    if (w) *w = 1.0f;
}

// ---------------------------------------------------------------------------

CShapeEmitter::CShapeEmitter(const WCHAR* name, const char* type, IEffectHost* host)
    : CEmitter(name, type, host), m_PositionTrack(1, this), m_PositionZTrack(1, this) {}

int CShapeEmitter::TimelineLength() {
    int d = m_host->GetTrackDurationMs();
    return d != 0 ? d : m_host->GetEffectDurationMs();
}

bool CShapeEmitter::UpdateCurrentPos(int time, int d, float* u) {
    // Starting from the base position each time keeps track offsets from adding up over updates.
    m_CurrentPosX = m_PosX;
    m_CurrentPosY = m_PosY;
    m_CurrentPosZ = m_PosZ;
    if (m_driftCurrentPos) m_driftCurrentPos(*this, time);
    // Without a length the tracks and the timeline hook are skipped, so WorkingSegment keeps its
    // last value.
    if (d <= 0) return false;
    *u = static_cast<float>(time) / static_cast<float>(d);
    float value[6] = {0, 0, 0, 0, 0, 0};
    TrackRef position = FindTrack("LK-Position");
    if (position && Tracks::Evaluate(position, *u, value)) {
        m_CurrentPosX = m_PosX + value[0];
        m_CurrentPosY = m_PosY + value[1];
    }
    TrackRef depth = FindTrack("LK-PositionZ");
    if (depth && Tracks::Evaluate(depth, *u, value)) m_CurrentPosZ = m_PosZ + value[0];
    if (m_applyTimelineTracks) m_applyTimelineTracks(*this, *u);
    return true;
}

void CShapeEmitter::Update(int time) {
    float u = 0;
    UpdateCurrentPos(time, &u);
    CEmitter::Update(time);
}

// ---------------------------------------------------------------------------

CSegmentEmitter::CSegmentEmitter(const WCHAR* name, const char* type, IEffectHost* host)
    : CShapeEmitter(name, type, host), m_SegmentScaleTrack(1, this) {
    // The function captures nothing and works on the emitter passed in, so a copied emitter that
    // inherits the pointer changes itself, not its source.
    m_applyTimelineTracks = [](CShapeEmitter& e, float u) {
        CSegmentEmitter& s = static_cast<CSegmentEmitter&>(e);
        s.m_segmentChanged = s.ApplySegmentScale(u);
    };
}

bool CSegmentEmitter::UpdateTracksAndHostValues(int time) {
    // Cleared first because the hook may not run; a leftover true would report a change again.
    m_segmentChanged = false;
    float u = 0;
    UpdateCurrentPos(time, &u);
    // Called on its own line so the stored host values are refreshed even when the segment count
    // changed too.
    bool hostChanged = CheckHostValues();
    return hostChanged || m_segmentChanged;
}

bool CSegmentEmitter::ApplySegmentScale(float u) {
    float scale = 1.0f;
    if (!m_SegmentScaleTrack.Evaluate(u, &scale)) return false;
    // Segment 10 at scale 2.5 works with 25; a scale of 0 still leaves 1, since the count is used
    // as a divisor.
    i32 working = FloatToInt(static_cast<float>(m_Segment) * scale);
    if (working < 1) working = 1;
    if (working > kMaxEmitSegments) working = kMaxEmitSegments;
    bool changed = working != m_WorkingSegment;
    m_WorkingSegment = working;
    return changed;
}

bool CSegmentEmitter::CheckHostValues() {
    u32 width = 0, height = 0;
    int ax = 0, ay = 0;
    m_host->GetFrameSize(&width, &height);
    m_host->GetAspectRatio(&ax, &ay);
    // The stored values start at 0, so the first check reports a change unless the host answers
    // all zeros.
    bool changed = static_cast<i32>(width) != m_LastFrameWidth || static_cast<i32>(height) != m_LastFrameHeight ||
                   ax != m_LastAspectX || ay != m_LastAspectY;
    m_LastFrameWidth = static_cast<i32>(width);
    m_LastFrameHeight = static_cast<i32>(height);
    m_LastAspectX = ax;
    m_LastAspectY = ay;
    return changed;
}
