// CEmitterBackMask ("BackMask"): a sweep line moves with the emitter's working
// centre along its position path; every Update collects emission samples from
// the visible pixels of a background image in a narrow band along that line
// and rebuilds a soft wipe mask (alpha on one side of the line, off on the
// other, a linear ramp across the band) on the emitter's own worker pool. The
// host may keep copies of the mask per frame in a use-counted cache.
#pragma once

#include <memory>
#include <vector>

#include "FrameMaskCache.h"
#include "ShapeEmitter.h"
#include "ThreadPool.h"

class CImageHolder;
namespace ZORImageUtility {
class CImageARGB;
}
struct WipeLine;

// One emission sample.
struct BackMaskSample {
    float x, y, z;     // position, frame fractions and depth
    float dx, dy, dz;  // direction
    float u, v;        // the sampled pixel as fractions of the image's size
    float sz;          // source depth
    float order;       // 0 unless "SequentialRatio" is on
};

class CEmitterBackMask : public TEmitterKind<CEmitterBackMask, CShapeEmitter> {
public:
    CEmitterBackMask(const WCHAR* name, IEffectHost* host);
    // Every setting, key, sample and the external image; a lock, pool and
    // cache of its own, no mask, and its own background image.
    CEmitterBackMask(const CEmitterBackMask& other);
    ~CEmitterBackMask() override;

    static const char* GetClassTypeName() { return "BackMask"; }
    static const SettingsTable<CEmitterBackMask>& Settings();
    static const TrackTable<CEmitterBackMask>& Tracks();

    BOOL GetValue(const char* name, void* out, int outSize) override;
    BOOL SetData(const char* name, void* data) override;
    void Update(int time) override;
    void GetEmitPosition(int index, float* x, float* y, float* z) override;
    void GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    bool SaveImageInfo(IXMLDOMNode* node) override;
    void GetFileList(FilePath260* paths, u32* count) override;
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override;
    void GetPackFile(FilePath260* paths, u32* count) override;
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
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // 0 for null; 1 and nothing else for the stored path; else stores it and
    // loads the new image (none for an empty path). Notifies nobody.
    int SetBackMaskFile(const WCHAR* path);

    // Wipe-mask builders (the reverse one when the path runs towards -x or -y).
    void BuildWipeMaskForward(const WipeLine& sweep, const WipeLine& upper, const WipeLine& lower,
                              int side);
    void BuildWipeMaskReverse(const WipeLine& sweep, const WipeLine& upper, const WipeLine& lower,
                              int side);

    const std::vector<BackMaskSample>& GetSamples() const { return m_samples; }
    int GetSampleCount() const { return m_sampleCount; }
    CImageHolder* GetBackgroundImage() const { return m_backImage; }
    CFrameMaskCache& GetFrameMaskCache() { return *m_frameMasks; }
    CThreadPool& GetWorkerPool() { return *m_workers; }
    bool IsReverse() const;

    // Settings; the property dialog writes several of them directly.
    // "LK-Position" of this kind: keys of x, y without handles ("LK-PositionZ"
    // is the shape emitters' depth track).
    CKeyframeTrackFloat2 m_PathTrack;
    float m_RectangleWidth = 0.05f;
    float m_RectangleHeight = 1.0f;
    WString m_BackMaskFile;
    i32 m_MaskHasAlpha = 0;
    i32 m_MaskLineSegments = 32;
    // 0 samples on the line; other values ahead of it with scatter; 1 also
    // inverts the wipe mask.
    i32 m_ParticleDisplayMode = 0;
    i32 m_ParticleEnhanceGTime = 0;
    float m_XVaris = 0, m_YVaris = 0, m_ZVaris = 0;
    float m_XOffset = 0, m_YOffset = 0, m_ZOffset = 0;
    i32 m_SequentialRatio = 0;
    i32 m_DisturbMask = 0;
    i32 m_RandomDirection = 0;
    float m_SequentialRange = 1.0f;

private:
    // The source that sampling reads: the external image, else the
    // background image's B,G,R,A image; no pixels when there is neither.
    struct SampleSource {
        const u8* pixels = nullptr;
        int width = 0, height = 0, pitch = 0;
        bool byAlpha = false;
        bool Visible(int x, int y) const;
    };
    SampleSource GetSampleImage() const;
    void BuildSamples(float px, float py, float pz, const WipeLine& sweep, const WipeLine& upper,
                      const WipeLine& lower, int side);
    void BuildWipeMask(const WipeLine& sweep, const WipeLine& upper, const WipeLine& lower, int side,
                       bool reverse);
    void ReleaseBackImage();
    void LoadBackImage();
    void DropMask();
    void WriteAttributes(CXmlDocument& doc);

    CImageHolder* m_backImage = nullptr;
    ZORImageUtility::CImageARGB* m_maskImage = nullptr;
    std::unique_ptr<CFrameMaskCache> m_frameMasks;
    std::vector<BackMaskSample> m_samples;
    int m_sampleCount = 0;
    int m_lastTime = 0;
    int m_pathLineReady = 0;
    float m_PathOffsetX = 0, m_PathOffsetY = 0;
    float m_PathLineA = 0, m_PathLineB = 1.0f, m_PathLineC = 0.5f;
    int m_lastFrameWidth = 0, m_lastFrameHeight = 0;
    void* m_extBits = nullptr;
    u32 m_extWidth = 0, m_extHeight = 0, m_extStride = 0, m_extAlpha = 0;
    std::vector<float> m_XCoordTable, m_YCoordTable;
    std::unique_ptr<CThreadPool> m_workers;
    u32 m_maskEnabled = 1;
    float m_trackPosition = 0;
};
