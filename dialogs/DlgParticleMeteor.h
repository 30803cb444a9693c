// The meteor kind's property dialog.
#pragma once

#include "ParticleDialog.h"

class CParticleMeteorFactory;

class CDlgParticleMeteor : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleMeteor)
public:
    enum { IDD = 120 };
    // Both window pointers go straight to the base; only the factory is used for the layout.
    CDlgParticleMeteor(CWnd* hostWindow, CParticleMeteorFactory* factory, CWnd* parent);
};
