/*
 * Makes sprites circle a moving centre on a tilted circle whose radius changes with age. The
 * factory holds the settings and keyframe tracks, and describes them to its base class through
 * static tables of member pointers. Each particle keeps a pointer to its factory: Init draws the
 * particle's own values from the factory's working settings, and Update then moves the centre and
 * derives the position from centre, radius, angle and three rotations. Init therefore has to run
 * before Update, and the factory's timeline phase has to be current before Init. The drawing and
 * mask methods read what Init and Update left in the particle.
 */
#include "ParticleSpiral.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "DlgParticleSpiral.h"
#include "HostFactors.h"
#include "ImageARGB.h"
#include "ImageHolder.h"
#include "InterfaceGuard.h"
#include "Numbers.h"
#include "Vector.h"

namespace {

// The result is an argument of the base constructor, so this runs before any member of the factory
// exists and must not depend on one.
SpriteKindOptions SpiralOptions() {
    SpriteKindOptions options;
    options.images.dynamicPaths = false;      // "MOX_DYNAMIC_IMAGE..." loads as a file
    options.images.listEmptyPath = false;
    options.images.emptyResourceType = true;
    options.reloadOnOutputSize = true;
    options.resourceNeedsId = true;
    options.alphaBeforeMode = true;
    return options;
}

typedef CParticleSpiralFactory F;

}  // namespace

