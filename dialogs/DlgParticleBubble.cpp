/*
 * Describes the bubble factory's settings dialog in tables and leaves running it to the
 * CDlgParticle base. BubbleLayout takes the addresses of factory fields for the value rows and
 * uses small closures for texts that are worked out on demand. The constructor passes it on as a
 * callback, so no layout exists until that callback is run. A new numeric setting touches three
 * tables: its row in l.members, its name in l.bindingOrder and a caption under its label ID.
 */
#include "DlgParticleBubble.h"

#include "special/ParticleBubble.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleBubble)

namespace {

DlgParticleLayout BubbleLayout(CParticleBubbleFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.caption = "";
    // 1132 is a time in ms, not a check box, and is the one row spelled out here whose first flag
    // is false. The second flag varies between the check boxes: false for 1142, 1222 and 1167,
    // true for the other four. A copied row therefore needs its flags looked at again.
    l.direct = {
        {1132, &f->m_AnimationDuration, false, false, false},
        MaxCountRow(f, true),
        ZOrderRow(f),
        {1067, &f->m_AdditiveAlpha, true, true, false},
        {1069, &f->m_AlignedCenter, true, true, false},
        {1068, &f->m_RadianSpeedRandomInverse, true, true, false},
        {1142, &f->m_InteractiveWithBG, true, false, false},
        {1222, &f->m_GetImageFromEmitter, true, false, false},
        {1167, &f->m_ReflectionBack, true, false, false},
        {1143, &f->m_AnimationLoop, true, true, false},
    };
    l.radios = {
        {"EdgeType", &f->m_EdgeType, {1149, 1150}, DlgRadioGroup::CheckValue, "Edge Detection Type"},
        {"AnimationTailStillType", &f->m_AnimationTailStillType, {1151, 1152, 1153}, DlgRadioGroup::CheckValue,
         "Animation Tail Type"},
    };
    // WavePeriod is held as an integer, so its address goes in the second pointer slot and the
    // first is null. Rows with a real range put false before it, as Asymmetric does with 0 to 100;
    // rows with true carry 0, 0. IDs 1075 and 1079 belong to BounceR here, with an upper limit of
    // 1, while the ball dialog gives them to BounceVar with a limit of 100.
    l.members = {
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
        {"WavePeriod", V::FromInt, nullptr, &f->m_WavePeriod, 1009, 1049, true, 0, 0},
        {"WavePeriodVariation", V::Float, &f->m_WavePeriodVariation, nullptr, 1022, 1052, true, 0, 0},
        SpeedRow(&f->m_Speed),
        SpeedVariationRow(&f->m_SpeedVariation),
        {"Acceleration", V::Float, &f->m_Acceleration, nullptr, 1007, 1043, true, 0, 0},
        {"AccelerationVariation", V::Float, &f->m_AccelerationVariation, nullptr, 1019, 1046, true, 0, 0},
        {"Gravity", V::Float, &f->m_Gravity, nullptr, 1070, 1072, true, 0, 0},
        SizeRow(&f->m_Size),
        SizeVariationRow(&f->m_SizeVariation),
        {"Asymmetric", V::Float, &f->m_Asymmetric, nullptr, 1033, 1062, false, 0, 100},
        {"RadianSpeed", V::Float, &f->m_RadianSpeed, nullptr, 1014, 1065, false, -5, 5},
        {"RadianSpeedVar", V::Float, &f->m_RadianSpeedVar, nullptr, 1034, 1066, true, 0, 0},
        {"Bounce", V::Float, &f->m_Bounce, nullptr, 1074, 1078, false, 0, 1},
        {"BounceR", V::Float, &f->m_BounceR, nullptr, 1075, 1079, false, 0, 1},
        {"BounceL", V::Float, &f->m_BounceL, nullptr, 1076, 1080, false, 0, 1},
        FadeInEndRow(&f->m_FadeInEnd),
        FadeOutStartRow(&f->m_FadeOutStart),
    };
    // Holds the same 20 names as l.members in another order: WavePeriod is fourth there and tenth
    // here. The names are plain strings, so the compiler won't notice a misspelled one.
    l.bindingOrder = {"Life",           "LifeVariation", "EmitInterval",        "Size",
                      "SizeVariation",  "Speed",         "SpeedVariation",      "Acceleration",
                      "AccelerationVariation", "WavePeriod", "WavePeriodVariation", "RadianSpeed",
                      "RadianSpeedVar", "Bounce",        "BounceR",             "BounceL",
                      "FadeInEnd",      "FadeOutStart",  "Gravity",             "Asymmetric"};
    // The lambdas capture f by value because the parameter itself ends when this function returns.
    // The count is read when the lambda runs, not when the layout is built, so after a third image
    // is added it gives "3".
    l.statics = {
        {1131, [f]() { return f->AnimationImage(); }},
        {1156, [f]() { return FormatDialogText("%d", f->GetImageEntryCount()); }},
    };
    l.lists = {EntryImageList(1021, f->Images(), true)};
    l.listDoubleClick = {1021};
    // The fourth field of the Remove row is the ID of the image list in l.lists; rows not tied to
    // a list put 0 there.
    l.buttons = {
        {DlgButton::File, 1130, "SetAnimationImage", 0, false},
        {DlgButton::File, 1025, "AddImageWExt", 0, true},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
        {DlgButton::None, 1165, nullptr, 0, false},
    };
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack), CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack),
                   CDlgParticle::SpeedKeyframe(&f->m_SpeedScaleTrack),
                   CDlgParticle::AngleKeyframe(&f->m_AngleTrack)};
    // Several entries share kStaticId, so that ID can't pick out one of them. The labels filled
    // through l.statics, 1131 and 1156, need IDs of their own.
    l.controls = {
        {kStaticId, ControlKind::GroupBox, "Animation Images"},
        {1130, ControlKind::Button, "Load"},
        {kStaticId, ControlKind::Static, "Animation Image :", CTL_SAMEROW},
        {1131, ControlKind::Static, "None", CTL_SAMEROW},
        {kStaticId, ControlKind::Static, "Animation Image count : ", CTL_SAMEROW},
        {1156, ControlKind::Static, "0", CTL_SAMEROW},
        {kStaticId, ControlKind::GroupBox, "Billboard Images"},
        {1021, ControlKind::ListBox, ""},
        {1025, ControlKind::Button, "Add", CTL_SAMEROW},
        {1026, ControlKind::Button, "Remove", CTL_SAMEROW},
        // Shown, never filled: the factory's mask images have commands of their own.
        {kStaticId, ControlKind::GroupBox, "Input Mask"},
        {1164, ControlKind::ListBox, ""},
        {1165, ControlKind::Button, "Add..", CTL_SAMEROW},
        {1166, ControlKind::Button, "Remove", CTL_SAMEROW},
        {1101, ControlKind::Button, "Color"},
        {1102, ControlKind::Button, "Size"},
        {1103, ControlKind::Button, "Speed"},
        {1108, ControlKind::Button, "Angle"},
    };
    l.captions = {
        {1132, "Animation Time : ", "ms"},
        {1038, "Max. Count"},
        {1061, "Z order"},
        {1067, "Additive alpha"},
        {1069, "Aligned center"},
        {1068, "Reverse"},
        {1142, "InteractiveBG"},
        {1222, "BackFromEmitter"},
        {1167, "Reflection Back"},
        {1143, "Animation Loop"},
        {1149, "Horizontal"},
        {1150, "Vertical"},
        {1151, "Last Frame"},
        {1152, "First Frame"},
        {1153, "Black"},
        {1056, "Life", "ms"},
        {1059, "   - Variation", "%"},
        {1060, "Interval", "ms"},
        {1049, "Wave Period", "ms"},
        {1052, "   - Variation", "%"},
        {1036, "Speed", "% of width / s"},
        {1037, "   - Variation", "%"},
        {1043, "Wave Acc.", "% of width / s^2"},
        {1046, "   - Variation", "%"},
        {1072, "Gravity"},
        {1039, "Size", "% of width"},
        {1041, "   - Variation", "%"},
        {1062, "Asymmetric", "%"},
        {1065, "Rotate", "radian / s"},
        {1066, "   - Variation", "%"},
        {1078, "Bounce"},
        {1079, "BounceR"},
        {1080, "BounceL"},
        {1147, "FadeInEnd"},
        {1145, "FadeOutStart"},
    };
    return l;
}

}  // namespace

CDlgParticleBubble::CDlgParticleBubble(CWnd* hostWindow, CParticleBubbleFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return BubbleLayout(factory); }) {}
