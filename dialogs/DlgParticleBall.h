// The ball kind's property dialog.
#pragma once

#include "ParticleDialog.h"

// The header only passes a pointer, so a forward declaration will do; the .cpp includes the full
// class.
class CParticleBallFactory;

class CDlgParticleBall : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleBall)
public:
    enum { IDD = 107 };
    CDlgParticleBall(CWnd* hostWindow, CParticleBallFactory* factory, CWnd* parent);
};
