// One guard at the host's boundary: no exception leaves an interface
// operation. The creators hand the host each kind wrapped in TGuarded...<Kind>,
// whose overrides run the kind's operation inside GuardCall; an exception
// that the operation lets out (a failed allocation, above all) ends there and
// the operation answers its failure value (0, false, null, E_OUTOFMEMORY, or
// nothing). The wrappers override only table operations, so they add no slot.
// The client tables' own operations are guarded where CEmitterClientTable and
// CParticleFactoryClientTable pass them on.
#pragma once

#include <new>
#include <utility>

#include "Emitter.h"
#include "GuardCall.h"
#include "ParticleFactory.h"

// Each use becomes one override. params and args bring their own parentheses, which keep their
// commas inside a single macro argument. The call is qualified with Kind::, which bypasses virtual
// dispatch; a plain call would come back to this override and recurse without end. GuardCall is
// given R explicitly, since a bare nullptr or 0 would otherwise deduce another type. The expansion
// names Kind, so it works only where a type of that name is in scope, and override turns a
// signature that differs from the base's into a compile error.
#define ZOR_GUARDED(R, name, failure, params, args) \
    R name params override { return GuardCall<R>(failure, [&] { return Kind::name args; }); }
// With no value to answer, the return looks the same whether the body finished or threw. Nothing
// is rolled back: fields changed and out parameters written before the exception keep those
// values, and the rest stay as they were.
#define ZOR_GUARDED_VOID(name, params, args) \
    void name params override { GuardCall([&] { Kind::name args; }); }

// Adds overrides to the kind but no state. The wrapper is the most derived class, so a virtual
// call that a kind's method makes on itself lands here too: if Kind::Update called
// GetEmitPointCount and that threw, the inner guard would answer 0 and Update would carry on with
// it. While Kind's constructor runs the object is not yet a wrapper, so calls made there reach the
// kind's own versions and an exception leaves the constructor. An operation without a row below
// runs as the kind defines it, so a new one needs a row to be guarded.
template <class Kind>
class TGuardedEmitter final : public Kind {
public:
    using Kind::Kind;
    // The using-declaration does not inherit the base's copy constructor, so this one is spelled
    // out. NewGuardedEmitter<Kind> reaches it when its argument is an existing Kind object.
    explicit TGuardedEmitter(const Kind& other) : Kind(other) {}

