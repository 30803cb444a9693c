// The ball kind's property dialog.
#pragma once

#include "ParticleDialog.h"

class CParticleBallFactory;

class CDlgParticleBall : public CDlgParticle {
public:
    enum { IDD = 107 };
    CDlgParticleBall(CWnd* hostWindow, CParticleBallFactory* factory, CWnd* parent);
};
