// The "Rectangle" particle kind: the whole colour image (or the two views of
// a stereo image) scaled into a rectangle of the frame, given by a quad of
// frame fractions, by an explicit width and height, or by the frame itself in
// one of three fits. The factory keeps the views, and a cache of scaled
// copies for the full-frame stretch that all its particles share under the
// factory's lock.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "CritSec.h"
#include "KeyframeTrack.h"
#include "Particle.h"
#include "SpecialFactory.h"

class CImageHolder;

// The record of "SetColorImageWExt".
struct ColorImageWExt {
    WCHAR path[ZOR_MAX_PATH];
    u32 mode;  // ColorImageMode
};

class CParticleRectangleFactory : public CSpecialFactoryOf<CParticleRectangleFactory> {
public:
    CParticleRectangleFactory(const char* id, IEffectHost* host);
    // Settings, tracks, path, mode and output size; no views and an empty
    // cache (Clone loads the copy's views).
    CParticleRectangleFactory(const CParticleRectangleFactory& other);
    ~CParticleRectangleFactory() override;

    static const char* GetClassTypeName();
    static const SettingsTable<CParticleRectangleFactory>& Settings();
    static const TrackTable<CParticleRectangleFactory>& Tracks();

    BOOL SetData(const char* name, void* data) override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    bool SaveImageInfo(IXMLDOMNode* node) override;
    // Copied under the cache lock; the copy's views are loaded after it.
    IParticleFactory2* Clone() override;
    void SetOutputSize(int time, u32 width, u32 height) override;
    void GetFileList(FilePath260* paths, u32* count) override;
    void GetFileListEx(FileListEntryEx* entries, u32* count) override;
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override;
    void GetPackFile(FilePath260* paths, u32* count) override;
    bool IsSizeTrackSimple() override { return m_ColorImageMode == 0; }
    BOOL SetColorImageEx(const WCHAR* path, u32 mode) override;
    const WCHAR* ImagePath(int index);
    int OptionValue(int index);
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // The cached copy of source scaled to width x height for the colour path;
    // null for a null source. The factory keeps ownership.
    CImageHolder* GetScaledImage(CImageHolder* source, int width, int height);
    // The colour path resolved against the host's media folder; 0 for a null out.
    BOOL GetColorImageFilePath(WCHAR* out);
    size_t CachedImageCount();

    CImageHolder* View1() const { return m_colorView1; }
    CImageHolder* View2() const { return m_colorView2; }
    const WString& ColorPath() const { return m_ColorPath; }
    u32 ColorImageMode() const { return m_ColorImageMode; }

    CKeyframeTrackFloat4 m_ColorTrack;  // "LK-Color": R, G, B, A on 0..255
    CKeyframeTrackFloat4 m_QuadTrack;   // "LK-QuadPos": X, Y, X2, Y2
    float m_QuadX = 0, m_QuadX2 = 0, m_QuadY = 0, m_QuadY2 = 0;
    i32 m_XYSwitch = 0, m_XInverse = 0, m_YInverse = 0;  // on only when exactly 1
    i32 m_AlignedCenter = 0;
    float m_Angle = 0;
    float m_RectangleWidth = 0, m_RectangleHeight = 0;
    i32 m_FullFrame = 0;
    i32 m_FullFrameStrechMode = 0;
    float m_FadeInEnd = 0, m_FadeOutStart = 0;

protected:
    void OnSettingEffect(u16 effect);
    template <class, class>
    friend class CTableFactoryOf;

private:
    void ReleaseViews();
    // Loads the views from path as the mode and extension say; a view that
    // comes back without pixels is released. Answers the first view's load.
    bool LoadViews(const WCHAR* path, u32 mode);
    FilePathSet ListedPaths() const;

    CImageHolder* m_colorView1 = nullptr;
    CImageHolder* m_colorView2 = nullptr;
    int m_view1Number = 3;  // the host's view that view 1 was loaded as
    WString m_ColorPath;
    u32 m_ColorImageMode = 0;
    u32 m_OutputWidth = 0, m_OutputHeight = 0;
    std::map<std::string, std::unique_ptr<CImageHolder>> m_cache;
    CCritSec m_cacheLock;
};

class CParticleRectangle : public CParticle {
public:
    explicit CParticleRectangle(CParticleRectangleFactory* factory);
    // A copy of every member; the copy holds one more use of the image handle.
    CParticleRectangle(const CParticleRectangle& other);
    CParticleRectangle& operator=(const CParticleRectangle&) = delete;
    ~CParticleRectangle() override;

    void Move(int) override {}
    void ApplyLifeTracks() override;
    void Init(int time, int index) override;
    IParticle* Clone() override;
    void FillDrawRecord(DrawRecord* record) override;
    void RenderToFrame(FrameRecord* frame) override;
    int GetSpriteCount() override { return 1; }

    // Draws the sprite centred on (cx, cy) into one view (render mode 0) or
    // the stereo views; the right eye takes the factory's second view when
    // there is one.
    virtual void ComposeSprite(CImageHolder& target, CImageHolder& sprite, float cx, float cy, int parallax,
                               int blendMode, u8 opacity, float angle, float aspect, int renderMode);

    CParticleRectangleFactory* RectangleFactory() const {
        return static_cast<CParticleRectangleFactory*>(m_pFactory);
    }

    float m_X1 = 0, m_X2 = 0, m_Y1 = 0, m_Y2 = 0;
    u8 m_Color[4] = {255, 255, 255, 255};  // R, G, B, A
    i32 m_XYSwitch = 0, m_XInverse = 0, m_YInverse = 0;
    i32 m_ImageHandle = -1;
    float m_Angle = 0;
    float m_Width = 0, m_Height = 0;

    // The drawn rectangle on a W x H drawing (pixels) and the quad's sorted
    // corners (frame fractions).
    struct Placement {
        float x = 0, y = 0, w = 0, h = 0, cx = 0, cy = 0;
        float left = 0, right = 0, top = 0, bottom = 0;
    };
    Placement Geometry(float W, float H);
    // The fade ramp as a fraction.
    float FadeFraction();

private:
    void RecordStaticInfo(const Placement& p);
};

IParticleFactory2* MakeParticleRectangleFactory(const char* id, IEffectHost* host);
