// The spiral kind's property dialog.
#pragma once

#include "ParticleDialog.h"

// Ties template id 125 to a spiral factory; the behaviour beyond the constructor is inherited from
// CDlgParticle.
class CParticleSpiralFactory;

class CDlgParticleSpiral : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleSpiral)
public:
    enum { IDD = 125 };
    CDlgParticleSpiral(CWnd* hostWindow, CParticleSpiralFactory* factory, CWnd* parent);
};
