// Property dialog of the rectangle emitter.
#pragma once

#include "EmitterKindDialog.h"

class CEmitterRectangle;

class CDlgEmitterRectangle : public CEmitterKindDialog {
    ZOR_DECLARE_DYNAMIC(CDlgEmitterRectangle)

public:
    enum { IDD = 109 };
    CDlgEmitterRectangle(CWnd* hostWindow, CEmitterRectangle* emitter, CWnd* parent);

protected:
    void CopyMembers() override;
    void ExchangeControls(CDataExchange* dx) override;
    void WriteObject() override;

    // Set only when the constructor gets an emitter. It also holds the edge-only flag, which has
    // no copy here.
    CEmitterRectangle* m_rectangle = nullptr;
    float m_RectangleWidth = 0, m_RectangleHeight = 0;
    // Floats for the trackbars' sake; CopyMembers casts the emitter's values.
    float m_XSegment = 0, m_YSegment = 0;
};
