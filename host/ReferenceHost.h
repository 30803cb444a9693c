// The reference host: an IEffectHost of our own that owns a frame in memory,
// the effect's timing, a seeded or scripted random source, particles,
// factories and emitters, and answers every other host query with a value a
// test or tool can set. The operations IEffectHost.h names as callable from
// the module's threads are safe to call so; the setters and everything else
// belong to the thread that drives the module.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "HostArchive.h"
#include "HostFrame.h"
#include "HostImages.h"
#include "HostRandom.h"
#include "IEffectHost.h"
#include "IEmitter.h"
#include "IParticle.h"
#include "IParticleFactory.h"
#include "Types.h"
#include "ZorPlugin.h"

class ModuleLoader;

class ReferenceHost : public IEffectHost {
public:
    ReferenceHost();
    virtual ~ReferenceHost();  // releases every particle, factory and emitter it owns
    ReferenceHost(const ReferenceHost&) = delete;
    ReferenceHost& operator=(const ReferenceHost&) = delete;

    // ---- The frame.
    // Makes the frame and reports its size; formats 0, 1 are B,G,R,A, 2, 3
    // AYUV. Answers false for a format outside 0..3 or a bad pitch.
    bool AllocateFrame(u32 width, u32 height, u32 pitch = 0, int pixelFormat = 0);
    void ClearFrame(u32 color) { frame_.Clear(color); }
    HostFrame& Frame() { return frame_; }
    void SetPixelFormat(int format) { pixelFormat_ = format; }
    // The size GetFrameSize reports; AllocateFrame sets it to the frame's.
    void SetFrameSize(u32 width, u32 height);

    // ---- Timing. The frame length in ms sets the float length too;
    // SetFrameDurationF sets only the float one.
    void SetFrameDurationMs(int ms);
    void SetFrameDurationF(float ms) { frameDurationF_ = ms; }
    void SetEffectDurationMs(int ms) { effectDurationMs_ = ms; }
    void SetTotalDurationMs(int ms) { totalDurationMs_ = ms; }
    void SetTrackDurationMs(int ms) { trackDurationMs_ = ms; }
    void SetCurrentTime(int ms) { currentTime_ = ms; }

    // ---- Random numbers: GetRandomFloat and GetRandomFraction both draw
    // from this one source (seeded or scripted, see HostRandom).
    HostRandom& Random() { return random_; }

    // ---- Change notifications.
    int NotifyCount() const { return notifyCount_.load(); }
    int LastNotifyArgument() const { return lastNotify_.load(); }
    void ResetNotifyCount() { notifyCount_ = 0; }

    // ---- Module creators. A loaded, registered module supplies the
    // creators by type name (a type it did not register makes nothing); a
    // creator given here is used for every type instead.
    void UseModule(const ModuleLoader& module);
    void SetEmitterCreator(ZorEmitterCreator creator) { emitterCreator_ = creator; }
    void SetParticleCreator(ZorParticleCreator creator) { particleCreator_ = creator; }
    // An emitter made through the module's creator and owned by the host
    // (null when the creator answers null).
    IEmitter2* CreateEmitter(const WCHAR* name, const char* type);

    // ---- Ownership. The host releases what it owns at ReleaseAll and in its
    // destructor: particles first, then factories, then emitters, as the
    // module requires. Factories made by CreateParticleFactory and
    // CloneParticleFactory are owned already.
    void OwnEmitter(IEmitter2* emitter);
    void OwnFactory(IParticleFactory2* factory);
    // Releases one owned object now; false when the host does not own it.
    bool ReleaseEmitter(IEmitter2* emitter);
    bool ReleaseFactory(IParticleFactory2* factory);  // and its particles first
    void ReleaseAll();
    const std::vector<IEmitter2*>& Emitters() const { return emitters_; }
    const std::vector<IParticleFactory2*>& Factories() const { return factories_; }

    // ---- Memory. No exception leaves an operation the module calls: when
    // the host cannot take an object for want of memory it releases it,
    // stops the module from making particles (GetParticleLimit) and says so here.
    bool OutOfMemory() const { return outOfMemory_; }

