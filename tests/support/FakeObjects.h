// Stand-ins for module objects, for tests of the reference host itself and of
// code that needs an emitter, factory or particle before the real kinds
// exist. Every operation does nothing and answers 0 or null, except the few
// that record what the host did with them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "IEmitter.h"
#include "IParticle.h"
#include "IParticleFactory.h"

class FakeParticleFactory;

// A particle whose lifetime and per-frame calls a test can watch. It deletes itself in Release, so
// it must be created with new and not touched afterwards. The release counter and the log are
// borrowed and must outlive it.
class FakeParticle : public IParticle {
public:
    // With a null counter, releases go uncounted. Several objects may share one counter to get a
    // total.
    explicit FakeParticle(IParticleFactory2* factory, int* releases = nullptr)
        : factory_(factory), releases_(releases) {}

    // IsDead reads this on each call, so a test can end or revive the particle at any moment.
    bool dead = false;
    bool dieOnUpdate = false;
    // When set, each per-frame call is appended as "<name> <operation>".
    std::vector<std::string>* log = nullptr;
    // Tells objects apart when several write to one log; with the default, Move(40) adds "p Move
    // 40".
    std::string name = "p";
    // What SpawnChildParticles does and answers.
    std::function<int()> onSpawn;

    void Move(int elapsed) override { Log("Move " + std::to_string(elapsed)); }
    int GetZOrder() override { return 0; }
    void Update() override {
        Log("Update");
        // Logging comes first, so the update that ends the particle is in the log as well.
        if (dieOnUpdate) dead = true;
    }
    void ApplyLifeTracks() override { Log("ApplyLifeTracks"); }
    void Render(int mode) override { Log("Render " + std::to_string(mode)); }
    void Release() override {
        // Counted before the delete, because the member holding the counter's address is gone
        // afterwards.
        if (releases_) ++*releases_;
        delete this;
    }
    void Init(int, int) override {}
    int IsDead() override { return dead ? 1 : 0; }
    // The copy shares the factory and the counter, so its release adds to the same total. The
    // other fields return to their defaults: it is alive, has no log and no onSpawn, and is named
    // "p".
    IParticle* Clone() override { return new FakeParticle(factory_, releases_); }
    void GetFactory(IParticleFactory2** out) override {
        // Hands out the plain pointer without adding a reference; a null out is ignored.
        if (out) *out = factory_;
    }
    float GetZ() override { return 0; }
    // Answers 1, so code that skips the particles of a hidden emitter still processes this one.
    int IsEmitterVisible() override { return 1; }
    int GetSubKind() override { return 0; }
    int SpawnChildParticles() override {
        Log("SpawnChildParticles");
        // Calling an empty std::function would throw, so an unset onSpawn counts as no children.
        return onSpawn ? onSpawn() : 0;
    }
    void InteractWithEmitter() override {}
    void FillDrawRecord(DrawRecord*) override {}
    void DrawEffect(void*) override {}
    void RenderToFrame(FrameRecord*) override {}
    void SetOpacity(float) override {}
    int GetSpriteCount() override { return 0; }
    void GetSpriteInfo(int, void*) override {}
    int GetBlendKind() override { return 0; }
    int Reserved23() override { return 0; }

private:
    void Log(const std::string& what) {
        if (log) log->push_back(name + " " + what);
    }

    // Not owned: it is passed on to callers and clones, and never dereferenced or released here.
    IParticleFactory2* factory_;
    int* releases_;
};

// A factory that records the counts it is given and how often it was cloned. Objects from
// CreateParticle and Clone belong to the caller, who must release them, as the factory keeps no
// list of them. Like the particle, it deletes itself in Release and must be created with new.
class FakeParticleFactory : public IParticleFactory2 {
public:
    explicit FakeParticleFactory(int* releases = nullptr) : releases_(releases) {}

    // Every count the host reported, in order.
    std::vector<int> reportedCounts;
    // A borrowed pointer, filled in when FakeEmitter attaches this factory; that emitter's detach
    // does not clear it.
    IEmitter2* emitter = nullptr;
    // Counts calls on this object alone; a copy starts at 0, with no emitter and no reported
    // counts.
    int clones = 0;

