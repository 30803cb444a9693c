// The spring kind's property dialog.
#pragma once

#include "ParticleDialog.h"

class CParticleSpringFactory;

class CDlgParticleSpring : public CDlgParticle {
public:
    enum { IDD = 114 };
    CDlgParticleSpring(CWnd* hostWindow, CParticleSpringFactory* factory, CWnd* parent);
};
