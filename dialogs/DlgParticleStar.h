// The star kind's property dialog.
#pragma once

#include "ParticleDialog.h"

// Opens template id 106 for a star factory and takes everything else from CDlgParticle.
class CParticleStarFactory;

class CDlgParticleStar : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleStar)
public:
    enum { IDD = 106 };
    CDlgParticleStar(CWnd* hostWindow, CParticleStarFactory* factory, CWnd* parent);
};
