// CParticleFactory: the common base of the particle factory kinds. It carries
// the ID and type name, the host and emitter links, the live count the host
// reports, the base properties (life, emission interval, density, maximum
// count, z-order), the emission rate and the emission loop, the count
// estimate, the "ParticleAttrib" element, the keyframe switch, the key
// operations over the kind's track table, the client queries and the
// property dialog. Kinds add their particle class, images, tracks and settings.
#pragma once

#include <string>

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

class CParticleFactory : public IParticleFactory2, public IParticleFactoryClient {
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

    // IParticleFactoryClient
    BOOL ShowPropertyDialog(int x, int y, CWnd* hostWindow) override;
    void GetEmitterClient(IEmitterClient** out) override;
    const WCHAR* GetNameW() override;
    const WCHAR* GetTypeNameW() override;
    void SetNameW(const WCHAR* id) override;
    int GetImageCount() override;
    const WCHAR* GetImagePath(int index) override;
    // Key operations over FindTrack (tracks flagged kTrackNoKeyOps excluded).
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

    // The kind's track of that name (its track table's Find); none in the base.
    virtual TrackRef FindTrack(const char* name);
    // FindTrack for the client's key operations (kTrackNoKeyOps excluded).
    TrackRef KeyTrack(const char* name);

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

    // The base properties' table (see SettingsTable.h).
    static const SettingsTable<CParticleFactory>& BaseSettings();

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
    i32 m_liveCount = 0;
    CDialog* m_dialog = nullptr;
    std::string m_id;
    WCHAR m_idW[ZOR_MAX_PATH] = {0};
    std::string m_typeName;
    WCHAR m_typeNameW[ZOR_MAX_PATH] = {0};

private:
    enum : u16 { kRecomputeRate = 1 };
};
