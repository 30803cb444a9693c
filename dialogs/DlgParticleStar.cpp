#include "DlgParticleStar.h"

#include "CDlgKeyframeFloat.h"
#include "CDlgKeyframeFloat2.h"
#include "sprite/ParticleStar.h"

namespace {

DlgParticleLayout StarLayout(CParticleStarFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.templateId = CDlgParticleStar::IDD;
    l.caption = "ParticleStar Setting";
    l.direct = {
        {1038, &f->m_ParticleMaxCount, false, false, true},
        {1061, &f->m_ZOrder, false, false, false},
        {1069, &f->m_AlignedCenter, true, true, false},
        {1074, &f->m_AttachedEmitter, true, true, false},
        {1071, &f->m_FullFrame, true, true, false},
        {1073, &f->m_RandomImage, true, true, false},
        {1144, &f->m_CountDown, true, true, false},
    };
    l.radios = {{"FullFrameStrechMode", &f->m_FullFrameStrechMode, {1133, 1134, 1135}, DlgRadioGroup::CheckValueOrLast}};
    l.members = {
        {"Size", V::Float, &f->m_Size, nullptr, 1005, 1039, true, 0, 0},
        {"SizeVariation", V::Float, &f->m_SizeVariation, nullptr, 1018, 1041, true, 0, 0},
        {"Angle", V::Float, &f->m_Angle, nullptr, 1017, 1068, true, 0, 0},
        {"AngleVariation", V::Float, &f->m_AngleVariation, nullptr, 1035, 1076, true, 0, 0},
        {"Life", V::FromInt, nullptr, &f->m_Life, 1012, 1056, true, 0, 0},
        {"LifeVariation", V::Float, &f->m_LifeVariation, nullptr, 1024, 1059, true, 0, 0},
        {"EmitInterval", V::FromInt, nullptr, &f->m_EmitInterval, 1028, 1060, true, 0, 0},
        {"FadeTime", V::FromInt, nullptr, &f->m_FadeTime, 1008, 1045, true, 0, 0},
        {"FadeTimeVariation", V::Float, &f->m_FadeTimeVariation, nullptr, 1020, 1048, true, 0, 0},
        {"BrightTime", V::FromInt, nullptr, &f->m_BrightTime, 1010, 1051, true, 0, 0},
        {"BrightTimeVariation", V::Float, &f->m_BrightTimeVariation, nullptr, 1023, 1054, true, 0, 0},
        {"RadianSpeed", V::Float, &f->m_RadianSpeed, nullptr, 1014, 1065, false, -5, 5},
        {"RadianSpeedVar", V::Float, &f->m_RadianSpeedVar, nullptr, 1034, 1066, true, 0, 0},
    };
    l.bindingOrder = {"Life",     "LifeVariation",     "EmitInterval", "Size",
                      "SizeVariation", "Angle",        "AngleVariation", "FadeTime",
                      "FadeTimeVariation", "BrightTime", "BrightTimeVariation", "RadianSpeed",
                      "RadianSpeedVar"};
    l.lists = {EntryImageList(1021, f->Images(), true)};
    l.listsBeforeBinder = false;
    l.listDoubleClick = {1021};
    l.buttons = {
        {DlgButton::File, 1025, "AddImageWExt", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
    };
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack),
                   CDlgParticle::Keyframe<CDlgKeyframeFloat>(1108, &f->m_AngleTrack, "Angle Keyframe",
                                                             {{"Angle", false, -3.14f, 3.14f}}),
                   CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack),
                   CDlgParticle::Keyframe<CDlgKeyframeFloat2>(1104, &f->m_PositionTrack, "Position Keyframe",
                                                              {{"X", false, -1, 1}, {"Y", false, -1, 1}})};
    l.controls = {
        {1025, ControlKind::Button, "Add"},
        {1026, ControlKind::Button, "Remove"},
        {1101, ControlKind::Button, "Color"},
        {1108, ControlKind::Button, "Angle"},
        {1102, ControlKind::Button, "Size"},
        {1104, ControlKind::Button, "Position"},
    };
    return l;
}

}  // namespace

CDlgParticleStar::CDlgParticleStar(CWnd* hostWindow, CParticleStarFactory* factory, CWnd* parent)
    : CDlgParticle(hostWindow, factory, parent, [factory]() { return StarLayout(factory); }) {}
