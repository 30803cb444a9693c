// What the shape emitters share.
//
// TEmitterKind<Kind, Base> is the glue between CEmitter and one kind: it walks
// the kind's settings table (Kind::Settings()) for SetValue, GetValue, the
// constructor defaults and the "EmitterAttribExt" element, the kind's track
// table (Kind::Tracks(), where the kind has one) for the key operations and
// the track elements, and makes the kind's Clone. A kind supplies only its
// tables, its geometry and the side effects of its values, through these
// hooks (each optional, found by name on Kind):
//     void OnValueSet(u16 effect);           after a kind row with that effect code is stored
//     void OnBaseValueSet(const char* name); after the base took one of its names
//     void SaveOwnElements(IXMLDOMNode*);    after "EmitterAttribExt", before the tracks
//     void LoadOwnElements(IXMLDOMNode*);    the same on loading
//     static constexpr bool kKeepValuesWithoutElement: a missing "EmitterAttribExt"
//         applies nothing (instead of every fallback)
//
// CShapeEmitter adds the working centre and the position tracks of every kind
// but the rectangle, with the track part of Update. CSegmentEmitter adds the
// ring settings, segment counts and segment-scale track of the circle, sphere
// and cylinder.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "Emitter.h"
#include "InterfaceGuard.h"
#include "KeyframeTrack.h"
#include "Numbers.h"
#include "SettingsTable.h"
#include "TrackTable.h"

// Segment counts are bounded, so that no settings document can ask for an
// unbounded point list.
constexpr i32 kMaxEmitSegments = 10000;

// index modulo n as a floor modulo: 0 .. n - 1 for every index (n > 0).
inline int WrapIndex(int index, int n) {
    int r = index % n;
    return r < 0 ? r + n : r;
}
// index divided by n, rounded down (n > 0); pairs with WrapIndex.
inline int FloorDiv(int index, int n) {
    int q = index / n;
    return (index % n < 0) ? q - 1 : q;
}
// A product of two counts, saturated to the int range.
inline int SaturatingProduct(int a, int b) { return Clamp32(static_cast<int64_t>(a) * b); }

// Degrees to radians with the constant a kind uses (3.1416 unless it says 3.14159).
inline float DegToRad(float degrees, float pi = 3.1416f) { return degrees / 180.0f * pi; }

// How a kind turns its emission angles into a direction (the common pattern
// of GetEmitDirection).
struct EmitDirectionRule {
    enum Routine : u8 {
        ByIs3D,  // DirectionFromAngles when the emitter is 3-D, else DirectionFromAnglesXY
        Angles,  // DirectionFromAngles
        XZ,      // DirectionFromAnglesXZ; dz is its z, no separate depth call
    };
    Routine routine;
    float pi;               // constant of the first angle's conversion
    bool aspectSequential;  // dy x the host's aspect factor in the sequential mode
    bool aspectRandom;      // and in the random mode
};

// The common direction pattern: sequential over n (index modulo n, n > 0) or
// one random draw; w = 1.0 when given.
void EmitPatternDirection(CEmitter& emitter, const EmitDirectionRule& rule, int index, bool sequential,
                          int n, float* dx, float* dy, float* dz, float* w);

// The random pattern without aspect factor that the rectangle and mask kinds use.
inline void EmitPlainRandomDirection(CEmitter& emitter, float* dx, float* dy, float* dz, float* w) {
    static const EmitDirectionRule rule = {EmitDirectionRule::ByIs3D, 3.1416f, false, false};
    EmitPatternDirection(emitter, rule, 0, false, 1, dx, dy, dz, w);
}

// GetValue-only rows answering the working centre.
template <class C, class B>
constexpr Setting<C> CurrentPosRow(const char* name, float B::*member) {
    return Setting<C>(FloatSetting<B>(name, member, 0.0f).Flags(kSettingNoSet | kSettingNoSave));
}

