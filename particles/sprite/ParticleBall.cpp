/*
 * Runs a kind of particle that flies out from an emitter, falls, spins and bounces off the lower
 * border of the frame or off edges in the picture behind it. On each update the factory first
 * brings its working values and its background edge map up to date and then runs the base update.
 * A particle copies the working values in Init and keeps base values beside the current ones, so
 * that tracks over its life scale from the start value. Positions are fractions of the frame with
 * y growing downwards, which is why the floor is at 1.
 */
#include "ParticleBall.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "BallEdgeMap.h"
#include "DlgParticleBall.h"
#include "HostFactors.h"
#include "ImageHolder.h"
#include "InterfaceGuard.h"
#include "Numbers.h"

using ZORImageUtility::CImageARGB;
using ZORImageUtility::CImageBase;

namespace {

// Called while the factory's base class is still being constructed, so it must not depend on any
// state of the factory.
SpriteKindOptions BallOptions() {
    SpriteKindOptions options;
    options.images.dynamicPaths = true;
    options.images.listEmptyPath = true;
    options.images.emptyResourceType = false;
    options.reloadOnOutputSize = false;
    options.resourceNeedsId = false;
    options.alphaBeforeMode = false;
    return options;
}

typedef CParticleBallFactory F;

}  // namespace

// The tables are static and hold pointers to members, not values, so one set built on the first
// call serves every factory. A row with two members keeps a set value and the working value that
// Init reads. The two order lists below refer to rows by name, so renaming a row means changing
// them as well.
const SettingsTable<F>& CParticleBallFactory::Settings() {
    // Rows in the order "ParticleAttribExt" is written (and read back).
    static const Setting<F> rows[] = {
        FloatPairSetting<F>("Size", &F::m_SizeSet, &F::m_Size, 3.0f).Flags(kSettingGetWorking),
        FloatPairSetting<F>("SizeVariation", &F::m_SizeVariationSet, &F::m_SizeVariation, 200.0f)
            .Flags(kSettingGetWorking),
        PerSecondSetting<F>("Speed", &F::m_Speed, &F::m_SpeedPerFrame, 5.0f),
        FloatPairSetting<F>("SpeedVariation", &F::m_SpeedVariationSet, &F::m_SpeedVariation, 100.0f)
            .Flags(kSettingGetWorking),
        PerSecondSetting<F>("Gravity", &F::m_Gravity, &F::m_GravityPerFrame, 0.0f),
        SwitchSetting<F>("AdditiveAlpha", &F::m_AdditiveAlpha, 0).Effect(kSpriteEffectAdditiveAlpha),
        SwitchSetting<F>("AlignedCenter", &F::m_AlignedCenter, 0),
        FloatSetting<F>("Bounce", &F::m_Bounce, 0.0f),
        FloatSetting<F>("BounceVar", &F::m_BounceVar, 0.0f).Flags(kSettingNoGet),
        PerSecondSetting<F>("RadianSpeed", &F::m_RadianSpeed, &F::m_RadianSpeedPerFrame, 2.0f),
        FloatPairSetting<F>("RadianSpeedVar", &F::m_RadianSpeedVarSet, &F::m_RadianSpeedVar, 0.0f)
            .Flags(kSettingGetWorking),
        SwitchSetting<F>("InteractiveWithBG", &F::m_InteractiveWithBG, 0),
        RawIntSetting<F>("EdgeType", &F::m_EdgeType, 0),
        FloatSetting<F>("FadeInEnd", &F::m_FadeInEnd, 0.2f).Fallback(0.2f),
        FloatSetting<F>("FadeOutStart", &F::m_FadeOutStart, 0.8f).Fallback(0.8f),
        FloatSetting<F>("Angle", &F::m_Angle, 0.0f).Effect(kSpriteEffectAngle),
        SwitchSetting<F>("GetImageFromEmitter", &F::m_GetImageFromEmitter, 0)
            .Flags(kSettingNoGet | kSettingNoDefault | kSettingFirstByte),
    };
    static const char* const applyOrder[] = {
        "Size",    "SizeVariation",  "Speed",     "SpeedVariation", "Gravity",           "AdditiveAlpha",
        "AlignedCenter", "Bounce",   "BounceVar", "RadianSpeed",    "RadianSpeedVar",    "InteractiveWithBG",
        "EdgeType", "FadeInEnd",     "FadeOutStart", "Angle",       "GetImageFromEmitter",
    };
    // GetImageFromEmitter is the one row left out, matching its kSettingNoDefault flag; the
    // constructor sets that member itself.
    static const char* const defaultOrder[] = {
        "Speed",  "SpeedVariation", "Size",        "SizeVariation",  "AlignedCenter",     "AdditiveAlpha",
        "Gravity", "Bounce",        "BounceVar",   "RadianSpeed",    "RadianSpeedVar",    "InteractiveWithBG",
        "EdgeType", "FadeInEnd",    "FadeOutStart", "Angle",
    };
    static const SettingsTable<F> table(rows, applyOrder, defaultOrder);
    return table;
}

