// The rectangle kind's property dialog.
#pragma once

#include "ParticleDialog.h"

// Declares a CDlgParticle that uses template id 110; the forward declaration suffices because only
// a factory pointer appears.
class CParticleRectangleFactory;

class CDlgParticleRectangle : public CDlgParticle {
    ZOR_DECLARE_DYNAMIC(CDlgParticleRectangle)
public:
    enum { IDD = 110 };
    CDlgParticleRectangle(CWnd* hostWindow, CParticleRectangleFactory* factory, CWnd* parent);
};
