/*
 * Stores animation curves as keys ordered by time and evaluates them at any moment, looping or
 * holding the end values. CKeyframeTrackOf does the work once for the four value types, and
 * KeyValue tells it how each type splits into floats, which attributes hold them and how two keys
 * blend. Callers that know only the base class pass plain float arrays; the typed Evaluate methods
 * at the end go through the same EvaluateFloats. Load and Save share the attribute names, and both
 * Load and AddKey pass a key through FiniteKey before it enters the map.
 */
#include "KeyframeTrack.h"

#include <climits>
#include <cmath>
#include <iterator>
#include <new>

#include "XmlDocument.h"

namespace {

// A key whose time or any value is not finite (inf, -inf or NaN, from a
// document or AddKey) is refused: it has no place in the order of keys, and
// no track hands such a number on to a kind.
bool FiniteKey(float time, const float* value, int floats) {
    if (!std::isfinite(time)) return false;
    for (int c = 0; c < floats; ++c)
        if (!std::isfinite(value[c])) return false;
    return true;
}

// What each value type is made of: its floats in key-element order, the
// attribute names they are saved under, and its interpolation.
template <class Value>
struct KeyValue;

// kFloats is how many floats a key stores and saves; kEvalFloats is how many of them, counted from
// the front, an evaluation hands out. Renaming an entry of kNames makes values saved under the old
// name unreadable.
template <>
struct KeyValue<float> {
    static constexpr int kFloats = 1, kEvalFloats = 1;
    static constexpr const char* kNames[kFloats] = {"C1"};
    static void Get(const float& v, float* f) { f[0] = v; }
    static void Set(float* v, const float* f) { *v = f[0]; }
    static void Interpolate(const float& a, const float& b, float u, float* out) { *out = (b - a) * u + a; }
};

template <>
struct KeyValue<KeyFloat2> {
    static constexpr int kFloats = 2, kEvalFloats = 2;
    static constexpr const char* kNames[kFloats] = {"C1", "C2"};
    static void Get(const KeyFloat2& v, float* f) {
        f[0] = v.x;
        f[1] = v.y;
    }
    static void Set(KeyFloat2* v, const float* f) { *v = {f[0], f[1]}; }
    static void Interpolate(const KeyFloat2& a, const KeyFloat2& b, float u, KeyFloat2* out) {
        out->x = (b.x - a.x) * u + a.x;
        out->y = (b.y - a.y) * u + a.y;
    }
};

template <>
struct KeyValue<KeyFloat2Curve> {
    // Six floats are stored but only the point (x, y) is a result. X, Y is the control point for
    // the segment that ends at this key, and X2, Y2 the one for the segment that starts here. Both
    // are absolute positions, not offsets from the key.
    static constexpr int kFloats = 6, kEvalFloats = 2;
    static constexpr const char* kNames[kFloats] = {"C1", "C2", "X", "Y", "X2", "Y2"};
    static void Get(const KeyFloat2Curve& v, float* f) {
        f[0] = v.x;
        f[1] = v.y;
        f[2] = v.X;
        f[3] = v.Y;
        f[4] = v.X2;
        f[5] = v.Y2;
    }
    static void Set(KeyFloat2Curve* v, const float* f) { *v = {f[0], f[1], f[2], f[3], f[4], f[5]}; }
    // The weights are taken in double from float products, as the curve
    // has always been evaluated.
    static void Interpolate(const KeyFloat2Curve& k0, const KeyFloat2Curve& k1, float u, KeyFloat2Curve* out) {
        // Cubic Bezier weights, with the time fraction u used directly as the curve parameter. At
        // u = 0.5 they are 0.125, 0.375, 0.375 and 0.125, so x values 0, 8, 8, 8 give 7.
        const double w = 1.0 - u;
        const double b0 = w * w * w;
        const double b1 = static_cast<double>(3.0f * u) * w * w;
        const double b2 = static_cast<double>(3.0f * u * u) * w;
        const double b3 = static_cast<double>(u * u * u);
        *out = k0;
        out->x = static_cast<float>(k0.x * b0 + k0.X2 * b1 + k1.X * b2 + k1.x * b3);
        out->y = static_cast<float>(k0.y * b0 + k0.Y2 * b1 + k1.Y * b2 + k1.y * b3);
    }
};

template <>
struct KeyValue<KeyFloat4> {
    static constexpr int kFloats = 4, kEvalFloats = 4;
    static constexpr const char* kNames[kFloats] = {"C1", "C2", "C3", "C4"};
    static void Get(const KeyFloat4& v, float* f) {
        f[0] = v.a;
        f[1] = v.b;
        f[2] = v.c;
        f[3] = v.d;
    }
    static void Set(KeyFloat4* v, const float* f) { *v = {f[0], f[1], f[2], f[3]}; }
    static void Interpolate(const KeyFloat4& p, const KeyFloat4& q, float u, KeyFloat4* out) {
        out->a = (q.a - p.a) * u + p.a;
        out->b = (q.b - p.b) * u + p.b;
        out->c = (q.c - p.c) * u + p.c;
        out->d = (q.d - p.d) * u + p.d;
    }
};

// Holds one reference of a DOM handle.
template <class T>
struct Held {
    T* p;
    // Takes over a reference the caller already owns, without adding one; null is accepted.
    // Copying is deleted because a second owner would release the same reference twice.
    explicit Held(T* q) : p(q) {}
    ~Held() {
        if (p) p->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// Up to this many wraps the subtraction itself runs.
constexpr float kPlainWraps = 4096.0f;

}  // namespace

// Gives the result of subtracting last until t is no longer above it, without running every step
// when t is huge. An exact multiple lands on last, not 0: with last = 100, 250 becomes 50 and 200
// becomes 100. A negative t, a last that is not positive and non-finite input leave t unchanged.
float WrapKeyframeTime(float t, float last) {
    if (!(last > 0.0f) || !std::isfinite(last) || !std::isfinite(t)) return t;
    if (t / last <= kPlainWraps) {
        while (t > last) t = t - last;
        return t;
    }
    // Within one binade of t, t - last rounds to the binade's grid, so every
    // subtraction takes off the same whole number s of grid steps (with a
    // tie, after the first step, the even one of its two neighbours). Take
    // those steps in bulk, leaving the crossings into the binade below to the
    // plain subtraction.
    while (t > last) {
        int e;
        std::frexp(t, &e);  // t in [2^(e-1), 2^e)
        // A float has 24 significant bits, so this is the spacing of floats in t's binade. For t =
        // 1000000 and last = 0.1, e is 20, the spacing 0.0625 and lambda about 1.6, so each
        // subtraction really takes off s = 2 steps, or 0.125.
        const double ulp = std::ldexp(1.0, e - 24);
        const double lambda = static_cast<double>(last) / ulp;
        if (lambda >= 2097152.0) {  // t below 8 x last: a few plain steps
            t = t - last;
            continue;
        }
        const double q = std::floor(lambda), frac = lambda - q;
        double s = frac < 0.5 ? q : frac > 0.5 ? q + 1 : (std::fmod(q, 2.0) == 0.0 ? q : q + 1);
        // Here last is at most half a grid step, and a plain loop would stall. A zero remainder
        // becomes last, as in the short loop.
        if (s == 0.0) {
            // The subtraction no longer changes t: take the remainder.
            const double r = std::fmod(static_cast<double>(t), static_cast<double>(last));
            return r == 0.0 ? last : static_cast<float>(r);
        }
        // One real subtraction comes first, so that a tie has settled on an even multiple. If it
        // left the binade, the grid has changed and everything is worked out again.
        t = t - last;
        int e2;
        std::frexp(t, &e2);
        if (e2 != e) continue;
        const double m = static_cast<double>(t) / ulp;  // a whole number in [2^23, 2^24)
        // 8388608 is 2^23, the foot of the binade; the 2 is a margin that keeps the jump above it.
        // In the example m is 15999998 and k is 3805693, which takes t to 524288.25, just above
        // 524288.
        const double k = std::floor((m - 8388608.0) / s) - 2.0;
        if (k > 0.0) t = static_cast<float>((m - k * s) * ulp);
    }
    return t;
}

CKeyframeTrack::CKeyframeTrack(u8 ownerIsEmitter_) : ownerIsEmitter(ownerIsEmitter_), owner(nullptr), loop(1) {}
CKeyframeTrack::CKeyframeTrack(u8 ownerIsEmitter_, IEmitter2* owner_)
    : ownerIsEmitter(ownerIsEmitter_), owner(static_cast<void*>(owner_)), loop(1) {}
CKeyframeTrack::CKeyframeTrack(u8 ownerIsEmitter_, IParticleFactory2* owner_)
    : ownerIsEmitter(ownerIsEmitter_), owner(static_cast<void*>(owner_)), loop(1) {}
// A literal nullptr would fit both pointer overloads equally well; this one settles the call.
CKeyframeTrack::CKeyframeTrack(u8 ownerIsEmitter_, std::nullptr_t) : CKeyframeTrack(ownerIsEmitter_) {}

IEmitter2* CKeyframeTrack::GetOwnerEmitter() const {
    // owner has lost its type, so the flag set at construction decides which cast is valid.
    // SetOwner does not change the flag, so the overload used must match it.
    return ownerIsEmitter ? static_cast<IEmitter2*>(owner) : nullptr;
}
IParticleFactory2* CKeyframeTrack::GetOwnerFactory() const {
    return ownerIsEmitter ? nullptr : static_cast<IParticleFactory2*>(owner);
}
void CKeyframeTrack::SetOwner(IEmitter2* emitter) { owner = static_cast<void*>(emitter); }
void CKeyframeTrack::SetOwner(IParticleFactory2* factory) { owner = static_cast<void*>(factory); }

template <class Value>
int CKeyframeTrackOf<Value>::KeyFloats() const {
    return KeyValue<Value>::kFloats;
}

template <class Value>
int CKeyframeTrackOf<Value>::EvalFloats() const {
    return KeyValue<Value>::kEvalFloats;
}

template <class Value>
bool CKeyframeTrackOf<Value>::EvaluateValue(float t, Value* out) const {
    if (keys.empty()) return false;
    // The cycle runs from time 0 to the last key, not from the first key. With keys 0 -> 0 and 100
    // -> 10, t = 250 wraps to 50 and gives 5. A single key has nothing to loop over.
    if (loop != 0 && keys.size() >= 2) t = WrapKeyframeTime(t, keys.rbegin()->first);
    auto it = keys.lower_bound(t);  // the first key not below t
    // Times before the first key hold its value; times past the last, reached without looping,
    // hold the last one's.
    if (it == keys.begin()) {
        *out = it->second;
    } else if (it == keys.end()) {
        *out = keys.rbegin()->second;
    } else if (it->first == t) {
        *out = it->second;
    } else {
        auto before = std::prev(it);
        const float u = (t - before->first) / (it->first - before->first);
        KeyValue<Value>::Interpolate(before->second, it->second, u, out);
    }
    return true;
}

template <class Value>
bool CKeyframeTrackOf<Value>::EvaluateFloats(float t, float* out) const {
    Value v;
    if (!EvaluateValue(t, &v)) return false;
    // A null out only asks whether the track has keys. Otherwise it needs room for EvalFloats()
    // floats, fewer than KeyFloats() for the curve type.
    if (out) {
        float f[KeyValue<Value>::kFloats];
        KeyValue<Value>::Get(v, f);
        for (int i = 0; i < KeyValue<Value>::kEvalFloats; ++i) out[i] = f[i];
    }
    return true;
}

template <class Value>
bool CKeyframeTrackOf<Value>::AddKey(float time, const float* value) {
    if (!value || !FiniteKey(time, value, KeyValue<Value>::kFloats)) return false;
    Value v;
    KeyValue<Value>::Set(&v, value);
    // A key already at this time is kept and the answer is false; changing it means removing it
    // first.
    return keys.emplace(time, v).second;
}

template <class Value>
bool CKeyframeTrackOf<Value>::GetKeyAtTime(float time, float* value) const {
    auto it = keys.find(time);
    if (it == keys.end()) return false;
    if (value) KeyValue<Value>::Get(it->second, value);
    return true;
}

template <class Value>
bool CKeyframeTrackOf<Value>::GetKeyByIndex(int index, float* time, float* value) const {
    if (index < 0 || static_cast<size_t>(index) >= keys.size()) return false;
    // Indexes follow time order, so adding or removing a key shifts those after it.
    auto it = std::next(keys.begin(), index);
    if (time) *time = it->first;
    if (value) KeyValue<Value>::Get(it->second, value);
    return true;
}

template <class Value>
bool CKeyframeTrackOf<Value>::RemoveKeyByIndex(int index) {
    if (index < 0 || static_cast<size_t>(index) >= keys.size()) return false;
    keys.erase(std::next(keys.begin(), index));
    return true;
}

template <class Value>
int CKeyframeTrackOf<Value>::Load(IXMLDOMNode* node, const char* name) {
    // Adds to the keys already present, and a time that is already taken keeps its earlier value.
    // The answer counts the matching elements, including any that were skipped, so it can exceed
    // the number of keys added.
    if (!node || !name) return 0;
    HRESULT hr = S_OK;
    CXmlDocument xml(&hr);
    Held<IXMLDOMNodeList> list(xml.SelectChildren(node, name));
    if (!list.p) return 0;
    u32 length = 0;
    list.p->GetLength(&length);
    for (u32 i = 0; i < length; ++i) {
        IXMLDOMNode* raw = nullptr;
        if (list.p->NextNode(&raw) != S_OK || !raw) break;
        Held<IXMLDOMNode> element(raw);
        float time = 0.0f, f[KeyValue<Value>::kFloats];
        xml.SetCurrentElement(element.p);
        xml.ReadAttrFloat("Pos", &time);
        for (int c = 0; c < KeyValue<Value>::kFloats; ++c) xml.ReadAttrFloat(KeyValue<Value>::kNames[c], &f[c]);
        xml.ReleaseCurrentElement();
        if (!FiniteKey(time, f, KeyValue<Value>::kFloats)) continue;
        Value v;
        KeyValue<Value>::Set(&v, f);
        try {
            keys.emplace(time, v);
        } catch (const std::bad_alloc&) {
            // Out of memory ends the loading but keeps the keys read so far.
            break;
        }
    }
    return length > static_cast<u32>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

template <class Value>
void CKeyframeTrackOf<Value>::Save(IXMLDOMNode* node, const char* name) const {
    if (!node || !name) return;
    HRESULT hr = S_OK;
    CXmlDocument xml(&hr);
    for (const auto& key : keys) {
        Held<IXMLDOMNode> element(xml.AppendChildElement(node, name));
        // An element that cannot be appended loses its own key only; the rest are still written.
        if (!element.p) continue;
        float f[KeyValue<Value>::kFloats];
        KeyValue<Value>::Get(key.second, f);
        xml.SetCurrentElement(element.p);
        xml.WriteAttrFloat("Pos", key.first);
        for (int c = 0; c < KeyValue<Value>::kFloats; ++c) xml.WriteAttrFloat(KeyValue<Value>::kNames[c], f[c]);
        xml.ReleaseCurrentElement();
    }
}

// The template bodies are visible only in this file, so a new value type needs a KeyValue
// specialisation and a line here.
template class CKeyframeTrackOf<float>;
template class CKeyframeTrackOf<KeyFloat2>;
template class CKeyframeTrackOf<KeyFloat2Curve>;
template class CKeyframeTrackOf<KeyFloat4>;

namespace {

// N comes from the braced list of pointers and must equal the track's EvalFloats(), since
// EvaluateFloats fills f without knowing its size. Null pointers are skipped, and an empty track
// leaves the outputs untouched.
template <size_t N>
bool EvaluateInto(const CKeyframeTrack& track, float t, float* const (&outs)[N]) {
    float f[N];
    if (!track.EvaluateFloats(t, f)) return false;
    for (size_t i = 0; i < N; ++i)
        if (outs[i]) *outs[i] = f[i];
    return true;
}

}  // namespace

bool CKeyframeTrackFloat2::Evaluate(float t, float* x, float* y) const { return EvaluateInto(*this, t, {x, y}); }

bool CKeyframeTrackFloat2Curve::Evaluate(float t, float* x, float* y) const {
    return EvaluateInto(*this, t, {x, y});
}

bool CKeyframeTrackFloat4::Evaluate(float t, float* a, float* b, float* c, float* d) const {
    return EvaluateInto(*this, t, {a, b, c, d});
}
