// CEmitterMask ("Mask"): particles start on the lit pixels of a mask image
// stretched over a rectangle centred on the emitter's working position.
#pragma once

#include "ShapeEmitter.h"

namespace ZORImageUtility {
class CImageBase;
}

class CEmitterMask : public TEmitterKind<CEmitterMask, CShapeEmitter> {
public:
    CEmitterMask(const WCHAR* name, IEffectHost* host);
    // A copy with its own image, loaded again from the path.
    CEmitterMask(const CEmitterMask& other);
    ~CEmitterMask() override;

    static const char* GetClassTypeName() { return "Mask"; }
    static const SettingsTable<CEmitterMask>& Settings();
    static const TrackTable<CEmitterMask>& Tracks();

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
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // 0 for null; 1 without anything else when path is the stored one and
    // force is 0; else stores it and loads the image afresh.
    int SetMaskFile(const WCHAR* path, int force);
    ZORImageUtility::CImageBase* LoadedMaskImage() const { return m_MaskImage; }

    WString m_MaskFile;
    // The rectangle over which the image is stretched, fractions of the frame.
    float m_RectangleWidth = 0.5f;
    float m_RectangleHeight = 0.5f;

private:
    void ReleaseMaskImage();
    void LoadMaskImage();

    ZORImageUtility::CImageBase* m_MaskImage = nullptr;
};
