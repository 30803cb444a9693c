#include "DlgParticleSpring.h"

#include "CDlgKeyframeFloat.h"
#include "sprite/ParticleSpring.h"

namespace {

DlgParticleLayout SpringLayout(CParticleSpringFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.templateId = CDlgParticleSpring::IDD;
    l.caption = "";
    l.direct = {
        {1038, &f->m_ParticleMaxCount, false, false, true},
        {1061, &f->m_ZOrder, false, false, false},
        {1067, &f->m_AdditiveAlpha, true, true, false},
        {1069, &f->m_AlignedCenter, true, true, false},
    };
    l.members = {
        {"Life", V::FromInt, nullptr, &f->m_Life, 1012, 1056, true, 0, 0},
        {"LifeVariation", V::Float, &f->m_LifeVariation, nullptr, 1024, 1059, true, 0, 0},
        {"EmitInterval", V::FromInt, nullptr, &f->m_EmitInterval, 1028, 1060, true, 0, 0},
        {"Distance", V::Float, &f->m_Distance, nullptr, 1110, 1111, true, 0, 0},
        {"DistanceVariation", V::Float, &f->m_DistanceVariation, nullptr, 1113, 1112, true, 0, 0},
        {"Speed", V::Float, &f->m_Speed, nullptr, 1004, 1036, true, 0, 0},
        {"SpeedVariation", V::Float, &f->m_SpeedVariation, nullptr, 1015, 1037, true, 0, 0},
        {"Acceleration", V::Float, &f->m_Acceleration, nullptr, 1007, 1043, true, 0, 0},
        {"AccelerationVariation", V::Float, &f->m_AccelerationVariation, nullptr, 1019, 1046, true, 0, 0},
        {"Size", V::Float, &f->m_Size, nullptr, 1005, 1039, true, 0, 0},
        {"SizeVariation", V::Float, &f->m_SizeVariation, nullptr, 1018, 1041, true, 0, 0},
        {"Bounce", V::Float, &f->m_Bounce, nullptr, 1074, 1078, false, 0, 1},
        {"RadianSpeed", V::Float, &f->m_RadianSpeed, nullptr, 1014, 1065, false, -5, 5},
        {"RadianSpeedVar", V::Float, &f->m_RadianSpeedVar, nullptr, 1034, 1066, true, 0, 0},
        {"FadeInEnd", V::Float, &f->m_FadeInEnd, nullptr, 1148, 1147, false, 0, 1},
        {"FadeOutStart", V::Float, &f->m_FadeOutStart, nullptr, 1146, 1145, false, 0, 1},
    };
    l.bindingOrder = {"Life",         "LifeVariation",         "EmitInterval", "Size",
                      "SizeVariation", "Speed",                "SpeedVariation", "Acceleration",
                      "AccelerationVariation", "Distance",     "DistanceVariation", "RadianSpeed",
                      "RadianSpeedVar", "Bounce",              "FadeInEnd",    "FadeOutStart"};
    l.lists = {EntryImageList(1021, f->Images(), true)};
    l.listsBeforeBinder = false;
    l.listDoubleClick = {1021};
    l.buttons = {
        {DlgButton::File, 1025, "AddImage", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
    };
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack),
                   CDlgParticle::Keyframe<CDlgKeyframeFloat>(1108, &f->m_AngleTrack, "Angle Keyframe",
                                                             {{"Angle", false, -3.14f, 3.14f}}),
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
