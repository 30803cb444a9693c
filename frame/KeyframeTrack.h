// Keyframe tracks: ordered keys from a float time to a value, evaluated by
// linear interpolation (a cubic Bezier for the curve track), wrapping past the
// last key while looping, saved as one element per key.
//
// The four track classes share one template over their value; the abstract
// CKeyframeTrack offers every track's keys as float arrays, so that code
// which handles tracks by name needs no case per class.
#pragma once

#include <cstddef>
#include <map>

#include "Types.h"

class IXMLDOMNode;
class IEmitter2;
class IParticleFactory2;

struct KeyFloat2 {
    float x, y;
};
// A curve point and its two handles, all absolute positions.
struct KeyFloat2Curve {
    float x, y, X, Y, X2, Y2;
};
struct KeyFloat4 {
    float a, b, c, d;
};

// t wrapped by the last key time as "while (t > last) t -= last" in float
// would leave it, in bounded time. Times are left alone when last is not
// above 0 or either value is not finite. Where the subtraction would never
// end (t so large that subtracting last no longer changes it) the answer is
// the remainder of t / last, in (0, last].
float WrapKeyframeTime(float t, float last);

class CKeyframeTrack {
public:
    // ownerIsEmitter is 1 for a track of an emitter, 0 for one of a factory;
    // owner is the object's IEmitter2 or IParticleFactory2 (it receives
    // "EnableKeyframe" from the keyframe editors). Looping is on.
    explicit CKeyframeTrack(u8 ownerIsEmitter = 0);
    CKeyframeTrack(u8 ownerIsEmitter, IEmitter2* owner);
    CKeyframeTrack(u8 ownerIsEmitter, IParticleFactory2* owner);
    CKeyframeTrack(u8 ownerIsEmitter, std::nullptr_t);
    virtual ~CKeyframeTrack() = default;

    IEmitter2* GetOwnerEmitter() const;
    IParticleFactory2* GetOwnerFactory() const;
    void SetOwner(IEmitter2* emitter);
    void SetOwner(IParticleFactory2* factory);

    // Floats in a key's value and in an evaluated value.
    virtual int KeyFloats() const = 0;
    virtual int EvalFloats() const = 0;

    virtual size_t GetKeyCount() const = 0;
    // Inserts (time, value) unless a key has exactly that time; false when
    // nothing was inserted (the time exists or is NaN, or value is null).
    virtual bool AddKey(float time, const float* value) = 0;
    // The key at exactly time.
    virtual bool GetKeyAtTime(float time, float* value) const = 0;
    // The index-th key in ascending time; false for an index out of range.
    virtual bool GetKeyByIndex(int index, float* time, float* value) const = 0;
    virtual bool RemoveKeyByIndex(int index) = 0;
    virtual void ClearKeys() = 0;
    // False, and out untouched, when there are no keys.
    virtual bool EvaluateFloats(float t, float* out) const = 0;

    // Adds the keys stored in node's child elements called name (a time that
    // is already there keeps its value); answers how many such elements there
    // were.
    virtual int Load(IXMLDOMNode* node, const char* name) = 0;
    // One child element called name per key, in ascending time.
    virtual void Save(IXMLDOMNode* node, const char* name) const = 0;

    u8 ownerIsEmitter;
    void* owner;
    i32 loop;
};

template <class Value>
class CKeyframeTrackOf : public CKeyframeTrack {
public:
    typedef Value ValueType;
    typedef std::map<float, Value> KeyMap;

    using CKeyframeTrack::CKeyframeTrack;
    // A copy for the object that holds it.
    CKeyframeTrackOf(const CKeyframeTrackOf& other, IEmitter2* newOwner) : CKeyframeTrackOf(other) {
        SetOwner(newOwner);
    }
    CKeyframeTrackOf(const CKeyframeTrackOf& other, IParticleFactory2* newOwner) : CKeyframeTrackOf(other) {
        SetOwner(newOwner);
    }
    CKeyframeTrackOf(const CKeyframeTrackOf&) = default;
    CKeyframeTrackOf& operator=(const CKeyframeTrackOf&) = default;

    // The value at t; false when there are no keys.
    bool EvaluateValue(float t, Value* out) const;

    int KeyFloats() const override;
    int EvalFloats() const override;
    size_t GetKeyCount() const override { return keys.size(); }
    bool AddKey(float time, const float* value) override;
    bool GetKeyAtTime(float time, float* value) const override;
    bool GetKeyByIndex(int index, float* time, float* value) const override;
    bool RemoveKeyByIndex(int index) override;
    void ClearKeys() override { keys.clear(); }
    bool EvaluateFloats(float t, float* out) const override;
    int Load(IXMLDOMNode* node, const char* name) override;
    void Save(IXMLDOMNode* node, const char* name) const override;

    // Ascending by time; the keyframe editors and the owners edit it directly.
    KeyMap keys;
};

extern template class CKeyframeTrackOf<float>;
extern template class CKeyframeTrackOf<KeyFloat2>;
extern template class CKeyframeTrackOf<KeyFloat2Curve>;
extern template class CKeyframeTrackOf<KeyFloat4>;

class CKeyframeTrackFloat : public CKeyframeTrackOf<float> {
public:
    using CKeyframeTrackOf::CKeyframeTrackOf;
    bool Evaluate(float t, float* v) const { return EvaluateFloats(t, v); }
};

class CKeyframeTrackFloat2 : public CKeyframeTrackOf<KeyFloat2> {
public:
    using CKeyframeTrackOf::CKeyframeTrackOf;
    bool Evaluate(float t, float* x, float* y) const;
};

// Evaluates the point by a cubic Bezier between neighbouring keys, through
// the second handle of the earlier and the first handle of the later key.
class CKeyframeTrackFloat2Curve : public CKeyframeTrackOf<KeyFloat2Curve> {
public:
    using CKeyframeTrackOf::CKeyframeTrackOf;
    bool Evaluate(float t, float* x, float* y) const;
};

class CKeyframeTrackFloat4 : public CKeyframeTrackOf<KeyFloat4> {
public:
    using CKeyframeTrackOf::CKeyframeTrackOf;
    bool Evaluate(float t, float* a, float* b, float* c, float* d) const;
};
