// The "Mask" particle kind: a colour image scaled to the particle and
// revealed through a grey-level mask over a share of its life (brightest
// mask levels first), or through the back-mask emitter's per-frame wipe mask.
// The factory holds the two images by path; the particle draws in the
// module's route (RenderToFrame) or hands the host's effect object a record
// of the emitter's image and sweep line (DrawEffect).
#pragma once

#include "FileList.h"
#include "KeyframeTrack.h"
#include "Particle.h"
#include "SpecialFactory.h"

namespace ZORImageUtility {
class CImageBase;
}
class CImageHolder;

// The mask's record for the host's effect object (EffectDrawRequest kind 3).
struct MaskEffectParams {
    WCHAR path[ZOR_MAX_PATH];  // first pack file of the emitter, or empty
    float a, b, c;             // sweep line a x + b y + c = 0
    float u;                   // position on the effect's timeline
    float x, y;                // the emitter's current position
    u32 direction;             // the emitter's direction flag
    u32 displayMode;           // the emitter's display mode
};
static_assert(sizeof(MaskEffectParams) == 552, "MaskEffectParams layout");
static_assert(offsetof(MaskEffectParams, a) == 520, "MaskEffectParams layout");
static_assert(offsetof(MaskEffectParams, x) == 536, "MaskEffectParams layout");
static_assert(offsetof(MaskEffectParams, direction) == 544, "MaskEffectParams layout");

class CParticleMaskFactory : public CSpecialFactoryOf<CParticleMaskFactory> {
public:
    CParticleMaskFactory(const char* id, IEffectHost* host);
    // Settings, paths and keys; the copy loads images of its own.
    CParticleMaskFactory(const CParticleMaskFactory& other);
    ~CParticleMaskFactory() override;

    static const char* GetClassTypeName();
    static const SettingsTable<CParticleMaskFactory>& Settings();
    static const TrackTable<CParticleMaskFactory>& Tracks();

    BOOL SetData(const char* name, void* data) override;
    void Update(int time) override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    bool SaveImageInfo(IXMLDOMNode* node) override;
    void SetOutputSize(int, u32, u32) override {}
    void StartFramePreload(int) override {}
    void BeforeEmit(int) override {}
    void GetFileList(FilePath260* paths, u32* count) override;
    void GetFileListEx(FileListEntryEx* entries, u32* count) override;
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override;
    void GetPackFile(FilePath260* paths, u32* count) override;
    u32 ScaleLife(float ratio, u32* out) override;
    bool IsReflectionBack() override { return true; }
    BOOL SetColorImage(const WCHAR* path) override;
    BOOL SetMaskImage(const WCHAR* path) override;
    const WCHAR* ImagePath(int index);
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    CImageHolder* ColorImage() const { return m_colorImage; }
    ZORImageUtility::CImageBase* MaskImage() const { return m_maskImage; }
    const WString& ColorImagePath() const { return m_ColorImage; }
    const WString& MaskImagePath() const { return m_MaskImage; }

    float m_Angle = 0;
    float m_AngleVariation = 0;
    float m_Size = 0;
    float m_SizeVariation = 0;
    float m_FadeTime = 0;
    float m_FadeTimeVariation = 0;
    float m_RadianSpeed = 0;
    float m_AngleStep = 0;
    float m_RadianSpeedVar = 0;
    i32 m_AttachedEmitter = 0;
    i32 m_AlignedCenter = 0;
    i32 m_FullFrame = 0;
    i32 m_GetMaskFromEmitter = 0;
    i32 m_GetColorFromEmitter = 0;
    CKeyframeTrackFloat2 m_PositionTrack;
    CKeyframeTrackFloat m_AngleTrack;
    CKeyframeTrackFloat m_SizeScaleTrack;
    CKeyframeTrackFloat4 m_ColorTrack;
    CKeyframeTrackFloat m_EmitIntervalTrack;

protected:
    void OnSettingEffect(u16 effect);
    template <class, class>
    friend class CTableFactoryOf;

private:
    void LoadOwnImages();
    // The paths of the file lists, each when not empty.
    FilePathSet ListedPaths() const;

    CImageHolder* m_colorImage = nullptr;
    ZORImageUtility::CImageBase* m_maskImage = nullptr;
    WString m_ColorImage;
    WString m_MaskImage;
};

class CParticleMask : public CParticle {
public:
    explicit CParticleMask(CParticleMaskFactory* factory);

    void Move(int elapsed) override;
    void Update() override;
    void ApplyLifeTracks() override;
    void Init(int time, int index) override;
    IParticle* Clone() override;
    void FillDrawRecord(DrawRecord* record) override;
    void DrawEffect(void* context) override;
    void RenderToFrame(FrameRecord* frame) override;
    int GetSpriteCount() override { return 0; }
    void GetSpriteInfo(int, void*) override {}
    int SpawnChildParticles() override { return 0; }
    int GetBlendKind() override { return 1; }

    // Draws the sprite rotated about (x, y) pixels into one view (render mode
    // 0) or the stereo views (1 left, 2 right, 3 both side by side).
    virtual void ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float x, float y, float parallax,
                               int blendMode, int opacity, float angle, float verticalScale, int renderMode);
    // After ComposeSprite in this class's table; makes nothing and answers null.
    virtual void* CreateDib32(u32 /*width*/, u32 /*height*/) { return nullptr; }

    CParticleMaskFactory* MaskFactory() const { return static_cast<CParticleMaskFactory*>(m_pFactory); }

    float m_StartX = 0, m_StartY = 0, m_StartZ = 0;
    float m_BaseSize = 0, m_Size = 0;  // view widths
    u8 m_Color[4] = {255, 255, 255, 255};  // R, G, B, A
    float m_FadeShare = 0;             // percent of the life
    float m_Angle = 0;                 // radians
    float m_AngleStep = 0;             // radians per frame

private:
    // The mask image's reveal at the particle's age; the sprite is B,G,R,A.
    void RevealThroughMask(CImageHolder& sprite);
    // The back-mask emitter's wipe mask and back image; false: draw nothing.
    bool RevealThroughEmitter(CImageHolder& sprite, const FrameRecord* frame);
};

IParticleFactory2* MakeParticleMaskFactory(const char* id, IEffectHost* host);
