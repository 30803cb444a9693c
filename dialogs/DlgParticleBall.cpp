/*
 * Builds the settings dialog for a CParticleBallFactory as data. BallLayout fills one
 * DlgParticleLayout with rows that tie control IDs to fields of the factory, and the constructor
 * hands its CDlgParticle base the dialog ID and a callback that makes this layout. The rows hold
 * raw pointers into the factory, so the factory must outlive any use of a layout built from it.
 * The tables are joined by control ID: a value row and its caption, or a button and its text,
 * match by number alone.
 */
#include "DlgParticleBall.h"

#include "sprite/ParticleBall.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleBall)

namespace {

DlgParticleLayout BallLayout(CParticleBallFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.caption = "ParticleBall Setting";
    // No check box or radio button applies on its own click.
    l.direct = {
        MaxCountRow(f, true),
        ZOrderRow(f),
        {1067, &f->m_AdditiveAlpha, true, false, false},
        {1069, &f->m_AlignedCenter, true, false, false},
        {1142, &f->m_InteractiveWithBG, true, false, false},
        {1222, &f->m_GetImageFromEmitter, true, false, false},
    };
    l.radios = {{"EdgeType", &f->m_EdgeType, {1149, 1150}, DlgRadioGroup::CheckValue, "Edge Detection Type"}};
    // A V::Float row fills the first pointer slot and leaves the second null. Of its two IDs, the
    // second is the one that gets the caption: Gravity has 1070 and 1072, and l.captions labels
    // 1072. Bounce runs from 0 to 1 but BounceVar from 0 to 100, so limits don't carry over from a
    // value to its variation.
    l.members = {
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
        SpeedRow(&f->m_Speed),
        SpeedVariationRow(&f->m_SpeedVariation),
        {"Gravity", V::Float, &f->m_Gravity, nullptr, 1070, 1072, true, 0, 0},
        SizeRow(&f->m_Size),
        SizeVariationRow(&f->m_SizeVariation),
        {"RadianSpeed", V::Float, &f->m_RadianSpeed, nullptr, 1014, 1065, false, -10, 10},
        {"RadianSpeedVar", V::Float, &f->m_RadianSpeedVar, nullptr, 1034, 1066, true, 0, 0},
        {"Bounce", V::Float, &f->m_Bounce, nullptr, 1074, 1078, false, 0, 1},
        {"BounceVar", V::Float, &f->m_BounceVar, nullptr, 1075, 1079, false, 0, 100},
        FadeInEndRow(&f->m_FadeInEnd),
        FadeOutStartRow(&f->m_FadeOutStart),
    };
    l.bindingOrder = {"Life",  "LifeVariation", "EmitInterval", "Size",           "SizeVariation",
                      "Speed", "SpeedVariation", "Gravity",     "Bounce",         "BounceVar",
                      "RadianSpeed", "RadianSpeedVar", "FadeInEnd", "FadeOutStart"};
    l.lists = {EntryImageList(1021, f->Images(), true)};
    // The other particle dialogs leave this flag at the layout's default.
    l.invalidateOnLoad = false;
    l.buttons = {
        {DlgButton::File, 1025, "AddImage", 0, false},
        {DlgButton::Remove, 1026, "RemoveImage", 1021, false},
    };
    l.keyframes = {CDlgParticle::AngleKeyframe(&f->m_AngleTrack)};
    l.controls = {
        {kStaticId, ControlKind::Static, "Billboard Images"},
        {1021, ControlKind::ListBox, "", CTL_SAMEROW},
        {1025, ControlKind::Button, "Add", CTL_SAMEROW},
        {1026, ControlKind::Button, "Remove", CTL_SAMEROW},
        {1108, ControlKind::Button, "Angle"},
    };
    l.captions = {
        {1038, "Max. Count"},
        {1061, "Z order"},
        {1067, "Additive alpha"},
        {1069, "Aligned center"},
        {1142, "Interactive with BG"},
        {1222, "BackFromEmitter"},
        {1149, "Horizontal"},
        {1150, "Vertical"},
        {1056, "Life"},
        {1059, "L. Var. %"},
        {1060, "Interval"},
        {1036, "Speed"},
        {1037, "Sp. Var. %"},
        {1072, "Gravity"},
        {1039, "Size"},
        {1041, "Si. Var. %"},
        {1065, "Rotate"},
        {1066, "Ro. Var. %"},
        {1078, "Bounce"},
        {1079, "Bounce Var %"},
        {1147, "FadeInEnd"},
        {1145, "FadeOutStart"},
    };
    return l;
}

}  // namespace

// The lambda copies the pointer, so it stays usable after the constructor's own parameter is gone.
CDlgParticleBall::CDlgParticleBall(CWnd* hostWindow, CParticleBallFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return BallLayout(factory); }) {}
