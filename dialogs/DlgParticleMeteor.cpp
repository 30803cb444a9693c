/*
 * Builds the dialog for a meteor factory, whose settings fall into a main body and a tail that is
 * tuned separately. MeteorLayout puts both sets into the same tables, with a separate field and
 * control ID for each tail setting, and adds one image list for the body and one for the tail. The
 * constructor gives the CDlgParticle base a callback to this function together with the factory
 * and the dialog ID. Nothing is copied out of the numeric fields, as the rows keep their
 * addresses.
 */
#include "DlgParticleMeteor.h"

#include "sprite/ParticleMeteor.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleMeteor)

namespace {

DlgParticleLayout MeteorLayout(CParticleMeteorFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.caption = "ParticleMeteor Setting";
    // Four body switches have a twin for the tail: 1067 and 1206 for additive alpha, 1198 and 1202
    // for color, 1199 and 1203 for brightness, 1200 and 1204 for the white spot. Each twin points
    // to a field of its own, so ticking one leaves the other as it was.
    l.direct = {
        MaxCountRow(f, true),
        ZOrderRow(f),
        {1067, &f->m_AdditiveAlpha, true, true, false},
        {1069, &f->m_AlignedCenter, true, true, false},
        {1187, &f->m_NeedGenTail, true, true, false},
        {1195, &f->m_UseGroupColor, true, true, false},
        {1198, &f->m_AdjustColor, true, true, false},
        {1199, &f->m_AdjustBright, true, true, false},
        {1200, &f->m_NeedMoreBrightSpot, true, true, false},
        {1202, &f->m_TailAdjustColor, true, true, false},
        {1203, &f->m_TailAdjustBright, true, true, false},
        {1204, &f->m_TailNeedMoreBrightSpot, true, true, false},
        {1206, &f->m_TailAdditiveAlpha, true, true, false},
        {1208, &f->m_UseGroupRandomColor, true, true, false},
    };
    // TailFinalSizeAsOriginal is the only row of kind V::Percent; other values shown with a
    // percent sign, such as TailBrightWeakTime, are V::Float, so the kind can't be told from the
    // caption. The four color rows are integers from 0 to 255 and use the second pointer slot.
    // RadianSpeed is labelled by 1045 here, since 1065, its label in the ball, bubble and mask
    // dialogs, belongs to TailSparksOffset.
    l.members = {
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
        SpeedRow(&f->m_Speed),
        SpeedVariationRow(&f->m_SpeedVariation),
        {"Gravity", V::Float, &f->m_Gravity, nullptr, 1070, 1072, true, 0, 0},
        SizeRow(&f->m_Size),
        SizeVariationRow(&f->m_SizeVariation),
        {"InitSparkTailLength", V::Float, &f->m_InitSparkTailLength, nullptr, 1188, 1073, true, 0, 0},
        {"TailBaseLifePercent", V::Float, &f->m_TailBaseLifePercent, nullptr, 1189, 1057, true, 0, 0},
        {"TailBaseLifeVar", V::Float, &f->m_TailBaseLifeVar, nullptr, 1190, 1058, true, 0, 0},
        {"TailSpeedDifference", V::Float, &f->m_TailSpeedDifference, nullptr, 1191, 1062, true, 0, 0},
        {"TailSparksOffset", V::Float, &f->m_TailSparksOffset, nullptr, 1192, 1065, true, 0, 0},
        {"TailColorBase", V::IntTruncated, nullptr, &f->m_TailColorBase, 1193, 1066, false, 0, 255},
        {"TailColorVar", V::IntTruncated, nullptr, &f->m_TailColorVar, 1194, 1068, false, 0, 255},
        {"DragForce", V::Float, &f->m_DragForce, nullptr, 1016, 1040, true, 0, 0},
        {"DragForceVar", V::Float, &f->m_DragForceVar, nullptr, 1017, 1042, true, 0, 0},
        {"TailDragForce", V::Float, &f->m_TailDragForce, nullptr, 1196, 1071, true, 0, 0},
        {"MostBrightStartTime", V::Float, &f->m_MostBrightStartTime, nullptr, 1019, 1043, false, 0, 100},
        {"MostBrightEndTime", V::Float, &f->m_MostBrightEndTime, nullptr, 1020, 1044, false, 0, 100},
        {"TailBrightWeakTime", V::Float, &f->m_TailBrightWeakTime, nullptr, 1197, 1074, false, 0, 100},
        {"TailFinalSizeAsOriginal", V::Percent, &f->m_TailFinalSizeAsOriginal, nullptr, 1207, 1075, true, 0, 0},
        {"RadianSpeed", V::Float, &f->m_RadianSpeed, nullptr, 1014, 1045, true, 0, 0},
        {"RadianSpeedVar", V::Float, &f->m_RadianSpeedVar, nullptr, 1034, 1046, true, 0, 0},
        {"GroupBaseColor", V::IntTruncated, nullptr, &f->m_GroupBaseColor, 1209, 1076, false, 0, 255},
        {"GroupOffsetColor", V::IntTruncated, nullptr, &f->m_GroupOffsetColor, 1210, 1077, false, 0, 255},
    };
    // Carries the 26 names of l.members, with EmitInterval moved to the front and size placed
    // before speed. From Gravity on, both lists run in the same order.
    l.bindingOrder = {"EmitInterval", "Life", "LifeVariation", "Size", "SizeVariation", "Speed",
                      "SpeedVariation", "Gravity", "InitSparkTailLength", "TailBaseLifePercent",
                      "TailBaseLifeVar", "TailSpeedDifference", "TailSparksOffset", "TailColorBase",
                      "TailColorVar", "DragForce", "DragForceVar", "TailDragForce", "MostBrightStartTime",
                      "MostBrightEndTime", "TailBrightWeakTime", "TailFinalSizeAsOriginal", "RadianSpeed",
                      "RadianSpeedVar", "GroupBaseColor", "GroupOffsetColor"};
    // 1022 is a list box in this dialog, though the bubble and lightning layouts use that number
    // for a numeric row. The last argument is false for both lists, as in the lightning dialog,
    // while the ball and bubble dialogs pass true.
    l.lists = {EntryImageList(1021, f->Images(), false), EntryImageList(1022, f->TailImages(), false)};
    l.buttons = {
        {DlgButton::File, 1027, "AddImageWExt", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
        {DlgButton::None, 1205, nullptr, 0, false},
        {DlgButton::None, 1029, nullptr, 0, false},
        {DlgButton::None, 1030, nullptr, 0, false},
    };
    // The two tracks go with the Color and Size buttons, 1101 and 1102, at the end of l.controls.
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack), CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack)};
    l.controls = {
        {kStaticId, ControlKind::Static, "Image :"},
        {1021, ControlKind::ListBox, "", CTL_SAMEROW},
        {1120, ControlKind::Static, "None"},
        {1027, ControlKind::Button, "Load", CTL_SAMEROW},
        {1025, ControlKind::Button, "Add", CTL_SAMEROW},
        {1026, ControlKind::Button, "Remove", CTL_SAMEROW},
        {1143, ControlKind::CheckBox, "Is3D", CTL_SAMEROW},
        {kStaticId, ControlKind::Static, "Tail Image : "},
        {1022, ControlKind::ListBox, "", CTL_SAMEROW},
        {1201, ControlKind::Static, "Default is as same as main body"},
        {1205, ControlKind::Button, "Load..", CTL_SAMEROW},
        {1029, ControlKind::Button, "Add", CTL_SAMEROW},
        {1030, ControlKind::Button, "Remove", CTL_SAMEROW},
        {1144, ControlKind::CheckBox, "Is3D", CTL_SAMEROW},
        {1101, ControlKind::Button, "Color"},
        {1102, ControlKind::Button, "Size"},
    };
    // The percent units have different bases, so equal numbers don't mean equal amounts: 50 is
    // half of the width for the initial tail length, half of the remaining time for the tail's
    // life and half of the life time for the weak timing. The unit text is the only place where
    // the dialog tells them apart.
    l.captions = {
        {1038, "Max. Count"},
        {1061, "Z order"},
        {1067, "Additive Alpha"},
        {1069, "Align_Center"},
        {1187, "Has Tail"},
        {1195, "ColorGroup"},
        {1198, "Adjust Color"},
        {1199, "Adjust Brightness"},
        {1200, "Apply White Spot(More Bright)"},
        {1202, "Adjust Tail Color"},
        {1203, "Adjust Tail Brightness"},
        {1204, "Apply Tail White Spot"},
        {1206, "Tail Additive Alpha"},
        {1208, "Random GColor"},
        {1056, "Life", "ms"},
        {1059, "Life Variation", "%"},
        {1060, "Interval", "ms"},
        {1036, "Speed", "% of width / s"},
        {1037, "Speed Variation", "%"},
        {1072, "Gravity"},
        {1039, "Size", "% of width"},
        {1041, "Size Variation", "%"},
        {1073, "Initial Tail Length :", "% of width"},
        {1057, "Tail Life Duration : ", "% of RemainTime"},
        {1058, "Tail Life Variation : ", "% of RemainTime"},
        {1062, "Tail Speed Difference :", "% of width"},
        {1065, "Tail Offset : ", "% of width"},
        {1066, "Tail Color Base :"},
        {1068, "Tail Color Var :"},
        {1040, "Air Drag Force "},
        {1042, "Air Drag Variance", "%"},
        {1071, "Tail Air Drag Force :"},
        {1043, "Most Birght Start Time "},
        {1044, "Most Birght End Time  ", "% of Life Time"},
        {1074, "Tail Become Weak Timing", "% of Life Time"},
        {1075, "Final Tail Size  :", "% of org tail size"},
        {1045, "Rotate", "radian / s"},
        {1046, "Rotate Variation", "%"},
        {1076, "Group Color Base "},
        {1077, "Group Color Offset"},
    };
    // Returning by value is fine for the stored addresses, because they point into the factory and
    // not at locals of this function.
    return l;
}

}  // namespace

// The lambda is only created here, not called, so the factory's image lists are not read until the
// callback runs.
CDlgParticleMeteor::CDlgParticleMeteor(CWnd* hostWindow, CParticleMeteorFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return MeteorLayout(factory); }) {}
