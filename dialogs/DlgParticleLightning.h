// The lightning kind's property dialog.
#pragma once

#include "ParticleDialog.h"

class CParticleLightningFactory;

class CDlgParticleLightning : public CDlgParticle {
public:
    enum { IDD = 126 };
    CDlgParticleLightning(CWnd* hostWindow, CParticleLightningFactory* factory, CWnd* parent);
};
