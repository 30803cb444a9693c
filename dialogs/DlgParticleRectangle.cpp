/*
 * Produces the dialog for a rectangle factory, where position and extent are set directly through
 * two coordinate pairs, a width and a height, with no speed or size rows. RectangleLayout ties
 * these fields, the stretch mode and one color image to control IDs, and the constructor passes it
 * to the CDlgParticle base as a callback. Color and position can also be given as keyframe tracks,
 * the latter with one channel for each of the four coordinates.
 */
#include "DlgParticleRectangle.h"

#include "CDlgKeyframeFloat4.h"
#include "special/ParticleRectangle.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleRectangle)

namespace {

DlgParticleLayout RectangleLayout(CParticleRectangleFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.caption = "ParticleRectangle Setting";
    // "Max. Count" reaches the working value only: the saved base keeps what it held.
    l.direct = {
        MaxCountRow(f, false),
        ZOrderRow(f),
        {1067, &f->m_AdditiveAlpha, true, true, false},
        {1098, &f->m_XYSwitch, true, true, false},
        {1099, &f->m_XInverse, true, true, false},
        {1100, &f->m_YInverse, true, true, false},
        {1069, &f->m_AlignedCenter, true, true, false},
        {1071, &f->m_FullFrame, true, true, false},
    };
    // The buttons start clear; the exchange keeps the factory's mode until one is clicked.
    l.radios = {{"FullFrameStrechMode", &f->m_FullFrameStrechMode, {1133, 1134, 1135}, DlgRadioGroup::CheckNone, "Stretch Mode"}};
    l.members = {
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
        {"QuadX", V::Float, &f->m_QuadX, nullptr, 1122, 1126, true, 0, 0},
        {"QuadY", V::Float, &f->m_QuadY, nullptr, 1123, 1127, true, 0, 0},
        {"QuadX2", V::Float, &f->m_QuadX2, nullptr, 1124, 1128, true, 0, 0},
        {"QuadY2", V::Float, &f->m_QuadY2, nullptr, 1125, 1129, true, 0, 0},
        {"RectangleWidth", V::Float, &f->m_RectangleWidth, nullptr, 1016, 1055, true, 0, 0},
        {"RectangleHeight", V::Float, &f->m_RectangleHeight, nullptr, 1011, 1058, true, 0, 0},
        {"Angle", V::Float, &f->m_Angle, nullptr, 1017, 1068, true, 0, 0},
        FadeInEndRow(&f->m_FadeInEnd),
        FadeOutStartRow(&f->m_FadeOutStart),
    };
    // Differs from l.members only in its start: EmitInterval comes before the two life rows. The
    // other nine names keep their order.
    l.bindingOrder = {"EmitInterval", "Life",           "LifeVariation",   "QuadX", "QuadY",     "QuadX2",
                      "QuadY2",       "RectangleWidth", "RectangleHeight", "Angle", "FadeInEnd", "FadeOutStart"};
    l.statics = {{1120, [f]() { return WideToUtf8String(f->ColorPath().c_str()); }}};
    // The braces fill the first five fields by position, so modeCheckId is set by name afterwards.
    // That has to happen before the row goes into l.buttons, which stores a copy; a later change
    // to load would not reach it.
    DlgButton load = {DlgButton::File, 1027, "SetColorImageWExt", 0, false};
    load.modeCheckId = 1143;  // "Is3D": read only here
    l.buttons = {load};
    // The position track lists its channels in the same order as the numeric rows: X, Y, X2, Y2.
    // CDlgKeyframeFloat4 also serves the four-part core color in the lightning dialog.
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack),
                   CDlgParticle::Keyframe<CDlgKeyframeFloat4>(
                       1097, &f->m_QuadTrack, "Position Keyframe",
                       {{"X", false, 0, 1}, {"Y", false, 0, 1}, {"X2", false, 0, 1}, {"Y2", false, 0, 1}})};
    l.controls = {
        {kStaticId, ControlKind::Static, "Image :"},
        {1120, ControlKind::Static, "None", CTL_SAMEROW},
        {1027, ControlKind::Button, "Load", CTL_SAMEROW},
        {1143, ControlKind::CheckBox, "Is3D", CTL_SAMEROW},
        {1101, ControlKind::Button, "Color"},
        {1097, ControlKind::Button, "Position"},
    };
    // Six captions name a further control in the fourth field: QuadX has 1122 and 1126 in its row,
    // and 1088 is added here. These fields are filled by position, so nullptr must hold the unit's
    // place to reach it.
    l.captions = {
        {1038, "Max. Count"},
        {1061, "Z order"},
        {1067, "Additive Alpha"},
        {1098, "Switch XY"},
        {1099, "Inverse X"},
        {1100, "Inverse Y"},
        {1069, "Align_Center"},
        {1071, "Full Frame"},
        {1133, "SM_Stretch"},
        {1134, "SM_LetterBox"},
        {1135, "SM_Crop"},
        {1056, "Life", "ms"},
        {1059, "   - Variation", "%"},
        {1060, "Interval", "ms"},
        {1126, "X1", nullptr, 1088},
        {1127, "Y1", nullptr, 1089},
        {1128, "X2", nullptr, 1090},
        {1129, "Y2", nullptr, 1091},
        {1055, "Width", nullptr, 1137},
        {1058, "Height", nullptr, 1139},
        {1068, "Radian"},
        {1147, "FadeInEnd"},
        {1145, "FadeOutStart"},
    };
    return l;
}

}  // namespace

// The callback keeps only the factory pointer, so it must not be run once the factory has been
// destroyed.
CDlgParticleRectangle::CDlgParticleRectangle(CWnd* hostWindow, CParticleRectangleFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return RectangleLayout(factory); }) {}