// The names are also the keys for FindTrack in the methods below and in Timeline, so a renamed
// track must be changed in all of them.
const TrackTable<F>& CParticleBallFactory::Tracks() {
    // In the order the tracks are saved.
    static const TrackSlot<F> slots[] = {
        Float4Track<F>("LK-Color", &F::m_ColorTrack),
        FloatTrack<F>("LK-SizeScale", &F::m_SizeScaleTrack),
        FloatTrack<F>("TK-SizeScale", &F::m_SizeScaleTimeTrack),
        FloatTrack<F>("TK-SizeVariationScale", &F::m_SizeVariationScaleTrack),
        FloatTrack<F>("LK-SpeedScale", &F::m_SpeedScaleTrack),
        FloatTrack<F>("TK-SpeedVariationScale", &F::m_SpeedVariationScaleTrack),
        FloatTrack<F>("LK-GravityScale", &F::m_GravityScaleTrack),
        FloatTrack<F>("LK-RadianScale", &F::m_RadianScaleTrack),
        FloatTrack<F>("LK-RadianVariationScale", &F::m_RadianVariationScaleTrack),
        FloatTrack<F>("TK-MaxCountScale", &F::m_MaxCountScaleTrack),
        FloatTrack<F>("TK-LifeScale", &F::m_LifeScaleTrack),
        FloatTrack<F>("TK-LifeVariationScale", &F::m_LifeVariationScaleTrack),
        FloatTrack<F>("TK-EmitInterval", &F::m_EmitIntervalTrack),
        FloatTrack<F>("LK-Angle", &F::m_AngleTrack),
    };
    static const TrackTable<F> table(slots);
    return table;
}

// Rows with two members tie a track to a set value and a working value. Init reads the working
// ones, so a change over time reaches particles that start later and not those already flying.
const SpriteTimeline<F>& CParticleBallFactory::Timeline() {
    // "LK-RadianVariationScale" runs over the effect's timeline too; the
    // particles never evaluate it.
    static const SpriteTimelineRow<F> rows[] = {
        {"TK-EmitInterval", nullptr, nullptr},
        {"TK-MaxCountScale", nullptr, nullptr},
        {"TK-LifeScale", nullptr, nullptr},
        {"TK-SpeedVariationScale", &F::m_SpeedVariationSet, &F::m_SpeedVariation},
        {"TK-SizeScale", &F::m_SizeSet, &F::m_Size},
        {"TK-SizeVariationScale", &F::m_SizeVariationSet, &F::m_SizeVariation},
        {"TK-LifeVariationScale", nullptr, nullptr},
        {"LK-RadianVariationScale", &F::m_RadianSpeedVarSet, &F::m_RadianSpeedVar},
    };
    static const SpriteTimeline<F> timeline(rows);
    return timeline;
}

