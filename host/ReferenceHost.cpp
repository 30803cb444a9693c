/*
 * Plays the host side for the particle module: it hands out the frame, timing and depth values,
 * creates emitters and factories through the module's creators, and owns them and the particles
 * until they are released. Particles sit in two parallel lists, the particle and its factory at
 * the same index, with a live count per factory that is reported back to the factory. Image
 * handles, blend stages and the last handle request are guarded by callLock_, while image loading
 * is passed on to images_ and archive_. The module must stay loaded until this host has released
 * its objects, because their code lives there.
 */
#include "ReferenceHost.h"

#include <algorithm>

#include "ImageCodec.h"
#include "ModuleLoader.h"

namespace {

// Removes the first match only, which is enough because the Own methods keep duplicates out. The
// answer tells the release methods whether the host owned the object at all.
template <typename T>
bool Erase(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

template <typename T>
bool Contains(const std::vector<T*>& list, T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Lets callers pass null for results they don't want.
template <typename T>
void Put(T* out, T value) {
    if (out) *out = value;
}

}  // namespace

ReferenceHost::ReferenceHost() = default;

// The answer is worked out once, on the first call, and kept in a static whose initialisation is
// thread-safe.
int ReferenceHost::BestSimdLevel() {
    // 6 allows every vector path of the module; the image kernels still
    // check for AVX2 themselves and use SSE4.1 without it.
    static const int level = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.1") ? 6 : 0;
    }();
    return level;
}

ReferenceHost::~ReferenceHost() { ReleaseAll(); }

// ---- Frame and timing -------------------------------------------------------

bool ReferenceHost::AllocateFrame(u32 width, u32 height, u32 pitch, int pixelFormat) {
    // Checked before the allocation, so a refused format leaves the present frame as it was.
    if (pixelFormat < 0 || pixelFormat > 3) return false;
    if (!frame_.Allocate(width, height, pitch)) return false;
    pixelFormat_ = pixelFormat;
    SetFrameSize(width, height);
    return true;
}

void ReferenceHost::SetFrameSize(u32 width, u32 height) {
    frameWidth_ = width;
    frameHeight_ = height;
}

void ReferenceHost::SetFrameDurationMs(int ms) {
    frameDurationMs_ = ms;
    frameDurationF_ = float(ms);
}

void ReferenceHost::GetFrameBuffer(void** pixels, u32* width, u32* height, u32* pitch) {
    Put<void*>(pixels, frame_.Pixels());
    Put(width, frame_.Width());
    Put(height, frame_.Height());
    Put(pitch, frame_.Pitch());
}

// Reports the size set by SetFrameSize, which can differ from the buffer that GetFrameBuffer
// describes. AllocateFrame brings the two back together.
void ReferenceHost::GetFrameSize(u32* width, u32* height) {
    Put(width, frameWidth_);
    Put(height, frameHeight_);
}

// ---- Creators and ownership -------------------------------------------------

void ReferenceHost::UseModule(const ModuleLoader& module) {
    // The lists are copied, so types registered later are not seen until this is called again. The
    // copied creators still point into the module and are usable only while it is loaded.
    emitterTypes_ = module.emitterTypes;
    particleTypes_ = module.particleTypes;
}

ZorEmitterCreator ReferenceHost::EmitterCreatorFor(const char* type) const {
    // A creator set directly on the host takes precedence over the module's list, whatever type is
    // asked for.
    if (emitterCreator_) return emitterCreator_;
    for (const auto& t : emitterTypes_)
        if (type && t.first == type) return t.second;
    return nullptr;
}

ZorParticleCreator ReferenceHost::ParticleCreatorFor(const char* type) const {
    if (particleCreator_) return particleCreator_;
    for (const auto& t : particleTypes_)
        if (type && t.first == type) return t.second;
    return nullptr;
}

IEmitter2* ReferenceHost::CreateEmitter(const WCHAR* name, const char* type) {
    ZorEmitterCreator creator = EmitterCreatorFor(type);
    IEmitter2* emitter = creator ? creator(name, type, this) : nullptr;
    try {
        OwnEmitter(emitter);
    } catch (const std::bad_alloc&) {
        // The emitter did not get into the list, so nothing else would release it. Unlike the
        // factory path, the exception goes on to the caller.
        if (emitter) emitter->Release();
        throw;
    }
    return emitter;
}

// A factory the module made, owned, or released at once when the host has
// no memory to keep it (the caller then gets null).
IParticleFactory2* ReferenceHost::Keep(IParticleFactory2* factory) {
    try {
        OwnFactory(factory);
        return factory;
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
        if (factory) factory->Release();
        return nullptr;
    }
}

void ReferenceHost::CreateParticleFactory(const char* id, const char* type, IParticleFactory2** out) {
    // Tested before the creator runs, as a factory made without a place to return it would be
    // owned but unknown to the caller.
    if (!out) return;
    ZorParticleCreator creator = ParticleCreatorFor(type);
    *out = Keep(creator ? creator(id, type, this) : nullptr);
}

void ReferenceHost::CloneParticleFactory(IParticleFactory2* source, IParticleFactory2** out) {
    if (!out) return;
    *out = Keep(source ? source->Clone() : nullptr);
}

void ReferenceHost::AttachParticleFactory(IEmitter2* emitter, IParticleFactory2* factory) {
    // Counts calls, including those where a null argument means nothing is attached.
    ++attachCount_;
    if (emitter && factory) emitter->AttachParticleFactory(factory);
}

void ReferenceHost::OwnEmitter(IEmitter2* emitter) {
    // An emitter handed in twice is listed once, so it is also released once.
    if (emitter && !Contains(emitters_, emitter)) emitters_.push_back(emitter);
}

void ReferenceHost::OwnFactory(IParticleFactory2* factory) {
    if (factory && !Contains(factories_, factory)) factories_.push_back(factory);
}

bool ReferenceHost::ReleaseEmitter(IEmitter2* emitter) {
    if (!emitter || !Erase(emitters_, emitter)) return false;
    emitter->Release();
    return true;
}

bool ReferenceHost::ReleaseFactory(IParticleFactory2* factory) {
    // Taking the factory off the list first means a second call for the same pointer answers false
    // and does not release it again.
    if (!factory || !Erase(factories_, factory)) return false;
    // The particles go while the factory is still alive, because this step may call
    // SetParticleCount on it.
    ReleaseParticlesOf(factory);
    // Otherwise a later factory created at the same address would inherit this entry.
    liveCounts_.erase(factory);
    // No emitter may keep a factory that is gone.
    for (IEmitter2* emitter : emitters_) emitter->DetachParticleFactory(factory);
    factory->Release();
    return true;
}

// Particles go first, then factories, then emitters, so that each factory can still be detached
// from living emitters. Both loops end because releasing the last item also takes it off its list.
// Calling this again on an empty host does nothing.
void ReferenceHost::ReleaseAll() {
    ReleaseAllParticles();
    while (!factories_.empty()) ReleaseFactory(factories_.back());
    while (!emitters_.empty()) ReleaseEmitter(emitters_.back());
}

// ---- Particles --------------------------------------------------------------

void ReferenceHost::AddParticle(IParticle* particle) {
    if (!particle) return;
    // The limit holds for every particle, children too: one past it is the
    // most the module's own emission reaches; any more are released at once.
    if (particleLimit_ > 0 && particles_.size() > size_t(particleLimit_)) {
        particle->Release();
        return;
    }
    IParticleFactory2* factory = nullptr;
    particle->GetFactory(&factory);
    int* count = nullptr;
    // Whatever can run out of memory happens here, before either list changes. The two push_back
    // calls below then have room and cannot leave the lists with different lengths.
    try {
        particles_.reserve(particles_.size() + 1);
        particleFactories_.reserve(particles_.size() + 1);
        if (factory) count = &liveCounts_[factory];
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
        particle->Release();
        return;
    }
    particles_.push_back(particle);
    particleFactories_.push_back(factory);
    // A particle without a factory is stored too, but counted nowhere.
    if (count) factory->SetParticleCount(++*count);
}

int ReferenceHost::LiveCount(IParticleFactory2* factory) const {
    auto it = liveCounts_.find(factory);
    return it == liveCounts_.end() ? 0 : it->second;
}

// Compacts both lists in place and keeps the order of the survivors. With A alive, B dead and C
// alive, kept goes 1, 1, 2, C moves to index 1, and the answer is 3 - 2 = 1.
int ReferenceHost::RemoveDeadParticles() {
    std::vector<IParticleFactory2*> changed;
    size_t kept = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        IParticle* p = particles_[i];
        IParticleFactory2* factory = particleFactories_[i];
        if (p->IsDead()) {
            p->Release();
            if (factory) {
                --liveCounts_[factory];
                // Each factory is noted once, however many of its particles died, so it gets a
                // single report with the final count.
                if (!Contains(changed, factory)) changed.push_back(factory);
            }
        } else {
            particles_[kept] = p;
            particleFactories_[kept] = factory;
            ++kept;
        }
    }
    const int removed = int(particles_.size() - kept);
    particles_.resize(kept);
    particleFactories_.resize(kept);
    // Reported only after the lists are compact and the counts are final.
    for (IParticleFactory2* factory : changed) factory->SetParticleCount(liveCounts_[factory]);
    return removed;
}