    void* GetInterface(const char*) override { return nullptr; }
    const char* GetName() override { return "Fake"; }
    const char* GetTypeName() override { return "Fake"; }
    void SetName(const char*) override {}
    BOOL SetValue(const char*, const void*) override { return 0; }
    BOOL GetValue(const char*, void*) override { return 0; }
    BOOL SetData(const char*, void*) override { return 0; }
    void Update(int) override {}
    void Release() override {
        if (releases_) ++*releases_;
        delete this;
    }
    void GetEmitter(IEmitter2** out) override {
        if (out) *out = emitter;
    }
    void SetEmitter(IEmitter2* e) override { emitter = e; }
    // Answers the latest report: 5 after reports of 3 and 5, and 0 before the first.
    int GetParticleCount() override { return reportedCounts.empty() ? 0 : reportedCounts.back(); }
    // Appends instead of overwriting, so a test can check the order and any repeats.
    void SetParticleCount(int count) override { reportedCounts.push_back(count); }
    BOOL SaveSettings(IXMLDOMNode*) override { return 0; }
    BOOL LoadSettings(IXMLDOMNode*) override { return 0; }
    bool SaveImageInfo(IXMLDOMNode*) override { return false; }
    int IsKeyframeEnabled() override { return 0; }
    IParticleFactory2* Clone() override {
        ++clones;
        // Passing on the counter makes the original and its copies add to one total of releases.
        return new FakeParticleFactory(releases_);
    }
    void SetOutputSize(int, u32, u32) override {}
    void StartFramePreload(int) override {}
    void GetFileList(FilePath260*, u32*) override {}
    void GetFileListEx(FileListEntryEx*, u32*) override {}
    void ReplaceFiles(FileReplaceEntry*, u32) override {}
    void GetPackFile(FilePath260*, u32*) override {}
    bool IsAdditiveAlpha() override { return false; }
    int EstimateParticleCount() override { return 0; }
    bool IsSizeTrackSimple() override { return false; }
    bool HasChildParticles() override { return false; }
    u32 ScaleLife(float, u32*) override { return 0; }
    bool QueryCapabilityB() override { return false; }
    void LoadSequenceFrames() override {}
    // A failure code tells a caller that checks it that the output was not written.
    HRESULT EstimateMemory(u32*) override { return E_NOTIMPL; }
    bool IsReflectionBack() override { return false; }
    int ClearSequence() override { return 0; }
    BOOL AddImageEx(const WCHAR*, const WCHAR*, u32, int) override { return 0; }
    BOOL AddImage(const WCHAR*, const WCHAR*, u32) override { return 0; }
    BOOL AddMaskImage(const WCHAR*, const WCHAR*, u32) override { return 0; }
    BOOL AddGlowImage(const WCHAR*, const WCHAR*, u32) override { return 0; }
    BOOL SetColorImageEx(const WCHAR*, u32) override { return 0; }
    BOOL SetColorImage(const WCHAR*) override { return 0; }
    BOOL SetMaskImage(const WCHAR*) override { return 0; }
    void BeforeEmit(int) override {}
    bool IsSingleStaticParticle() override { return false; }
    CDialog* CreatePropertyDialog(CWnd*) override { return nullptr; }
    // The particle gets no counter, so its release does not show up in the factory's total.
    IParticle* CreateParticle() override { return new FakeParticle(this); }

private:
    int* releases_;
};

// An emitter that keeps a list of attached factories and logs some calls with their time. The list
// does not own the factories: Release deletes the emitter alone, so a test must release them
// itself.
class FakeEmitter : public IEmitter2 {
public:
    explicit FakeEmitter(int* releases = nullptr) : releases_(releases) {}

    // Kept in attach order with duplicates allowed: a factory attached twice has two entries.
    std::vector<IParticleFactory2*> attached;
    // Counts every detach call, even for a factory that is not in the list.
    int detaches = 0;
    // When set, each per-frame call is appended as "<name> <operation> <time>".
    std::vector<std::string>* log = nullptr;
    std::string name = "e";
    // What Update does besides logging (a stand-in for emission).
    std::function<void(int)> onUpdate;

