/*
 * Implements sprites that fly out from an emitter and are pulled back when they stray too far from
 * their starting point. The factory holds the named settings and keyframe tracks in static tables,
 * and its constructor fills the settings from those tables. A particle reads the factory once in
 * Init, where it draws its own size, speed, acceleration, reach and spin. After that Update
 * advances it by a whole frame and Move by a fraction of one, both ending in Tether, which limits
 * the distance from the anchor. Update also reverses and damps the velocity when Tether had to
 * act, and stops the sprite once it is slow enough.
 */
#include "ParticleSpring.h"

#include <cmath>
#include <new>

#include "DlgParticleSpring.h"
#include "HostFactors.h"
#include "InterfaceGuard.h"
#include "Numbers.h"

namespace {

SpriteKindOptions SpringOptions() {
    SpriteKindOptions options;
    options.images.dynamicPaths = true;
    options.images.listEmptyPath = true;
    options.reloadOnOutputSize = true;
    options.resourceNeedsId = true;
    options.alphaBeforeMode = false;
    return options;
}

typedef CParticleSpringFactory F;

}  // namespace

// The tables are function-local statics, built on the first call and shared by the factories of
// this class. They hold pointers to members, not values, so one table serves every instance.
const SettingsTable<F>& CParticleSpringFactory::Settings() {
    // Rows in the order "ParticleAttribExt" is written.
    static const Setting<F> rows[] = {
        FloatSetting<F>("Bounce", &F::m_Bounce, 0.4f),
        FloatPairSetting<F>("Size", &F::m_SizeSet, &F::m_Size, 10.0f).Flags(kSettingGetWorking),
        FloatPairSetting<F>("SizeVariation", &F::m_SizeVariationSet, &F::m_SizeVariation, 0.0f)
            .Flags(kSettingGetWorking),
        PerSecondSetting<F>("Speed", &F::m_Speed, &F::m_SpeedPerFrame, 75.0f),
        FloatSetting<F>("SpeedVariation", &F::m_SpeedVariation, 0.0f),
        FloatPairSetting<F>("Distance", &F::m_DistanceSet, &F::m_Distance, 0.35f).Flags(kSettingGetWorking),
        FloatSetting<F>("DistanceVariation", &F::m_DistanceVariation, 0.0f),
        PerSecondSetting<F>("Acceleration", &F::m_Acceleration, &F::m_AccelerationPerFrame, 9.0f),
        FloatSetting<F>("AccelerationVariation", &F::m_AccelerationVariation, 0.0f),
        SwitchSetting<F>("AdditiveAlpha", &F::m_AdditiveAlpha, 0).Effect(kSpriteEffectAdditiveAlpha),
        SwitchSetting<F>("AlignedCenter", &F::m_AlignedCenter, 1),
        PerSecondSetting<F>("RadianSpeed", &F::m_RadianSpeed, &F::m_RadianSpeedPerFrame, 0.0f),
        FloatSetting<F>("RadianSpeedVar", &F::m_RadianSpeedVar, 0.0f),
        FloatSetting<F>("FadeInEnd", &F::m_FadeInEnd, 0.2f).Fallback(0.2f),
        FloatSetting<F>("FadeOutStart", &F::m_FadeOutStart, 0.8f).Fallback(0.8f),
        FloatSetting<F>("Angle", &F::m_Angle, 0.0f).Effect(kSpriteEffectAngle),
    };
    // These names repeat the ones in the rows above, so a setting that is added or renamed has to
    // be changed here and in the default order as well.
    static const char* const applyOrder[] = {
        "Bounce", "Size", "SizeVariation", "Distance", "DistanceVariation", "Speed", "SpeedVariation",
        "Acceleration", "AccelerationVariation", "AdditiveAlpha", "AlignedCenter", "RadianSpeed",
        "RadianSpeedVar", "FadeInEnd", "FadeOutStart", "Angle",
    };
    static const char* const defaultOrder[] = {
        "Distance", "DistanceVariation", "Speed", "SpeedVariation", "Acceleration", "AccelerationVariation",
        "Size", "SizeVariation", "Bounce", "AlignedCenter", "AdditiveAlpha", "RadianSpeed", "RadianSpeedVar",
        "FadeInEnd", "FadeOutStart", "Angle",
    };
    static const SettingsTable<F> table(rows, applyOrder, defaultOrder);
    return table;
}