    // ---- Particles. Every change of a factory's live count is reported to
    // it through SetParticleCount.
    const std::vector<IParticle*>& Particles() const { return particles_; }
    int LiveCount(IParticleFactory2* factory) const;
    // Releases the particles that answer IsDead; answers how many.
    int RemoveDeadParticles();
    void ReleaseAllParticles();

    // ---- Plain values, each with its default in ReferenceHost.cpp.
    void SetMediaFolder(const WCHAR* folder) { mediaFolder_ = folder ? folder : u""; }
    void SetQualityLevel(int level) { qualityLevel_ = level; }
    // The SIMD level starts at BestSimdLevel(); a test that needs the plain
    // kernels sets 0.
    void SetSimdLevel(int level) { simdLevel_ = level; }
    static int BestSimdLevel();
    void SetBackgroundInteractive(bool on) { backgroundInteractive_ = on; }
    // The most particles the module may keep alive at once (kDefaultParticleLimit
    // unless set); -1 sets none (and so, in emission, does 0). AddParticle
    // releases any particle past one more than a positive limit, children
    // the module adds without asking included.
    static constexpr int kDefaultParticleLimit = 100000;
    void SetParticleLimit(int limit) { particleLimit_ = limit; }
    void SetDepthRange(float nearDepth, float farDepth);
    // DepthToParallax writes depth x scale pixels.
    void SetParallaxScale(float scale) { parallaxScale_ = scale; }
    void SetAspectRatio(int x, int y);
    // The one-argument forms set the factor of every kind; a kind the host
    // does not know (GetAspectFactor 0 to 2, GetFrameAspectFactor 0 and 1)
    // answers 1.
    void SetAspectFactor(float factor) { aspectFactors_.fill(factor); }
    void SetAspectFactor(int kind, float factor);
    void SetFrameAspectFactor(float factor) { frameAspectFactors_.fill(factor); }
    void SetFrameAspectFactor(int kind, float factor);
    // declines: GetWorkerCount answers false (and writes nothing).
    void SetWorkerCount(int count, bool declines = false);
    // A back image the caller keeps alive; null bits withdraw it.
    void SetBackImage(void* bits, u32 width, u32 height, u32 pitch, u32 hasAlpha);
    void SetEffectObject(IEffectHostEffect* effect) { effectObject_ = effect; }
    // IsDrawCancelled answers 0 for its first `calls` calls from now and 1
    // after them; -1 (the default) never cancels.
    void CancelDrawAfter(int calls) { cancelAfter_.store(calls); }
    // MapEffectColor multiplies each component by these (1 by default).
    void SetEffectColorScale(float r, float g, float b);
    int MapEffectColorCount() const { return mapColorCount_.load(); }

    // ---- Image handles: a table of paths with an image size and a use count.
    // AcquireImageHandle answers the handle of a registered path (adding a
    // use), -1 for any other path.
    int RegisterHandleImage(const WCHAR* path, u32 width, u32 height);
    int HandleUseCount(int handle) const;
    ImageHandleRequest LastHandleRequest() const;

    // ---- Images (see HostImages).
    HostImages& Images() { return images_; }

    // ---- Counts of calls that only hint or notify.
    int PrepareSampleUpdateCount() const { return prepareSampleCount_.load(); }
    int LastBlendHint() const { return lastBlendHint_.load(); }
    std::vector<int> BlendStages() const;
    int AttachCount() const { return attachCount_; }