// Uses the same in-place compaction as RemoveDeadParticles, but selects by factory and ignores
// whether the particle is dead. The factory pointer is compared with the stored one, so the
// particles are not asked again.
void ReferenceHost::ReleaseParticlesOf(IParticleFactory2* factory) {
    size_t kept = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        if (particleFactories_[i] == factory) {
            particles_[i]->Release();
        } else {
            particles_[kept] = particles_[i];
            particleFactories_[kept] = particleFactories_[i];
            ++kept;
        }
    }
    particles_.resize(kept);
    particleFactories_.resize(kept);
    auto it = liveCounts_.find(factory);
    // The factory hears of the change only if its count was not already 0.
    if (it != liveCounts_.end() && it->second != 0) {
        it->second = 0;
        if (factory) factory->SetParticleCount(0);
    }
}

void ReferenceHost::ReleaseAllParticles() {
    for (IParticle* p : particles_) p->Release();
    particles_.clear();
    particleFactories_.clear();
    // The entries stay in the map with a count of 0; ReleaseFactory is what removes them.
    for (auto& [factory, count] : liveCounts_) {
        if (count != 0 && factory) factory->SetParticleCount(0);
        count = 0;
    }
}

// ---- Plain values -----------------------------------------------------------

void ReferenceHost::NotifyChanged(int flag) {
    ++notifyCount_;
    lastNotify_ = flag;
}