const TrackTable<F>& CParticleSpringFactory::Tracks() {
    // In the order the tracks are saved and loaded.
    static const TrackSlot<F> slots[] = {
        Float4Track<F>("LK-Color", &F::m_ColorTrack),
        FloatTrack<F>("LK-SizeScale", &F::m_SizeScaleTrack),
        FloatTrack<F>("TK-SizeScale", &F::m_SizeScaleTimeTrack),
        FloatTrack<F>("TK-SizeVariationScale", &F::m_SizeVariationScaleTrack),
        FloatTrack<F>("LK-Angle", &F::m_AngleTrack),
        FloatTrack<F>("TK-EmitInterval", &F::m_EmitIntervalTrack),
        FloatTrack<F>("TK-MaxCountScale", &F::m_MaxCountScaleTrack),
        FloatTrack<F>("TK-LifeScale", &F::m_LifeScaleTrack),
        FloatTrack<F>("TK-LifeVariationScale", &F::m_LifeVariationScaleTrack),
        FloatTrack<F>("TK-SpringDistanceScale", &F::m_DistanceScaleTrack),
    };
    static const TrackTable<F> table(slots);
    return table;
}

// A row with two members names the base value and the working value that its track scales. Init
// reads the working one, so a sprite already in flight keeps the size and reach it drew. The rows
// with null members have no such pair in this class.
const SpriteTimeline<F>& CParticleSpringFactory::Timeline() {
    static const SpriteTimelineRow<F> rows[] = {
        {"TK-EmitInterval", nullptr, nullptr},
        {"TK-MaxCountScale", nullptr, nullptr},
        {"TK-LifeScale", nullptr, nullptr},
        {"TK-SpringDistanceScale", &F::m_DistanceSet, &F::m_Distance},
        {"TK-SizeScale", &F::m_SizeSet, &F::m_Size},
        {"TK-SizeVariationScale", &F::m_SizeVariationSet, &F::m_SizeVariation},
        {"TK-LifeVariationScale", nullptr, nullptr},
    };
    static const SpriteTimeline<F> timeline(rows);
    return timeline;
}

// The defaults go in from the body, after the member initializers have set the plain values to 0.
// Color and life-size tracks are missing from the list because the base class holds them.
CParticleSpringFactory::CParticleSpringFactory(const char* id, IEffectHost* host)
    : CSpriteFactoryOf<F>(id, GetClassTypeName(), host, SpringOptions()), m_SizeScaleTimeTrack(0, this),
      m_AngleTrack(0, this), m_EmitIntervalTrack(0, this), m_MaxCountScaleTrack(0, this),
      m_LifeScaleTrack(0, this), m_DistanceScaleTrack(0, this), m_LifeVariationScaleTrack(0, this),
      m_SizeVariationScaleTrack(0, this) {
    PutDefaults();
    StoreOutputSize();
}

CParticleSpringFactory::CParticleSpringFactory(const CParticleSpringFactory& other) = default;

// Answers yes for a lone sprite that neither moves, turns nor changes size. The values tested
// include working ones that a track may change later, so the related tracks must be without keys
// too. With the defaults (speed 75, distance 0.35, bounce 0.4) the answer is no.
bool CParticleSpringFactory::IsSingleStaticParticle() {
    if (m_ParticleMaxCount != 1) return false;
    if (m_SizeVariation != 0 || m_RadianSpeed != 0 || m_Speed != 0 || m_Distance != 0 || !(m_Bounce == 0))
        return false;
    static const char* const tracks[] = {"LK-SizeScale",     "TK-SizeScale",          "LK-Angle",
                                         "TK-MaxCountScale", "TK-SizeVariationScale", "TK-SpringDistanceScale"};
    for (const char* name : tracks)
        if (Tracks::Count(FindTrack(name)) > 0) return false;
    return true;
}