    // ---- IEffectHost.
    void CreateParticleFactory(const char* id, const char* type, IParticleFactory2** out) override;
    void CloneParticleFactory(IParticleFactory2* source, IParticleFactory2** out) override;
    void AttachParticleFactory(IEmitter2* emitter, IParticleFactory2* factory) override;
    void AddParticle(IParticle* particle) override;
    void GetFrameBuffer(void** pixels, u32* width, u32* height, u32* pitch) override;
    void GetFrameSize(u32* width, u32* height) override;
    int GetPixelFormat() override { return pixelFormat_; }
    int GetFrameDurationMs() override { return frameDurationMs_; }
    void PrepareSampleUpdate() override { ++prepareSampleCount_; }
    float GetRandomFloat() override { return random_.Next(); }
    float GetRandomFraction() override { return random_.Next(); }
    void GetAspectRatio(int* x, int* y) override;
    void NotifyChanged(int flag) override;
    CImageHolder* LoadImageFromResource(const char* type, int id) override;
    CImageHolder* LoadImageFile(const WCHAR* path) override;
    ZORImageUtility::CImageBase* LoadMaskImageFile(const WCHAR* path) override;
    void ReleaseImage(CImageHolder* image) override;
    void ReleaseMaskImage(ZORImageUtility::CImageBase* image) override;
    float GetFrameAspectFactor(int width, int height, int kind) override;
    float GetAspectFactor(int kind) override;
    int GetEffectDurationMs() override { return effectDurationMs_; }
    int GetTrackDurationMs() override { return trackDurationMs_; }
    void SetBlendHint(int hint) override { lastBlendHint_.store(hint); }
    void SetBlendStage(int stage) override;
    const WCHAR* GetMediaFolder() override { return mediaFolder_.c_str(); }
    int GetQualityLevel() override { return qualityLevel_; }
    float GetFrameDurationF() override { return frameDurationF_; }
    int GetCurrentTime() override { return currentTime_; }
    int GetSimdLevel() override { return simdLevel_; }
    bool IsBackgroundInteractive() override { return backgroundInteractive_; }
    // While memory has run out, no more particles than are alive.
    int GetParticleLimit() override { return outOfMemory_ ? int(particles_.size()) : particleLimit_; }
    void GetDepthRange(float* nearDepth, float* farDepth) override;
    void DepthToParallax(float depth, float* pixels) override;
    CImageHolder* LoadImageFileEx(const WCHAR* path, int view) override;
    int GetTotalDurationMs() override { return totalDurationMs_; }
    int GetHostBackImage(void** bits, u32* width, u32* height, u32* pitch, u32* hasAlpha) override;
    bool GetWorkerCount(int* count) override;
    int AcquireImageHandle(const WCHAR* path, ImageHandleRequest* request) override;
    void AddImageHandleRef(int handle) override;
    void ReleaseImageHandle(int handle) override;
    int GetHandleImage(int handle, u32* width, u32* height) override;
    IEffectHostEffect* GetEffectObject() override { return effectObject_; }
    int IsDrawCancelled() override;
    void MapEffectColor(float* r, float* g, float* b) override;

    // Bubble kind. The gravity reference is the frame length unless set (0: unset).
    int GetGravityReference() override { return gravityReference_ != 0 ? gravityReference_ : frameDurationMs_; }
    void SetGravityReference(int ms) { gravityReference_ = ms; }
    Event* GetPreloadEvent() override { return preloadEvent_; }
    void SetPreloadEvent(Event* event) { preloadEvent_ = event; }
    int GetPreloadFrameLimit() override { return preloadFrameLimit_; }
    void SetPreloadFrameLimit(int frames) { preloadFrameLimit_ = frames; }
    float GetFeatureLevel() override { return featureLevel_; }
    void SetFeatureLevel(float level) { featureLevel_ = level; }
    // Frame index of the animated PNG at path, of the frames the module's
    // decoder counts; frames are split out and composed (HostImages).
    CImageHolder* LoadImageWithDecoder(const WCHAR* path, int index, IAnimatedImageDecoder* decoder) override;
    ZORImageUtility::CImageBase* GetBackgroundFrame(int /*time*/) override { return backgroundFrame_; }
    void SetBackgroundFrame(ZORImageUtility::CImageBase* image) { backgroundFrame_ = image; }

    // Zip-archive sequences (see HostArchive). Kind-2 handle requests are
    // answered from the open archive's entries.
    IEffectHostArchive* OpenArchive() override { return &archive_; }
    IArchiveImage* LoadArchiveImage(const WCHAR* name, IEffectHostArchive* archive, int flags) override;
    void ReleaseArchiveImage(IArchiveImage* image) override { archive_.ReleaseImage(image); }
    int OpenArchiveFile(const WCHAR* fileName, const WCHAR* folder) override {
        return archive_.OpenFile(fileName, folder);
    }
    int GetArchiveEntryList(const WCHAR** list, int* count) override { return archive_.EntryList(list, count); }
    void NoteSequenceFile(const WCHAR* path) override { notedFiles_.push_back(path ? path : u""); }
    void NoteSequenceFolder(const WCHAR* folder) override { notedFolders_.push_back(folder ? folder : u""); }
    IImageProcessor* GetImageProcessor() override { return imageProcessor_; }
    HostArchive& Archive() { return archive_; }
    const std::vector<WString>& NotedSequenceFiles() const { return notedFiles_; }
    const std::vector<WString>& NotedSequenceFolders() const { return notedFolders_; }
    // A processor the caller keeps alive; null (the default): none.
    void SetImageProcessor(IImageProcessor* processor) { imageProcessor_ = processor; }

private:
    struct HandleImage {
        WString path;
        u32 width;
        u32 height;
        int uses;
    };