// One row per named value, plus two lists that give the same names in other orders. The strings
// tie the lists to the rows, so a renamed setting has to change in all three places with identical
// spelling, "SpiralRadiusAccumumlate" included.
const SettingsTable<F>& CParticleSpiralFactory::Settings() {
    // Rows in the order "ParticleAttribExt" is written.
    static const Setting<F> rows[] = {
        FloatPairSetting<F>("Size", &F::m_SizeSet, &F::m_Size, 3.0f).Flags(kSettingGetWorking),
        FloatPairSetting<F>("SizeVariation", &F::m_SizeVariationSet, &F::m_SizeVariation, 200.0f)
            .Flags(kSettingGetWorking),
        PerSecondSetting<F>("Speed", &F::m_Speed, &F::m_SpeedPerFrame, 5.0f),
        FloatPairSetting<F>("SpeedVariation", &F::m_SpeedVariationSet, &F::m_SpeedVariation, 100.0f)
            .Flags(kSettingGetWorking),
        PerSecondSetting<F>("Gravity", &F::m_Gravity, &F::m_GravityPerFrame, 0.0f),
        SwitchSetting<F>("AdditiveAlpha", &F::m_AdditiveAlpha, 0).Effect(kSpriteEffectAdditiveAlpha),
        SwitchSetting<F>("AlignedCenter", &F::m_AlignedCenter, 1),
        PerSecondSetting<F>("RadianSpeed", &F::m_RadianSpeed, &F::m_RadianSpeedPerFrame, 0.0f),
        FloatPairSetting<F>("RadianSpeedVar", &F::m_RadianSpeedVarSet, &F::m_RadianSpeedVar, 0.0f)
            .Flags(kSettingGetWorking),
        SwitchSetting<F>("RadianSpeedRandomInverse", &F::m_RadianSpeedRandomInverse, 0),
        FloatSetting<F>("FadeInEnd", &F::m_FadeInEnd, 0.2f).Fallback(0.2f),
        FloatSetting<F>("FadeOutStart", &F::m_FadeOutStart, 0.8f).Fallback(0.8f),
        SwitchSetting<F>("GetImageFromEmitter", &F::m_GetImageFromEmitter, 0)
            .Flags(kSettingNoGet | kSettingNoDefault | kSettingFirstByte),
        FloatSetting<F>("SpiralRadius", &F::m_SpiralRadius, 0.0f),
        FloatSetting<F>("SpiralRadiusAccumumlate", &F::m_SpiralRadiusAccumumlate, 0.01f).Fallback(0.01f),
        FloatSetting<F>("SpiralRadiusVar", &F::m_SpiralRadiusVar, 0.1f).Fallback(0.1f),
        FloatSetting<F>("SpiralRadiusAccumVar", &F::m_SpiralRadiusAccumVar, 0.01f).Fallback(0.01f),
        FloatSetting<F>("SpiralRadian", &F::m_SpiralRadian, 0.01f),
        FloatSetting<F>("SpiralRadianVar", &F::m_SpiralRadianVar, 0.01f).Fallback(3.14159f),
        SwitchSetting<F>("AdjustColorValue", &F::m_AdjustColorValue, 0),
        SwitchSetting<F>("UseNewFormula", &F::m_UseNewFormula, 1).Flags(kSettingFirstByte),
        FloatSetting<F>("Attraction", &F::m_Attraction, 0.0f),
        FloatSetting<F>("AttractionVar", &F::m_AttractionVar, 0.0f),
        FloatSetting<F>("RotateRadianX", &F::m_RotateRadianX, 0.0f),
        FloatSetting<F>("RotateRadianY", &F::m_RotateRadianY, 0.0f),
        FloatSetting<F>("RotateRadianZ", &F::m_RotateRadianZ, 0.0f),
        FloatSetting<F>("RotateRadianXVar", &F::m_RotateRadianXVar, 0.0f),
        FloatSetting<F>("RotateRadianYVar", &F::m_RotateRadianYVar, 0.0f),
        FloatSetting<F>("RotateRadianZVar", &F::m_RotateRadianZVar, 0.0f),
        FloatSetting<F>("SpiralRadianSpeed", &F::m_SpiralRadianSpeed, 2.0f).Fallback(2.0f),
        FloatSetting<F>("SpiralRadianSpeedVar", &F::m_SpiralRadianSpeedVar, 1.0f).Fallback(1.0f),
    };
    // Differs from the row order in one place: "SpiralRadiusVar" comes before
    // "SpiralRadiusAccumumlate" here and after it in the rows.
    static const char* const applyOrder[] = {
        "Size", "SizeVariation", "Speed", "SpeedVariation", "Gravity", "AdditiveAlpha", "AlignedCenter",
        "RadianSpeed", "RadianSpeedVar", "RadianSpeedRandomInverse", "FadeInEnd", "FadeOutStart",
        "GetImageFromEmitter", "SpiralRadius", "SpiralRadiusVar", "SpiralRadiusAccumumlate",
        "SpiralRadiusAccumVar", "SpiralRadian", "SpiralRadianVar", "AdjustColorValue", "UseNewFormula",
        "Attraction", "AttractionVar", "RotateRadianX", "RotateRadianY", "RotateRadianZ", "RotateRadianXVar",
        "RotateRadianYVar", "RotateRadianZVar", "SpiralRadianSpeed", "SpiralRadianSpeedVar",
    };
    // "GetImageFromEmitter" is the one row left out, in keeping with its kSettingNoDefault flag. A
    // new setting that has a default needs an entry here as well as in the apply order.
    static const char* const defaultOrder[] = {
        "Speed", "SpeedVariation", "Gravity", "Size", "SizeVariation", "AlignedCenter", "AdditiveAlpha",
        "RadianSpeed", "RadianSpeedVar", "RadianSpeedRandomInverse", "FadeInEnd", "FadeOutStart",
        "SpiralRadius", "SpiralRadiusVar", "SpiralRadiusAccumumlate", "SpiralRadiusAccumVar", "SpiralRadian",
        "SpiralRadianVar", "AdjustColorValue", "UseNewFormula", "Attraction", "AttractionVar", "RotateRadianX",
        "RotateRadianY", "RotateRadianZ", "RotateRadianXVar", "RotateRadianYVar", "RotateRadianZVar",
        "SpiralRadianSpeed", "SpiralRadianSpeedVar",
    };
    // Built on the first call and shared by all spiral factories. That works because the rows hold
    // pointers to members, not to the fields of one object.
    static const SettingsTable<F> table(rows, applyOrder, defaultOrder);
    return table;
}

