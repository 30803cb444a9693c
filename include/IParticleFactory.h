// The particle factory's two host-facing interfaces, in table order.
#pragma once

#include "ZorRecords.h"
#include "ZorTypes.h"

// Describes a particle factory to its host through two abstract tables. IParticleFactory2 is tied
// to an emitter by SetEmitter, takes images and settings, and yields IParticle objects from
// CreateParticle; IParticleFactoryClient offers keyframe tracks and image queries, and leads to
// the emitter's own client table through GetEmitterClient. The declaration order is the binary
// contract. An operation for a single kind therefore goes into a derived interface, as with
// IParticleLightningFactory, since a new entry in the base would shift the derived ones.
class CWnd;
class CDialog;
class IEmitter2;
class IEmitterClient;
class IParticle;

class IParticleFactory2 {
public:
    virtual void* GetInterface(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual const char* GetTypeName() = 0;
    virtual void SetName(const char* id) = 0;
    virtual BOOL SetValue(const char* name, const void* value) = 0;
    // Unlike the emitter's GetValue, this one takes no buffer size, so the caller must already
    // have room for whatever the named value writes.
    virtual BOOL GetValue(const char* name, void* out) = 0;
    virtual BOOL SetData(const char* name, void* data) = 0;
    virtual void Update(int time) = 0;
    virtual void Release() = 0;
    virtual void GetEmitter(IEmitter2** out) = 0;
    virtual void SetEmitter(IEmitter2* emitter) = 0;
    virtual int GetParticleCount() = 0;
    virtual void SetParticleCount(int count) = 0;
    virtual BOOL SaveSettings(IXMLDOMNode* node) = 0;
    virtual BOOL LoadSettings(IXMLDOMNode* node) = 0;
    virtual bool SaveImageInfo(IXMLDOMNode* node) = 0;
    virtual int IsKeyframeEnabled() = 0;
    virtual IParticleFactory2* Clone() = 0;
    virtual void SetOutputSize(int time, u32 width, u32 height) = 0;
    virtual void StartFramePreload(int time) = 0;
    // The file lists carry no capacity: *count is written, never read. Call
    // first with a null array for the count, then with an array of at least
    // that many records; exactly that many are written. ReplaceFiles reads
    // count records of list and no more.
    virtual void GetFileList(FilePath260* paths, u32* count) = 0;
    virtual void GetFileListEx(FileListEntryEx* entries, u32* count) = 0;
    virtual void ReplaceFiles(FileReplaceEntry* list, u32 count) = 0;
    virtual void GetPackFile(FilePath260* paths, u32* count) = 0;
    virtual bool IsAdditiveAlpha() = 0;
    virtual int EstimateParticleCount() = 0;
    virtual bool IsSizeTrackSimple() = 0;
    virtual bool HasChildParticles() = 0;
    virtual u32 ScaleLife(float ratio, u32* out) = 0;
    virtual bool QueryCapabilityB() = 0;
    virtual void LoadSequenceFrames() = 0;
    // The estimate comes back through out, and the HRESULT tells only whether the call worked.
    // Test it with SUCCEEDED rather than against zero, because S_FALSE is 1 and still counts as
    // success.
    virtual HRESULT EstimateMemory(u32* out) = 0;
    virtual bool IsReflectionBack() = 0;
    virtual int ClearSequence() = 0;
    virtual BOOL AddImageEx(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode, int list) = 0;
    virtual BOOL AddImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) = 0;
    virtual BOOL AddMaskImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) = 0;
    virtual BOOL AddGlowImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) = 0;
    virtual BOOL SetColorImageEx(const WCHAR* path, u32 mode) = 0;
    virtual BOOL SetColorImage(const WCHAR* path) = 0;
    virtual BOOL SetMaskImage(const WCHAR* path) = 0;
    // With the Itanium ABI's two destructor entries, SetMaskImage is entry 40 counting from 0, the
    // destructor 41 and 42, BeforeEmit 43 and CreateParticle 46. The lightning factory's
    // GetGlowImageCount then follows at 47.
    virtual ~IParticleFactory2() {}
    virtual void BeforeEmit(int pointCount) = 0;
    virtual bool IsSingleStaticParticle() = 0;
    virtual CDialog* CreatePropertyDialog(CWnd* hostWindow) = 0;
    virtual IParticle* CreateParticle() = 0;
};

// The lightning factory's table: IParticleFactory2's, then its glow-image list.
class IParticleLightningFactory : public IParticleFactory2 {
public:
    virtual int GetGlowImageCount() = 0;
    // The RGB path of a glow entry; an empty string for an index not below the count.
    virtual const WCHAR* GetGlowImagePath(int index) = 0;
};

// An alias rather than a second type, so overloads that differ only in these two names would
// collide.
typedef IParticleFactory2 IParticleFactory;

class IParticleFactoryClient {
public:
    virtual void* GetInterface(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual const char* GetTypeName() = 0;
    virtual void SetName(const char* id) = 0;
    virtual BOOL SetValue(const char* name, const void* value) = 0;
    virtual BOOL GetValue(const char* name, void* out) = 0;
    virtual BOOL SetData(const char* name, void* data) = 0;
    virtual BOOL ShowPropertyDialog(int x, int y, CWnd* hostWindow) = 0;
    virtual void GetEmitterClient(IEmitterClient** out) = 0;
    virtual const WCHAR* GetNameW() = 0;
    virtual const WCHAR* GetTypeNameW() = 0;
    virtual void SetNameW(const WCHAR* id) = 0;
    virtual int GetImageCount() = 0;
    virtual const WCHAR* GetImagePath(int index) = 0;
    virtual BOOL AddKey(const char* track, float time, const void* value) = 0;
    virtual BOOL EvaluateTrack(const char* track, float t, void* out) = 0;
    virtual BOOL ClearKeys(const char* track) = 0;
    virtual int GetKeyCount(const char* track) = 0;
    virtual BOOL GetKeyByIndex(const char* track, int index, float* time, void* value) = 0;
    virtual BOOL RemoveKeyByIndex(const char* track, int index) = 0;
    virtual int GetOptionValue(int index) = 0;
    virtual int GetImageEntryCount() = 0;
    // The size comes before the index and both are int, so swapped arguments compile without
    // complaint.
    virtual HRESULT GetImageEntryName(WCHAR* out, int size, int index) = 0;
    virtual float GetFadeFactor() = 0;
    // The parameter is really a plain pointer; the 5 is not enforced. Callers must supply five u32
    // elements, 20 bytes.
    virtual int GetStaticParticleInfo(u32 out[5]) = 0;

protected:
    // The host can neither delete nor Release a factory through this interface; Release belongs to
    // IParticleFactory2.
    ~IParticleFactoryClient() {}
};