CParticleBallFactory::CParticleBallFactory(const char* id, IEffectHost* host)
    : CSpriteFactoryOf<F>(id, GetClassTypeName(), host, BallOptions()), m_SizeScaleTimeTrack(0, this),
      m_SpeedScaleTrack(0, this), m_EmitIntervalTrack(0, this), m_GravityScaleTrack(0, this),
      m_RadianScaleTrack(0, this), m_RadianVariationScaleTrack(0, this), m_MaxCountScaleTrack(0, this),
      m_LifeScaleTrack(0, this), m_LifeVariationScaleTrack(0, this), m_SpeedVariationScaleTrack(0, this),
      m_SizeVariationScaleTrack(0, this), m_AngleTrack(0, this) {
    PutDefaults();
    // Set by hand because the list of defaults does not hold this setting.
    m_GetImageFromEmitter = 0;
    m_GrabInterval = 3;
    // Below any valid time, so that a grab at time 0 already counts as later than the last one.
    m_LastGrabTime = -1;
}

// The edge map's pixels are copied (an owning image copies deeply).
CParticleBallFactory::CParticleBallFactory(const CParticleBallFactory& other) = default;

// The order matters: the timeline and the grab come first, so that whatever the base update runs
// sees the values and the edge map of this time.
void CParticleBallFactory::Update(int time) {
    ApplyTimeline(time);
    GrabBackground(time);
    CParticleFactory::Update(time);
}

void CParticleBallFactory::GrabBackground(int time) {
    if (m_InteractiveWithBG == 0 || !m_host->IsBackgroundInteractive()) return;
    BallEdgeMap::Grab(m_host, m_EdgeMap, time, m_GrabInterval, &m_LastGrabTime, m_EdgeType);
}

// Overwrites the given image with its edge map; like every call of Build it leaves images alone
// whose rows are not packed.
void CParticleBallFactory::BuildEdgeMap(CImageBase& image) {
    BallEdgeMap::Build(image.GetBuffer(), image.GetWidth(), image.GetHeight(), image.GetPitch(), m_EdgeType,
                       m_host->GetSimdLevel() >= 3);
}

bool CParticleBallFactory::IsEdgeAt(float x, float y) const { return BallEdgeMap::IsEdgeAt(m_EdgeMap, x, y); }

// True when a lone particle can neither move, turn nor change size. The variations of speed and
// spin need no test because they only multiply values that are 0 here. TK-MaxCountScale is in the
// list because it concerns the count the first test relies on. The colour track is not looked at,
// so the colour may still change.
bool CParticleBallFactory::IsSingleStaticParticle() {
    if (m_ParticleMaxCount != 1) return false;
    if (m_SizeVariation != 0 || m_RadianSpeed != 0 || m_Speed != 0 || m_Gravity != 0 || m_Bounce != 0) return false;
    static const char* const tracks[] = {
        "LK-SpeedScale", "LK-SizeScale",     "TK-SizeScale",           "LK-Angle",
        "LK-GravityScale", "LK-RadianScale", "LK-RadianVariationScale", "TK-MaxCountScale",
        "TK-SpeedVariationScale", "TK-SizeVariationScale",
    };
    for (const char* name : tracks)
        if (Tracks::Count(FindTrack(name)) > 0) return false;
    return true;
}

// No keys at all, one key and two keys all count as simple.
bool CParticleBallFactory::IsSizeTrackSimple() { return Tracks::Count(FindTrack("LK-SizeScale")) < 3; }

IParticle* CParticleBallFactory::CreateParticle() { return NewGuardedParticle<CParticleBall>(this); }

IParticleFactory2* MakeParticleBallFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleBallFactory>(id, host);
}

CParticleBall::CParticleBall(CParticleBallFactory* factory) : CSpriteParticle(factory) {}

CParticleBallFactory* CParticleBall::Ball() const { return static_cast<CParticleBallFactory*>(m_pFactory); }