// The first two slots name tracks inherited from the base; the others are declared in this class.
// The particle looks its tracks up by these strings, so a changed name must also change in the
// FindTrack calls.
const TrackTable<F>& CParticleSpiralFactory::Tracks() {
    // In the order the tracks are saved.
    static const TrackSlot<F> slots[] = {
        Float4Track<F>("LK-Color", &F::m_ColorTrack),
        FloatTrack<F>("LK-SizeScale", &F::m_SizeScaleTrack),
        FloatTrack<F>("TK-SizeScale", &F::m_SizeScaleTimeTrack),
        FloatTrack<F>("TK-SizeVariationScale", &F::m_SizeVariationScaleTrack),
        FloatTrack<F>("LK-SpeedScale", &F::m_SpeedScaleTrack),
        FloatTrack<F>("TK-SpeedVariationScale", &F::m_SpeedVariationScaleTrack),
        FloatTrack<F>("LK-Angle", &F::m_AngleTrack),
        FloatTrack<F>("TK-EmitInterval", &F::m_EmitIntervalTrack),
        FloatTrack<F>("LK-GravityScale", &F::m_GravityScaleTrack),
        FloatTrack<F>("LK-RadianScale", &F::m_RadianScaleTrack),
        FloatTrack<F>("LK-RadianVariationScale", &F::m_RadianVariationScaleTrack),
        FloatTrack<F>("TK-MaxCountScale", &F::m_MaxCountScaleTrack),
        FloatTrack<F>("TK-LifeScale", &F::m_LifeScaleTrack),
        FloatTrack<F>("TK-LifeVariationScale", &F::m_LifeVariationScaleTrack),
    };
    static const TrackTable<F> table(slots);
    return table;
}

// A row with two members links a track to a set value and the working value scaled from it. With a
// set speed variation of 100 and a track value of 0.5 the working one is 50, and that is what Init
// reads. Rows with null members have no such pair in this class.
const SpriteTimeline<F>& CParticleSpiralFactory::Timeline() {
    static const SpriteTimelineRow<F> rows[] = {
        {"TK-EmitInterval", nullptr, nullptr},
        {"TK-MaxCountScale", nullptr, nullptr},
        {"TK-LifeScale", nullptr, nullptr},
        {"TK-LifeVariationScale", nullptr, nullptr},
        {"TK-SpeedVariationScale", &F::m_SpeedVariationSet, &F::m_SpeedVariation},
        {"TK-SizeScale", &F::m_SizeSet, &F::m_Size},
        {"TK-SizeVariationScale", &F::m_SizeVariationSet, &F::m_SizeVariation},
        // A life track by name, but it runs over the effect's timeline.
        {"LK-RadianVariationScale", &F::m_RadianSpeedVarSet, &F::m_RadianSpeedVar},
    };
    static const SpriteTimeline<F> timeline(rows);
    return timeline;
}

CParticleSpiralFactory::CParticleSpiralFactory(const char* id, IEffectHost* host)
    : CSpriteFactoryOf<F>(id, GetClassTypeName(), host, SpiralOptions()), m_SpeedScaleTrack(0, this),
      m_SizeScaleTimeTrack(0, this), m_AngleTrack(0, this), m_EmitIntervalTrack(0, this),
      m_GravityScaleTrack(0, this), m_RadianScaleTrack(0, this), m_RadianVariationScaleTrack(0, this),
      m_MaxCountScaleTrack(0, this), m_LifeScaleTrack(0, this), m_LifeVariationScaleTrack(0, this),
      m_SpeedVariationScaleTrack(0, this), m_SizeVariationScaleTrack(0, this) {
    // Until here the named values hold the 0 of their field initializers; the defaults from
    // Settings() replace them, for example 3 for "Size".
    PutDefaults();
    StoreOutputSize();
}

CParticleSpiralFactory::CParticleSpiralFactory(const CParticleSpiralFactory& other) = default;

void CParticleSpiralFactory::Update(int time) {
    // The phase before the emission, which reads it; the tracks that the
    // base evaluates at the same u do not.
    int duration = m_host->GetEffectDurationMs();
    // At 1000 ms of a 4000 ms effect the phase is 0.785. The casts come before the division, since
    // an integer quotient would stay 0 until the effect's end. Without a positive duration the
    // last phase is kept.
    if (duration > 0)
        m_TimelinePhase = static_cast<float>(time) / static_cast<float>(duration) * 3.14159f;
    CSpriteFactoryOf<F>::Update(time);
}

BOOL CParticleSpiralFactory::LoadSettings(IXMLDOMNode* node) {
    // A fade bound that was below 0 when the document is read takes its
    // default instead of the document's value.
    bool fadeInFallback = m_FadeInEnd < 0;
    bool fadeOutFallback = m_FadeOutStart < 0;
    // This call can overwrite both fade bounds, so the two tests above have to be taken first. The
    // defaults below go in whatever the result is.
    BOOL result = CSpriteFactoryOf<F>::LoadSettings(node);
    if (fadeInFallback) m_FadeInEnd = 0.2f;
    if (fadeOutFallback) m_FadeOutStart = 0.8f;
    return result;
}