IParticle* CParticleSpringFactory::CreateParticle() { return NewGuardedParticle<CParticleSpring>(this); }

IParticleFactory2* MakeParticleSpringFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleSpringFactory>(id, host);
}

CParticleSpring::CParticleSpring(CParticleSpringFactory* factory) : CSpriteParticle(factory) {}

// The unchecked cast holds because the constructor accepts no other kind of factory.
CParticleSpringFactory* CParticleSpring::Spring() const { return static_cast<CParticleSpringFactory*>(m_pFactory); }

// Random numbers are taken from the host in a fixed order: size, speed, acceleration, distance,
// spin, image. Moving a draw hands the same sequence to different properties. Each variation is a
// percentage applied as v / 100 * r + 1, so a variation of 50 with r = 0.5 gives a factor of 1.25.
void CParticleSpring::Init(int time, int index) {
    CParticleSpringFactory* f = Spring();
    IEffectHost* host = GetHost();
    IEmitter2* emitter = f->GetEmitterPtr();
    // Without an emitter the direction stays zero, which makes velocity and acceleration zero as
    // well, and the sprite stays where it is.
    float dx = 0, dy = 0, dz = 0;
    if (emitter) {
        emitter->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
        emitter->GetEmitDirection(index, &dx, &dy, &dz, nullptr);
    }
    // The anchor must be taken after the emitter has written the position, since Tether measures
    // from it for the rest of the sprite's life.
    m_AnchorX = m_X;
    m_AnchorY = m_Y;
    m_AnchorZ = m_Z;
    m_Life = DrawLife();
    m_ZOrder = f->m_ZOrder;
    float r2 = host->GetRandomFloat();
    // The setting is in hundredths: size 10 with a factor of 1.25 gives 10 * 1.25 * 0.01 = 0.125.
    m_Size = (f->m_SizeVariation / 100.0f * r2 + 1.0f) * f->m_Size * 0.01f;
    m_BaseSize = m_Size;
    // Products in the order written: direction x speed x 0.01 x variation,
    // direction x variation x acceleration x 0.01.
    float r3 = host->GetRandomFloat();
    // One factor serves the three axes, so variation changes how fast the sprite flies but not
    // where it is heading.
    float speedVariation = f->m_SpeedVariation / 100.0f * r3 + 1.0f;
    m_VX = dx * f->m_SpeedPerFrame * 0.01f * speedVariation;
    m_VY = dy * f->m_SpeedPerFrame * 0.01f * speedVariation;
    m_VZ = dz * f->m_SpeedPerFrame * 0.01f * speedVariation;
    float r4 = host->GetRandomFloat();
    float accelerationVariation = f->m_AccelerationVariation / 100.0f * r4 + 1.0f;
    // Acceleration follows the emission direction too. It keeps pushing outwards after a bounce,
    // because Update reverses the velocity and leaves this alone.
    m_AX = dx * accelerationVariation * f->m_AccelerationPerFrame * 0.01f;
    m_AY = dy * accelerationVariation * f->m_AccelerationPerFrame * 0.01f;
    m_AZ = dz * accelerationVariation * f->m_AccelerationPerFrame * 0.01f;
    for (u8& c : m_Color) c = 255;
    float r5 = host->GetRandomFloat();
    // Unlike size and speed, the distance is not multiplied by 0.01: the default 0.35 means 0.35
    // frame widths. A result of 0 turns the tether off.
    m_MaxDistance = (f->m_DistanceVariation / 100.0f * r5 + 1.0f) * f->m_Distance;
    m_Angle = f->m_Angle;
    float r6 = host->GetRandomFloat();
    m_AngularSpeed = (f->m_RadianSpeedVar / 100.0f * r6 + 1.0f) * f->m_RadianSpeedPerFrame;
    m_AtRest = 0;
    // The spring's pick is (int)(r x 32767.0): the product is a double, so a
    // draw just below k / 32767 stays below k.
    m_ImagePick = DoubleToInt(static_cast<double>(host->GetRandomFloat()) * 32767.0);
    // Must follow the image pick, which decides the image the handle is for.
    AcquireImageHandle();
    // Comes last so that keyed values replace the ones set above, such as the angle.
    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
    (void)time;
}

