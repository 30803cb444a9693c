/*
 * Defines what the star dialog shows and which factory fields its controls edit. StarLayout
 * gathers check boxes, a radio group, value rows, the image list and four keyframe tracks into one
 * DlgParticleLayout, and CDlgParticle works from that. The entries hold addresses inside the
 * factory, so it must stay alive as long as they are used.
 */
#include "DlgParticleStar.h"

#include "sprite/ParticleStar.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleStar)

namespace {

DlgParticleLayout StarLayout(CParticleStarFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.caption = "ParticleStar Setting";
    // Id 1074 is the "Attach Emitter" box here, while the spring dialog uses the same number in
    // its Bounce row. The two never meet, because each dialog has its own layout.
    l.direct = {
        MaxCountRow(f, true),
        ZOrderRow(f),
        {1069, &f->m_AlignedCenter, true, true, false},
        {1074, &f->m_AttachedEmitter, true, true, false},
        {1071, &f->m_FullFrame, true, true, false},
        {1073, &f->m_RandomImage, true, true, false},
        {1144, &f->m_CountDown, true, true, false},
    };
    // The three button ids get their texts in the caption table: 1133 SM_Stretch, 1134
    // SM_LetterBox, 1135 SM_Crop. Change ids and captions together.
    l.radios = {{"FullFrameStrechMode", &f->m_FullFrameStrechMode, {1133, 1134, 1135}, DlgRadioGroup::CheckValueOrLast, "Stretch Mode"}};
    // FadeTime and BrightTime are integers in the factory, so they use FromInt and the second
    // pointer. Their variations are floats and use the first.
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
    // Holds the thirteen member names in an order that starts with Life, although the rows above
    // start with Size. Keep the two sets of names equal when adding or removing a value.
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
    // The four tracks follow the order of their buttons in the control table: Color 1101, Angle
    // 1108, Size 1102 and Position 1104.
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack),
                   CDlgParticle::AngleKeyframe(&f->m_AngleTrack),
                   CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack),
                   CDlgParticle::PositionKeyframe(&f->m_PositionTrack)};
    l.controls = {
        {kStaticId, ControlKind::Static, "Billboard Images"},
        {1021, ControlKind::ListBox, "", CTL_SAMEROW},
        {1025, ControlKind::Button, "Add", CTL_SAMEROW},
        {1026, ControlKind::Button, "Remove", CTL_SAMEROW},
        {1101, ControlKind::Button, "Color"},
        {1108, ControlKind::Button, "Angle"},
        {1102, ControlKind::Button, "Size"},
        {1104, ControlKind::Button, "Position"},
    };
    l.captions = {
        {1038, "Max. Count"},
        {1061, "Z order"},
        {1069, "Aligned center"},
        {1074, "Attach Emitter"},
        {1071, "Full Frame"},
        {1073, "Random Image"},
        {1144, "CountDown Effect"},
        {1133, "SM_Stretch"},
        {1134, "SM_LetterBox"},
        {1135, "SM_Crop"},
        {1039, "Size", "% of width"},
        {1041, "   - Variation", "%"},
        {1068, "Angle", "radian"},
        {1076, "   - Variation", "%"},
        {1056, "Life", "ms"},
        {1059, "   - Variation", "%"},
        {1060, "Interval", "ms"},
        {1045, "Fade Time", "ms"},
        {1048, "   - Variation", "%"},
        {1051, "Bright Time", "ms"},
        {1054, "   - Variation", "%"},
        {1065, "Rotation", "radian / s"},
        {1066, "   - Variation", "%"},
    };
    return l;
}

}  // namespace

// Only the pointer is captured, so the factory must still exist whenever the base calls the
// lambda.
CDlgParticleStar::CDlgParticleStar(CWnd* hostWindow, CParticleStarFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return StarLayout(factory); }) {}