// Draws its random values in a fixed order: size, speed, life, spin, image, bounce. Moving a draw
// changes what all later ones get from the same random sequence. Without an emitter the particle
// starts at 0, 0, 0 with no velocity, and gravity alone moves it.
void CParticleBall::Init(int /*time*/, int index) {
    CParticleBallFactory* f = Ball();
    IEffectHost* host = GetHost();
    IEmitter2* emitter = f->GetEmitterPtr();
    m_PictureFromEmitter = f->m_GetImageFromEmitter;
    // The switch alone is not enough: the emitter must also have its own particle count, otherwise
    // the normal images are used.
    if (m_PictureFromEmitter) m_PictureFromEmitter = emitter && emitter->HasOwnParticleCount() ? 1 : 0;
    float dx = 0, dy = 0, dz = 0;
    m_X = m_Y = m_Z = 0;
    if (emitter) {
        emitter->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
        emitter->GetEmitDirection(index, &dx, &dy, &dz, nullptr);
    }
    m_ZOrder = f->m_ZOrder;

    float r1 = host->GetRandomFloat();
    // Size is a percentage of the frame: size 3, variation 200 and a random value of 0.5 give 0.03
    // x (1 + 2 x 0.5) = 0.06.
    m_Size = f->m_Size * 0.01f * (1.0f + f->m_SizeVariation / 100.0f * r1);
    m_BaseSize = m_Size;
    float r2 = host->GetRandomFloat();
    float speed = 1.0f + f->m_SpeedVariation / 100.0f * r2;
    const float direction[3] = {dx, dy, dz};
    for (int k = 0; k < 3; ++k) {
        m_Velocity[k] = direction[k] * f->m_SpeedPerFrame * 0.01f * speed;
        // Kept unchanged from here on, since LK-SpeedScale rebuilds the velocity from it each
        // time.
        m_InitialVelocity[k] = m_Velocity[k];
        m_Acceleration[k] = 0;
    }
    m_Acceleration[1] = f->m_GravityPerFrame * 0.01f;
    std::memcpy(m_BaseAcceleration, m_Acceleration, sizeof m_Acceleration);
    m_Life = DrawLife();  // r3
    for (u8& c : m_Color) c = 255;
    m_Angle = f->m_Angle;
    float r4 = host->GetRandomFloat();
    m_SpinSpeed = (1.0f + f->m_RadianSpeedVar / 100.0f * r4) * f->m_RadianSpeedPerFrame;
    m_BaseSpinSpeed = m_SpinSpeed;
    m_ImagePick = DrawImagePick();  // r5
    for (float& g : m_AccumulatedGravity) g = 0;
    m_GravitySinceBounce = 0;
    m_BounceCount = 0;
    float r6 = host->GetRandomFloat();
    // A random value of 0.5 gives m_Bounce itself; with m_Bounce 0.5 and a variation of 20, a
    // value of 1 gives (0.5 x 0.2 + 1) x 0.5 = 0.55. FloorBounce uses this factor, while the
    // bounce off the edge map and the one in ApplyOwnLifeTracks use plain m_Bounce.
    m_BounceFactor = ((r6 - 0.5f) * f->m_BounceVar * 0.01f + 1.0f) * f->m_Bounce;
    AcquireImageHandle();
    // The picture taken from the source frame is the one at the starting place, however far the
    // particle has flown since.
    m_StartX = m_X;
    m_StartY = m_Y;
    m_StartZ = m_Z;
    // Comes last because the tracks scale the base values stored above; the particle then has its
    // track values from the beginning.
    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
}