    // The failure answer is the zero of each return type. A loop bounded by GetEmitPointCount or
    // GetParticleFactoryCount therefore makes no pass after a failure, and a caller of Clone has
    // to be ready for null.
    ZOR_GUARDED(void*, GetInterface, nullptr, (const char* name), (name))
    ZOR_GUARDED(const char*, GetName, nullptr, (), ())
    ZOR_GUARDED(const char*, GetTypeName, nullptr, (), ())
    ZOR_GUARDED_VOID(SetName, (const char* name), (name))
    ZOR_GUARDED(int, GetParticleFactoryCount, 0, (), ())
    ZOR_GUARDED(BOOL, SetValue, 0, (const char* name, const void* value), (name, value))
    ZOR_GUARDED(BOOL, GetValue, 0, (const char* name, void* out, int outSize), (name, out, outSize))
    ZOR_GUARDED(BOOL, SetData, 0, (const char* name, void* data), (name, data))
    ZOR_GUARDED_VOID(Update, (int time), (time))
    ZOR_GUARDED_VOID(GetReserved3, (u32* a, u32* b, u32* c), (a, b, c))
    ZOR_GUARDED_VOID(GetReserved2, (u32* a, u32* b), (a, b))
    ZOR_GUARDED_VOID(GetEmitPosition, (int index, float* x, float* y, float* z), (index, x, y, z))
    ZOR_GUARDED_VOID(GetEmitDirection, (int index, float* dx, float* dy, float* dz, float* w), (index, dx, dy, dz, w))
    ZOR_GUARDED_VOID(FindParticleFactory, (const char* id, IParticleFactory2** out), (id, out))
    ZOR_GUARDED_VOID(GetParticleFactory, (int index, IParticleFactory2** out), (index, out))
    ZOR_GUARDED_VOID(AttachParticleFactory, (IParticleFactory2* factory), (factory))
    ZOR_GUARDED_VOID(DetachParticleFactory, (IParticleFactory2* factory), (factory))
    ZOR_GUARDED(BOOL, SaveSettings, 0, (IXMLDOMNode* node), (node))
    ZOR_GUARDED(BOOL, LoadSettings, 0, (IXMLDOMNode* node), (node))
    ZOR_GUARDED(bool, SaveImageInfo, false, (IXMLDOMNode* node), (node))
    ZOR_GUARDED(IEmitter2*, Clone, nullptr, (), ())
    ZOR_GUARDED_VOID(SetOutputSize, (int time, u32 width, u32 height), (time, width, height))
    ZOR_GUARDED_VOID(StartFramePreload, (int time), (time))
    ZOR_GUARDED_VOID(GetFileList, (FilePath260* paths, u32* count), (paths, count))
    ZOR_GUARDED_VOID(GetFileListEx, (FileListEntryEx* entries, u32* count), (entries, count))
    ZOR_GUARDED_VOID(ReplaceFiles, (FileReplaceEntry* list, u32 count), (list, count))
    ZOR_GUARDED_VOID(GetPackFile, (FilePath260* paths, u32* count), (paths, count))
    ZOR_GUARDED(const WCHAR*, GetNameW, nullptr, (), ())
    ZOR_GUARDED(bool, IsDepthEnabled, false, (), ())
    ZOR_GUARDED(float, GetFadeFactor, 0.0f, (), ())
    ZOR_GUARDED(float, GetBeginProgress, 0.0f, (), ())
    ZOR_GUARDED(float, GetEndProgress, 0.0f, (), ())
    ZOR_GUARDED(float, GetFadeInEnd, 0.0f, (), ())
    ZOR_GUARDED(float, GetFadeOutStart, 0.0f, (), ())
    ZOR_GUARDED(int, IsVisible, 0, (), ())
    ZOR_GUARDED(int, GetParticlesPerFrame, 0, (), ())
    ZOR_GUARDED(int, GetEmitPointCount, 0, (), ())
    ZOR_GUARDED(bool, HasOwnParticleCount, false, (), ())
    ZOR_GUARDED(bool, IsMaskDisplayMode, false, (), ())
    ZOR_GUARDED_VOID(GetSampleSource, (int index, float* u, float* v, float* z), (index, u, v, z))
    ZOR_GUARDED_VOID(GetMaskImage, (void** bits, u32* width, u32* height, u32* pitch), (bits, width, height, pitch))
    ZOR_GUARDED(int, GetBackImage, 0, (void** bits, u32* width, u32* height, u32* pitch, u32* hasAlpha),
                (bits, width, height, pitch, hasAlpha))
    ZOR_GUARDED_VOID(ScaleEnhanceTime, (float factor), (factor))
    ZOR_GUARDED(bool, GetSampleOrder, false, (int index, u32* out), (index, out))
    ZOR_GUARDED(bool, IsDisturbMask, false, (), ())
    ZOR_GUARDED_VOID(DrawMaskImage,
                     (void* bits, u32 width, u32 height, u32 pitch, float x, float y, u8 centred, float size),
                (bits, width, height, pitch, x, y, centred, size))
    ZOR_GUARDED_VOID(SetExternalImage, (void* bits, u32 width, u32 height, u32 pitch, u32 hasAlpha),
                (bits, width, height, pitch, hasAlpha))
    ZOR_GUARDED(BOOL, LockFrameMask, 0, (int frame), (frame))
    ZOR_GUARDED_VOID(UnlockFrameMask, (int frame), (frame))
    ZOR_GUARDED(BOOL, GetFrameMask, 0, (int frame, void** bits, u32* width, u32* height, u32* pitch),
                (frame, bits, width, height, pitch))
    ZOR_GUARDED_VOID(SetMaskEnabled, (u32 on), (on))
    ZOR_GUARDED_VOID(GetSweepLine,
                     (float* a, float* b, float* c, float* u, float* x, float* y, u32* reverse, u32* mode),
                (a, b, c, u, x, y, reverse, mode))
    ZOR_GUARDED_VOID(AddPoint, (float x, float y, float z), (x, y, z))
    ZOR_GUARDED(CDialog*, CreatePropertyDialog, nullptr, (CWnd* hostWindow), (hostWindow))
};

