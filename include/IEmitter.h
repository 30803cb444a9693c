// The emitter's two host-facing interfaces. The operations are declared in
// the order of the host's tables; do not reorder them.
#pragma once

#include "ZorRecords.h"
#include "ZorTypes.h"

// Describes an emitter to its host through two abstract tables. IEmitter2 carries the running
// side, with time updates, attached factories, settings, file lists and mask images, while
// IEmitterClient adds keyframe tracks, position evaluation and wide-character renaming. Neither
// table holds state, and calls are dispatched by position, so host and module must be built from
// identical declarations. Both begin with GetInterface, which returns an untyped pointer that the
// caller must cast to the right type. Factories pass through the first table as IParticleFactory2
// and through the second as IParticleFactoryClient.
class CWnd;
class CDialog;
class IParticleFactory2;
class IParticleFactoryClient;

class IEmitter2 {
public:
    virtual void* GetInterface(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual const char* GetTypeName() = 0;
    virtual void SetName(const char* name) = 0;
    virtual int GetParticleFactoryCount() = 0;
    // The pointer carries neither type nor size, so the name alone tells how many bytes are read
    // from it. Caller and implementation must agree on the type behind each name.
    virtual BOOL SetValue(const char* name, const void* value) = 0;
    // outSize is the size of out in bytes; only string answers use it.
    virtual BOOL GetValue(const char* name, void* out, int outSize) = 0;
    virtual BOOL SetData(const char* name, void* data) = 0;
    virtual void Release() = 0;
    virtual void Update(int time) = 0;
    virtual void GetReserved3(u32* a, u32* b, u32* c) = 0;
    virtual void GetReserved2(u32* a, u32* b) = 0;
    virtual void GetEmitPosition(int index, float* x, float* y, float* z) = 0;
    virtual void GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) = 0;
    virtual void FindParticleFactory(const char* id, IParticleFactory2** out) = 0;
    virtual void GetParticleFactory(int index, IParticleFactory2** out) = 0;
    virtual void AttachParticleFactory(IParticleFactory2* factory) = 0;
    virtual void DetachParticleFactory(IParticleFactory2* factory) = 0;
    virtual BOOL SaveSettings(IXMLDOMNode* node) = 0;
    virtual BOOL LoadSettings(IXMLDOMNode* node) = 0;
    // This returns a one-byte bool, whereas SaveSettings and LoadSettings return the 32-bit BOOL.
    // Keep each type as declared: a caller built for BOOL would read upper bytes that a bool
    // result need not set.
    virtual bool SaveImageInfo(IXMLDOMNode* node) = 0;
    virtual IEmitter2* Clone() = 0;
    virtual void SetOutputSize(int time, u32 width, u32 height) = 0;
    virtual void StartFramePreload(int time) = 0;
    // A FilePath260 is a whole array of 260 two-byte units, so paths + 1 lies 520 bytes further
    // on. The entries of GetFileListEx are 528 bytes apart, because a factory pointer precedes
    // each path.
    virtual void GetFileList(FilePath260* paths, u32* count) = 0;
    virtual void GetFileListEx(FileListEntryEx* entries, u32* count) = 0;
    virtual void ReplaceFiles(FileReplaceEntry* list, u32 count) = 0;
    virtual void GetPackFile(FilePath260* paths, u32* count) = 0;
    virtual const WCHAR* GetNameW() = 0;
    virtual bool IsDepthEnabled() = 0;
    virtual float GetFadeFactor() = 0;
    virtual float GetBeginProgress() = 0;
    virtual float GetEndProgress() = 0;
    virtual float GetFadeInEnd() = 0;
    virtual float GetFadeOutStart() = 0;
    virtual int IsVisible() = 0;
    virtual int GetParticlesPerFrame() = 0;
    virtual int GetEmitPointCount() = 0;
    virtual bool HasOwnParticleCount() = 0;
    virtual bool IsMaskDisplayMode() = 0;
    virtual void GetSampleSource(int index, float* u, float* v, float* z) = 0;
    virtual void GetMaskImage(void** bits, u32* width, u32* height, u32* pitch) = 0;
    virtual int GetBackImage(void** bits, u32* width, u32* height, u32* pitch, u32* hasAlpha) = 0;
    virtual void ScaleEnhanceTime(float factor) = 0;
    virtual bool GetSampleOrder(int index, u32* out) = 0;
    virtual bool IsDisturbMask() = 0;
    virtual void DrawMaskImage(void* bits, u32 width, u32 height, u32 pitch, float x, float y,
                               u8 centred, float size) = 0;
    virtual void SetExternalImage(void* bits, u32 width, u32 height, u32 pitch, u32 hasAlpha) = 0;
    virtual BOOL LockFrameMask(int frame) = 0;
    virtual void UnlockFrameMask(int frame) = 0;
    virtual BOOL GetFrameMask(int frame, void** bits, u32* width, u32* height, u32* pitch) = 0;
    virtual void SetMaskEnabled(u32 on) = 0;
    virtual void GetSweepLine(float* a, float* b, float* c, float* u, float* x, float* y,
                              u32* reverse, u32* mode) = 0;
    virtual void AddPoint(float x, float y, float z) = 0;
    // The destructor occupies the table at this position. Under the Itanium C++ ABI used on Linux
    // it takes two entries: counting from 0, AddPoint is entry 53, the destructor 54 and 55,
    // CreatePropertyDialog 56, and the cylinder's GetRadius 57. Moving it, or making it
    // non-virtual, would send later calls to the wrong operation.
    virtual ~IEmitter2() {}
    virtual CDialog* CreatePropertyDialog(CWnd* hostWindow) = 0;
};

