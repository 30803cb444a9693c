// Property dialog of the cylinder emitter.
#pragma once

#include "EmitterKindDialog.h"

class CEmitterCylinder;

class CDlgEmitterCylinder : public CEmitterKindDialog {
    ZOR_DECLARE_DYNAMIC(CDlgEmitterCylinder)

public:
    enum { IDD = 123 };
    CDlgEmitterCylinder(CWnd* hostWindow, CEmitterCylinder* emitter, CWnd* parent);

protected:
    void CopyMembers() override;
    void ExchangeControls(CDataExchange* dx) override;
    void WriteObject() override;

    // Stays null when the dialog is constructed without an emitter; CopyMembers, ExchangeControls
    // and WriteObject need it set.
    CEmitterCylinder* m_cylinder = nullptr;
    i32 m_RandomCenterPos = 0, m_RandomSpace = 0;
    // Segment and particles per frame are floats so that trackbars can be bound to them;
    // CopyMembers casts the emitter's values.
    float m_Radius = 0, m_Segment = 0, m_ParticlesPerFrame = 0;
    float m_SpaceXRange = 0, m_SpaceYRange = 0, m_SpaceZRange = 0;
    float m_VerticalSpeed = 0;
    float m_RotateXAngle = 0, m_RotateYAngle = 0, m_RotateZAngle = 0;
    float m_XCenter = 0, m_YCenter = 0, m_ZCenter = 0;
};
