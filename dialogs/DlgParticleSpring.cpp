#include "DlgParticleSpring.h"

#include "sprite/ParticleSpring.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleSpring)

namespace {

DlgParticleLayout SpringLayout(CParticleSpringFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.templateId = CDlgParticleSpring::IDD;
    l.caption = "";
    l.direct = {
        MaxCountRow(f, true),
        ZOrderRow(f),
        {1067, &f->m_AdditiveAlpha, true, true, false},
        {1069, &f->m_AlignedCenter, true, true, false},
    };
    l.members = {
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
        {"Distance", V::Float, &f->m_Distance, nullptr, 1110, 1111, true, 0, 0},
        {"DistanceVariation", V::Float, &f->m_DistanceVariation, nullptr, 1113, 1112, true, 0, 0},
        SpeedRow(&f->m_Speed),
        SpeedVariationRow(&f->m_SpeedVariation),
        {"Acceleration", V::Float, &f->m_Acceleration, nullptr, 1007, 1043, true, 0, 0},
        {"AccelerationVariation", V::Float, &f->m_AccelerationVariation, nullptr, 1019, 1046, true, 0, 0},
        SizeRow(&f->m_Size),
        SizeVariationRow(&f->m_SizeVariation),
        {"Bounce", V::Float, &f->m_Bounce, nullptr, 1074, 1078, false, 0, 1},
        {"RadianSpeed", V::Float, &f->m_RadianSpeed, nullptr, 1014, 1065, false, -5, 5},
        {"RadianSpeedVar", V::Float, &f->m_RadianSpeedVar, nullptr, 1034, 1066, true, 0, 0},
        FadeInEndRow(&f->m_FadeInEnd),
        FadeOutStartRow(&f->m_FadeOutStart),
    };
    l.bindingOrder = {"Life",         "LifeVariation",         "EmitInterval", "Size",
                      "SizeVariation", "Speed",                "SpeedVariation", "Acceleration",
                      "AccelerationVariation", "Distance",     "DistanceVariation", "RadianSpeed",
                      "RadianSpeedVar", "Bounce",              "FadeInEnd",    "FadeOutStart"};
    l.lists = {EntryImageList(1021, f->Images(), true)};
    l.listDoubleClick = {1021};
    l.buttons = {
        {DlgButton::File, 1025, "AddImage", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
    };
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack),
                   CDlgParticle::AngleKeyframe(&f->m_AngleTrack),
                   CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack)};
    l.controls = {
        {1025, ControlKind::Button, "Add"},
        {1026, ControlKind::Button, "Remove"},
        {1101, ControlKind::Button, "Color"},
        {1108, ControlKind::Button, "Angle"},
        {1102, ControlKind::Button, "Size"},
    };
    return l;
}

}  // namespace

CDlgParticleSpring::CDlgParticleSpring(CWnd* hostWindow, CParticleSpringFactory* factory, CWnd* parent)
    : CDlgParticle(hostWindow, factory, parent, [factory]() { return SpringLayout(factory); }) {}