std::vector<int> ReferenceHost::BlendStages() const {
    // The copy is made under the lock, so the caller can read it while other threads go on adding
    // stages.
    std::lock_guard<std::mutex> lock(callLock_);
    return blendStages_;
}

void ReferenceHost::SetBlendStage(int stage) {
    std::lock_guard<std::mutex> lock(callLock_);
    try {
        blendStages_.push_back(stage);
    } catch (const std::bad_alloc&) {
        // Running out of memory is recorded in a flag and the stage is dropped; no bad_alloc
        // leaves this call.
        outOfMemory_ = true;
    }
}

void ReferenceHost::SetDepthRange(float nearDepth, float farDepth) {
    nearDepth_ = nearDepth;
    farDepth_ = farDepth;
}

void ReferenceHost::GetDepthRange(float* nearDepth, float* farDepth) {
    Put(nearDepth, nearDepth_);
    Put(farDepth, farDepth_);
}

void ReferenceHost::DepthToParallax(float depth, float* pixels) { Put(pixels, depth * parallaxScale_); }

void ReferenceHost::SetAspectRatio(int x, int y) {
    aspectX_ = x;
    aspectY_ = y;
}

void ReferenceHost::GetAspectRatio(int* x, int* y) {
    Put(x, aspectX_);
    Put(y, aspectY_);
}

namespace {

// A kind outside the array reads as the neutral factor 1. With three factors, kinds 0 to 2 are
// looked up, while -1 and 3 give 1.0.
template <size_t N>
float FactorOfKind(const std::array<float, N>& factors, int kind) {
    return kind >= 0 && static_cast<size_t>(kind) < N ? factors[static_cast<size_t>(kind)] : 1.0f;
}

// Kinds outside the array are ignored, which matches the neutral value that reading them gives.
template <size_t N>
void SetFactorOfKind(std::array<float, N>& factors, int kind, float factor) {
    if (kind >= 0 && static_cast<size_t>(kind) < N) factors[static_cast<size_t>(kind)] = factor;
}

}  // namespace

