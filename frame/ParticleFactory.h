// CParticleFactory: the common base of the particle factory kinds. It carries
// the ID and type name, the host and emitter links, the live count the host
// reports, the base properties (life, emission interval, density, maximum
// count, z-order), the emission rate and the emission loop, the count
// estimate, the "ParticleAttrib" element, the keyframe switch, the key
// operations over the kind's track table, the client queries and the
// property dialog. Kinds add their particle class, images, tracks and settings.
#pragma once

#include <string>
#include <type_traits>

#include "CritSec.h"
#include "IEffectHost.h"
#include "IEmitter.h"
#include "IParticle.h"
#include "IParticleFactory.h"
#include "SettingsTable.h"
#include "TrackTable.h"
#include "Types.h"
#include "ZorWindow.h"

// The placement of a factory's single static particle: the kind's "Angle" as
// received, then the width, height and centre in pixels its particle last
// recorded.
struct StaticParticleInfo {
    u32 angle = 0;
    float width = 0, height = 0, centerX = 0, centerY = 0;
};

class CParticleFactory;

// The live particles one factory's Update fills or emits up to when the host
// sets no limit of its own (GetParticleLimit not above 0): counts that come
// from numbers (a ParticleMaxCount of 2147483647, an EmitInterval of 1 on a
// long frame, a huge "TK-MaxCountScale") cannot exhaust the process.
constexpr int kDefaultParticleCap = 100000;

// What a kind answers in its own way beyond the IParticleFactory2 table: its
// track lookup and three client operations. Plain functions that UseKindOps
// fills in from the kind's class; a null entry keeps the base answer.
struct FactoryKindOps {
    TrackRef (*findTrack)(CParticleFactory&, const char*) = nullptr;
    int (*imageCount)(CParticleFactory&) = nullptr;
    const WCHAR* (*imagePath)(CParticleFactory&, int) = nullptr;
    int (*optionValue)(CParticleFactory&, int) = nullptr;
};

// IParticleFactoryClient's own operations (those that IParticleFactory2 does
// not share), each passed on to the CParticleFactory member of the same name.
// They live in a base of their own because an override of them in
// CParticleFactory would also add an entry to the IParticleFactory2 table,
// ahead of the operations a kind appends to it.
class CParticleFactoryClientTable : public IParticleFactoryClient {
public:
    BOOL ShowPropertyDialog(int x, int y, CWnd* hostWindow) override;
    void GetEmitterClient(IEmitterClient** out) override;
    const WCHAR* GetNameW() override;
    const WCHAR* GetTypeNameW() override;
    void SetNameW(const WCHAR* id) override;
    int GetImageCount() override;
    const WCHAR* GetImagePath(int index) override;
    BOOL AddKey(const char* track, float time, const void* value) override;
    BOOL EvaluateTrack(const char* track, float t, void* out) override;
    BOOL ClearKeys(const char* track) override;
    int GetKeyCount(const char* track) override;
    BOOL GetKeyByIndex(const char* track, int index, float* time, void* value) override;
    BOOL RemoveKeyByIndex(const char* track, int index) override;
    int GetOptionValue(int index) override;
    int GetImageEntryCount() override;
    HRESULT GetImageEntryName(WCHAR* out, int size, int index) override;
    float GetFadeFactor() override;
    int GetStaticParticleInfo(u32 out[5]) override;

protected:
    CParticleFactoryClientTable() = default;
    CParticleFactoryClientTable(const CParticleFactoryClientTable&) = default;
    ~CParticleFactoryClientTable() = default;

private:
    CParticleFactory& Owner();
};

// The base class adds no virtual operation of its own to the host's tables
// (see FactoryKindOps).
class CParticleFactory : public IParticleFactory2, public CParticleFactoryClientTable {
public:
    CParticleFactory(const char* id, const char* type, IEffectHost* host);
    // Copies every field; the copy has no property dialog and a live count of 0.
    CParticleFactory(const CParticleFactory& other);
    CParticleFactory& operator=(const CParticleFactory&) = delete;
    ~CParticleFactory() override;