class CShapeEmitter : public CEmitter {
public:
    CShapeEmitter(const WCHAR* name, const char* type, IEffectHost* host);
    CShapeEmitter(const CShapeEmitter& other) = default;

    // The track steps, then the base Update.
    void Update(int time) override;

    // The working centre: PosX, PosY, PosZ moved by the position tracks.
    float m_CurrentPosX = 0, m_CurrentPosY = 0, m_CurrentPosZ = 0;
    // "LK-Position" (offsets of PosX, PosY) and "LK-PositionZ" (offset of PosZ).
    // A kind with a position track of another type keeps its own and names it
    // in its track table; the track step finds the tracks by name.
    CKeyframeTrackFloat2Curve m_PositionTrack;
    CKeyframeTrackFloat m_PositionZTrack;

protected:
    // The track step of Update: the timeline length (the track duration, else
    // the effect duration), CurrentPos from the base position, DriftCurrentPos,
    // then the position tracks at u = t / length. Answers false (u untouched)
    // when the timeline has no length.
    bool UpdateCurrentPos(int time, float* u) { return UpdateCurrentPos(time, TimelineLength(), u); }
    // The same with the timeline length already asked of the host.
    bool UpdateCurrentPos(int time, int length, float* u);
    // The track duration, else the effect duration.
    int TimelineLength();
    // The steps a kind adds to the track step, as plain functions (none by
    // default): between resetting CurrentPos and applying the tracks (the
    // cylinder's drift), and after the position tracks with the same u (the
    // segment scale).
    void (*m_driftCurrentPos)(CShapeEmitter&, int time) = nullptr;
    void (*m_applyTimelineTracks)(CShapeEmitter&, float u) = nullptr;
};

class CSegmentEmitter : public CShapeEmitter {
public:
    CSegmentEmitter(const WCHAR* name, const char* type, IEffectHost* host);
    CSegmentEmitter(const CSegmentEmitter& other) = default;

    i32 m_IsEdgeOnly = 1;
    i32 m_IsSequential = 0;
    float m_Radius = 0.3f;
    i32 m_Segment = 1;         // as set
    i32 m_WorkingSegment = 1;  // in use: Segment x "LK-SegmentScale"
    CKeyframeTrackFloat m_SegmentScaleTrack;

    // Frame size and aspect pair as last seen (circle and sphere).
    i32 m_LastFrameWidth = 0, m_LastFrameHeight = 0, m_LastAspectX = 0, m_LastAspectY = 0;

protected:
    // The track step of Update and the host-value check (circle and sphere):
    // true when the frame size, the aspect pair or WorkingSegment changed.
    bool UpdateTracksAndHostValues(int time);
    // WorkingSegment from the segment-scale track at u; true when it changed.
    bool ApplySegmentScale(float u);
    // Asks the host for the frame size and aspect pair and stores them; true
    // when any of the four changed.
    bool CheckHostValues();

private:
    // Set by ApplyTimelineTracks when the track changed WorkingSegment.
    bool m_segmentChanged = false;
};

// The track tables the kinds share: position and depth, and with the segment
// scale (each kind's Tracks() answers one of them).
template <class K>
const TrackTable<K>& PositionTracks() {
    static const TrackSlot<K> slots[] = {
        CurveTrack<K>("LK-Position", &CShapeEmitter::m_PositionTrack),
        FloatTrack<K>("LK-PositionZ", &CShapeEmitter::m_PositionZTrack),
    };
    static const TrackTable<K> table(slots);
    return table;
}
// depthFlags: the cylinder's depth track is not keyable.
template <class K, u16 depthFlags = 0>
const TrackTable<K>& SegmentTracks() {
    static const TrackSlot<K> slots[] = {
        CurveTrack<K>("LK-Position", &CShapeEmitter::m_PositionTrack),
        FloatTrack<K>("LK-PositionZ", &CShapeEmitter::m_PositionZTrack).Flags(depthFlags),
        // GetKeyAtTime answers its value at that time (whenever it has keys).
        FloatTrack<K>("LK-SegmentScale", &CSegmentEmitter::m_SegmentScaleTrack).Flags(kTrackKeyAtTimeEvaluates),
    };
    static const TrackTable<K> table(slots);
    return table;
}

