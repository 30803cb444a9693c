// The ripple kind's property dialog.
#pragma once

#include "ParticleDialog.h"

// Adds only a template id and a constructor to CDlgParticle, which receives the ripple's layout
// there.
class CParticleRippleFactory;

class CDlgParticleRipple : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleRipple)
public:
    enum { IDD = 119 };
    CDlgParticleRipple(CWnd* hostWindow, CParticleRippleFactory* factory, CWnd* parent);
};
