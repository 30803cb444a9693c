// The host's interface, as the module calls it. The operations are declared
// in the host's table order.
//
// Threads: besides the thread that calls the module, the module's own threads
// (drawing workers, a bubble's frame preload thread) call these operations,
// and a host makes them safe to call so at any time: GetRandomFloat,
// GetRandomFraction, NotifyChanged, PrepareSampleUpdate, the image service
// (LoadImageFromResource, LoadImageFile, LoadImageFileEx, LoadImageWithDecoder,
// LoadMaskImageFile, ReleaseImage, ReleaseMaskImage), the image handles
// (AcquireImageHandle, AddImageHandleRef, ReleaseImageHandle, GetHandleImage),
// the archive (OpenArchive, LoadArchiveImage, ReleaseArchiveImage), SetBlendHint,
// SetBlendStage, IsDrawCancelled, MapEffectColor, and the queries of values
// the host does not change while a frame is drawn (frame, pixel format,
// timing, aspect, quality and SIMD levels, depth, media folder, preload event
// and limits, image processor). Every other operation (making, cloning and
// attaching factories, AddParticle) comes from the thread that calls the module.
#pragma once

#include "ZorRecords.h"
#include "ZorTypes.h"

class IEmitter2;
class IParticle;
class IParticleFactory2;
class Event;
class IAnimatedImageDecoder;
class IImageProcessor;

// An entry of the host's zip archive decoded to 32-bit pixels in the frame's
// byte order; the host owns it until the module gives it back.
class IArchiveImage {
public:
    virtual u8* GetPixels() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetPitch() = 0;  // bytes

protected:
    ~IArchiveImage() {}
};

// The host's zip archive, whose entries bubble sequences are drawn from.
class IEffectHostArchive {
public:
    // Opens the zip file at path in place of the one open before; 0 or more: open.
    virtual int Open(const WCHAR* path) = 0;

protected:
    ~IEffectHostArchive() {}
};

class IEffectHost {
public:
    virtual void CreateParticleFactory(const char* id, const char* type, IParticleFactory2** out) = 0;
    virtual void CloneParticleFactory(IParticleFactory2* source, IParticleFactory2** out) = 0;
    virtual void AttachParticleFactory(IEmitter2* emitter, IParticleFactory2* factory) = 0;
    // Takes ownership; raises the factory's live count before it returns.
    virtual void AddParticle(IParticle* particle) = 0;
    virtual void GetFrameBuffer(void** pixels, u32* width, u32* height, u32* pitch) = 0;
    virtual void GetFrameSize(u32* width, u32* height) = 0;
    virtual int GetPixelFormat() = 0;
    virtual int GetFrameDurationMs() = 0;
    virtual void PrepareSampleUpdate() = 0;
    virtual float GetRandomFloat() = 0;
    virtual float GetRandomFraction() = 0;
    virtual void GetAspectRatio(int* x, int* y) = 0;
    virtual void NotifyChanged(int flag) = 0;
    virtual CImageHolder* LoadImageFromResource(const char* type, int id) = 0;
    virtual CImageHolder* LoadImageFile(const WCHAR* path) = 0;
    virtual ZORImageUtility::CImageBase* LoadMaskImageFile(const WCHAR* path) = 0;
    virtual void ReleaseImage(CImageHolder* image) = 0;
    virtual void ReleaseMaskImage(ZORImageUtility::CImageBase* image) = 0;
    virtual float GetFrameAspectFactor(int width, int height, int kind) = 0;
    virtual float GetAspectFactor(int kind) = 0;
    virtual int GetEffectDurationMs() = 0;
    virtual int GetTrackDurationMs() = 0;
    virtual void SetBlendHint(int hint) = 0;
    virtual void SetBlendStage(int stage) = 0;
    // A folder prefix, never null.
    virtual const WCHAR* GetMediaFolder() = 0;
    virtual int GetQualityLevel() = 0;
    virtual float GetFrameDurationF() = 0;
    virtual int GetCurrentTime() = 0;
    virtual int GetSimdLevel() = 0;
    virtual bool IsBackgroundInteractive() = 0;
    virtual int GetParticleLimit() = 0;
    virtual void GetDepthRange(float* nearDepth, float* farDepth) = 0;
    // *pixels is preset to depth by the caller.
    virtual void DepthToParallax(float depth, float* pixels) = 0;
    // view 3: plain image; 1, 2: the views of a stereo image.
    virtual CImageHolder* LoadImageFileEx(const WCHAR* path, int view) = 0;
    virtual int GetTotalDurationMs() = 0;
    virtual int GetHostBackImage(void** bits, u32* width, u32* height, u32* pitch, u32* hasAlpha) = 0;
    virtual bool GetWorkerCount(int* count) = 0;
    // -1: no handle.
    virtual int AcquireImageHandle(const WCHAR* path, ImageHandleRequest* request) = 0;
    virtual void AddImageHandleRef(int handle) = 0;
    virtual void ReleaseImageHandle(int handle) = 0;
    virtual int GetHandleImage(int handle, u32* width, u32* height) = 0;
    // Null: nothing to hand over.
    virtual IEffectHostEffect* GetEffectObject() = 0;
    // 1 while the host wants a drawing in progress to stop.
    virtual int IsDrawCancelled() = 0;
    // Maps an effect colour (components 0..1) to the host's effect colour, in place.
    virtual void MapEffectColor(float* r, float* g, float* b) = 0;

    // Bubble kind.
    // The frame length (ms) that gravity settings are given for; the bubble
    // kind's per-frame gravity is Gravity / 1000 x d x (d / this).
    virtual int GetGravityReference() = 0;
    // Signalled while the host allows frame caches to be touched; null: no waiting.
    virtual Event* GetPreloadEvent() = 0;
    // Frames an image sequence may keep cached (0: no limit).
    virtual int GetPreloadFrameLimit() = 0;
    // 2.0 or more: sequences keep every frame whatever the preload limit.
    virtual float GetFeatureLevel() = 0;
    // Frame index of the animated image at path, decoded with the module's decoder.
    virtual CImageHolder* LoadImageWithDecoder(const WCHAR* path, int index, IAnimatedImageDecoder* decoder) = 0;
    // The background frame (B,G,R,A) at time ms, for reflections; null: none.
    virtual ZORImageUtility::CImageBase* GetBackgroundFrame(int time) = 0;

    // Bubble kind, sequences in a zip archive. The host keeps one archive open.
    // The host's archive object, open or not; null: no archives.
    virtual IEffectHostArchive* OpenArchive() = 0;
    // The entry of that name in the archive, decoded; null when it cannot be had.
    virtual IArchiveImage* LoadArchiveImage(const WCHAR* name, IEffectHostArchive* archive, int flags) = 0;
    virtual void ReleaseArchiveImage(IArchiveImage* image) = 0;
    // Opens fileName (no folder) of folder as the archive; 0 or more: open.
    virtual int OpenArchiveFile(const WCHAR* fileName, const WCHAR* folder) = 0;
    // The open archive's entry names, each in a slot of ZOR_MAX_PATH
    // characters, valid until the next archive is opened. 0 or more: listed.
    virtual int GetArchiveEntryList(const WCHAR** list, int* count) = 0;
    // A sequence file or folder that a loaded document refers to, for the
    // host's packing of the project.
    virtual void NoteSequenceFile(const WCHAR* path) = 0;
    virtual void NoteSequenceFolder(const WCHAR* folder) = 0;
    // The processor that image holders draw through; null: the module's own drawing.
    virtual IImageProcessor* GetImageProcessor() = 0;

protected:
    ~IEffectHost() {}
};