template <class Kind, class Base>
class TEmitterKind : public Base {
public:
    template <class... Args>
    explicit TEmitterKind(Args&&... args) : Base(std::forward<Args>(args)...) {
        this->template UseKindTracks<TEmitterKind>();
    }
    TEmitterKind(const TEmitterKind& other) = default;

    BOOL SetValue(const char* name, const void* value) override {
        if (!name || !value) return 0;
        if (CEmitter::SetValue(name, value)) {
            Self().OnBaseValueSet(name);
            return 1;
        }
        const Setting<Kind>* row = Kind::Settings().Set(Self(), name, value, this->m_host);
        if (!row) return 0;
        if (row->kind == SettingKind::Count) {
            i32& count = Self().*(row->i);
            if (count > kMaxEmitSegments) count = kMaxEmitSegments;
        }
        Self().OnValueSet(row->effect);
        if (this->m_host) this->m_host->NotifyChanged(1);
        return 1;
    }

    BOOL GetValue(const char* name, void* out, int outSize) override {
        if (!name || !out) return 0;
        if (CEmitter::GetValue(name, out, outSize)) return 1;
        return Kind::Settings().Get(Self(), name, out) ? 1 : 0;
    }

    BOOL SaveSettings(IXMLDOMNode* node) override {
        CEmitter::SaveSettings(node);
        Kind::Settings().SaveElement(Self(), node, "EmitterAttribExt");
        Self().SaveOwnElements(node);
        if constexpr (HasTracks()) Kind::Tracks().Save(Self(), node);
        return 1;
    }

    BOOL LoadSettings(IXMLDOMNode* node) override {
        CEmitter::LoadSettings(node);
        std::vector<SettingValue> values;
        std::vector<bool> present;
        bool found = Kind::Settings().LoadElement(node, "EmitterAttribExt", values, present);
        if (found || !KeepsValuesWithoutElement())
            Kind::Settings().Apply(values, [this](const char* n, const void* v) { this->SetValue(n, v); });
        Self().LoadOwnElements(node);
        if constexpr (HasTracks()) Kind::Tracks().Load(Self(), node);
        return 1;
    }

    IEmitter2* Clone() override {
        Kind* copy = NewGuardedEmitter<Kind>(Self());
        if (!copy) return nullptr;
        if constexpr (HasTracks()) Kind::Tracks().SetOwner(*copy);
        copy->CloneParticleFactories(this);
        return copy;
    }

    TrackRef FindTrack(const char* name) {
        if constexpr (HasTracks())
            return Kind::Tracks().Find(Self(), name);
        else
            return TrackRef();
    }

protected:
    // Default hooks; a kind hides the ones it needs.
    void OnValueSet(u16 effect) { (void)effect; }
    void OnBaseValueSet(const char* name) { (void)name; }
    void SaveOwnElements(IXMLDOMNode* node) { (void)node; }
    void LoadOwnElements(IXMLDOMNode* node) { (void)node; }
    static constexpr bool kKeepValuesWithoutElement = false;

    // The kind's defaults: the direct ones stored, the others through its own
    // SetValue (which notifies). The kind's constructor calls it last.
    void PutDefaults() {
        Kind::Settings().PutDefaults(Self(), [this](const char* n, const void* v) { this->SetValue(n, v); },
                                     this->m_host);
    }

private:
    Kind& Self() { return static_cast<Kind&>(*this); }
    static constexpr bool KeepsValuesWithoutElement() { return Kind::kKeepValuesWithoutElement; }
    template <class K>
    static constexpr auto HasTracksOf(int) -> decltype(K::Tracks(), true) { return true; }
    template <class K>
    static constexpr bool HasTracksOf(...) { return false; }
    static constexpr bool HasTracks() { return HasTracksOf<Kind>(0); }
};
