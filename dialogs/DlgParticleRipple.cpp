/*
 * Describes the ripple dialog as data and leaves running it to CDlgParticle. RippleLayout fills a
 * DlgParticleLayout whose rows tie control ids to the addresses of the factory's own fields. The
 * constructor gives the base a callable that builds this layout, so the factory has to outlive any
 * use of the rows.
 */
#include "DlgParticleRipple.h"

#include "special/ParticleRipple.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgParticleRipple)

namespace {

DlgParticleLayout RippleLayout(CParticleRippleFactory* f) {
    using V = DlgValue;
    DlgParticleLayout l;
    l.caption = "ParticleRipple Setting";
    // "Max. Count" reaches the working value only: the saved base keeps what it held.
    l.direct = {
        MaxCountRow(f, false),
        ZOrderRow(f),
        {1067, &f->m_AdditiveAlpha, true, true, false},
        {1069, &f->m_AlignedCenter, true, true, false},
    };
    // The second id of a row is the one its caption is filed under: Radius has 1168 and 1117, and
    // 1117 is captioned "Radius" with the unit "Width %".
    l.members = {
        LifeRow(f),
        LifeVariationRow(f),
        EmitIntervalRow(f),
        {"Radius", V::Float, &f->m_Radius, nullptr, 1168, 1117, true, 0, 0},
        {"WaveLength", V::Float, &f->m_WaveLength, nullptr, 1170, 1171, true, 0, 0},
        {"Amplitude", V::Float, &f->m_Amplitude, nullptr, 1172, 1173, true, 0, 0},
        {"Phase", V::Float, &f->m_Phase, nullptr, 1174, 1178, true, 0, 0},
        {"RadiusSpeed", V::Float, &f->m_RadiusSpeed, nullptr, 1175, 1118, true, 0, 0},
        {"WaveLengthSpeed", V::Float, &f->m_WaveLengthSpeed, nullptr, 1176, 1119, true, 0, 0},
        {"AmplitudeSpeed", V::Float, &f->m_AmplitudeSpeed, nullptr, 1177, 1121, true, 0, 0},
        {"PhaseSpeed", V::Float, &f->m_PhaseSpeed, nullptr, 1179, 1122, true, 0, 0},
    };
    // Repeats the eleven row names in another order, with Phase moving from seventh place to
    // tenth, so a row renamed above must be renamed here too.
    l.bindingOrder = {"EmitInterval", "Life", "LifeVariation", "Radius", "WaveLength", "Amplitude",
                      "RadiusSpeed", "WaveLengthSpeed", "AmplitudeSpeed", "Phase", "PhaseSpeed"};
    l.keyframes = {CDlgParticle::ColorKeyframe(&f->m_ColorTrack)};
    l.controls = {
        {kStaticId, ControlKind::Static, "Image :"},
        {1120, ControlKind::Static, "None", CTL_SAMEROW},
        {1027, ControlKind::Button, "Load", CTL_SAMEROW},
        {1143, ControlKind::CheckBox, "Is3D", CTL_SAMEROW},
        {1097, ControlKind::Button, "Position"},
        {1101, ControlKind::Button, "Color"},
    };
    // Two captions here share the text "Increase Speed ", so only the id tells RadiusSpeed (1118)
    // from WaveLengthSpeed (1119).
    l.captions = {
        {1038, "Max. Count"},
        {1061, "Z order"},
        {1067, "Additive Alpha"},
        {1069, "Align_Center"},
        {1056, "Life", "ms"},
        {1059, "   - Variation", "%"},
        {1060, "Interval", "ms"},
        {1117, "Radius", "Width %"},
        {1171, "Wave Length ", "Width %"},
        {1173, "Amplitude", "Width %"},
        {1178, "Phase"},
        {1118, "Increase Speed ", "Width % / msecs"},
        {1119, "Increase Speed ", "Width % / msecs"},
        {1121, "Decrease Speed ", "Width % / msecs"},
        {1122, "Decrease Speed "},
    };
    return l;
}

}  // namespace

CDlgParticleRipple::CDlgParticleRipple(CWnd* hostWindow, CParticleRippleFactory* factory, CWnd* parent)
    : CDlgParticle(IDD, hostWindow, factory, parent, [factory]() { return RippleLayout(factory); }) {}