// The cylinder emitter's table: IEmitter2's, then the one operation the kind
// appends to it. A host that created a "Cylinder" reaches GetRadius through it.
class IEmitterCylinder : public IEmitter2 {
public:
    virtual float GetRadius() = 0;  // "Radius"
};

// The tables are not split; "IEmitter" names the same primary interface.
typedef IEmitter2 IEmitter;

class IEmitterClient {
public:
    virtual void* GetInterface(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual const char* GetTypeName() = 0;
    virtual void SetName(const char* name) = 0;
    virtual int GetParticleFactoryCount() = 0;
    virtual BOOL SetValue(const char* name, const void* value) = 0;
    virtual BOOL GetValue(const char* name, void* out, int outSize) = 0;
    virtual BOOL SetData(const char* name, void* data) = 0;
    virtual void FindParticleFactoryClient(const char* id, IParticleFactoryClient** out) = 0;
    virtual void GetParticleFactoryClient(int index, IParticleFactoryClient** out) = 0;
    virtual void AttachParticleFactoryClient(IParticleFactoryClient* factory) = 0;
    virtual void DetachParticleFactoryClient(IParticleFactoryClient* factory) = 0;
    virtual BOOL ShowPropertyDialog(int x, int y, CWnd* hostWindow) = 0;
    // As with SetValue, no size accompanies the value; the track name has to settle its type, and
    // the same type must be used when the key is read back through GetKeyAtTime or GetKeyByIndex.
    virtual BOOL AddKey(const char* track, float time, const void* value) = 0;
    virtual BOOL GetKeyAtTime(const char* track, float time, void* value) = 0;
    virtual BOOL ClearKeys(const char* track) = 0;
    virtual int GetKeyCount(const char* track) = 0;
    virtual BOOL GetKeyByIndex(const char* track, int index, float* time, void* value) = 0;
    virtual BOOL EvaluatePosition(float t, float* x, float* y) = 0;
    virtual const WCHAR* GetNameW() = 0;
    virtual const WCHAR* GetTypeNameW() = 0;
    virtual void SetNameW(const WCHAR* name) = 0;
    virtual BOOL RemoveKeyByIndex(const char* track, int index) = 0;
    // EvaluatePosition yields x and y only, so a caller that needs a full position makes two calls
    // with the same t.
    virtual BOOL EvaluatePositionZ(float t, float* z) = 0;

protected:
    // Being protected and non-virtual, this destructor adds no table entries and stops a host from
    // deleting the object through this pointer.
    ~IEmitterClient() {}
};