// Follows the same scheme as TGuardedEmitter, inner virtual calls included. The kind must have
// each operation listed below as a virtual with this signature, or the wrapper does not compile
// for it.
template <class Kind>
class TGuardedFactory final : public Kind {
public:
    using Kind::Kind;
    // How deep the copy goes is decided by Kind's own copy constructor; an exception from it is
    // not caught here.
    explicit TGuardedFactory(const Kind& other) : Kind(other) {}

    // EstimateMemory is the one row whose failure answer is not a zero: it returns an HRESULT,
    // where 0 is S_OK and would read as success, so it answers E_OUTOFMEMORY whatever the
    // exception was. GetValue takes no size here, unlike the emitter's, so rows cannot be carried
    // over between the two lists unchecked.
    ZOR_GUARDED(void*, GetInterface, nullptr, (const char* name), (name))
    ZOR_GUARDED(const char*, GetName, nullptr, (), ())
    ZOR_GUARDED(const char*, GetTypeName, nullptr, (), ())
    ZOR_GUARDED_VOID(SetName, (const char* id), (id))
    ZOR_GUARDED(BOOL, SetValue, 0, (const char* name, const void* value), (name, value))
    ZOR_GUARDED(BOOL, GetValue, 0, (const char* name, void* out), (name, out))
    ZOR_GUARDED(BOOL, SetData, 0, (const char* name, void* data), (name, data))
    ZOR_GUARDED_VOID(Update, (int time), (time))
    ZOR_GUARDED_VOID(GetEmitter, (IEmitter2** out), (out))
    ZOR_GUARDED_VOID(SetEmitter, (IEmitter2* emitter), (emitter))
    ZOR_GUARDED(int, GetParticleCount, 0, (), ())
    ZOR_GUARDED_VOID(SetParticleCount, (int count), (count))
    ZOR_GUARDED(BOOL, SaveSettings, 0, (IXMLDOMNode* node), (node))
    ZOR_GUARDED(BOOL, LoadSettings, 0, (IXMLDOMNode* node), (node))
    ZOR_GUARDED(bool, SaveImageInfo, false, (IXMLDOMNode* node), (node))
    ZOR_GUARDED(int, IsKeyframeEnabled, 0, (), ())
    ZOR_GUARDED(IParticleFactory2*, Clone, nullptr, (), ())
    ZOR_GUARDED_VOID(SetOutputSize, (int time, u32 width, u32 height), (time, width, height))
    ZOR_GUARDED_VOID(StartFramePreload, (int time), (time))
    ZOR_GUARDED_VOID(GetFileList, (FilePath260* paths, u32* count), (paths, count))
    ZOR_GUARDED_VOID(GetFileListEx, (FileListEntryEx* entries, u32* count), (entries, count))
    ZOR_GUARDED_VOID(ReplaceFiles, (FileReplaceEntry* list, u32 count), (list, count))
    ZOR_GUARDED_VOID(GetPackFile, (FilePath260* paths, u32* count), (paths, count))
    ZOR_GUARDED(bool, IsAdditiveAlpha, false, (), ())
    ZOR_GUARDED(int, EstimateParticleCount, 0, (), ())
    ZOR_GUARDED(bool, IsSizeTrackSimple, false, (), ())
    ZOR_GUARDED(bool, HasChildParticles, false, (), ())
    ZOR_GUARDED(u32, ScaleLife, 0, (float ratio, u32* out), (ratio, out))
    ZOR_GUARDED(bool, QueryCapabilityB, false, (), ())
    ZOR_GUARDED_VOID(LoadSequenceFrames, (), ())
    ZOR_GUARDED(HRESULT, EstimateMemory, E_OUTOFMEMORY, (u32* out), (out))
    ZOR_GUARDED(bool, IsReflectionBack, false, (), ())
    ZOR_GUARDED(int, ClearSequence, 0, (), ())
    ZOR_GUARDED(BOOL, AddImageEx, 0, (const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode, int list),
                (rgbPath, alphaPath, mode, list))
    ZOR_GUARDED(BOOL, AddImage, 0, (const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode), (rgbPath, alphaPath, mode))
    ZOR_GUARDED(BOOL, AddMaskImage, 0, (const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode),
                (rgbPath, alphaPath, mode))
    ZOR_GUARDED(BOOL, AddGlowImage, 0, (const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode),
                (rgbPath, alphaPath, mode))
    ZOR_GUARDED(BOOL, SetColorImageEx, 0, (const WCHAR* path, u32 mode), (path, mode))
    ZOR_GUARDED(BOOL, SetColorImage, 0, (const WCHAR* path), (path))
    ZOR_GUARDED(BOOL, SetMaskImage, 0, (const WCHAR* path), (path))
    ZOR_GUARDED_VOID(BeforeEmit, (int pointCount), (pointCount))
    ZOR_GUARDED(bool, IsSingleStaticParticle, false, (), ())
    ZOR_GUARDED(CDialog*, CreatePropertyDialog, nullptr, (CWnd* hostWindow), (hostWindow))
    ZOR_GUARDED(IParticle*, CreateParticle, nullptr, (), ())
};