// One step: change the velocity, move, then test the floor. The floor test must follow the move,
// because it is the new position that may lie past the border.
void CParticleBall::Update() {
    CSpriteParticle::Update();
    CParticleBallFactory* f = Ball();
    if (!f) return;
    // The edge map covers just the frame, and only a particle that is not rising can hit an edge.
    // After a bounce the velocity points upwards, so the same edge does not turn it around again
    // on the next step.
    if (f->m_InteractiveWithBG != 0 && GetHost()->IsBackgroundInteractive() && m_X >= 0 && m_X <= 1 && m_Y >= 0 &&
        m_Y <= 1 && m_Velocity[1] >= 0) {
        // A fall of 0.02 per step with m_Bounce 0.5 becomes a rise of 0.01.
        if (f->IsEdgeAt(m_X, m_Y) && f->m_Bounce != 0) m_Velocity[1] = -f->m_Bounce * m_Velocity[1];
        for (int k = 0; k < 3; ++k) m_Velocity[k] += m_Acceleration[k];
    } else {
        bool speedTrack = Tracks::Count(f->FindTrack("LK-SpeedScale")) > 0;
        // A speed track rebuilds the velocity from the initial one and so loses the gravity added
        // before; the sum gathered so far is therefore added instead. As the sum grows only after
        // this use, an acceleration of 0.01 adds 0, 0.01, 0.02 on the first three steps.
        for (int k = 0; k < 3; ++k) m_Velocity[k] += speedTrack ? m_AccumulatedGravity[k] : m_Acceleration[k];
        m_GravitySinceBounce += m_Acceleration[1];
        for (int k = 0; k < 3; ++k) m_AccumulatedGravity[k] += m_Acceleration[k];
    }
    m_X += m_Velocity[0];
    m_Y += m_Velocity[1];
    m_Z += m_Velocity[2];
    FloorBounce();
    m_Angle += m_SpinSpeed;
}

// Turns a falling particle around at the lower border. One that is already rising is left alone,
// even below the border, so it is not sent down again.
void CParticleBall::FloorBounce() {
    if (Ball()->m_Bounce == 0 || !(m_Y >= 1) || !(m_Velocity[1] > 0)) return;
    ++m_BounceCount;
    m_Y = 1;
    // Read before the reset, because the new gravity sum below still needs it.
    float g = m_GravitySinceBounce;
    m_GravitySinceBounce = 0;
    float b = m_BounceFactor;
    m_Velocity[1] = -b * m_Velocity[1];
    // The gravity gathered since the last bounce is scaled by b and turned; the older part is only
    // turned. On a first bounce with g and the sum both 0.1 and b = 0.5 this gives -0.05.
    m_AccumulatedGravity[1] = -(b * g + (m_AccumulatedGravity[1] - g));
}

// Moves along the current velocity by a share of a step without adding gravity: 20 ms at 40 ms per
// frame is half a step.
void CParticleBall::Move(int elapsed) {
    m_Angle += m_SpinSpeed;
    int frameMs = GetHost()->GetFrameDurationMs();
    if (frameMs <= 0) return;  // no frame length to count steps in
    float k = static_cast<float>(elapsed) / static_cast<float>(frameMs);
    m_X += m_Velocity[0] * k;
    m_Y += m_Velocity[1] * k;
    m_Z += m_Velocity[2] * k;
    // Only holds the particle at the border. The velocity still points down, so the bounce itself
    // is left to FloorBounce in the next Update.
    if (Ball()->m_Bounce != 0 && m_Y >= 1 && m_Velocity[1] > 0) m_Y = 1;
}

