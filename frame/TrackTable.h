// Keyframe tracks by name.
//
// Every kind that owns keyframe tracks declares one table of them: the
// track's name, its type and the member that holds it. The base classes find
// a track by name through the kind's FindTrack (which walks this table) and
// implement the client interface's key operations (AddKey, GetKeyAtTime,
// ClearKeys, GetKeyCount, GetKeyByIndex, RemoveKeyByIndex, EvaluateTrack) and
// the track elements of the settings document once, over TrackRef.
//
// Usage in a kind:
//     const TrackTable<CEmitterPoint>& CEmitterPoint::Tracks() {
//         static const TrackSlot<CEmitterPoint> slots[] = {
//             CurveTrack("LK-Position", &CEmitterPoint::m_PositionTrack),
//             FloatTrack("LK-PositionZ", &CEmitterPoint::m_PositionZTrack),
//         };
//         static const TrackTable<CEmitterPoint> table(slots);
//         return table;
//     }
//     TrackRef CEmitterPoint::FindTrack(const char* name) { return Tracks().Find(*this, name); }
#pragma once

#include <cstddef>
#include <cstring>

#include "Types.h"

class IEffectHost;
class IEmitter2;
class IParticleFactory2;
class CKeyframeTrackFloat;
class CKeyframeTrackFloat2;
class CKeyframeTrackFloat2Curve;
class CKeyframeTrackFloat4;

enum class TrackType : u8 { Float, Float2, Float2Curve, Float4 };

// Slot flags.
enum : u16 {
    kTrackNoKeyOps = 1 << 0,  // evaluated, but not reachable by the client's key operations
    kTrackNoSave = 1 << 1,    // not written to or read from the settings document
    kTrackKeyAtTimeEvaluates = 1 << 2,  // GetKeyAtTime answers the track's value at any time it has keys
};

// One track of one object.
struct TrackRef {
    TrackType type = TrackType::Float;
    u16 flags = 0;
    void* track = nullptr;
    explicit operator bool() const { return track != nullptr; }
};

// Operations on any track. Values are arrays of floats: 1 (Float), 2
// (Float2), 6 (Float2Curve: x, y, X, Y, X2, Y2) or 4 (Float4).
namespace Tracks {
int ValueFloats(TrackType type);
// Inserts (time, value) unless a key has exactly that time; true when inserted.
bool InsertKey(const TrackRef& t, float time, const void* value);
// The value of the key at exactly time; false when there is none.
bool KeyAtTime(const TrackRef& t, float time, void* value);
void Clear(const TrackRef& t);
int Count(const TrackRef& t);
// The index-th key in ascending time; false when index is out of range.
bool KeyByIndex(const TrackRef& t, int index, float* time, void* value);
bool RemoveByIndex(const TrackRef& t, int index);
// Evaluates at time into out (ValueFloats floats); false without keys.
bool Evaluate(const TrackRef& t, float time, void* out);
void Save(const TrackRef& t, IXMLDOMNode* node, const char* name);
int Load(const TrackRef& t, IXMLDOMNode* node, const char* name);
// Names the object that holds the track as its owner (after a copy).
void SetOwner(const TrackRef& t, IEmitter2* owner);
void SetOwner(const TrackRef& t, IParticleFactory2* owner);
}  // namespace Tracks

// The client interface's key operations, written once for emitters and
// factories over the track their FindTrack answers. Null arguments, an empty
// ref and indices out of range answer 0; every accepted change notifies the
// host (1).
namespace KeyOps {
// The ref, or an empty one for a track flagged kTrackNoKeyOps.
TrackRef Reachable(const TrackRef& t);
// Inserts the key unless its time exists; notifies and answers 1 either way.
BOOL Add(const TrackRef& t, float time, const void* value, IEffectHost* host);
BOOL AtTime(const TrackRef& t, float time, void* value);
BOOL Clear(const TrackRef& t, IEffectHost* host);
int Count(const TrackRef& t);
BOOL ByIndex(const TrackRef& t, int index, float* time, void* value);
// count is the owner's own key count of the track (its GetKeyCount).
BOOL Remove(const TrackRef& t, int index, int count, IEffectHost* host);
BOOL Evaluate(const TrackRef& t, float time, void* out);
}  // namespace KeyOps

