// The bubble kind's property dialog.
#pragma once

#include "ParticleDialog.h"

class CParticleBubbleFactory;

class CDlgParticleBubble : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleBubble)
public:
    // An enum constant needs no object, so the constructor can already pass it to the base.
    enum { IDD = 101 };
    CDlgParticleBubble(CWnd* hostWindow, CParticleBubbleFactory* factory, CWnd* parent);
};