void ReferenceHost::SetAspectFactor(int kind, float factor) { SetFactorOfKind(aspectFactors_, kind, factor); }

void ReferenceHost::SetFrameAspectFactor(int kind, float factor) { SetFactorOfKind(frameAspectFactors_, kind, factor); }

// The factor depends on the kind alone; the frame size passed in has no effect.
float ReferenceHost::GetFrameAspectFactor(int width, int height, int kind) {
    (void)width;
    (void)height;
    return FactorOfKind(frameAspectFactors_, kind);
}

float ReferenceHost::GetAspectFactor(int kind) { return FactorOfKind(aspectFactors_, kind); }

void ReferenceHost::SetWorkerCount(int count, bool declines) {
    workerCount_ = count;
    workersDeclined_ = declines;
}

bool ReferenceHost::GetWorkerCount(int* count) {
    // When declining, the host leaves *count untouched, so the caller must look at the answer
    // before using it.
    if (workersDeclined_) return false;
    Put(count, workerCount_);
    return true;
}

// Null bits remove the back image and zero its measures too, so no old size stays behind. Only the
// pointer is kept, so the pixels must remain valid for as long as they are set here.
void ReferenceHost::SetBackImage(void* bits, u32 width, u32 height, u32 pitch, u32 hasAlpha) {
    backBits_ = bits;
    backWidth_ = bits ? width : 0;
    backHeight_ = bits ? height : 0;
    backPitch_ = bits ? pitch : 0;
    backHasAlpha_ = bits ? hasAlpha : 0;
}

int ReferenceHost::GetHostBackImage(void** bits, u32* width, u32* height, u32* pitch, u32* hasAlpha) {
    // Without a back image the outputs are not written.
    if (!backBits_) return 0;
    Put(bits, backBits_);
    Put(width, backWidth_);
    Put(height, backHeight_);
    Put(pitch, backPitch_);
    Put(hasAlpha, backHasAlpha_);
    return 1;
}

// ---- Image handles ----------------------------------------------------------

ImageHandleRequest ReferenceHost::LastHandleRequest() const {
    std::lock_guard<std::mutex> lock(callLock_);
    return lastHandleRequest_;
}

int ReferenceHost::RegisterHandleImage(const WCHAR* path, u32 width, u32 height) {
    if (!path) return -1;
    std::lock_guard<std::mutex> lock(callLock_);
    return RegisterHandleLocked(path, width, height);
}

// The caller must hold callLock_, a plain mutex that would deadlock if it were locked again here.
// The handle is the index in handles_: two new paths get 0 and 1, and registering the first again
// answers 0 with the new size and its use count unchanged.
int ReferenceHost::RegisterHandleLocked(const WCHAR* path, u32 width, u32 height) {
    for (size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i].path == path) {
            handles_[i].width = width;
            handles_[i].height = height;
            return int(i);
        }
    handles_.push_back({WString(path), width, height, 0});
    return int(handles_.size() - 1);
}

// Call with callLock_ held, and don't use the pointer after unlocking, since a new registration
// may move the entries.
ReferenceHost::HandleImage* ReferenceHost::FindHandle(int handle) {
    return handle >= 0 && size_t(handle) < handles_.size() ? &handles_[size_t(handle)] : nullptr;
}

const ReferenceHost::HandleImage* ReferenceHost::FindHandle(int handle) const {
    return handle >= 0 && size_t(handle) < handles_.size() ? &handles_[size_t(handle)] : nullptr;
}

int ReferenceHost::HandleUseCount(int handle) const {
    std::lock_guard<std::mutex> lock(callLock_);
    const HandleImage* h = FindHandle(handle);
    return h ? h->uses : 0;
}

