// Property dialog of the circle emitter.
#pragma once

#include "EmitterKindDialog.h"

class CEmitterCircle;

class CDlgEmitterCircle : public CEmitterKindDialog {
    ZOR_DECLARE_DYNAMIC(CDlgEmitterCircle)

public:
    enum { IDD = 115 };
    CDlgEmitterCircle(CWnd* hostWindow, CEmitterCircle* emitter, CWnd* parent);

protected:
    void CopyMembers() override;
    void ExchangeControls(CDataExchange* dx) override;
    void WriteObject() override;

    CEmitterCircle* m_circle = nullptr;
    float m_Radius = 0;
    float m_Segment = 0;  // the setting, not the count the segment-scale track gives
};
