// Property dialog of the mask emitter. Its values are stored straight into
// the emitter's fields and the host is told once.
#pragma once

#include <string>

#include "EmitterKindDialog.h"

class CEmitterMask;

class CDlgEmitterMask : public CEmitterKindDialog {
    ZOR_DECLARE_DYNAMIC(CDlgEmitterMask)

public:
    enum { IDD = 108 };
    CDlgEmitterMask(CWnd* hostWindow, CEmitterMask* emitter, CWnd* parent);

protected:
    void CopyMembers() override;
    void ExchangeControls(CDataExchange* dx) override;
    void WriteObject() override;
    void OnBnClickedLoad() { LoadImageFile(&m_MaskFile); }
    void OnBnClickedPosition();

    CEmitterMask* m_mask = nullptr;
    float m_RectangleWidth = 0, m_RectangleHeight = 0;
    std::string m_MaskFile;
};