IParticle* CParticleSpiralFactory::CreateParticle() { return NewGuardedParticle<CParticleSpiral>(this); }

IParticleFactory2* MakeParticleSpiralFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleSpiralFactory>(id, host);
}

// ---- The particle

CParticleSpiral::CParticleSpiral(CParticleSpiralFactory* factory) : CSpriteParticle(factory) {
    std::memset(m_Color, 0, sizeof m_Color);
}

// The cast holds because the constructor accepts only a CParticleSpiralFactory. A null factory
// stays null, which is why Init, Update and InteractWithEmitter test the result.
CParticleSpiralFactory* CParticleSpiral::Spiral() const { return static_cast<CParticleSpiralFactory*>(m_pFactory); }

IEmitter2* CParticleSpiral::Emitter() const { return m_pFactory ? m_pFactory->GetEmitterPtr() : nullptr; }

// Sets up a whole life, and the order of the steps matters. The life, radius, mode and attraction
// factor must be known before the branch that fixes the curve's end points, and the base values
// must be stored before the life tracks scale them. Without a factory nothing is changed.
void CParticleSpiral::Init(int /*time*/, int index) {
    CParticleSpiralFactory* f = Spiral();
    if (!f) return;
    IEffectHost* host = GetHost();
    IEmitter2* emitter = Emitter();
    const int frameMs = host->GetFrameDurationMs();
    const float F = static_cast<float>(frameMs);
    auto random = [host]() { return host->GetRandomFloat(); };

    // The setting alone is not enough: the flag stays 1 only with an emitter that reports its own
    // particle count. The mask, colouring and draw record code test this copy, not the factory's
    // setting.
    m_ImageFromEmitter = f->m_GetImageFromEmitter;
    if (m_ImageFromEmitter) m_ImageFromEmitter = emitter && emitter->HasOwnParticleCount() ? 1 : 0;

    float x = 0, y = 0, z = 0, dx = 0, dy = 0, dz = 0;
    if (emitter) {
        emitter->GetEmitPosition(index, &x, &y, &z);
        emitter->GetEmitDirection(index, &dx, &dy, &dz, nullptr);
    }
    m_Centre = {x, y, z};

    m_RotateX = f->m_RotateRadianX + random() * f->m_RotateRadianXVar;
    m_RotateY = f->m_RotateRadianY + random() * f->m_RotateRadianYVar;
    m_RotateZ = f->m_RotateRadianZ + random() * f->m_RotateRadianZVar;

    u32 orderBits = 0;
    bool hasOrder = emitter && emitter->GetSampleOrder(index, &orderBits);
    if (!hasOrder) {
        m_InitialAngle = f->m_SpiralRadian + random() * f->m_SpiralRadianVar;
    } else {
        float order = 0;
        std::memcpy(&order, &orderBits, sizeof order);
        // The emitter hands the order over as raw 32 bits, which memcpy reinterprets as a float
        // without an aliasing violation. At phase 0 an order of 0.5 gives cos(0) + 0.5 * 3.14159 =
        // 2.571 radians, so particles are spread by order and not by a random draw.
        m_InitialAngle = static_cast<float>(std::cos(static_cast<double>(f->m_TimelinePhase)) +
                                            static_cast<double>(order) * 3.14159);
    }

    // Radius settings are hundredths: a radius of 10 with a variation of 2 and a draw of 0.5 gives
    // 0.1 + 0.01 = 0.11.
    m_InitialRadius = f->m_SpiralRadius * 0.01f + random() * f->m_SpiralRadiusVar * 0.01f;
    m_RadiusGrowth = f->m_SpiralRadiusAccumumlate * 0.01f + random() * f->m_SpiralRadiusAccumVar * 0.01f;
    m_AdjustColor = f->m_AdjustColorValue;
    m_Radius = m_InitialRadius;
    m_AngularSpeed = F * f->m_SpiralRadianSpeed / 1000.0f + F * random() * f->m_SpiralRadianSpeedVar / 1000.0f;

    // The sprite starts on the centre itself; Update is what first places it on the circle.
    m_X = x;
    m_Y = y;
    m_Z = z;
    m_ZOrder = f->m_ZOrder;

    // With the default size 3, variation 200 and a draw of 0.5 this is (1 + 2 * 0.5) * 3 * 0.01 =
    // 0.06.
    m_Size = (1.0f + f->m_SizeVariation / 100.0f * random()) * f->m_Size * 0.01f;
    const float speedVariation = 1.0f + f->m_SpeedVariation / 100.0f * random();
    const float perFrame = f->m_SpeedPerFrame;
    m_Velocity = {dx * perFrame * 0.01f * speedVariation, dy * perFrame * 0.01f * speedVariation,
                  dz * perFrame * 0.01f * speedVariation};

    // Must come before the end point and AimAtSample, which both turn the life into a number of
    // frames.
    m_Life = DrawLife();
    for (u8& c : m_Color) c = 255;
    m_Angle = 0;

    m_Spin = (1.0f + f->m_RadianSpeedVar / 100.0f * random()) * f->m_RadianSpeedPerFrame;
    if (f->m_RadianSpeedRandomInverse != 0 && random() > 0.5f) m_Spin = -m_Spin;

    m_ImagePick = DrawImagePick();
    // Init may find a handle still held from before; it is given back here, since acquiring the
    // next one would otherwise lose it. -1 stands for no handle.
    if (m_ImageHandle != -1) host->ReleaseImageHandle(m_ImageHandle);
    m_ImageHandle = -1;
    AcquireImageHandle();

    // The life tracks multiply these stored bases, not the current values, so a scale of 0.5
    // applied on several steps stays one half and does not compound.
    m_BaseSize = m_Size;
    m_Acceleration = m_BaseAcceleration = {0.0f, f->m_GravityPerFrame * 0.01f, 0.0f};
    m_BaseVelocity = m_Velocity;
    m_AccumulatedAcceleration = {0, 0, 0};
    m_BaseSpin = m_Spin;

    m_AttractMode = f->m_UseNewFormula;
    m_AttractionFactor = f->m_Attraction * 0.01f + random() * f->m_AttractionVar * 0.01f;
    if (m_AttractionFactor > 1.0f) m_AttractionFactor = 1.0f;
    if (m_AttractionFactor < 0.0f) m_AttractionFactor = 0.0f;

    // In mask display mode this replaces the radius growth drawn above and, with the old formula,
    // the velocity and acceleration too. It reads m_Life, m_InitialRadius and m_AttractMode, so
    // those are set by now.
    if (emitter && emitter->IsMaskDisplayMode()) {
        AimAtSample(index, x, y, z, hasOrder);
    } else {
        m_ColorSourcePoint = {x, y, z};
        m_StartPoint = m_Centre;
        // Whole frames of life; no frame length gives no throw to extend.
        float frames = frameMs > 0 ? static_cast<float>(m_Life / frameMs) : 0.0f;
        // The integer division drops a partial frame: a life of 1010 ms at 40 ms per frame counts
        // as 25 frames of velocity.
        m_EndPoint = {m_StartPoint.x + frames * m_Velocity.x, m_StartPoint.y + frames * m_Velocity.y,
                      m_StartPoint.z + frames * m_Velocity.z};
    }

    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
}

