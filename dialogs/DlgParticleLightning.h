// The lightning kind's property dialog.
#pragma once

#include "ParticleDialog.h"

class CParticleLightningFactory;

// Declares no fields for the settings: what is particular to lightning reaches the base through
// the layout callback.
class CDlgParticleLightning : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleLightning)
public:
    enum { IDD = 126 };
    CDlgParticleLightning(CWnd* hostWindow, CParticleLightningFactory* factory, CWnd* parent);
};