    void* GetInterface(const char*) override { return nullptr; }
    const char* GetName() override { return "Fake"; }
    const char* GetTypeName() override { return "Fake"; }
    void SetName(const char*) override {}
    int GetParticleFactoryCount() override { return int(attached.size()); }
    BOOL SetValue(const char*, const void*) override { return 0; }
    BOOL GetValue(const char*, void*, int) override { return 0; }
    BOOL SetData(const char*, void*) override { return 0; }
    void Release() override {
        if (releases_) ++*releases_;
        delete this;
    }
    void Update(int time) override {
        Log("Update", time);
        // Runs after the log line, so whatever the callback logs follows the emitter's own entry.
        if (onUpdate) onUpdate(time);
    }
    void GetReserved3(u32*, u32*, u32*) override {}
    void GetReserved2(u32*, u32*) override {}
    void GetEmitPosition(int, float*, float*, float*) override {}
    void GetEmitDirection(int, float*, float*, float*, float*) override {}
    void FindParticleFactory(const char*, IParticleFactory2** out) override {
        // No name is ever matched, even with factories attached, but null is still written so that
        // the caller's pointer has a defined value.
        if (out) *out = nullptr;
    }
    void GetParticleFactory(int index, IParticleFactory2** out) override {
        // Valid indices run from 0 to size - 1; with two factories attached, both -1 and 2 give
        // null.
        if (out) *out = index >= 0 && size_t(index) < attached.size() ? attached[size_t(index)] : nullptr;
    }
    void AttachParticleFactory(IParticleFactory2* factory) override {
        attached.push_back(factory);
        // The factory must not be null, as it is called at once. It is already in the list by now,
        // so code run by SetEmitter sees it attached.
        factory->SetEmitter(this);
    }
    void DetachParticleFactory(IParticleFactory2* factory) override {
        ++detaches;
        for (auto it = attached.begin(); it != attached.end(); ++it)
            if (*it == factory) {
                // Erasing invalidates the iterator, so the loop must stop here. This also limits
                // each call to removing one entry, the earliest.
                attached.erase(it);
                break;
            }
    }
    BOOL SaveSettings(IXMLDOMNode*) override { return 0; }
    BOOL LoadSettings(IXMLDOMNode*) override { return 0; }
    bool SaveImageInfo(IXMLDOMNode*) override { return false; }
    // Unlike the fake factory, this emitter cannot be copied, and a caller gets null.
    IEmitter2* Clone() override { return nullptr; }
    void SetOutputSize(int time, u32 width, u32 height) override {
        // The size becomes part of the operation and the time stays last: time 0 at 640 by 480
        // gives "e SetOutputSize 640x480 0".
        Log("SetOutputSize " + std::to_string(width) + "x" + std::to_string(height), time);
    }
    void StartFramePreload(int time) override { Log("StartFramePreload", time); }
    void GetFileList(FilePath260*, u32*) override {}
    void GetFileListEx(FileListEntryEx*, u32*) override {}
    void ReplaceFiles(FileReplaceEntry*, u32) override {}
    void GetPackFile(FilePath260*, u32*) override {}
    const WCHAR* GetNameW() override { return u"Fake"; }
    bool IsDepthEnabled() override { return false; }
    // A factor of 1 leaves whatever it multiplies unchanged.
    float GetFadeFactor() override { return 1.0f; }
    // This and the next three answers describe a span from 0 to 1 whose fade-in ends at 0 and
    // whose fade-out starts at 1, leaving no stretch in which to fade.
    float GetBeginProgress() override { return 0; }
    float GetEndProgress() override { return 1; }
    float GetFadeInEnd() override { return 0; }
    float GetFadeOutStart() override { return 1; }
    int IsVisible() override { return 1; }
    int GetParticlesPerFrame() override { return 0; }
    int GetEmitPointCount() override { return 0; }
    bool HasOwnParticleCount() override { return false; }
    bool IsMaskDisplayMode() override { return false; }
    void GetSampleSource(int, float*, float*, float*) override {}
    void GetMaskImage(void**, u32*, u32*, u32*) override {}
    int GetBackImage(void**, u32*, u32*, u32*, u32*) override { return 0; }
    void ScaleEnhanceTime(float) override {}
    bool GetSampleOrder(int, u32*) override { return false; }
    bool IsDisturbMask() override { return false; }
    void DrawMaskImage(void*, u32, u32, u32, float, float, u8, float) override {}
    void SetExternalImage(void*, u32, u32, u32, u32) override {}
    BOOL LockFrameMask(int) override { return 0; }
    void UnlockFrameMask(int) override {}
    BOOL GetFrameMask(int, void**, u32*, u32*, u32*) override { return 0; }
    void SetMaskEnabled(u32) override {}
    void GetSweepLine(float*, float*, float*, float*, float*, float*, u32*, u32*) override {}
    void AddPoint(float, float, float) override {}
    CDialog* CreatePropertyDialog(CWnd*) override { return nullptr; }

private:
    // Emitters and particles may point at the same vector; their lines then stand in call order,
    // which lets a test check the sequence across objects.
    void Log(const std::string& what, int time) {
        if (log) log->push_back(name + " " + what + " " + std::to_string(time));
    }

    int* releases_;
};
