// The meteor kind's property dialog.
#pragma once

#include "ParticleDialog.h"

class CParticleMeteorFactory;

class CDlgParticleMeteor : public CDlgParticle {
public:
    enum { IDD = 120 };
    CDlgParticleMeteor(CWnd* hostWindow, CParticleMeteorFactory* factory, CWnd* parent);
};