// Expects a factory and an emitter, which it uses without testing; Init calls it only after
// checking both. The emission point is passed in as x, y, z, and hasOrder tells whether the
// emitter gave this particle a sample order.
void CParticleSpiral::AimAtSample(int index, float x, float y, float z, bool hasOrder) {
    CParticleSpiralFactory* f = Spiral();
    IEffectHost* host = GetHost();
    IEmitter2* emitter = Emitter();
    const int frameMs = host->GetFrameDurationMs();
    const float F = static_cast<float>(frameMs);
    const float T = static_cast<float>(m_Life);

    float u = 0, v = 0, w = 0;
    emitter->GetSampleSource(index, &u, &v, &w);
    m_ColorSourcePoint = m_EndPoint = {u, v, w};
    m_StartPoint = {x, y, z};

    const float Dx = u - x, Dy = v - y, Dz = w - z;
    const double L = std::sqrt(static_cast<double>(Dx * Dx + Dy * Dy + Dz * Dz));

    if (m_AttractMode == 0) {
        float r = host->GetRandomFloat();
        float s = (1.0f + f->m_SpeedVariation / 100.0f * r) * f->m_SpeedPerFrame * 0.01f;
        // A sample on the emission point gives no direction to throw along;
        // the centre stays where it is.
        const double inverse = L > 0 ? 1.0 / L : 0.0;
        // The throw from Init is discarded: the new one points from the emission point to the
        // sample, with its own random draw for the speed. Dividing by L makes the direction a unit
        // vector, so the distance does not affect the speed.
        m_Velocity = m_BaseVelocity = {static_cast<float>(Dx * inverse * s), static_cast<float>(Dy * inverse * s),
                                       static_cast<float>(Dz * inverse * s)};
        // The acceleration that lands the centre on the sample at the end of
        // the life; without a life or a frame length there is none to find.
        if (T > 0 && frameMs > 0) {
            // T * v / F is the distance the throw covers by itself: 1000 ms at 40 ms per frame and
            // 0.01 per frame make 0.25. Only the rest of the way to the sample goes into the
            // acceleration.
            const float T2 = T * T;
            m_Acceleration = {2.0f * (Dx - T * m_Velocity.x / F) * 1000.0f / T2,
                              2.0f * (Dy - T * m_Velocity.y / F) * 1000.0f / T2,
                              2.0f * (Dz - T * m_Velocity.z / F) * 1000.0f / T2};
        } else {
            m_Acceleration = {0, 0, 0};
        }
        // The base is replaced as well, so the gravity that Init put there no longer acts on this
        // particle, and "LK-GravityScale" scales the pull towards the sample instead.
        m_BaseAcceleration = m_Acceleration;
    }

    // The spiral closes after the life's whole frames; a life shorter than
    // one frame closes it in the first.
    int frames = frameMs > 0 ? m_Life / frameMs : 0;
    m_Radius = m_InitialRadius;
    // An initial radius of 0.1 over 25 frames gives -0.004 per frame, so Update's sum of 25 *
    // -0.004 + 0.1 reaches 0 as the life ends.
    m_RadiusGrowth = frames > 0 ? -m_InitialRadius / static_cast<float>(frames) : -m_InitialRadius;

    if (!hasOrder && L > 0) {
        const double Ex = x - u, Ey = y - v, Ez = z - w;
        // Rounding can push the ratio slightly past 1 in size, where acos gives NaN, hence the
        // clamp. With the emission point straight along +x from the sample, the x angle is 0 and
        // the other two are a quarter turn.
        auto angle = [L](double e) { return static_cast<float>(std::acos(std::clamp(e / L, -1.0, 1.0))); };
        m_RotateX = angle(Ex);
        m_RotateY = angle(Ey);
        m_RotateZ = angle(Ez);
    }
}

