// Property dialog of the line emitter: the point dialog's settings and the
// emitter's point list with Add, Modify and Remove.
#pragma once

#include "DlgEmitterPoint.h"

class CDlgEmitterLine : public CDlgEmitterPoint {
    ZOR_DECLARE_DYNAMIC(CDlgEmitterLine)

public:
    enum { IDD = 104 };
    CDlgEmitterLine(CWnd* hostWindow, CShapeEmitter* emitter, CWnd* parent);

protected:
    void ReadObject() override;
    void ExchangeControls(CDataExchange* dx) override;
    void OnBnClickedAddPoint();
    void OnBnClickedModifyPoint();
    void OnBnClickedRemovePoint();

private:
    // Edits 1042 and 1040 read into temporaries.
    void ReadPointEdits(float* x, float* y);

    float m_PointX = 0, m_PointY = 0;
};
