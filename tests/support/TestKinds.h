// Small emitter, factory and particle kinds built on the base classes, for
// the tests of the base classes and of the frame loop. They declare settings
// and track tables of their own, so the table machinery is exercised the way
// the real kinds use it.
#pragma once

#include <vector>

#include "Emitter.h"
#include "KeyframeTrack.h"
#include "Particle.h"
#include "ParticleFactory.h"
#include "ParticleImageEntry.h"
#include "ZorPlugin.h"

// An emitter at (PosX, PosY, PosZ) that emits straight up.
class CTestEmitter : public CEmitter {
public:
    CTestEmitter(const WCHAR* name, IEffectHost* host);
    CTestEmitter(const CTestEmitter& other);
    static const char* GetClassTypeName() { return "TestEmitter"; }

    BOOL SetValue(const char* name, const void* value) override;
    BOOL GetValue(const char* name, void* out, int outSize) override;
    void GetEmitPosition(int index, float* x, float* y, float* z) override;
    void GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) override;
    IEmitter2* Clone() override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    TrackRef FindTrack(const char* name);
    int GetEmitPointCount() override { return pointCount; }
    int GetParticlesPerFrame() override { return particlesPerFrame; }
    bool HasOwnParticleCount() override { return ownCount; }

    static const SettingsTable<CTestEmitter>& Settings();
    static const TrackTable<CTestEmitter>& Tracks();

    // Own settings of the kind.
    float m_Speed = 0, m_SpeedPerFrame = 0;
    i32 m_Segment = 0;
    i32 m_IsSequential = 0;
    CKeyframeTrackFloat2Curve m_PositionTrack;
    CKeyframeTrackFloat m_PositionZTrack;
    CKeyframeTrackFloat m_HiddenTrack;  // evaluated only: no key operations, not saved

    // Test controls.
    int pointCount = 1;
    int particlesPerFrame = 0;
    bool ownCount = false;
    bool makeDialog = false;
    int dialogsMade = 0;
};

class CTestFactory;

// A particle that starts at the emitter's position and moves by its
// direction times the factory's per-frame speed.
class CTestParticle : public CParticle {
public:
    explicit CTestParticle(CTestFactory* factory);
    void Init(int time, int index) override;
    void Move(int elapsed) override;
    IParticle* Clone() override;
    int initIndex = -1;
    int initTime = -1;
    float dx = 0, dy = 0;
};

class CTestFactory : public CParticleFactory {
public:
    CTestFactory(const char* id, IEffectHost* host);
    CTestFactory(const CTestFactory& other);
    ~CTestFactory() override;
    static const char* GetClassTypeName() { return "TestFactory"; }

    BOOL SetValue(const char* name, const void* value) override;
    BOOL GetValue(const char* name, void* out) override;
    IParticle* CreateParticle() override;
    IParticleFactory2* Clone() override;
    void BeforeEmit(int pointCount) override;
    void SetParticleCount(int count) override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    TrackRef FindTrack(const char* name);
    void GetFileList(FilePath260* paths, u32* count) override;
    void GetFileListEx(FileListEntryEx* entries, u32* count) override;
    void GetPackFile(FilePath260* paths, u32* count) override;
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override;

    static const SettingsTable<CTestFactory>& Settings();
    static const TrackTable<CTestFactory>& Tracks();

    // Own settings of the kind.
    float m_Speed = 0, m_SpeedPerFrame = 0;
    float m_Size = 0, m_SizeWorking = 0;
    i32 m_AlignedCenter = 0;
    float m_FadeInEnd = 0;
    i32 m_HoldMs = 0, m_HoldFrames = 0;
    CKeyframeTrackFloat4 m_ColorTrack;
    CKeyframeTrackFloat m_SizeScaleTrack;
    ParticleImageList m_images;  // paths only, for the file lists

    // Test controls and records.
    std::vector<int> beforeEmitCalls;
    std::vector<int> initIndices;
    bool failCreate = false;
    bool ignoreCounts = false;  // a host whose counts never reach the factory
    bool makeDialog = false;
    int created = 0;
};

// Kinds that add nothing to the base classes: no settings, no tracks.
class CBareEmitter : public CEmitter {
public:
    CBareEmitter(const WCHAR* name, IEffectHost* host) : CEmitter(name, "Bare", host) {}
    void GetEmitPosition(int, float* x, float* y, float* z) override { *x = *y = *z = 0; }
    void GetEmitDirection(int, float* dx, float* dy, float* dz, float*) override { *dx = *dy = *dz = 0; }
    IEmitter2* Clone() override { return new CBareEmitter(*this); }
};

class CBareParticle : public CParticle {
public:
    CBareParticle(CParticleFactory* factory, int subKind) : CParticle(factory, subKind) {}
    void Move(int) override {}
    IParticle* Clone() override { return new CBareParticle(*this); }
};

class CBareFactory : public CParticleFactory {
public:
    CBareFactory(const char* id, IEffectHost* host) : CParticleFactory(id, "Bare", host) {}
    IParticle* CreateParticle() override { return nullptr; }
    IParticleFactory2* Clone() override { return new CBareFactory(*this); }
};

// Creators for the reference host.
IEmitter2* CreateTestEmitter(const WCHAR* name, const char* type, IEffectHost* host);
IParticleFactory2* CreateTestFactory(const char* id, const char* type, IEffectHost* host);
