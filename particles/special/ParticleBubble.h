// The bubble kind: sprites (bubbles, flakes) that drift along the emitter's
// direction or with a wind, sway sideways in a rhythm that flips at a
// randomised period, fall under gravity, stop where the background frame
// has an edge (the ball kind's edge map), bounce at the bottom and the sides
// of the frame and fade in and out. Each particle shows an entry of the
// image list picked by its seed; a second list holds mask images that the
// host's route draws as a second sprite.
#pragma once

#include <string>

#include "ParticleBubbleFrames.h"
#include "ImageARGB.h"
#include "sprite/SpriteFactory.h"
#include "sprite/SpriteParticle.h"

class CXmlDocument;

class CParticleBubbleFactory : public CSpriteFactoryOf<CParticleBubbleFactory> {
public:
    CParticleBubbleFactory(const char* id, IEffectHost* host);
    CParticleBubbleFactory(const CParticleBubbleFactory& other);
    // The preload ended first; then the image list's images, the mask
    // images' and the cached frames, in this order.
    ~CParticleBubbleFactory() override;

    static const char* GetClassTypeName() { return "Bubble"; }
    static const SettingsTable<CParticleBubbleFactory>& Settings();
    static const TrackTable<CParticleBubbleFactory>& Tracks();
    static const SpriteTimeline<CParticleBubbleFactory>& Timeline();

    // "AnimationImage" (a narrow string into 260 characters), then the table.
    BOOL GetValue(const char* name, void* out) override;
    // The bubble's dynamic-image holders have no value that fills them
    // ("DynamicImage" is the ball's, spring's and star's).
    bool SetValueBeforeTable(const char* /*name*/, const void* /*value*/) { return false; }
    // The image commands of the sprite kinds, then the mask-image and
    // sequence commands.
    BOOL SetData(const char* name, void* data) override;
    BOOL AddMaskImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;

    // File lists and relinking over the image list, the frame names and the
    // mask-image list (ParticleBubbleFiles.cpp).
    bool SaveImageInfo(IXMLDOMNode* node) override;
    void GetFileList(FilePath260* paths, u32* count) override;
    void GetFileListEx(FileListEntryEx* entries, u32* count) override;
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override;
    void GetPackFile(FilePath260* paths, u32* count) override;
    // The frame-name list.
    int GetImageEntryCount() override;
    HRESULT GetImageEntryName(WCHAR* out, int size, int index) override;

    // The frames in use of a newly loaded sequence, the timeline tracks, the
    // edge-map refresh, then the emission.
    void Update(int time) override;
    // The image list reloaded for a new size, then the preload started.
    void SetOutputSize(int time, u32 width, u32 height) override;
    // One preload thread per loaded sequence of numbered files.
    void StartFramePreload(int time) override;
    // The frames of a zip-archive sequence, loaded on the caller's thread.
    void LoadSequenceFrames() override;
    // Empties the sequence's names and frames in use; answers 0.
    int ClearSequence() override;
    HRESULT EstimateMemory(u32* out) override;
    CFrameStrip& Sequence() { return m_Sequence; }
    // Frames are drawn when the sequence has frames in use and a duration.
    bool UsesSequence() const { return !m_Sequence.FramesInUse().empty() && m_AnimationDuration > 0; }
    bool IsSingleStaticParticle() override;
    bool IsReflectionBack() override { return m_ReflectionBack == 1; }
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // Rewrites a 32-bit image in place as the edge map of EdgeType.
    void BuildEdgeMap(ZORImageUtility::CImageBase& image);
    // Byte 0 of the edge-map pixel under (x, y), frame fractions, is 128 or
    // more; false while the map holds no pixels.
    bool IsEdgeAt(float x, float y) const;
    const ZORImageUtility::CImageARGB& EdgeMap() const { return m_Background; }
    CSpriteImageList& MaskImages() { return m_MaskImages; }
    // The resolved file of mask-image entry index (as GetImageFilePath for
    // the image list); 0 without writing for a null out or another index.
    BOOL GetMaskImageFilePath(WCHAR* out, int index) { return m_MaskImages.GetImageFilePath(out, index); }
    // A frame name resolved for the host: the stored path when it has a
    // drive and a folder and exists, else the media folder followed by its
    // file name and extension (ResolveFramePath) or the sequence's archive
    // name (ResolveFramePathOrArchive). 0 without writing for a null out or path.
    BOOL ResolveFramePath(WCHAR* out, const WCHAR* path);
    BOOL ResolveFramePathOrArchive(WCHAR* out, const WCHAR* path);
    const std::string& AnimationImage() const { return m_AnimationImage; }

