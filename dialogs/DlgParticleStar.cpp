#include "DlgParticleStar.h"

#include "sprite/ParticleStar.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleStar)

namespace {

DlgParticleLayout StarLayout(CParticleStarFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.templateId = CDlgParticleStar::IDD;
    l.caption = "ParticleStar Setting";
    l.direct = {
        MaxCountRow(f, true),
        ZOrderRow(f),
        {1069, &f->m_AlignedCenter, true, true, false},
        {1074, &f->m_AttachedEmitter, true, true, false},
        {1071, &f->m_FullFrame, true, true, false},
        {1073, &f->m_RandomImage, true, true, false},
        {1144, &f->m_CountDown, true, true, false},
    };
    l.radios = {{"FullFrameStrechMode", &f->m_FullFrameStrechMode, {1133, 1134, 1135}, DlgRadioGroup::CheckValueOrLast}};
    l.members = {
        SizeRow(&f->m_Size),
        SizeVariationRow(&f->m_SizeVariation),
        {"Angle", V::Float, &f->m_Angle, nullptr, 1017, 1068, true, 0, 0},
        {"AngleVariation", V::Float, &f->m_AngleVariation, nullptr, 1035, 1076, true, 0, 0},
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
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
    l.listDoubleClick = {1021};
    l.buttons = {
        {DlgButton::File, 1025, "AddImageWExt", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
    };
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack),
                   CDlgParticle::AngleKeyframe(&f->m_AngleTrack),
                   CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack),
                   CDlgParticle::PositionKeyframe(&f->m_PositionTrack)};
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
