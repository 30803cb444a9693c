// The mask kind's property dialog.
#pragma once

#include "ParticleDialog.h"

class CParticleMaskFactory;

// The mask settings live in the factory; this class declares no fields for them.
class CDlgParticleMask : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleMask)
public:
    enum { IDD = 116 };
    CDlgParticleMask(CWnd* hostWindow, CParticleMaskFactory* factory, CWnd* parent);
};
