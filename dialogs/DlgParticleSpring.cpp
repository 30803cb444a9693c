/*
 * Supplies the spring dialog's layout to CDlgParticle, which does the actual editing. SpringLayout
 * lists the values with their control ids, then the image list with its buttons, the keyframe
 * tracks and the texts. The rows point straight into the factory, so the layout is usable only
 * while that factory exists.
 */
#include "DlgParticleSpring.h"

#include "sprite/ParticleSpring.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleSpring)

namespace {

DlgParticleLayout SpringLayout(CParticleSpringFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.caption = "";
    l.direct = {
        MaxCountRow(f, true),
        ZOrderRow(f),
        {1067, &f->m_AdditiveAlpha, true, true, false},
        {1069, &f->m_AlignedCenter, true, true, false},
    };
    // Ids follow no counting rule: Distance uses 1110 then 1111, but DistanceVariation uses 1113
    // then 1112. The second number is the one captioned below, so 1112 gets "   - Variation".
    // Bounce and RadianSpeed carry explicit bounds, 0 to 1 and -5 to 5.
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
    // The sixteen member names again, in a separate order: Size is fourth here, where the member
    // table has Distance. A row added above needs its name added here.
    l.bindingOrder = {"Life",         "LifeVariation",         "EmitInterval", "Size",
                      "SizeVariation", "Speed",                "SpeedVariation", "Acceleration",
                      "AccelerationVariation", "Distance",     "DistanceVariation", "RadianSpeed",
                      "RadianSpeedVar", "Bounce",              "FadeInEnd",    "FadeOutStart"};
    l.lists = {EntryImageList(1021, f->Images(), true)};
    l.listDoubleClick = {1021};
    // Remove works on list 1021, so this number must stay equal to the id given to the image list
    // above.
    l.buttons = {
        {DlgButton::File, 1025, "AddImage", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
    };
    // Color, Angle and Size match buttons 1101, 1108 and 1102 in the control table, in that order.
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack),
                   CDlgParticle::AngleKeyframe(&f->m_AngleTrack),
                   CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack)};
    l.controls = {
        {kStaticId, ControlKind::Static, "Billboard Images"},
        {1021, ControlKind::ListBox, "", CTL_SAMEROW},
        {1025, ControlKind::Button, "Add", CTL_SAMEROW},
        {1026, ControlKind::Button, "Remove", CTL_SAMEROW},
        {1101, ControlKind::Button, "Color"},
        {1108, ControlKind::Button, "Angle"},
        {1102, ControlKind::Button, "Size"},
    };
    l.captions = {
        {1038, "Max. Count"},
        {1061, "Z order"},
        {1067, "Additive alpha"},
        {1069, "Aligned center"},
        {1056, "Life", "ms"},
        {1059, "   - Variation", "%"},
        {1060, "Interval", "ms"},
        {1111, "Distance", "relative to w."},
        {1112, "   - Variation", "%"},
        {1036, "Speed", "% of width / s"},
        {1037, "   - Variation", "%"},
        {1043, "Acceleration", "% of width / s^2"},
        {1046, "   - Variation", "%"},
        {1039, "Size", "% of width"},
        {1041, "   - Variation", "%"},
        {1078, "Bounce", "%"},
        {1065, "Rotate", "radian / s"},
        {1066, "   - Variation", "%"},
        {1147, "FadeInEnd"},
        {1145, "FadeOutStart"},
    };
    return l;
}

}  // namespace

// The base receives a function instead of a finished layout; each call builds a new one from the
// factory's fields.
CDlgParticleSpring::CDlgParticleSpring(CWnd* hostWindow, CParticleSpringFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return SpringLayout(factory); }) {}
