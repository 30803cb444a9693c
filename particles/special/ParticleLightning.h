// The lightning kind: jagged bolts with branches from the emission point
// towards a destination or a direction, rebuilt every few milliseconds and
// seen in short flashes and one longer final flash. The factory keeps the
// settings, an image list (the core brush) and a glow-image list, and two
// buffer pools, each under its own lock, that the drawing of all its
// particles shares. The geometry is in ParticleLightningSegments.cpp, the
// module's own drawing in ParticleLightningRender.cpp and the host's effect
// record in ParticleLightningPoints.cpp.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "CritSec.h"
#include "ThreadPool.h"
#include "ParticleLightningSegment.h"
#include "sprite/SpriteFactory.h"
#include "sprite/SpriteParticle.h"

struct ImageHolderStamp;

namespace ZORImageUtility {
class CImageARGB;
}

// A pooled glow accumulation buffer: width x height cells, row after row.
struct LightningAccumBuffer {
    std::vector<i32> data;
    i32 width = 0;
    i32 height = 0;
};

class CParticleLightningFactory : public CSpriteFactoryOf<CParticleLightningFactory> {
public:
    CParticleLightningFactory(const char* id, IEffectHost* host);
    // Settings, tracks and both image lists (owned images reloaded); empty
    // pools and locks of its own.
    CParticleLightningFactory(const CParticleLightningFactory& other);
    ~CParticleLightningFactory() override;

    static const char* GetClassTypeName() { return "Lightning"; }
    static const SettingsTable<CParticleLightningFactory>& Settings();
    static const TrackTable<CParticleLightningFactory>& Tracks();
    static const SpriteTimeline<CParticleLightningFactory>& Timeline();

    BOOL SetData(const char* name, void* data) override;
    void Update(int time) override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    void GetFileList(FilePath260* paths, u32* count) override;
    void GetFileListEx(FileListEntryEx* entries, u32* count) override;
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override;
    void GetPackFile(FilePath260* paths, u32* count) override;
    int EstimateParticleCount() override;
    bool QueryCapabilityB() override { return false; }
    BOOL AddGlowImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) override;
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;
    // After the last slot of IParticleFactory2.
    virtual int GetGlowImageCount() { return m_GlowImages.Count(); }
    virtual const WCHAR* GetGlowImagePath(int index) { return m_GlowImages.GetImagePath(index); }

    CSpriteImageList& GlowImages() { return m_GlowImages; }

    // The buffer pools (see ParticleLightningRender.cpp). Null when memory runs out.
    ZORImageUtility::CImageARGB* AcquireScratchImage(int width, int height);
    void ReleaseScratchImage(ZORImageUtility::CImageARGB* image);
    LightningAccumBuffer* AcquireAccumBuffer(int width, int height);
    void ReleaseAccumBuffer(LightningAccumBuffer* buffer);
    size_t ScratchPoolSize();
    size_t AccumPoolSize();
    // The workers that compose the core's stamps in bands, made on first
    // use; null when they cannot be made.
    CThreadPool* DrawWorkers();

    // Named values (Size, SizeVariation and SpeedVariation as base and
    // working pairs; Speed with its per-frame copy).
    float m_Size = 0, m_SizeSet = 0;
    float m_SizeVariation = 0, m_SizeVariationSet = 0;
    float m_Speed = 0, m_SpeedPerFrame = 0;
    float m_SpeedVariation = 0, m_SpeedVariationSet = 0;
    i32 m_NeedMoreBrightSpot = 0;
    float m_MostBrightStartTime = 0, m_MostBrightEndTime = 0;
    float m_LengthScale = 0, m_LengthScaleVar = 0;
    i32 m_FixedDest = 0;
    float m_DestPosX = 0, m_DestPosY = 0;
    i32 m_FixedDirection = 0;
    float m_DirectionRange = 0, m_DirectionVar = 0;
    i32 m_DetailLevels = 0;
    float m_BranchRatio = 0, m_BranchRatioVar = 0, m_BranchRange = 0, m_BranchRangeVar = 0;
    float m_CoreSize = 0, m_ChangeInterval = 0, m_ChangeIntervalVar = 0;
    float m_DecayValue = 0, m_GlowOpacity = 0, m_CoreOpacity = 0;
    i32 m_AdjustBackBrightness = 0;
    float m_BackBrightnessLevel = 0, m_AdjustBrightnessThreshold = 0;
    i32 m_ShinningTimes = 0;
    float m_ShinningTimesVar = 0;
    i32 m_MaxLastTimeDuration = 0;
    float m_MaxLastTimeDurationVar = 0;

    // "LK-Color" and "LK-SizeScale" are the sprite base's.
    CKeyframeTrackFloat m_SizeScaleTimeTrack;         // "TK-SizeScale"
    CKeyframeTrackFloat m_SpeedScaleTrack;            // "LK-SpeedScale"
    CKeyframeTrackFloat m_EmitIntervalTrack;          // "TK-EmitInterval"
    CKeyframeTrackFloat m_GravityScaleTrack;          // "LK-GravityScale"
    CKeyframeTrackFloat m_RadianScaleTrack;           // "LK-RadianScale"
    CKeyframeTrackFloat m_RadianVariationScaleTrack;  // "LK-RadianVariationScale"
    CKeyframeTrackFloat m_MaxCountScaleTrack;         // "TK-MaxCountScale"
    CKeyframeTrackFloat m_LifeScaleTrack;             // "TK-LifeScale"
    CKeyframeTrackFloat m_LifeVariationScaleTrack;    // "TK-LifeVariationScale"
    CKeyframeTrackFloat m_SpeedVariationScaleTrack;   // "TK-SpeedVariationScale"
    CKeyframeTrackFloat m_SizeVariationScaleTrack;    // "TK-SizeVariationScale"
    CKeyframeTrackFloat4 m_CoreColorTrack;            // "LK-CoreColor"
    CKeyframeTrackFloat2 m_DestPosTrack;              // "LK-DestPos"