// Guards particle operations one by one: an exception in Move ends in Move, and a Render called
// afterwards still runs, on whatever state Move left behind.
template <class Kind>
class TGuardedParticle final : public Kind {
public:
    using Kind::Kind;
    explicit TGuardedParticle(const Kind& other) : Kind(other) {}

    // GetSpriteCount answers 0 on failure, so a caller that loops up to it makes no GetSpriteInfo
    // call.
    ZOR_GUARDED_VOID(Move, (int elapsed), (elapsed))
    ZOR_GUARDED(int, GetZOrder, 0, (), ())
    ZOR_GUARDED_VOID(Update, (), ())
    ZOR_GUARDED_VOID(ApplyLifeTracks, (), ())
    ZOR_GUARDED_VOID(Render, (int renderMode), (renderMode))
    ZOR_GUARDED_VOID(Init, (int time, int index), (time, index))
    ZOR_GUARDED(int, IsDead, 0, (), ())
    ZOR_GUARDED(IParticle*, Clone, nullptr, (), ())
    ZOR_GUARDED_VOID(GetFactory, (IParticleFactory2** out), (out))
    ZOR_GUARDED(float, GetZ, 0.0f, (), ())
    ZOR_GUARDED(int, IsEmitterVisible, 0, (), ())
    ZOR_GUARDED(int, GetSubKind, 0, (), ())
    ZOR_GUARDED(int, SpawnChildParticles, 0, (), ())
    ZOR_GUARDED_VOID(InteractWithEmitter, (), ())
    ZOR_GUARDED_VOID(FillDrawRecord, (DrawRecord* record), (record))
    ZOR_GUARDED_VOID(DrawEffect, (void* context), (context))
    ZOR_GUARDED_VOID(RenderToFrame, (FrameRecord* frame), (frame))
    ZOR_GUARDED_VOID(SetOpacity, (float opacity), (opacity))
    ZOR_GUARDED(int, GetSpriteCount, 0, (), ())
    ZOR_GUARDED_VOID(GetSpriteInfo, (int index, void* info), (index, info))
    ZOR_GUARDED(int, GetBlendKind, 0, (), ())
    ZOR_GUARDED(int, Reserved23, 0, (), ())
};

#undef ZOR_GUARDED
#undef ZOR_GUARDED_VOID

// A new guarded object of the kind (null when it cannot be made).
template <class Kind, class... Args>
Kind* NewGuardedEmitter(Args&&... args) {
    // The nothrow form covers the allocation only: failing that gives null, whereas an exception
    // from Kind's constructor passes through to the caller once the memory has been freed. Make in
    // Exports.cpp catches it for the emitters. For example, MakeEmitter<CEmitterLine>(name, host)
    // arrives here, the arguments go to the inherited CEmitterLine constructor, and the result
    // leaves as a CEmitterLine pointer whose listed virtual operations are guarded.
    return new (std::nothrow) TGuardedEmitter<Kind>(std::forward<Args>(args)...);
}
// Kind cannot be deduced from the arguments, so the caller names it; Args are deduced and
// forwarded to whichever constructor fits.
template <class Kind, class... Args>
Kind* NewGuardedFactory(Args&&... args) {
    return new (std::nothrow) TGuardedFactory<Kind>(std::forward<Args>(args)...);
}
template <class Kind, class... Args>
Kind* NewGuardedParticle(Args&&... args) {
    // A constructor's exception passes through here as well; when the caller is itself running
    // inside a guarded CreateParticle, it ends there and the answer is null.
    return new (std::nothrow) TGuardedParticle<Kind>(std::forward<Args>(args)...);
}
