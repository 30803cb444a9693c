// CEmitter: the common base of the emitter kinds. It carries the names, the
// host, the base properties (emission angles, position, time and progress
// windows, fades, depth, visibility), the list of attached factories, the
// per-frame forwarding inside the active window, the fade factor, the
// "Particle" and "EmitterAttrib" settings elements, the file lists gathered
// from the factories, the key operations over the kind's track table and the
// property dialog. Kinds add positions, directions and their own settings.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "IEffectHost.h"
#include "IEmitter.h"
#include "IParticleFactory.h"
#include "SettingsTable.h"
#include "TrackTable.h"
#include "Types.h"
#include "ZorWindow.h"

class CEmitter;

// IEmitterClient's own operations (those that IEmitter2 does not share), each
// passed on to the CEmitter member of the same name. They live in a base of
// their own because an override of them in CEmitter would also add an entry
// to the IEmitter2 table, ahead of the operations a kind appends to it.
class CEmitterClientTable : public IEmitterClient {
public:
    void FindParticleFactoryClient(const char* id, IParticleFactoryClient** out) override;
    void GetParticleFactoryClient(int index, IParticleFactoryClient** out) override;
    void AttachParticleFactoryClient(IParticleFactoryClient* factory) override;
    void DetachParticleFactoryClient(IParticleFactoryClient* factory) override;
    BOOL ShowPropertyDialog(int x, int y, CWnd* hostWindow) override;
    BOOL AddKey(const char* track, float time, const void* value) override;
    BOOL GetKeyAtTime(const char* track, float time, void* value) override;
    BOOL ClearKeys(const char* track) override;
    int GetKeyCount(const char* track) override;
    BOOL GetKeyByIndex(const char* track, int index, float* time, void* value) override;
    BOOL EvaluatePosition(float t, float* x, float* y) override;
    const WCHAR* GetTypeNameW() override;
    void SetNameW(const WCHAR* name) override;
    BOOL RemoveKeyByIndex(const char* track, int index) override;
    BOOL EvaluatePositionZ(float t, float* z) override;

protected:
    CEmitterClientTable() = default;
    CEmitterClientTable(const CEmitterClientTable&) = default;
    ~CEmitterClientTable() = default;

private:
    CEmitter& Owner();
};

// The base class adds no virtual operation of its own to the host's tables:
// what a kind supplies beyond them (its track lookup) is a plain function that
// UseKindTracks records.
class CEmitter : public IEmitter2, public CEmitterClientTable {
public:
    CEmitter(const WCHAR* name, const char* type, IEffectHost* host);
    // Copies every field, the names and the factory list; the copy has no
    // property dialog of its own.
    CEmitter(const CEmitter& other);
    CEmitter& operator=(const CEmitter&) = delete;
    ~CEmitter() override;

    // Shared by IEmitter2 and IEmitterClient.
    void* GetInterface(const char* name) override;
    const char* GetName() override;
    const char* GetTypeName() override;
    void SetName(const char* name) override;
    int GetParticleFactoryCount() override;
    BOOL SetValue(const char* name, const void* value) override;
    BOOL GetValue(const char* name, void* out, int outSize) override;
    BOOL SetData(const char* name, void* data) override;
    const WCHAR* GetNameW() override;