    // Shared by IParticleFactory2 and IParticleFactoryClient.
    void* GetInterface(const char* name) override;
    const char* GetName() override;
    const char* GetTypeName() override;
    void SetName(const char* id) override;
    BOOL SetValue(const char* name, const void* value) override;
    BOOL GetValue(const char* name, void* out) override;
    BOOL SetData(const char* name, void* data) override;

    // IParticleFactory2
    void Update(int time) override;
    void Release() override;
    void GetEmitter(IEmitter2** out) override;
    void SetEmitter(IEmitter2* emitter) override;
    int GetParticleCount() override;
    void SetParticleCount(int count) override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    bool SaveImageInfo(IXMLDOMNode* node) override;
    int IsKeyframeEnabled() override;
    void SetOutputSize(int time, u32 width, u32 height) override;
    void StartFramePreload(int time) override;
    void GetFileList(FilePath260* paths, u32* count) override;
    void GetFileListEx(FileListEntryEx* entries, u32* count) override;
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override;
    void GetPackFile(FilePath260* paths, u32* count) override;
    bool IsAdditiveAlpha() override;
    int EstimateParticleCount() override;
    bool IsSizeTrackSimple() override;
    bool HasChildParticles() override;
    u32 ScaleLife(float ratio, u32* out) override;
    bool QueryCapabilityB() override;
    void LoadSequenceFrames() override;
    HRESULT EstimateMemory(u32* out) override;
    bool IsReflectionBack() override;
    int ClearSequence() override;
    BOOL AddImageEx(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode, int list) override;
    BOOL AddImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) override;
    BOOL AddMaskImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) override;
    BOOL AddGlowImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) override;
    BOOL SetColorImageEx(const WCHAR* path, u32 mode) override;
    BOOL SetColorImage(const WCHAR* path) override;
    BOOL SetMaskImage(const WCHAR* path) override;
    void BeforeEmit(int pointCount) override;
    bool IsSingleStaticParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // IParticleFactoryClient (reached through CParticleFactoryClientTable)
    BOOL BaseShowPropertyDialog(int x, int y, CWnd* hostWindow);
    void BaseGetEmitterClient(IEmitterClient** out);
    const WCHAR* BaseGetNameW();
    const WCHAR* BaseGetTypeNameW();
    void BaseSetNameW(const WCHAR* id);
    // The kind's ImageCount, ImagePath and OptionValue (FactoryKindOps).
    int BaseGetImageCount();
    const WCHAR* BaseGetImagePath(int index);
    // Key operations over FindTrack (tracks flagged kTrackNoKeyOps excluded).
    BOOL BaseAddKey(const char* track, float time, const void* value);
    BOOL BaseEvaluateTrack(const char* track, float t, void* out);
    BOOL BaseClearKeys(const char* track);
    int BaseGetKeyCount(const char* track);
    BOOL BaseGetKeyByIndex(const char* track, int index, float* time, void* value);
    BOOL BaseRemoveKeyByIndex(const char* track, int index);
    int BaseGetOptionValue(int index);
    int BaseGetImageEntryCount();
    HRESULT BaseGetImageEntryName(WCHAR* out, int size, int index);
    float BaseGetFadeFactor();
    int BaseGetStaticParticleInfo(u32 out[5]);

    // The kind's track of that name (its track table's Find); none in the base.
    TrackRef FindTrack(const char* name);
    // FindTrack for the client's key operations (kTrackNoKeyOps excluded).
    TrackRef KeyTrack(const char* name);

    // The live count Update stops at: the host's limit when above 0, else
    // kDefaultParticleCap.
    int ParticleCap() const;
    // EmitInterval, plus the variation scaled by Density as DensityMode says.
    int GetEffectiveEmitInterval() const;
    // FramesPerEmission / ParticlesPerEmission from the effective interval.
    void UpdateEmitRate();
    // The same steps for any interval in ms (the kinds' "TK-EmitInterval").
    void SetEmitRateFromInterval(int interval);
    // Stores EnableKeyframe without notifying.
    void SetKeyframeEnabled(int value) { m_EnableKeyframe = value; }
    IEffectHost* GetHost() const { return m_host; }
    IEmitter2* GetEmitterPtr() const { return m_emitter; }
    // Held by GetStaticParticleInfo and by whatever writes m_StaticInfo or
    // copies the factory (particles may draw on several threads).
    CCritSec& StaticInfoLock() { return m_staticInfoLock; }

    // The base properties' table (see SettingsTable.h).
    static const SettingsTable<CParticleFactory>& BaseSettings();

    // Records the kind's own FindTrack, ImageCount, ImagePath and OptionValue
    // (those Kind declares, or inherits from a class between it and this
    // one); Kind's constructors call it (a copy keeps them).
    template <class Kind>
    void UseKindOps() {
        static const FactoryKindOps ops = MakeKindOps<Kind>();
        m_kindOps = &ops;
    }

    // Fields the kinds and the property dialogs read and write directly.
    i32 m_EmitInterval = 0;
    i32 m_FramesPerEmission = 0;     // 0 or less: fill mode
    i32 m_ParticlesPerEmission = 0;
    i32 m_Life = 0, m_LifeSet = 0;   // working, set
    float m_LifeVariation = 0, m_LifeVariationSet = 0;
    i32 m_ZOrder = 0;
    i32 m_AdditiveAlpha = 0;
    i32 m_ParticleMaxCount = 0, m_ParticleMaxCountSet = 0;  // working, set; below 0: no cap
    i32 m_EnableKeyframe = 0;
    StaticParticleInfo m_StaticInfo;
    float m_Density = 1.0f;
    i32 m_EmitIntervalVariation = 0;
    i32 m_DensityMode = 0;

