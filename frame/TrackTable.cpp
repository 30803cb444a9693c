/*
 * Gives keyframe tracks of several value types one set of operations, reached through a TrackRef
 * that carries the track pointer and a type tag. The functions in Tracks resolve the reference to
 * the common track base and pass values on as plain floats; a reference without a track yields
 * false, 0 or no action. KeyOps builds on them for callers that want BOOL answers, and its editing
 * calls also tell the effect host that something changed.
 */
#include "TrackTable.h"

#include "IEffectHost.h"
#include "KeyframeTrack.h"

namespace {

// The casts are unchecked, so the tag must match the object's real type. Going through the
// concrete type lets the compiler find the right base address.
CKeyframeTrack* Track(const TrackRef& t) {
    if (!t.track) return nullptr;
    switch (t.type) {
        case TrackType::Float: return static_cast<CKeyframeTrackFloat*>(t.track);
        case TrackType::Float2: return static_cast<CKeyframeTrackFloat2*>(t.track);
        case TrackType::Float2Curve: return static_cast<CKeyframeTrackFloat2Curve*>(t.track);
        case TrackType::Float4: return static_cast<CKeyframeTrackFloat4*>(t.track);
    }
    return nullptr;
}

}  // namespace

namespace Tracks {

// Floats in one value of the type: a Float2Curve value takes 6 where a plain Float2 takes 2. An
// unknown tag counts as 1.
int ValueFloats(TrackType type) {
    switch (type) {
        case TrackType::Float: return 1;
        case TrackType::Float2: return 2;
        case TrackType::Float2Curve: return 6;
        case TrackType::Float4: return 4;
    }
    return 1;
}

bool InsertKey(const TrackRef& t, float time, const void* value) {
    CKeyframeTrack* track = Track(t);
    return track && value && track->AddKey(time, static_cast<const float*>(value));
}

bool KeyAtTime(const TrackRef& t, float time, void* value) {
    CKeyframeTrack* track = Track(t);
    return track && value && track->GetKeyAtTime(time, static_cast<float*>(value));
}

void Clear(const TrackRef& t) {
    if (CKeyframeTrack* track = Track(t)) track->ClearKeys();
}

int Count(const TrackRef& t) {
    CKeyframeTrack* track = Track(t);
    return track ? static_cast<int>(track->GetKeyCount()) : 0;
}

bool KeyByIndex(const TrackRef& t, int index, float* time, void* value) {
    CKeyframeTrack* track = Track(t);
    return track && time && value && track->GetKeyByIndex(index, time, static_cast<float*>(value));
}

bool RemoveByIndex(const TrackRef& t, int index) {
    CKeyframeTrack* track = Track(t);
    return track && track->RemoveKeyByIndex(index);
}

bool Evaluate(const TrackRef& t, float time, void* out) {
    CKeyframeTrack* track = Track(t);
    return track && out && track->EvaluateFloats(time, static_cast<float*>(out));
}

void Save(const TrackRef& t, IXMLDOMNode* node, const char* name) {
    if (CKeyframeTrack* track = Track(t)) track->Save(node, name);
}

int Load(const TrackRef& t, IXMLDOMNode* node, const char* name) {
    CKeyframeTrack* track = Track(t);
    return track ? track->Load(node, name) : 0;
}

void SetOwner(const TrackRef& t, IEmitter2* owner) {
    if (CKeyframeTrack* track = Track(t)) track->SetOwner(owner);
}

// The owner's static type picks between this and the emitter overload, so a bare nullptr would be
// ambiguous.
void SetOwner(const TrackRef& t, IParticleFactory2* owner) {
    if (CKeyframeTrack* track = Track(t)) track->SetOwner(owner);
}

}  // namespace Tracks

namespace KeyOps {

namespace {

// Ends an edit that is reported as done; a null host just skips the notification.
BOOL Notified(IEffectHost* host) {
    if (host) host->NotifyChanged(1);
    return 1;
}

}  // namespace

// Turns a track flagged against key operations into an empty reference. The functions below do not
// test the flag themselves, so a caller must pass the reference through here first.
TrackRef Reachable(const TrackRef& t) { return (t.flags & kTrackNoKeyOps) ? TrackRef() : t; }

BOOL Add(const TrackRef& t, float time, const void* value, IEffectHost* host) {
    if (!t || !value) return 0;
    Tracks::InsertKey(t, time, value);
    return Notified(host);
}

BOOL AtTime(const TrackRef& t, float time, void* value) { return t && Tracks::KeyAtTime(t, time, value) ? 1 : 0; }

BOOL Clear(const TrackRef& t, IEffectHost* host) {
    if (!t) return 0;
    Tracks::Clear(t);
    return Notified(host);
}

int Count(const TrackRef& t) { return t ? Tracks::Count(t) : 0; }

// Only a negative index is refused here; the upper bound is left to the track.
BOOL ByIndex(const TrackRef& t, int index, float* time, void* value) {
    if (!t || index < 0) return 0;
    return Tracks::KeyByIndex(t, index, time, value) ? 1 : 0;
}

// The caller supplies the bound: with a count of 3, indices 0 to 2 go on to the track. The host
// hears of it only when a key was really removed.
BOOL Remove(const TrackRef& t, int index, int count, IEffectHost* host) {
    if (!t || index < 0 || index >= count || !Tracks::RemoveByIndex(t, index)) return 0;
    return Notified(host);
}

BOOL Evaluate(const TrackRef& t, float time, void* out) { return t && Tracks::Evaluate(t, time, out) ? 1 : 0; }

}  // namespace KeyOps