// y is divided by the aspect factor to measure it in the same unit as x, and multiplied again when
// it is put back. With a reach of 0.35, offsets of 0.3 in x and 0.8 in y and a factor of 2, the
// length is sqrt(0.09 + 0.16) = 0.5. The sprite then returns to offsets 0.21 and 0.56.
bool CParticleSpring::Tether() {
    // The offset from the anchor is measured at every step, tethered or not.
    float aspect = AspectFactor(GetHost(), 2);
    float D = m_MaxDistance;
    if (D == 0) return false;
    float ox = m_X - m_AnchorX;
    float oy = (m_Y - m_AnchorY) / aspect;
    float oz = m_Z - m_AnchorZ;
    // z counts towards the length, though just x and y are written back. The comparisons below are
    // negated so that a NaN length also answers false and leaves the position untouched.
    float L = std::sqrt(ox * ox + oy * oy + oz * oz);
    // A sprite on its anchor has no direction to be put back along.
    if (!(L > D) || !(L > 0)) return false;
    m_X = m_AnchorX + ox / L * D;
    m_Y = m_AnchorY + aspect * oy / L * D;
    return true;
}

void CParticleSpring::Update() {
    CSpriteParticle::Update();
    m_Angle += m_AngularSpeed;
    // Velocity is advanced before position, so a new sprite's first step already includes one
    // frame of acceleration. A sprite at rest skips this but goes on turning.
    if (!m_AtRest) {
        m_VX += m_AX;
        m_VY += m_AY;
        m_VZ += m_AZ;
        m_X += m_VX;
        m_Y += m_VY;
        m_Z += m_VZ;
    }
    // With a bounce of 0.4 a velocity of 0.1 becomes -0.04. A bounce of 0 stops the sprite at its
    // first pull. The rest test looks at x and y alone, and Init is what clears the flag.
    if (Tether()) {
        float bounce = -Spring()->m_Bounce;
        m_VX *= bounce;
        m_VY *= bounce;
        m_VZ *= bounce;
        if (std::sqrt(m_VX * m_VX + m_VY * m_VY) < 0.001f) m_AtRest = 1;
    }
}

// Advances by elapsed / frame length, so 20 ms of a 40 ms frame is half a step. Velocity is left
// as it is: acceleration and bounce belong to Update, and the answer from Tether is ignored here.
void CParticleSpring::Move(int elapsed) {
    int frameMs = GetHost()->GetFrameDurationMs();
    if (frameMs <= 0) return;  // no frame length to count steps in
    float f = static_cast<float>(elapsed) / static_cast<float>(frameMs);
    m_Angle += f * m_AngularSpeed;
    if (m_AtRest) return;
    m_Z += m_VZ * f;
    m_X += m_VX * f;
    m_Y += m_VY * f;
    Tether();
}

// A keyed angle replaces the accumulated spin instead of adding to it. When the track gives no
// value, m_Angle keeps what Update made of it.
void CParticleSpring::ApplyOwnLifeTracks(float u) {
    float angle = 0;
    TrackRef track = Spring()->FindTrack("LK-Angle");
    if (Tracks::Evaluate(track, u, &angle)) m_Angle = angle;
}

// The copy carries on from the present position, velocity and anchor, not from a new Init. A
// failed allocation is passed on as null.
IParticle* CParticleSpring::Clone() {
    CParticleSpring* copy = NewGuardedParticle<CParticleSpring>(*this);
    if (copy) copy->TakeFactoryFade();
    return copy;
}

CDialog* CParticleSpringFactory::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgParticleSpring(hostWindow, this, nullptr);
}