// Each track multiplies a value saved in Init and not the current one, so repeated calls do not
// compound. Where a track gives no value, the field stays as it is. LK-Angle replaces the angle,
// including what the spin has added.
void CParticleBall::ApplyOwnLifeTracks(float u) {
    CParticleBallFactory* f = Ball();
    float value = 0;
    if (Tracks::Evaluate(f->FindTrack("LK-SpeedScale"), u, &value)) {
        for (int k = 0; k < 3; ++k) m_Velocity[k] = m_InitialVelocity[k] * value;
        if (m_BounceCount > 0) {
            // vy x Bounce^n, one product at a time as the bounces came; a
            // negative Bounce gives the same products of |Bounce| with the sign
            // of the count, so the walk can stop once nothing can change.
            float bounce = f->m_Bounce;
            float vy = m_Velocity[1];
            // An odd number of bounces points the other way: 0.08 at m_Bounce 0.5 becomes -0.04
            // after one bounce and 0.02 after two.
            if (m_BounceCount % 2 == 1) vy = -vy;
            bool flip = bounce < 0 && m_BounceCount % 2 == 1;
            float magnitude = std::fabs(bounce);
            // A magnitude of 1 changes nothing, so the walk over the bounces is skipped however
            // many there are.
            if (magnitude != 1.0f) {
                for (i32 n = 0; n < m_BounceCount; ++n) {
                    if (vy == 0 || std::isinf(vy) || std::isnan(vy)) break;
                    vy *= magnitude;
                }
            }
            m_Velocity[1] = flip ? -vy : vy;
        }
    }
    if (Tracks::Evaluate(f->FindTrack("LK-GravityScale"), u, &value))
        for (int k = 0; k < 3; ++k) m_Acceleration[k] = m_BaseAcceleration[k] * value;
    if (Tracks::Evaluate(f->FindTrack("LK-RadianScale"), u, &value)) m_SpinSpeed = m_BaseSpinSpeed * value;
    if (Tracks::Evaluate(f->FindTrack("LK-Angle"), u, &value)) m_Angle = value;
}

// The longer side of the image gets the size and the other follows its proportions; the aspect
// factor corrects the height alone. A 200 x 100 image at size 0.1 and factor 1 becomes 0.1 x 0.05.
// Sizes above 2 are cut to 2.
void CParticleBall::SpriteGeometry(float iw, float ih, float /*W*/, float /*H*/, float* sx, float* sy, float* cx,
                                   float* cy) {
    float s = std::min(m_Size, 2.0f);
    float a = AspectFactor(GetHost(), 1);
    if (iw > ih) {
        *sx = s;
        *sy = a * ih * s / iw;
    } else {
        *sx = iw * s / ih;
        *sy = s * a;
    }
    // Without centring, the position is the upper left corner, so the centre lies half a sprite
    // further right and down.
    if (SpriteFactory()->m_AlignedCenter == 0) {
        *cx = m_X + *sx / 2.0f;
        *cy = m_Y + *sy / 2.0f;
    } else {
        *cx = m_X;
        *cy = m_Y;
    }
}

void CParticleBall::ColorSprite(CImageHolder& sprite, const FrameRecord* frame) {
    // Without a source frame the sprite keeps its own picture.
    if (m_PictureFromEmitter && frame) TakeSourcePicture(*frame, sprite, m_StartX, m_StartY, 0);
}

void CParticleBall::FillDrawRecord(DrawRecord* record) {
    if (!record) return;
    CSpriteParticle::FillDrawRecord(record);
    // Added after the base has filled the record, and for the same starting place that ColorSprite
    // uses, so both ways of drawing refer to one spot.
    if (m_PictureFromEmitter && m_pFactory) FillPictureRect(record, m_StartX, m_StartY);
}

void CParticleBall::GetSpriteInfo(int index, void* info) {
    // Writes nothing for an index other than 0. The kind is 2 with a picture from the source frame
    // and 0 without.
    if (index == 0 && info) WriteSpriteInfo(info, m_PictureFromEmitter ? 2u : 0u);
}

// The copy can be null, so callers have to test it.
IParticle* CParticleBall::Clone() {
    CParticleBall* copy = NewGuardedParticle<CParticleBall>(*this);
    if (copy) copy->TakeFactoryFade();
    return copy;
}

CDialog* CParticleBallFactory::CreatePropertyDialog(CWnd* hostWindow) {
    // Answers null when there is no memory for the dialog.
    return new (std::nothrow) CDlgParticleBall(hostWindow, this, nullptr);
}
