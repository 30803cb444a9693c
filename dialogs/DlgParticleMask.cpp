/*
 * Defines the dialog for a mask factory, which works with one color image and one mask image, so
 * path labels stand where other dialogs have image lists. MaskLayout points the check boxes,
 * numeric rows and keyframe tracks at the factory's fields and adds closures that fetch the two
 * paths. The constructor wraps it in a callback for the CDlgParticle base, which takes over from
 * there.
 */
#include "DlgParticleMask.h"

#include "special/ParticleMask.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleMask)

namespace {

DlgParticleLayout MaskLayout(CParticleMaskFactory* f) {
    using V = DlgValue;
    // Parts that are not assigned below, such as the radio groups and image lists, keep the
    // defaults of DlgParticleLayout.
    DlgParticleLayout l;
    l.caption = "ParticleMask Setting";
    // "Max. Count" reaches the working value only: the saved base keeps what it held.
    l.direct = {
        MaxCountRow(f, false),
        ZOrderRow(f),
        {1069, &f->m_AlignedCenter, true, true, false},
        {1074, &f->m_AttachedEmitter, true, true, false},
        {1071, &f->m_FullFrame, true, true, false},
        {1075, &f->m_GetColorFromEmitter, true, false, false},
        {1077, &f->m_GetMaskFromEmitter, true, false, false},
    };
    // FadeTime appears on screen as "Growing" and is given in % of life, with life in ms: 25
    // against a life of 2000 reads as 500 ms. It is limited to 0 to 100, while its variation has
    // true with 0, 0 in place of a range.
    l.members = {
        SizeRow(&f->m_Size),
        SizeVariationRow(&f->m_SizeVariation),
        {"Angle", V::Float, &f->m_Angle, nullptr, 1017, 1068, true, 0, 0},
        {"AngleVariation", V::Float, &f->m_AngleVariation, nullptr, 1035, 1076, true, 0, 0},
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
        {"FadeTime", V::Float, &f->m_FadeTime, nullptr, 1008, 1045, false, 0, 100},
        {"FadeTimeVariation", V::Float, &f->m_FadeTimeVariation, nullptr, 1020, 1048, true, 0, 0},
        {"RadianSpeed", V::Float, &f->m_RadianSpeed, nullptr, 1014, 1065, false, -5, 5},
        {"RadianSpeedVar", V::Float, &f->m_RadianSpeedVar, nullptr, 1034, 1066, true, 0, 0},
    };
    // The life and interval rows come first here but follow the size and angle rows in l.members;
    // the 11 names are the same.
    l.bindingOrder = {"Life",     "LifeVariation",  "EmitInterval", "Size",        "SizeVariation", "Angle",
                      "AngleVariation", "FadeTime", "FadeTimeVariation", "RadianSpeed", "RadianSpeedVar"};
    // Each path is fetched and converted from wide characters to UTF-8 when its lambda runs, so a
    // newly loaded image shows its own path. Even if the getter returns a temporary string, it
    // lives until the full expression ends, which keeps the c_str() pointer valid during the
    // conversion.
    l.statics = {
        {1120, [f]() { return WideToUtf8String(f->ColorImagePath().c_str()); }},
        {1121, [f]() { return WideToUtf8String(f->MaskImagePath().c_str()); }},
    };
    l.buttons = {
        {DlgButton::File, 1027, "SetColorImage", 0, false},
        {DlgButton::File, 1029, "SetMaskImage", 0, false},
    };
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack),
                   CDlgParticle::AngleKeyframe(&f->m_AngleTrack),
                   CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack),
                   CDlgParticle::PositionKeyframe(&f->m_PositionTrack)};
    l.controls = {
        {kStaticId, ControlKind::Static, "Color Image :"},
        {1120, ControlKind::Static, "None", CTL_SAMEROW},
        {1027, ControlKind::Button, "Load", CTL_SAMEROW},
        {kStaticId, ControlKind::Static, "Mask Image :"},
        {1121, ControlKind::Static, "None", CTL_SAMEROW},
        {1029, ControlKind::Button, "Load", CTL_SAMEROW},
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
        {1075, "Get color from emitter"},
        {1077, "Get mask from emitter"},
        {1039, "Size", "% of width"},
        {1041, "   - Variation", "%"},
        {1068, "Angle", "radian"},
        {1076, "   - Variation", "%"},
        {1056, "Life", "ms"},
        {1059, "   - Variation", "%"},
        {1060, "Interval", "ms"},
        {1045, "Growing", "% of life"},
        {1048, "   - Variation", "%"},
        {1065, "Rotation", "radian / s"},
        {1066, "   - Variation", "%"},
    };
    return l;
}

}  // namespace

CDlgParticleMask::CDlgParticleMask(CWnd* hostWindow, CParticleMaskFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return MaskLayout(factory); }) {}