    ZorEmitterCreator EmitterCreatorFor(const char* type) const;
    ZorParticleCreator ParticleCreatorFor(const char* type) const;
    void ReleaseParticlesOf(IParticleFactory2* factory);
    IParticleFactory2* Keep(IParticleFactory2* factory);
    int RegisterHandleLocked(const WCHAR* path, u32 width, u32 height);  // under callLock_
    HandleImage* FindHandle(int handle);
    const HandleImage* FindHandle(int handle) const;

    HostFrame frame_;
    u32 frameWidth_ = 0;
    u32 frameHeight_ = 0;
    int pixelFormat_ = 0;

    int frameDurationMs_ = 40;
    int gravityReference_ = 0;
    Event* preloadEvent_ = nullptr;
    int preloadFrameLimit_ = 0;
    float featureLevel_ = 1.0f;
    ZORImageUtility::CImageBase* backgroundFrame_ = nullptr;
    float frameDurationF_ = 40.0f;
    int effectDurationMs_ = 10000;
    int totalDurationMs_ = 10000;
    int trackDurationMs_ = 10000;
    int currentTime_ = 0;

    HostRandom random_;

    std::atomic<int> notifyCount_{0};
    std::atomic<int> lastNotify_{0};

    ZorEmitterCreator emitterCreator_ = nullptr;
    ZorParticleCreator particleCreator_ = nullptr;
    std::vector<std::pair<std::string, ZorEmitterCreator>> emitterTypes_;
    std::vector<std::pair<std::string, ZorParticleCreator>> particleTypes_;

    std::vector<IEmitter2*> emitters_;
    std::vector<IParticleFactory2*> factories_;
    std::vector<IParticle*> particles_;
    std::vector<IParticleFactory2*> particleFactories_;  // the factory of each particle
    std::map<IParticleFactory2*, int> liveCounts_;

    WString mediaFolder_;
    int qualityLevel_ = 0;
    int simdLevel_ = BestSimdLevel();
    bool backgroundInteractive_ = false;
    int particleLimit_ = kDefaultParticleLimit;
    float nearDepth_ = 0.0f;
    float farDepth_ = 0.0f;
    float parallaxScale_ = 1.0f;
    int aspectX_ = 1;
    int aspectY_ = 1;
    std::array<float, 3> aspectFactors_{{1.0f, 1.0f, 1.0f}};
    std::array<float, 2> frameAspectFactors_{{1.0f, 1.0f}};
    int workerCount_ = 0;
    bool workersDeclined_ = true;
    void* backBits_ = nullptr;
    u32 backWidth_ = 0;
    u32 backHeight_ = 0;
    u32 backPitch_ = 0;
    u32 backHasAlpha_ = 0;
    IEffectHostEffect* effectObject_ = nullptr;
    std::atomic<int> cancelAfter_{-1};
    float colorScale_[3] = {1.0f, 1.0f, 1.0f};
    std::atomic<int> mapColorCount_{0};

    // Guards the handles, the last handle request and the blend stages, which
    // the module's threads reach.
    mutable std::mutex callLock_;
    std::vector<HandleImage> handles_;  // handle = index
    ImageHandleRequest lastHandleRequest_ = {};

    HostImages images_;
    bool outOfMemory_ = false;
    HostArchive archive_;
    std::vector<WString> notedFiles_;
    std::vector<WString> notedFolders_;
    IImageProcessor* imageProcessor_ = nullptr;

    std::atomic<int> prepareSampleCount_{0};
    std::atomic<int> lastBlendHint_{0};
    std::vector<int> blendStages_;
    int attachCount_ = 0;
};
