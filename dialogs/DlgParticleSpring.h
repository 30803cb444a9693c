// The spring kind's property dialog.
#pragma once

#include "ParticleDialog.h"

// Gives CDlgParticle the template id 114 and a constructor that accepts a spring factory.
class CParticleSpringFactory;

class CDlgParticleSpring : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleSpring)
public:
    enum { IDD = 114 };
    CDlgParticleSpring(CWnd* hostWindow, CParticleSpringFactory* factory, CWnd* parent);
};