template <class C>
struct TrackSlot {
    const char* name;
    TrackType type;
    u16 flags;
    CKeyframeTrackFloat C::*t1;
    CKeyframeTrackFloat2 C::*t2;
    CKeyframeTrackFloat2Curve C::*tc;
    CKeyframeTrackFloat4 C::*t4;

    constexpr TrackSlot(const char* n, TrackType t, CKeyframeTrackFloat C::*a, CKeyframeTrackFloat2 C::*b,
                        CKeyframeTrackFloat2Curve C::*c, CKeyframeTrackFloat4 C::*d)
        : name(n), type(t), flags(0), t1(a), t2(b), tc(c), t4(d) {}
    // A slot built on a base class's members serves a derived class's table.
    template <class B>
    constexpr TrackSlot(const TrackSlot<B>& o)
        : name(o.name), type(o.type), flags(o.flags), t1(o.t1), t2(o.t2), tc(o.tc), t4(o.t4) {}

    constexpr TrackSlot Flags(u16 more) const {
        TrackSlot s = *this;
        s.flags = static_cast<u16>(s.flags | more);
        return s;
    }
    TrackRef Resolve(C& obj) const {
        TrackRef r;
        r.type = type;
        r.flags = flags;
        switch (type) {
            case TrackType::Float: r.track = &(obj.*t1); break;
            case TrackType::Float2: r.track = &(obj.*t2); break;
            case TrackType::Float2Curve: r.track = &(obj.*tc); break;
            case TrackType::Float4: r.track = &(obj.*t4); break;
        }
        return r;
    }
};

template <class C>
constexpr TrackSlot<C> FloatTrack(const char* name, CKeyframeTrackFloat C::*m) {
    return TrackSlot<C>(name, TrackType::Float, m, nullptr, nullptr, nullptr);
}
template <class C>
constexpr TrackSlot<C> Float2Track(const char* name, CKeyframeTrackFloat2 C::*m) {
    return TrackSlot<C>(name, TrackType::Float2, nullptr, m, nullptr, nullptr);
}
template <class C>
constexpr TrackSlot<C> CurveTrack(const char* name, CKeyframeTrackFloat2Curve C::*m) {
    return TrackSlot<C>(name, TrackType::Float2Curve, nullptr, nullptr, m, nullptr);
}
template <class C>
constexpr TrackSlot<C> Float4Track(const char* name, CKeyframeTrackFloat4 C::*m) {
    return TrackSlot<C>(name, TrackType::Float4, nullptr, nullptr, nullptr, m);
}

template <class C>
class TrackTable {
public:
    template <size_t N>
    explicit TrackTable(const TrackSlot<C> (&slots)[N]) : slots_(slots), count_(N) {}

    size_t Count() const { return count_; }
    const TrackSlot<C>& Slot(size_t index) const { return slots_[index]; }
    int IndexOf(const char* name) const {
        if (!name) return -1;
        for (size_t k = 0; k < count_; ++k)
            if (std::strcmp(slots_[k].name, name) == 0) return static_cast<int>(k);
        return -1;
    }
    // The named track of obj, or an empty ref.
    TrackRef Find(C& obj, const char* name) const {
        int k = IndexOf(name);
        return k < 0 ? TrackRef() : slots_[k].Resolve(obj);
    }
    // Writes every saved track under node, one element per key, in slot order.
    void Save(C& obj, IXMLDOMNode* node) const {
        for (size_t k = 0; k < count_; ++k)
            if (!(slots_[k].flags & kTrackNoSave)) Tracks::Save(slots_[k].Resolve(obj), node, slots_[k].name);
    }
    // Loads every saved track from node in slot order; counts (optional,
    // Count() entries) receives each track's element count. Answers the sum.
    int Load(C& obj, IXMLDOMNode* node, int* counts = nullptr) const {
        int total = 0;
        for (size_t k = 0; k < count_; ++k) {
            int n = 0;
            if (!(slots_[k].flags & kTrackNoSave)) n = Tracks::Load(slots_[k].Resolve(obj), node, slots_[k].name);
            if (counts) counts[k] = n;
            total += n;
        }
        return total;
    }
    // Makes obj the owner of every track (copy constructors call it); obj is
    // an emitter or a factory.
    void SetOwner(C& obj) const {
        for (size_t k = 0; k < count_; ++k) Tracks::SetOwner(slots_[k].Resolve(obj), &obj);
    }

private:
    const TrackSlot<C>* slots_;
    size_t count_;
};