// With the new formula the centre is computed afresh from the age at each call; with the old one
// it is stepped, so the result depends on the calls before. The radius and the place on the circle
// come from the age in both cases.
void CParticleSpiral::Update() {
    CSpriteParticle::Update();
    CParticleSpiralFactory* f = Spiral();
    if (!f) return;
    IEffectHost* host = GetHost();

    if (m_AttractMode == 0) {
        // With keys on "LK-SpeedScale", ApplyOwnLifeTracks resets the velocity from its base and
        // drops the acceleration gathered so far, so the running sum is added back. Without keys
        // the velocity keeps its gains and needs one step's worth. The sum grows only after use:
        // at a constant 0.01, the third step adds 0.02.
        const SpiralPoint& add =
            Tracks::Count(f->FindTrack("LK-SpeedScale")) > 0 ? m_AccumulatedAcceleration : m_Acceleration;
        m_Velocity.x += add.x;
        m_Velocity.y += add.y;
        m_Velocity.z += add.z;
        m_AccumulatedAcceleration.x += m_Acceleration.x;
        m_AccumulatedAcceleration.y += m_Acceleration.y;
        m_AccumulatedAcceleration.z += m_Acceleration.z;
        m_Centre.x += m_Velocity.x;
        m_Centre.y += m_Velocity.y;
        m_Centre.z += m_Velocity.z;
        m_Angle += m_Spin;
    } else {
        // A life of 0 never ends: the centre stays at the curve's start.
        float t = m_Life > 0 ? static_cast<float>(m_Age) / static_cast<float>(m_Life) : 0.0f;
        const float Dx = m_EndPoint.x - m_StartPoint.x, Dy = m_EndPoint.y - m_StartPoint.y,
                    Dz = m_EndPoint.z - m_StartPoint.z;
        const float k = m_AttractionFactor;
        IEmitter2* emitter = Emitter();
        if (emitter && emitter->IsMaskDisplayMode()) {
            const float rest = 1.0f - t;
            // The centre starts at fraction k of the way to the sample and arrives at t = 1,
            // slowing down as it nears. With k = 0.2 and t = 0.5 it is 1 - 0.125 * 0.8 = 0.9 of
            // the way there.
            const float along = 1.0f - rest * rest * rest * (1.0f - k);
            m_Centre = {m_StartPoint.x + Dx * along, m_StartPoint.y + Dy * along, m_StartPoint.z + Dz * along};
        } else {
            const float t3 = t * t * t;
            m_Centre = {m_StartPoint.x - Dx * t3 * k, m_StartPoint.y - Dy * t3 * k, m_StartPoint.z - Dz * t3 * k};
        }
    }

    const int frameMs = host->GetFrameDurationMs();
    // The radius changes in steps, once per whole frame: an age of 90 ms at 40 ms per frame counts
    // as 2. Without a frame length it stays at its initial value.
    float wholeFrames = frameMs > 0 ? std::trunc(static_cast<float>(m_Age) / static_cast<float>(frameMs)) : 0.0f;
    m_Radius = wholeFrames * m_RadiusGrowth + m_InitialRadius;
    // A shrinking spiral can pass zero; a negative radius would put the sprite on the opposite
    // side and let the circle widen again.
    if (m_Radius < 0) m_Radius = 0;

    // At 40 ms per frame, a speed setting of 2 without variation makes m_AngularSpeed 0.08, so
    // 1000 ms of age turn the sprite by 0.251 radians.
    const float a = static_cast<float>(m_Age) * m_AngularSpeed / 1000.0f * 3.14159f + m_InitialAngle;
    const SpiralPoint& c = m_Centre;
    float px = static_cast<float>(c.x + m_Radius * std::cos(static_cast<double>(a)));
    float py = c.y;
    float pz = static_cast<float>(c.z + m_Radius * std::sin(static_cast<double>(a)));

    // The three turns act on offsets from the centre, each on the result of the one before.
    // Swapping them changes the final tilt, because such rotations do not commute. An angle of 0
    // leaves the offsets as they are and is skipped.
    if (m_RotateX != 0) {
        float b0 = py - c.y, b1 = pz - c.z;
        Rotate2D(&b0, &b1, m_RotateX);
        py = c.y + b0;
        pz = c.z + b1;
    }
    // This turn lies in the circle's original plane, so without an x rotation before it, it only
    // shifts the sprite along the circle.
    if (m_RotateY != 0) {
        float b0 = px - c.x, b1 = pz - c.z;
        Rotate2D(&b0, &b1, m_RotateY);
        px = c.x + b0;
        pz = c.z + b1;
    }
    if (m_RotateZ != 0) {
        float b0 = px - c.x, b1 = py - c.y;
        Rotate2D(&b0, &b1, m_RotateZ);
        px = c.x + b0;
        py = c.y + b1;
    }
    m_X = px;
    m_Y = py;
    m_Z = pz;
}