    // Named values. Pairs: working value first, then the set (base) value.
    i32 m_WavePeriod = 0, m_WavePeriodFrames = 0;  // ms, frames
    float m_WavePeriodVariation = 0, m_WavePeriodVariationSet = 0;
    float m_Speed = 0, m_SpeedPerFrame = 0;
    float m_SpeedVariation = 0, m_SpeedVariationSet = 0;
    float m_Acceleration = 0, m_AccelerationPerFrame = 0;
    float m_AccelerationVariation = 0, m_AccelerationVariationSet = 0;
    float m_Gravity = 0, m_GravityPerFrame = 0;
    float m_Size = 0, m_SizeSet = 0;
    float m_SizeVariation = 0, m_SizeVariationSet = 0;
    float m_Asymmetric = 0;  // percent
    float m_RadianSpeed = 0, m_RadianSpeedPerFrame = 0;
    float m_RadianSpeedVar = 0, m_RadianSpeedVarSet = 0;
    i32 m_RadianSpeedRandomInverse = 0;
    i32 m_AnimationDuration = 0;  // ms
    i32 m_AnimationLoop = 1, m_AnimationTailStillType = 0;
    i32 m_InteractiveWithBG = 0, m_EdgeType = 0;
    float m_Bounce = 0, m_BounceR = 0, m_BounceL = 0;
    i32 m_GetImageFromEmitter = 0, m_ReflectionBack = 0;
    i32 m_SizeMode = 0;
    float m_MinSize = 1.0f, m_MaxSize = 1.0f;
    i32 m_ApplyWind = 0;
    float m_Wind = 0.5f;
    i32 m_RefreshPeriod = 3;    // frames
    i32 m_LastRefreshTime = -1; // ms

    CKeyframeTrackFloat m_SizeScaleTimeTrack;          // "TK-SizeScale"
    CKeyframeTrackFloat m_SizeVariationScaleTrack;     // "TK-SizeVariationScale"
    CKeyframeTrackFloat m_WaveScaleTrack;              // "LK-WaveScale"
    CKeyframeTrackFloat m_WaveVariationScaleTrack;     // "TK-WaveVariationScale"
    CKeyframeTrackFloat m_SpeedScaleTrack;             // "LK-SpeedScale"
    CKeyframeTrackFloat m_SpeedVariationScaleTrack;    // "TK-SpeedVariationScale"
    CKeyframeTrackFloat m_AngleTrack;                  // "LK-Angle"
    CKeyframeTrackFloat m_EmitIntervalTrack;           // "TK-EmitInterval"
    CKeyframeTrackFloat m_GravityScaleTrack;           // "LK-GravityScale"
    CKeyframeTrackFloat m_RadianScaleTrack;            // "LK-RadianScale"
    CKeyframeTrackFloat m_RadianVariationScaleTrack;   // "LK-RadianVariationScale" (over the timeline)
    CKeyframeTrackFloat m_MaxCountScaleTrack;          // "TK-MaxCountScale"
    CKeyframeTrackFloat m_LifeScaleTrack;              // "TK-LifeScale"
    CKeyframeTrackFloat m_LifeVariationScaleTrack;     // "TK-LifeVariationScale"
    CKeyframeTrackFloat m_OrthogonalAccScaleTrack;     // "LK-OrthogonalAccScale"
    CKeyframeTrackFloat m_AsymmetricScaleTrack;        // "LK-AsymmetricScale"
    CKeyframeTrackFloat m_OrthogonalAccVarScaleTrack;  // "LK-OrthogonalAccVariationScale" (over the timeline)

protected:
    void OnSettingEffect(u16 effect);
    template <class, class>
    friend class CTableFactoryOf;

private:
    // The distinct stored paths of the file lists: every image path for
    // GetFileList, only the non-empty ones for packing; the frame names; the
    // non-empty mask-image paths.
    FilePathSet FilePaths(bool forPacking) const;
    // Every third frame, forward in time only: the host's frame into the edge map.
    void RefreshBackground(int time);

