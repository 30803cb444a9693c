/*
 * Lays out the property dialog through which a CParticleLightningFactory is edited.
 * LightningLayout gathers check boxes, numeric rows, two image lists with their buttons, and four
 * keyframe tracks into a single DlgParticleLayout, which the constructor offers to the base class
 * through a callback. The values stay in the factory and are reached by address. Two of the
 * keyframe editors are chosen by a template argument instead of a ready-made helper, which is why
 * the headers of both editor classes are included here.
 */
#include "DlgParticleLightning.h"

#include "CDlgKeyframeFloat2.h"
#include "CDlgKeyframeFloat4.h"
#include "special/ParticleLightning.h"

// Counterpart of ZOR_DECLARE_DYNAMIC in the header. Both name the class, so a rename has to change
// the two together.
ZOR_IMPLEMENT_DYNAMIC(CDlgParticleLightning)

namespace {

DlgParticleLayout LightningLayout(CParticleLightningFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.caption = "ParticleLightning Setting";
    // ID 1070 is a check box here but belongs to the Gravity row in the ball, bubble and meteor
    // dialogs. An ID has a fixed meaning only within one dialog, so a row borrowed from another
    // layout can clash with one already present.
    l.direct = {
        MaxCountRow(f, true),
        ZOrderRow(f),
        {1067, &f->m_AdditiveAlpha, true, true, false},
        {1069, &f->m_AlignedCenter, true, true, false},
        {1200, &f->m_NeedMoreBrightSpot, true, true, false},
        {1224, &f->m_FixedDest, true, false, false},
        {1229, &f->m_FixedDirection, true, true, false},
        {1070, &f->m_AdjustBackBrightness, true, true, false},
    };
    // DetailLevels, ShinningTimes and MaxLastTimeDuration are integers, so they use
    // V::IntTruncated with the address in the second slot; the variations of the last two are
    // floats and use the first. Scales differ as well: the opacities, LengthScale and DecayValue
    // run from 0 to 1, while BranchRatio and CoreSize run from 0 to 100. Half of the range is 0.5
    // in the first group and 50 in the second.
    l.members = {
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
        SpeedRow(&f->m_Speed),
        SpeedVariationRow(&f->m_SpeedVariation),
        SizeRow(&f->m_Size),
        SizeVariationRow(&f->m_SizeVariation),
        {"MostBrightStartTime", V::Float, &f->m_MostBrightStartTime, nullptr, 1019, 1043, false, 0, 100},
        {"MostBrightEndTime", V::Float, &f->m_MostBrightEndTime, nullptr, 1020, 1044, false, 0, 100},
        FadeInEndRow(&f->m_FadeInEnd),
        FadeOutStartRow(&f->m_FadeOutStart),
        {"LengthScale", V::Float, &f->m_LengthScale, nullptr, 1006, 1040, false, 0, 1},
        {"LengthScaleVar", V::Float, &f->m_LengthScaleVar, nullptr, 1017, 1047, false, 0, 100},
        {"DestPosX", V::Float, &f->m_DestPosX, nullptr, 1227, 1225, true, 0, 0},
        {"DestPosY", V::Float, &f->m_DestPosY, nullptr, 1228, 1226, true, 0, 0},
        {"DetailLevels", V::IntTruncated, nullptr, &f->m_DetailLevels, 1016, 1042, true, 0, 0},
        {"BranchRatio", V::Float, &f->m_BranchRatio, nullptr, 1007, 1045, false, 0, 100},
        {"BranchRatioVar", V::Float, &f->m_BranchRatioVar, nullptr, 1022, 1048, false, 0, 100},
        {"CoreSize", V::Float, &f->m_CoreSize, nullptr, 1008, 1046, false, 0, 100},
        {"ChangeInterval", V::Float, &f->m_ChangeInterval, nullptr, 1029, 1062, true, 0, 0},
        {"ChangeIntervalVar", V::Float, &f->m_ChangeIntervalVar, nullptr, 1030, 1065, false, 0, 100},
        {"BranchRange", V::Float, &f->m_BranchRange, nullptr, 1009, 1049, true, 0, 0},
        {"BranchRangeVar", V::Float, &f->m_BranchRangeVar, nullptr, 1023, 1050, false, 0, 100},
        {"DirectionVar", V::Float, &f->m_DirectionVar, nullptr, 1035, 1076, false, 0, 100},
        {"DirectionRange", V::Float, &f->m_DirectionRange, nullptr, 1230, 1231, true, 0, 0},
        {"DecayValue", V::Float, &f->m_DecayValue, nullptr, 1010, 1051, false, 0, 1},
        {"CoreOpacity", V::Float, &f->m_CoreOpacity, nullptr, 1077, 1078, false, 0, 1},
        {"GlowOpacity", V::Float, &f->m_GlowOpacity, nullptr, 1079, 1080, false, 0, 1},
        {"BackBrightnessLevel", V::Float, &f->m_BackBrightnessLevel, nullptr, 1032, 1053, true, 0, 0},
        {"AdjustBrightnessThreshold", V::Float, &f->m_AdjustBrightnessThreshold, nullptr, 1031, 1052, false, 0, 1},
        {"ShinningTimes", V::IntTruncated, nullptr, &f->m_ShinningTimes, 1233, 1058, true, 0, 0},
        {"ShinningTimesVar", V::Float, &f->m_ShinningTimesVar, nullptr, 1055, 1081, true, 0, 0},
        {"MaxLastTimeDuration", V::IntTruncated, nullptr, &f->m_MaxLastTimeDuration, 1234, 1066, true, 0, 0},
        {"MaxLastTimeDurationVar", V::Float, &f->m_MaxLastTimeDurationVar, nullptr, 1235, 1068, true, 0, 0},
    };
    // EmitInterval leads here though it is third in l.members, and DetailLevels comes after the
    // branch rows instead of before them. Both lists hold the same 34 names, so a row that is
    // added, renamed or dropped there has to be followed here.
    l.bindingOrder = {"EmitInterval", "Life", "LifeVariation", "Size", "SizeVariation", "Speed", "SpeedVariation",
                      "ChangeInterval", "ChangeIntervalVar", "MostBrightStartTime", "MostBrightEndTime",
                      "FadeInEnd", "FadeOutStart", "LengthScale", "LengthScaleVar", "DestPosX", "DestPosY",
                      "BranchRatio", "BranchRatioVar", "BranchRange", "BranchRangeVar", "DetailLevels",
                      "CoreSize", "DirectionRange", "DirectionVar", "DecayValue", "CoreOpacity", "GlowOpacity",
                      "AdjustBrightnessThreshold", "BackBrightnessLevel", "ShinningTimes", "ShinningTimesVar",
                      "MaxLastTimeDuration", "MaxLastTimeDurationVar"};
    // The lists are told apart by ID: 1021 shows the main images and 1057 the glow images.
    // Images() and GlowImages() are called while the layout is being built, not later on.
    l.lists = {EntryImageList(1021, f->Images(), false), EntryImageList(1057, f->GlowImages(), false)};
    // Each Remove row carries the ID of the list that its command belongs to: RemoveImage goes
    // with 1021 and RemoveGlowImage with 1057. Swapping the two IDs would tie each command to the
    // other list.
    l.buttons = {
        {DlgButton::File, 1027, "AddImageWExt", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
        {DlgButton::File, 1033, "AddImageGlowWExt", 0, false},
        {DlgButton::Remove, 1054, "RemoveGlowImage", 1057, false},
        {DlgButton::None, 1025, nullptr, 0, false},
        {DlgButton::None, 1034, nullptr, 0, false},
    };
    // The generic form spells out the button ID, track, title and channels. Its IDs are this
    // dialog's own: 1103 is the core color button here but the Speed button in the bubble dialog.
    // The channels have to suit the editor class, so CDlgKeyframeFloat2 gets two, X and Y, each
    // with the limits 0 and 1.
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack), CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack),
                   CDlgParticle::Keyframe<CDlgKeyframeFloat4>(
                       1103, &f->m_CoreColorTrack, "Core Color Keyframe",
                       CDlgParticle::ColorChannels()),
                   CDlgParticle::Keyframe<CDlgKeyframeFloat2>(1104, &f->m_DestPosTrack, "Position Keyframe",
                                                              {{"X", false, 0, 1}, {"Y", false, 0, 1}})};
    l.controls = {
        {kStaticId, ControlKind::Static, "Image :"},
        {1021, ControlKind::ListBox, "", CTL_SAMEROW},
        {1120, ControlKind::Static, "None"},
        {1027, ControlKind::Button, "Load", CTL_SAMEROW},
        {1025, ControlKind::Button, "Add", CTL_SAMEROW},
        {1026, ControlKind::Button, "Remove", CTL_SAMEROW},
        {1143, ControlKind::CheckBox, "Is3D", CTL_SAMEROW},
        {kStaticId, ControlKind::Static, "Image :"},
        {1057, ControlKind::ListBox, "", CTL_SAMEROW},
        {1121, ControlKind::Static, "None"},
        {1033, ControlKind::Button, "Load", CTL_SAMEROW},
        {1034, ControlKind::Button, "Add", CTL_SAMEROW},
        {1054, ControlKind::Button, "Remove", CTL_SAMEROW},
        {1144, ControlKind::CheckBox, "Is3D", CTL_SAMEROW},
        {1101, ControlKind::Button, "Color"},
        {1102, ControlKind::Button, "Size"},
        {1103, ControlKind::Button, "Core Color"},
        {1104, ControlKind::Button, "Dest Pos"},
    };
    // Numeric rows are captioned under their second ID: CoreSize has 1008 and 1046, and its text
    // sits under 1046. A check box has a single ID, so 1200 appears both here and in l.direct. The
    // third field is the unit and is left out where none is shown.
    l.captions = {
        {1038, "Max. Count"},
        {1061, "Z order"},
        {1067, "Additive Alpha"},
        {1069, "Align_Center"},
        {1200, "Apply White Spot(More Bright)"},
        {1224, "Fix Destination"},
        {1229, "Fix Direction"},
        {1070, "Adjust Background Brightness"},
        {1056, "Life", "ms"},
        {1059, "Life Variation", "%"},
        {1060, "Interval", "ms"},
        {1036, "Speed", "% of width / s"},
        {1037, "Speed Variation", "%"},
        {1039, "Size", "% of width"},
        {1041, "Size Variation", "%"},
        {1043, "Most Birght Start Time "},
        {1044, "Most Birght End Time  ", "% of Life Time"},
        {1147, "FadeInEnd"},
        {1145, "FadeOutStart"},
        {1040, "LengthScale"},
        {1047, "Scale Variation", "%"},
        {1225, "Dest PosX"},
        {1226, "Dest PosY"},
        {1042, "Detail Levels  "},
        {1045, "Branch Ratio", "%"},
        {1048, "Branch Variation", "%"},
        {1046, "Core Size ", "% of width"},
        {1062, "Change Interval", "ms"},
        {1065, "Change Variation", "%"},
        {1049, "Branch Range", "degree"},
        {1050, "Range Variation", "%"},
        {1076, "Radius Variation", "%"},
        {1231, "Direction Range", "degree"},
        {1051, "Decay Value "},
        {1078, "Core Opacity "},
        {1080, "Glow Opacity "},
        {1053, "Adjust Back Brightness"},
        {1052, "Brightness Threshold"},
        {1058, "Shinning Times "},
        {1081, "Shinning Times Variation", "%"},
        {1066, "Max Last Time Duration "},
        {1068, "Max Last Time Varation", "%"},
    };
    return l;
}

}  // namespace

CDlgParticleLightning::CDlgParticleLightning(CWnd* hostWindow, CParticleLightningFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return LightningLayout(factory); }) {}