// Advances the centre by part of a frame: 20 ms at 40 ms per frame adds half the velocity. m_X,
// m_Y and m_Z are not touched; the next Update derives them. With the new formula the centre
// depends on age alone, so there is nothing to step. Without a factory there is no host to ask,
// and the 0 also keeps the division out.
void CParticleSpiral::Move(int elapsed) {
    int frameMs = m_pFactory ? GetHost()->GetFrameDurationMs() : 0;
    if (m_AttractMode == 0 && frameMs > 0) {
        float k = static_cast<float>(elapsed) / static_cast<float>(frameMs);
        m_Centre.x += m_Velocity.x * k;
        m_Centre.y += m_Velocity.y * k;
        m_Centre.z += m_Velocity.z * k;
    }
    m_Angle += m_Spin;
}

// A track that yields no value leaves its target alone, and value is read only after a successful
// evaluation. Speed, gravity and spin are scaled from their bases, whereas "LK-Angle" sets the
// rotation outright and so overrides what the spin has added up.
void CParticleSpiral::ApplyOwnLifeTracks(float u) {
    CParticleSpiralFactory* f = Spiral();
    float value = 0;
    if (Tracks::Evaluate(f->FindTrack("LK-SpeedScale"), u, &value))
        m_Velocity = {m_BaseVelocity.x * value, m_BaseVelocity.y * value, m_BaseVelocity.z * value};
    if (Tracks::Evaluate(f->FindTrack("LK-Angle"), u, &value)) m_Angle = value;
    if (Tracks::Evaluate(f->FindTrack("LK-GravityScale"), u, &value))
        m_Acceleration = {m_BaseAcceleration.x * value, m_BaseAcceleration.y * value,
                          m_BaseAcceleration.z * value};
    if (Tracks::Evaluate(f->FindTrack("LK-RadianScale"), u, &value)) m_Spin = m_BaseSpin * value;
}