    // "SetAnimationImage" and "SetAnimationImageW" for numbered files.
    void SetAnimationImage(const char* path);
    // 0 when a zip archive yields no frame.
    BOOL SetAnimationImageW(const WCHAR* path);
    // The stored sequence of a settings document.
    void SaveSequenceAttributes(CXmlDocument& doc);
    void RestoreSequence(CXmlDocument* doc);

    CSpriteImageList m_MaskImages;
    CFrameStrip m_Sequence;
    std::string m_AnimationImage = "(None)";  // at most 259 characters
    ZORImageUtility::CImageARGB m_Background;  // the edge map; empty until the first refresh
};

struct BubbleVector {
    float x = 0, y = 0, z = 0;
};

class CParticleBubble : public CSpriteParticle {
public:
    explicit CParticleBubble(CParticleBubbleFactory* factory);
    // A copy of every field; the copy holds one more use of both handles.
    CParticleBubble(const CParticleBubble& other);
    ~CParticleBubble() override;

    void Init(int time, int index) override;
    void Update() override;
    void Move(int elapsed) override;
    IParticle* Clone() override;
    // The sequence frame for the particle's age when the factory draws
    // frames, else the image list's entry.
    void RenderToFrame(FrameRecord* record) override;
    void FillDrawRecord(DrawRecord* record) override;
    // Keeps the host's handle of the sequence frame for the particle's age.
    void AcquireSequenceFrame();
    // The unscaled source drawn at the sprite's size (only the sprite's size
    // is used), centred on (x, y) pixels, in one view or the stereo views.
    void ComposeFrameSprite(CImageHolder& frame, CImageHolder& source, CImageHolder& sprite, float x, float y,
                            float parallax, int blendMode, int alpha, float angle, float verticalScale,
                            int renderMode);
    int GetSpriteCount() override;
    // Index 0: the sprite; index 1: the mask sprite.
    void GetSpriteInfo(int index, void* info) override;

    float m_RadianSpeed = 0, m_BaseRadianSpeed = 0;  // radians per frame
    i32 m_SwayReload = 0, m_BaseSwayReload = 0, m_SwayCountdown = 0;  // frames
    BubbleVector m_InitialVelocity, m_Velocity, m_SwayVelocity;
    BubbleVector m_BaseSwayAcceleration, m_SwayAcceleration;
    BubbleVector m_BaseAcceleration, m_Acceleration;
    BubbleVector m_AccumulatedAcceleration;
    float m_AccumulatedVertical = 0;  // since the last floor bounce
    float m_Asymmetry = 0, m_BaseAsymmetry = 0;  // percent
    i32 m_ImageFromEmitter = 0;
    BubbleVector m_Target;
    i32 m_Reflection = 0;
    i32 m_MaskHandle = -1;
    i32 m_FrameIndex = -1;
    int m_DrawTime = 0;  // the time of the frame being drawn

protected:
    void ApplyOwnLifeTracks(float u) override;
    // 255 x age / fade-in span (or x remaining life / fade-out span): the
    // product first, then the quotient.
    int FadeAlpha() override;
    bool ShrinkForDepth(float* sx) override;
    bool DescribesDepthShrink() override { return true; }
    bool RecordsSubPixelSprites() override { return true; }
    float VerticalScale(int width, int height) override;
    void ColorSprite(CImageHolder& sprite, const FrameRecord* frame) override;
    // Sprites are made with the host's image processor when it offers one.
    IImageProcessor* SpriteProcessor() override;
    // An untinted sprite, sized without area averaging and not taken from
    // the emitter's image, is drawn from the unscaled source.
    bool ComposeUnscaled(CImageHolder& frame, CImageHolder& source, CImageHolder& sprite, int filter, float cx,
                         float cy, float parallax, int blendMode, int opacity, float verticalScale,
                         int renderMode) override;
    // With "ReflectionBack": the host's background frame at the drawing's
    // time scaled to the sprite, its alpha taken from the particle's mask
    // image when the factory has mask images; drawn after the sprite.
    bool MakeSecondSprite(CImageHolder& source, int width, int height, int filter, CImageHolder& second) override;

private:
    CParticleBubbleFactory* Bubble() const;
    float InitialSize(float r) const;
    void AimAtSample(int index);
    void Bounces();
};

IParticleFactory2* MakeParticleBubbleFactory(const char* id, IEffectHost* host);
