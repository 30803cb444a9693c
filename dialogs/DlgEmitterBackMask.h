// Property dialog of the back-mask emitter. Most values are stored straight
// into the emitter's fields; the varis, offset and sequential-range trackbars
// work on the fields themselves.
#pragma once

#include <string>

#include "EmitterKindDialog.h"

class CEmitterBackMask;

class CDlgEmitterBackMask : public CEmitterKindDialog {
    ZOR_DECLARE_DYNAMIC(CDlgEmitterBackMask)

public:
    enum { IDD = 124 };
    CDlgEmitterBackMask(CWnd* hostWindow, CEmitterBackMask* emitter, CWnd* parent);

protected:
    void CopyMembers() override;
    void ExchangeControls(CDataExchange* dx) override;
    void WriteObject() override;
    void OnBnClickedLoad() { LoadImageFile(&m_BackMaskFile); }
    void OnBnClickedPosition();

    CEmitterBackMask* m_backMask = nullptr;
    float m_RectangleWidth = 0, m_RectangleHeight = 0;
    i32 m_MaskHasAlpha = 0;
    float m_MaskLineSegments = 0;
    i32 m_GatherMode = 0;  // ticked when ParticleDisplayMode is 1
    float m_ParticleEnhanceGTime = 0;
    i32 m_SequentialRatio = 0, m_DisturbMask = 0, m_RandomDirection = 0;
    std::string m_BackMaskFile;
};