IParticle* CParticleSpiral::Clone() {
    CParticleSpiral* copy = NewGuardedParticle<CParticleSpiral>(*this);
    if (copy) copy->TakeFactoryFade();
    return copy;
}

// ---- With the back-mask emitter, and drawing

void CParticleSpiral::InteractWithEmitter() {
    CSpriteParticle::InteractWithEmitter();
    CParticleSpiralFactory* f = Spiral();
    IEmitter2* emitter = Emitter();
    if (!f || !emitter) return;
    // Asked at every call, whatever the age.
    if (!emitter->IsDisturbMask() || m_ImageFromEmitter == 0) return;
    // Only the first tenth of a life that ends.
    if (m_Life <= 0) return;
    float t = static_cast<float>(m_Age) / static_cast<float>(m_Life);
    // The bound is exclusive: with a life of 2000 ms, an age of 199 still marks the mask and 200
    // does not.
    if (!(static_cast<double>(t) < 0.1)) return;

    // Pixels and size are set together, so a size is never passed without a buffer. If no usable
    // image is found, the emitter is still called, with null and 0 by 0.
    u8* pixels = nullptr;
    u32 width = 0, height = 0;
    CSpriteImageList& images = f->Images();
    if (images.Count() > 0) {
        CImageHolder* image = images.Entry(PickedEntry(images.Count())).rgbImage;
        u8* buffer = image ? image->GetBuffer() : nullptr;
        if (buffer && image->GetWidth() > 0 && image->GetHeight() > 0) {
            pixels = buffer;
            width = static_cast<u32>(image->GetWidth());
            height = static_cast<u32>(image->GetHeight());
        }
    }
    // The row length assumes four bytes per pixel. The position is the start point fixed in Init,
    // so the mark stays at the place of emission while the sprite moves on.
    emitter->DrawMaskImage(pixels, width, height, width * 4, m_StartPoint.x, m_StartPoint.y,
                           static_cast<u8>(f->m_AlignedCenter > 0 ? 1 : 0), m_Size);
}

bool CParticleSpiral::ShrinkForDepth(float* sx) {
    *sx = std::min(2.0f, *sx - m_Z / 50.0f);
    // The scale written above falls linearly with depth and is capped: from 1, a z of 10 gives
    // 0.8, while a z of -100 would give 3 and is held at 2.
    return true;
}

float CParticleSpiral::VerticalScale(int width, int height) {
    return FrameAspectFactor(GetHost(), width, height, 0);
}

void CParticleSpiral::ColorSprite(CImageHolder& sprite, const FrameRecord* frame) {
    if (m_ImageFromEmitter == 0 || !frame) return;
    // The source point is fixed at emission, either the sample or the emission point, so the
    // sprite carries the colours of that place along as it moves.
    TakeSourcePicture(*frame, sprite, m_ColorSourcePoint.x, m_ColorSourcePoint.y, m_AdjustColor);
}

void CParticleSpiral::FillDrawRecord(DrawRecord* record) {
    if (!record) return;
    CSpriteParticle::FillDrawRecord(record);
    // Added to a record the base has already filled, so the base call has to come first.
    if (m_ImageFromEmitter != 0 && m_pFactory) FillPictureRect(record, m_ColorSourcePoint.x, m_ColorSourcePoint.y);
}

void CParticleSpiral::GetSpriteInfo(int index, void* info) {
    GetSpriteCount();
    if (index == 0 && info) WriteSpriteInfo(info, m_ImageFromEmitter != 0 ? 2u : 0u);
}

CDialog* CParticleSpiralFactory::CreatePropertyDialog(CWnd* hostWindow) {
    // A failed allocation of the dialog gives null rather than an exception, so the caller has to
    // test the result.
    return new (std::nothrow) CDlgParticleSpiral(hostWindow, this, nullptr);
}