    // IEmitter2
    void Release() override;
    void Update(int time) override;
    void GetReserved3(u32* a, u32* b, u32* c) override;
    void GetReserved2(u32* a, u32* b) override;
    void FindParticleFactory(const char* id, IParticleFactory2** out) override;
    void GetParticleFactory(int index, IParticleFactory2** out) override;
    void AttachParticleFactory(IParticleFactory2* factory) override;
    void DetachParticleFactory(IParticleFactory2* factory) override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    bool SaveImageInfo(IXMLDOMNode* node) override;
    void SetOutputSize(int time, u32 width, u32 height) override;
    void StartFramePreload(int time) override;
    void GetFileList(FilePath260* paths, u32* count) override;
    void GetFileListEx(FileListEntryEx* entries, u32* count) override;
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override;
    void GetPackFile(FilePath260* paths, u32* count) override;
    bool IsDepthEnabled() override;
    float GetFadeFactor() override;
    float GetBeginProgress() override;
    float GetEndProgress() override;
    float GetFadeInEnd() override;
    float GetFadeOutStart() override;
    int IsVisible() override;
    int GetParticlesPerFrame() override;
    int GetEmitPointCount() override;
    bool HasOwnParticleCount() override;
    bool IsMaskDisplayMode() override;
    void GetSampleSource(int index, float* u, float* v, float* z) override;
    void GetMaskImage(void** bits, u32* width, u32* height, u32* pitch) override;
    int GetBackImage(void** bits, u32* width, u32* height, u32* pitch, u32* hasAlpha) override;
    void ScaleEnhanceTime(float factor) override;
    bool GetSampleOrder(int index, u32* out) override;
    bool IsDisturbMask() override;
    void DrawMaskImage(void* bits, u32 width, u32 height, u32 pitch, float x, float y, u8 centred,
                       float size) override;
    void SetExternalImage(void* bits, u32 width, u32 height, u32 pitch, u32 hasAlpha) override;
    BOOL LockFrameMask(int frame) override;
    void UnlockFrameMask(int frame) override;
    BOOL GetFrameMask(int frame, void** bits, u32* width, u32* height, u32* pitch) override;
    void SetMaskEnabled(u32 on) override;
    void GetSweepLine(float* a, float* b, float* c, float* u, float* x, float* y, u32* reverse,
                      u32* mode) override;
    void AddPoint(float x, float y, float z) override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // IEmitterClient (reached through CEmitterClientTable)
    void BaseFindParticleFactoryClient(const char* id, IParticleFactoryClient** out);
    void BaseGetParticleFactoryClient(int index, IParticleFactoryClient** out);
    void BaseAttachParticleFactoryClient(IParticleFactoryClient* factory);
    void BaseDetachParticleFactoryClient(IParticleFactoryClient* factory);
    BOOL BaseShowPropertyDialog(int x, int y, CWnd* hostWindow);
    // Key operations over FindTrack (tracks flagged kTrackNoKeyOps excluded).
    BOOL BaseAddKey(const char* track, float time, const void* value);
    BOOL BaseGetKeyAtTime(const char* track, float time, void* value);
    BOOL BaseClearKeys(const char* track);
    int BaseGetKeyCount(const char* track);
    BOOL BaseGetKeyByIndex(const char* track, int index, float* time, void* value);
    // "LK-Position" / "LK-PositionZ" at t in 0..1.
    BOOL BaseEvaluatePosition(float t, float* x, float* y);
    const WCHAR* BaseGetTypeNameW();
    void BaseSetNameW(const WCHAR* name);
    BOOL BaseRemoveKeyByIndex(const char* track, int index);
    BOOL BaseEvaluatePositionZ(float t, float* z);

    // The kind's track of that name (its track table's Find, as UseKindTracks
    // recorded it); none in the base.
    TrackRef FindTrack(const char* name);
    // FindTrack for the client's key operations (kTrackNoKeyOps excluded).
    TrackRef KeyTrack(const char* name);

    // Empties the factory list (releasing nothing) and attaches host-made
    // copies of source's factories, in order.
    void CloneParticleFactories(CEmitter* source);
    IEffectHost* GetHost() const { return m_host; }
    // True when time lies in BeginTime .. BeginTime + Duration (Duration 0: open end).
    bool IsInTimeWindow(int time) const;
    // The active-window test of Update for the current RenderStyleMode.
    bool IsActiveAt(int time);

    // The base properties' table (see SettingsTable.h).
    static const SettingsTable<CEmitter>& BaseSettings();

    // Records Kind::FindTrack as the kind's track lookup; Kind's constructors
    // call it (a copy keeps it).
    template <class Kind>
    void UseKindTracks() {
        static_assert(!std::is_same_v<decltype(&Kind::FindTrack), TrackRef (CEmitter::*)(const char*)>,
                      "the kind declares FindTrack");
        m_findTrack = [](CEmitter& e, const char* name) { return static_cast<Kind&>(e).FindTrack(name); };
    }

    // Base property fields. The property dialogs store some of them directly
    // (no notification, no change of RenderStyleMode).
    u32 m_Reserved[6] = {0, 0, 0, 0, 0, 0};
    float m_EmitAngle = 0, m_EmitRange = 0, m_EmitAngleZ = 0, m_EmitRangeZ = 0;
    float m_PosX = 0, m_PosY = 0, m_PosZ = 0;
    i32 m_BeginTime = 0, m_Duration = 0;
    i32 m_EnableDepth = 0;
    float m_BeginProgress = 0, m_EndProgress = 0;
    float m_FadeInEnd = 0, m_FadeOutStart = 0;
    i32 m_Visible = 0;
    // 0: time window active; 1: progress window active; other: always active.
    i32 m_RenderStyleMode = 1;
    // 0 when a loaded "EmitterAttrib" had no "PosZ"; kinds pick their direction routine by it.
    i32 m_Is3D = 1;

protected:
    IEffectHost* m_host = nullptr;
    CDialog* m_dialog = nullptr;
    std::vector<IParticleFactory2*> m_factories;
    TrackRef (*m_findTrack)(CEmitter&, const char*) = nullptr;
    WString m_nameW;
    char m_nameA[ZOR_MAX_PATH] = {0};
    std::string m_typeName;
    WCHAR m_typeNameW[ZOR_MAX_PATH] = {0};

private:
    void LoadParticleFactories(IXMLDOMNode* node);
    // Base SetValue's side effects for the row's effect code.
    enum : u16 { kToTimeWindow = 1, kToProgressWindow = 2 };
};
