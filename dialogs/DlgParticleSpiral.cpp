/*
 * Builds the table of controls, values, image buttons and keyframe tracks from which CDlgParticle
 * runs the spiral dialog. SpiralLayout takes the addresses of the factory's fields, tracks and
 * image list, and the other tables refer back to those rows by control id or by name. Nothing
 * checks these links here, so an id or name changed in one table has to be changed in the others
 * as well.
 */
#include "DlgParticleSpiral.h"

#include "sprite/ParticleSpiral.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleSpiral)

namespace {

DlgParticleLayout SpiralLayout(CParticleSpiralFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.caption = "ParticleSpiral Setting";
    // Control ids have a meaning only within one dialog: 1143 is the "Use New Formula" box here
    // but "Is3D" in the ripple dialog, and 1118 belongs to a value row here but is a caption id
    // there. Check this layout alone before reusing a number.
    l.direct = {
        MaxCountRow(f, true),
        ZOrderRow(f),
        {1067, &f->m_AdditiveAlpha, true, true, false},
        {1069, &f->m_AlignedCenter, true, true, false},
        {1068, &f->m_RadianSpeedRandomInverse, true, true, false},
        {1222, &f->m_GetImageFromEmitter, true, false, false},
        {1143, &f->m_UseNewFormula, true, false, false},
    };
    // Of the two pointers in a row written out here, the one that does not apply is null: Float
    // rows fill the first, while AdjustColorValue edits an integer and fills the second. The flag
    // after the ids goes with the bounds. Rows with true leave both at zero, and rows with false
    // state them, such as -5 to 5 for RadianSpeed or 0 to 100 for Attraction.
    l.members = {
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
        SpeedRow(&f->m_Speed),
        SpeedVariationRow(&f->m_SpeedVariation),
        {"Gravity", V::Float, &f->m_Gravity, nullptr, 1070, 1072, true, 0, 0},
        SizeRow(&f->m_Size),
        SizeVariationRow(&f->m_SizeVariation),
        {"RadianSpeed", V::Float, &f->m_RadianSpeed, nullptr, 1014, 1065, false, -5, 5},
        {"RadianSpeedVar", V::Float, &f->m_RadianSpeedVar, nullptr, 1034, 1066, true, 0, 0},
        FadeInEndRow(&f->m_FadeInEnd),
        FadeOutStartRow(&f->m_FadeOutStart),
        {"SpiralRadius", V::Float, &f->m_SpiralRadius, nullptr, 1116, 1117, true, 0, 0},
        {"SpiralRadiusVar", V::Float, &f->m_SpiralRadiusVar, nullptr, 1035, 1076, true, 0, 0},
        {"SpiralRadiusAccumumlate", V::Float, &f->m_SpiralRadiusAccumumlate, nullptr, 1118, 1119, true, 0, 0},
        {"SpiralRadiusAccumVar", V::Float, &f->m_SpiralRadiusAccumVar, nullptr, 1040, 1077, true, 0, 0},
        {"SpiralRadian", V::Float, &f->m_SpiralRadian, nullptr, 1120, 1078, true, 0, 0},
        {"SpiralRadianVar", V::Float, &f->m_SpiralRadianVar, nullptr, 1042, 1079, true, 0, 0},
        {"AdjustColorValue", V::IntTruncated, nullptr, &f->m_AdjustColorValue, 1121, 1080, false, -128, 128},
        {"Attraction", V::Float, &f->m_Attraction, nullptr, 1122, 1081, false, 0, 100},
        {"AttractionVar", V::Float, &f->m_AttractionVar, nullptr, 1043, 1082, false, 0, 100},
        {"RotateRadianX", V::Float, &f->m_RotateRadianX, nullptr, 1123, 1083, true, 0, 0},
        {"RotateRadianY", V::Float, &f->m_RotateRadianY, nullptr, 1124, 1084, true, 0, 0},
        {"RotateRadianZ", V::Float, &f->m_RotateRadianZ, nullptr, 1125, 1085, true, 0, 0},
        {"RotateRadianXVar", V::Float, &f->m_RotateRadianXVar, nullptr, 1044, 1086, true, 0, 0},
        {"RotateRadianYVar", V::Float, &f->m_RotateRadianYVar, nullptr, 1045, 1087, true, 0, 0},
        {"RotateRadianZVar", V::Float, &f->m_RotateRadianZVar, nullptr, 1046, 1088, true, 0, 0},
        {"SpiralRadianSpeed", V::Float, &f->m_SpiralRadianSpeed, nullptr, 1126, 1089, true, 0, 0},
        {"SpiralRadianSpeedVar", V::Float, &f->m_SpiralRadianSpeedVar, nullptr, 1047, 1090, true, 0, 0},
    };
    // Lists the same 29 names as the member rows in an order of its own: Size comes before Speed
    // here and after it above. The strings must match letter for letter, SpiralRadiusAccumumlate
    // included.
    l.bindingOrder = {"Life", "LifeVariation", "EmitInterval", "Size", "SizeVariation", "Speed", "SpeedVariation",
                      "RadianSpeed", "RadianSpeedVar", "Gravity", "FadeInEnd", "FadeOutStart", "SpiralRadius",
                      "SpiralRadiusVar", "SpiralRadiusAccumumlate", "SpiralRadiusAccumVar", "SpiralRadian",
                      "SpiralRadianVar", "AdjustColorValue", "Attraction", "AttractionVar", "RotateRadianX",
                      "RotateRadianY", "RotateRadianZ", "RotateRadianXVar", "RotateRadianYVar",
                      "RotateRadianZVar", "SpiralRadianSpeed", "SpiralRadianSpeedVar"};
    // Id 1021 ties four entries together: this list, the double-click entry, the Remove button
    // that names it as its list, and the ListBox control further down. The Add button names no
    // list and passes 0 in that place.
    l.lists = {EntryImageList(1021, f->Images(), true)};
    l.listDoubleClick = {1021};
    l.buttons = {
        {DlgButton::File, 1025, "AddImageWExt", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
    };
    // The tracks stand in the same order as their buttons at the end of the control table: Color
    // 1101, Size 1102, Speed 1103.
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack), CDlgParticle::SizeKeyframe(&f->m_SizeScaleTrack),
                   CDlgParticle::SpeedKeyframe(&f->m_SpeedScaleTrack)};
    l.controls = {
        {kStaticId, ControlKind::GroupBox, "Billboard Images"},
        {1021, ControlKind::ListBox, ""},
        {1025, ControlKind::Button, "Add", CTL_SAMEROW},
        {1026, ControlKind::Button, "Remove", CTL_SAMEROW},
        {1101, ControlKind::Button, "Color"},
        {1102, ControlKind::Button, "Size"},
        {1103, ControlKind::Button, "Speed"},
    };
    // The fourth value of a caption is a further control id. Color Adjust Value (1080) has no unit
    // text, so nullptr fills the unit's place and lets 1224 land in the fourth.
    l.captions = {
        {1038, "Max. Count"},
        {1061, "Z order"},
        {1067, "Additive alpha"},
        {1069, "Aligned center"},
        {1068, "Reverse"},
        {1222, "BackFromEmitter"},
        {1143, "Use New Formula"},
        {1056, "Life", "ms"},
        {1059, "   - Variation", "%"},
        {1060, "Interval", "ms"},
        {1036, "Speed", "% of width / s"},
        {1037, "   - Variation", "%"},
        {1072, "Gravity"},
        {1039, "Size", "% of width"},
        {1041, "   - Variation", "%"},
        {1065, "Rotate", "radian / s"},
        {1066, "   - Variation", "%"},
        {1147, "FadeInEnd"},
        {1145, "FadeOutStart"},
        {1117, "Radius", "% of width"},
        {1076, "   - Variation", "%"},
        {1119, "Radius Accumulate", "% of width / s"},
        {1077, "   - Variation", "%"},
        {1078, "Start Radian", "radian", 1223},
        {1079, "   - Variation"},
        {1080, "Color Adjust Value", nullptr, 1224},
        {1081, "Attraction Value(New)", nullptr, 1225},
        {1082, "   - Variation", "%"},
        {1083, "Rotate X", "radian", 1226},
        {1084, "Rotate Y", "radian", 1227},
        {1085, "Rotate Z", "radian", 1228},
        {1086, "   - Variation"},
        {1087, "   - Variation"},
        {1088, "   - Variation"},
        {1089, "Radian Speed", "radian/s", 1229},
        {1090, "   - Variation"},
    };
    return l;
}

}  // namespace

// The lambda copies the factory pointer, not the factory, so field addresses and the result of
// Images() are taken when the base runs it, not while the arguments are being prepared.
CDlgParticleSpiral::CDlgParticleSpiral(CWnd* hostWindow, CParticleSpiralFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return SpiralLayout(factory); }) {}