protected:
    // "TK-EmitInterval", "TK-MaxCountScale", "TK-LifeScale",
    // "TK-LifeVariationScale": the timeline tracks that scale base values.
    // Answers whether the name was one of them.
    bool ApplyBaseTimelineTrack(const char* name, float value);
    // What the host hears when additive alpha is switched on (hint 1, stages
    // 3 and 2) and when colour keys arrive from a document (stages 3 and 2).
    void HintAdditiveBlend();
    void HintColorBlend();

    IEmitter2* m_emitter = nullptr;
    IEffectHost* m_host = nullptr;
    CCritSec m_staticInfoLock;  // a copy has its own
    i32 m_liveCount = 0;
    CDialog* m_dialog = nullptr;
    std::string m_id;
    WCHAR m_idW[ZOR_MAX_PATH] = {0};
    std::string m_typeName;
    WCHAR m_typeNameW[ZOR_MAX_PATH] = {0};

    // What GetImageCount, GetImagePath and GetOptionValue answer; a kind
    // hides those it answers in its own way.
    int ImageCount() { return 0; }
    const WCHAR* ImagePath(int /*index*/) { return nullptr; }
    int OptionValue(int /*index*/) { return 0; }
    // AddKey switches keyframes on first, even for a track the kind does not
    // have (the sprite kinds, some special kinds).
    bool m_addKeyEnablesKeyframes = false;

private:
    enum : u16 { kRecomputeRate = 1 };
    const FactoryKindOps* m_kindOps = nullptr;

    template <class Kind>
    static FactoryKindOps MakeKindOps() {
        FactoryKindOps ops;
        using F = CParticleFactory;
        if constexpr (!std::is_same_v<decltype(&Kind::FindTrack), TrackRef (F::*)(const char*)>)
            ops.findTrack = [](F& f, const char* name) { return static_cast<Kind&>(f).FindTrack(name); };
        ops.imageCount = [](F& f) { return static_cast<Kind&>(f).ImageCount(); };
        ops.imagePath = [](F& f, int index) { return static_cast<Kind&>(f).ImagePath(index); };
        ops.optionValue = [](F& f, int index) { return static_cast<Kind&>(f).OptionValue(index); };
        return ops;
    }
};
