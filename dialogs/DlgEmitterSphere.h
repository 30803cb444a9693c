// Property dialog of the sphere emitter.
#pragma once

#include "EmitterKindDialog.h"

class CEmitterSphere;

class CDlgEmitterSphere : public CEmitterKindDialog {
    ZOR_DECLARE_DYNAMIC(CDlgEmitterSphere)

public:
    enum { IDD = 122 };
    CDlgEmitterSphere(CWnd* hostWindow, CEmitterSphere* emitter, CWnd* parent);

protected:
    void CopyMembers() override;
    void ExchangeControls(CDataExchange* dx) override;
    void WriteObject() override;

    // Null until the constructor gets an emitter; CopyMembers reads through it, so it is assigned
    // first.
    CEmitterSphere* m_sphere = nullptr;
    i32 m_RandomCenterPos = 0;
    // Both segment settings are cast to float in CopyMembers so that trackbars can be bound to
    // them, and they are sent back as floats.
    float m_Radius = 0, m_Segment = 0, m_VSegment = 0;
    float m_VStargAngle = 0, m_VEmitRange = 0, m_HRandomRange = 0, m_VRandomRange = 0;
    float m_HCenterStartPos = 0, m_HCenterRange = 0, m_VCenterStartPos = 0, m_VCenterRange = 0;
};
