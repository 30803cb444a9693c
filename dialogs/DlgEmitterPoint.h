// Property dialog of the point emitter. Every setting is read through the
// emitter's GetValue on each load and sent back through SetValue; the line
// emitter's dialog builds on it.
#pragma once

#include "EmitterKindDialog.h"
#include "ShapeEmitter.h"

class CDlgEmitterPoint : public CEmitterKindDialog {
    ZOR_DECLARE_DYNAMIC(CDlgEmitterPoint)

public:
    enum { IDD = 103 };
    CDlgEmitterPoint(CWnd* hostWindow, CShapeEmitter* emitter, CWnd* parent);

protected:
    // For the line dialog, which creates the window itself.
    CDlgEmitterPoint(int templateId, CWnd* hostWindow, CShapeEmitter* emitter, CWnd* parent, bool positionZButton);
    static std::vector<DialogControlTemplate> OwnControls(bool positionZButton);

    void ReadObject() override;
    void ExchangeControls(CDataExchange* dx) override;
    void WriteObject() override;
    void OnBnClickedPosition();
    void OnBnClickedPositionZ();

    CShapeEmitter* m_shape = nullptr;
    float m_PosX = 0, m_PosY = 0, m_PosZ = 0;
    float m_BeginTime = 0, m_Duration = 0;
    i32 m_IsSequential = 0;
    float m_Segment = 0;
};
