#include "DlgParticleBall.h"

#include "CDlgKeyframeFloat.h"
#include "sprite/ParticleBall.h"

namespace {

DlgParticleLayout BallLayout(CParticleBallFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.templateId = CDlgParticleBall::IDD;
    l.caption = "ParticleBall Setting";
    // No check box or radio button applies on its own click.
    l.direct = {
        {1038, &f->m_ParticleMaxCount, false, false, true},
        {1061, &f->m_ZOrder, false, false, false},
        {1067, &f->m_AdditiveAlpha, true, false, false},
        {1069, &f->m_AlignedCenter, true, false, false},
        {1142, &f->m_InteractiveWithBG, true, false, false},
        {1222, &f->m_GetImageFromEmitter, true, false, false},
    };
    l.radios = {{"EdgeType", &f->m_EdgeType, {1149, 1150}, DlgRadioGroup::CheckValue}};
    l.members = {
        {"Life", V::FromInt, nullptr, &f->m_Life, 1012, 1056, true, 0, 0},
        {"LifeVariation", V::Float, &f->m_LifeVariation, nullptr, 1024, 1059, true, 0, 0},
        {"EmitInterval", V::FromInt, nullptr, &f->m_EmitInterval, 1028, 1060, true, 0, 0},
        {"Speed", V::Float, &f->m_Speed, nullptr, 1004, 1036, true, 0, 0},
        {"SpeedVariation", V::Float, &f->m_SpeedVariation, nullptr, 1015, 1037, true, 0, 0},
        {"Gravity", V::Float, &f->m_Gravity, nullptr, 1070, 1072, true, 0, 0},
        {"Size", V::Float, &f->m_Size, nullptr, 1005, 1039, true, 0, 0},
        {"SizeVariation", V::Float, &f->m_SizeVariation, nullptr, 1018, 1041, true, 0, 0},
        {"RadianSpeed", V::Float, &f->m_RadianSpeed, nullptr, 1014, 1065, false, -10, 10},
        {"RadianSpeedVar", V::Float, &f->m_RadianSpeedVar, nullptr, 1034, 1066, true, 0, 0},
        {"Bounce", V::Float, &f->m_Bounce, nullptr, 1074, 1078, false, 0, 1},
        {"BounceVar", V::Float, &f->m_BounceVar, nullptr, 1075, 1079, false, 0, 100},
        {"FadeInEnd", V::Float, &f->m_FadeInEnd, nullptr, 1148, 1147, false, 0, 1},
        {"FadeOutStart", V::Float, &f->m_FadeOutStart, nullptr, 1146, 1145, false, 0, 1},
    };
    l.bindingOrder = {"Life",  "LifeVariation", "EmitInterval", "Size",           "SizeVariation",
                      "Speed", "SpeedVariation", "Gravity",     "Bounce",         "BounceVar",
                      "RadianSpeed", "RadianSpeedVar", "FadeInEnd", "FadeOutStart"};
    l.lists = {EntryImageList(1021, f->Images(), true)};
    l.listsBeforeBinder = false;
    l.invalidateOnLoad = false;
    l.buttons = {
        {DlgButton::File, 1025, "AddImage", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
    };
    l.keyframes = {CDlgParticle::Keyframe<CDlgKeyframeFloat>(1108, &f->m_AngleTrack, "Angle Keyframe",
                                                             {{"Angle", false, -3.14f, 3.14f}})};
    l.controls = {
        {1025, ControlKind::Button, "Add"},
        {1026, ControlKind::Button, "Remove"},
        {1108, ControlKind::Button, "Angle"},
    };
    return l;
}

}  // namespace

CDlgParticleBall::CDlgParticleBall(CWnd* hostWindow, CParticleBallFactory* factory, CWnd* parent)
    : CDlgParticle(hostWindow, factory, parent, [factory]() { return BallLayout(factory); }) {}