int ReferenceHost::AcquireImageHandle(const WCHAR* path, ImageHandleRequest* request) {
    std::lock_guard<std::mutex> lock(callLock_);
    // Recorded before the path is checked, so LastHandleRequest also shows requests that failed.
    if (request) lastHandleRequest_ = *request;
    if (!path) return -1;
    for (size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i].path == path) {
            ++handles_[i].uses;
            return int(i);
        }
    // A frame of the open archive, named by its entry name, gets a handle of
    // its own the first time it is asked for.
    u32 width = 0, height = 0;
    if (request && request->kind == 2 && archive_.ImageSize(path, &width, &height)) {
        try {
            int handle = RegisterHandleLocked(path, width, height);
            // A new entry starts with 0 uses, so this first request brings it to 1, just as the
            // loop above does for known paths.
            ++handles_[size_t(handle)].uses;
            return handle;
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
        }
    }
    return -1;
}

IArchiveImage* ReferenceHost::LoadArchiveImage(const WCHAR* name, IEffectHostArchive* archive, int /*flags*/) {
    // Only this host's archive holds entries.
    if (archive != &archive_) return nullptr;
    return archive_.LoadImage(name);
}

void ReferenceHost::AddImageHandleRef(int handle) {
    std::lock_guard<std::mutex> lock(callLock_);
    if (HandleImage* h = FindHandle(handle)) ++h->uses;
}

void ReferenceHost::ReleaseImageHandle(int handle) {
    std::lock_guard<std::mutex> lock(callLock_);
    HandleImage* h = FindHandle(handle);
    // The count stops at 0. The entry itself stays, so the handle number remains valid and is
    // never given to another path.
    if (h && h->uses > 0) --h->uses;
}

int ReferenceHost::GetHandleImage(int handle, u32* width, u32* height) {
    std::lock_guard<std::mutex> lock(callLock_);
    const HandleImage* h = FindHandle(handle);
    if (!h) return -1;
    Put(width, h->width);
    Put(height, h->height);
    return 0;
}

// ---- Images: served by HostImages -------------------------------------------

CImageHolder* ReferenceHost::LoadImageFromResource(const char* type, int id) {
    return images_.LoadResource(type, id);
}

// Fixes the view at 3, where LoadImageFileEx leaves the choice to the caller.
CImageHolder* ReferenceHost::LoadImageFile(const WCHAR* path) { return images_.LoadFile(path, 3); }

// The decoder is asked only for its frame count, to check the index; the pixels come from images_.
// With 5 frames, indexes 0 to 4 pass.
CImageHolder* ReferenceHost::LoadImageWithDecoder(const WCHAR* path, int index, IAnimatedImageDecoder* decoder) {
    // The host and the module's decoder agree on the frames there are.
    if (!decoder || index < 0 || index >= decoder->GetFrameCount()) return nullptr;
    return images_.LoadAnimationFrame(path, index);
}

CImageHolder* ReferenceHost::LoadImageFileEx(const WCHAR* path, int view) {
    return images_.LoadFile(path, view);
}

ZORImageUtility::CImageBase* ReferenceHost::LoadMaskImageFile(const WCHAR* path) {
    return images_.LoadMaskFile(path);
}

void ReferenceHost::ReleaseImage(CImageHolder* image) { images_.Release(image); }

void ReferenceHost::ReleaseMaskImage(ZORImageUtility::CImageBase* image) { images_.ReleaseMask(image); }

int ReferenceHost::IsDrawCancelled() {
    // Each call takes one of the calls left, whichever thread makes it.
    int left = cancelAfter_.load();
    // When the exchange fails, left is reloaded with the current value. If another thread has
    // taken the last call meanwhile, the loop ends with left at 0 and this call reports the
    // cancellation.
    while (left > 0 && !cancelAfter_.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0 ? 1 : 0;
}

void ReferenceHost::SetEffectColorScale(float r, float g, float b) {
    colorScale_[0] = r;
    colorScale_[1] = g;
    colorScale_[2] = b;
}

// Scales the colour in place, without clamping the result. A null channel is skipped, but the call
// is still counted.
void ReferenceHost::MapEffectColor(float* r, float* g, float* b) {
    ++mapColorCount_;
    if (r) *r *= colorScale_[0];
    if (g) *g *= colorScale_[1];
    if (b) *b *= colorScale_[2];
}