protected:
    void OnSettingEffect(u16 effect);
    template <class, class>
    friend class CTableFactoryOf;

private:
    FilePathSet AllPaths() const;
    void ClearPools();

    CSpriteImageList m_GlowImages;
    std::vector<ZORImageUtility::CImageARGB*> m_scratchPool;
    std::vector<LightningAccumBuffer*> m_accumPool;
    std::unique_ptr<CCritSec> m_scratchLock;
    std::unique_ptr<CCritSec> m_accumLock;
    std::once_flag m_drawWorkersMade;
    std::unique_ptr<CThreadPool> m_drawWorkers;
};

IParticleFactory2* MakeParticleLightningFactory(const char* id, IEffectHost* host);

// A window of the life (age / life) in which the bolt flashes.
struct LightningFlashWindow {
    float start = 0;
    float end = 0;
};

// One point of the host's effect record (see ParticleLightningPoints.cpp).
struct LightningPoint {
    float x = 0, y = 0;  // frame fractions
    float alpha = 0;     // 0..1
    float size = 0;      // frame fraction
    float glow = 0;
    float boost = 0;
};

// What the flash state gives a drawing.
struct LightningFlash {
    int alpha = 128;
    float size = 0, coreSize = 0;
    float glow = 1.5f;
    int boost = 0;  // background brightening, 0 for none
};

class CParticleLightning : public CSpriteParticle {
public:
    explicit CParticleLightning(CParticleLightningFactory* factory);
    CParticleLightning(const CParticleLightning& other) = default;

    void Init(int time, int index) override;
    void Update() override;
    void Move(int elapsed) override;
    IParticle* Clone() override;
    void FillDrawRecord(DrawRecord* record) override;
    void DrawEffect(void* context) override;
    void RenderToFrame(FrameRecord* frame) override;
    int GetSpriteCount() override { return 0; }
    void GetSpriteInfo(int, void*) override {}
    int GetBlendKind() override { return 1; }
    // After ComposeSprite (CSpriteParticle's) in this class's table; makes
    // nothing and answers null.
    virtual void* CreateDib32(u32 /*width*/, u32 /*height*/) { return nullptr; }

    // Geometry (ParticleLightningSegments.cpp).
    LightningVec2 ComputeBoltEnd();
    void GenerateBolt(LightningVec2 start, LightningVec2 end);
    void SubdivideSegment(float x1, float y1, float x2, float y2, float amplitude, bool branching,
                          float probability, float decay, std::vector<LightningSegment>& out);
    // ComputeBoltEnd, then GenerateBolt from the bolt origin.
    void RebuildBolt();

    // The flash state for the sizes given (size, core size); draws a random
    // number in the last window.
    LightningFlash EvaluateFlash(float size, float coreSize);

    // Drawing (ParticleLightningRender.cpp).
    // touched (optional) grows by the pixels of target that the pass may
    // have changed.
    void DrawBoltPass(int mode, CImageHolder& target, int width, int height, int alpha, float verticalScale,
                      float parallax, bool glowPass, float size, LightningPixelBox* touched = nullptr);
    void StampSpriteAlongSegment(int x1, int y1, int x2, int y2, CImageHolder& target, CImageHolder& sprite,
                                 float parallax, int blendMode, int intensity, float verticalScale, int mode,
                                 float coreOpacity, long long* budget = nullptr,
                                 std::vector<ImageHolderStamp>* run = nullptr);

    // The host's effect record (ParticleLightningPoints.cpp).
    void BuildGlowPoints(u32 width, u32 height);
    void BuildCorePoints(u32 width, u32 height);

    CParticleLightningFactory* Factory() const { return static_cast<CParticleLightningFactory*>(m_pFactory); }

    float m_CoreSizeValue = 0;  // "CoreSize" / 100
    float m_InitialVelocity[3] = {0, 0, 0};
    float m_Velocity[3] = {0, 0, 0};
    u8 m_CoreColor[4] = {255, 255, 255, 255};
    float m_Brightness = 1.0f;
    float m_Origin[3] = {0, 0, 0};
    float m_Dest[2] = {0, 0};
    i32 m_ChangeIntervalMs = -1;  // -1: never rebuilt
    i32 m_LastBuild = -1;
    float m_BranchAngleRange = 0;  // degrees
    std::vector<LightningSegment> m_Segments;
    float m_DecayStep = 0;
    std::vector<LightningFlashWindow> m_FlashWindows;
    std::vector<LightningPoint> m_GlowPoints;
    std::vector<LightningPoint> m_CorePoints;

protected:
    void ApplyOwnLifeTracks(float u) override;
};
