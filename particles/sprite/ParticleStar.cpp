/*
 * Draws sprites that stay in place and twinkle: they fade in, hold, fade out and come back with
 * another image. The factory holds settings, tracks and a cache of scaled images; a particle draws
 * its own timings and spin from it in Init. Update then turns the sprite and steps the twinkle,
 * whose fraction becomes the opacity when RenderToFrame draws. SpriteRect turns position and size
 * into pixels for both RenderToFrame and FillDrawRecord, including the full-frame modes. A scaled
 * image taken from the cache must be released with the key it was fetched under.
 */
#include "ParticleStar.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "DlgParticleStar.h"
#include "HostFactors.h"
#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "ImageHolder.h"
#include "InterfaceGuard.h"
#include "Numbers.h"
#include "ScaledCopy.h"
#include "WideString.h"

namespace {

// Kind-specific effects start at kSpriteEffectKind, so this id does not clash with the shared ones
// that OnSettingEffect passes to the base class.
enum : u16 {
    kStarEffectBrightTime = kSpriteEffectKind,
};

SpriteKindOptions StarOptions() {
    SpriteKindOptions options;
    options.images.dynamicPaths = true;
    options.images.listEmptyPath = true;
    options.images.emptyResourceType = false;
    options.reloadOnOutputSize = true;
    options.resourceNeedsId = true;
    options.alphaBeforeMode = false;
    return options;
}

typedef CParticleStarFactory F;

bool HasKeys(CParticleStarFactory* f, const char* track) { return Tracks::Count(f->FindTrack(track)) > 0; }

}  // namespace

const SettingsTable<F>& CParticleStarFactory::Settings() {
    // Rows in the order "ParticleAttribExt" is written.
    static const Setting<F> rows[] = {
        FloatSetting<F>("Angle", &F::m_Angle, 0.0f).Effect(kSpriteEffectAngle),
        FloatSetting<F>("AngleVariation", &F::m_AngleVariation, 0.0f),
        FloatPairSetting<F>("Size", &F::m_SizeSet, &F::m_Size, 15.0f).Flags(kSettingGetWorking),
        FloatPairSetting<F>("SizeVariation", &F::m_SizeVariationSet, &F::m_SizeVariation, 0.0f)
            .Flags(kSettingGetWorking),
        SwitchSetting<F>("FullFrame", &F::m_FullFrame, 0).Flags(kSettingNoDefault),
        MsFramesSetting<F>("FadeTime", &F::m_FadeTime, &F::m_FadeFrames, 1000.0f),
        FloatSetting<F>("FadeTimeVariation", &F::m_FadeTimeVariation, 0.0f),
        MsFramesSetting<F>("BrightTime", &F::m_BrightTime, &F::m_BrightFrames, 1000.0f).Effect(kStarEffectBrightTime),
        FloatSetting<F>("BrightTimeVariation", &F::m_BrightTimeVariation, 0.0f),
        PerSecondSetting<F>("RadianSpeed", &F::m_RadianSpeed, &F::m_RadianSpeedPerFrame, 0.0f),
        FloatPairSetting<F>("RadianSpeedVar", &F::m_RadianSpeedVarSet, &F::m_RadianSpeedVar, 0.0f)
            .Flags(kSettingGetWorking),
        SwitchSetting<F>("AlignedCenter", &F::m_AlignedCenter, 1),
        SwitchSetting<F>("AttachedEmitter", &F::m_AttachedEmitter, 0),
        SwitchSetting<F>("RandomImage", &F::m_RandomImage, 0),
        RawIntSetting<F>("FullFrameStrechMode", &F::m_FullFrameStrechMode, 0),
        RawIntSetting<F>("CountDown", &F::m_CountDown, 0),
    };
    static const char* const applyOrder[] = {
        "Angle",      "AngleVariation", "Size",           "SizeVariation",   "FadeTime",   "FadeTimeVariation",
        "BrightTime", "BrightTimeVariation", "RadianSpeed", "RadianSpeedVar", "FullFrame",  "AlignedCenter",
        "AttachedEmitter", "RandomImage", "CountDown",   "FullFrameStrechMode",
    };
    // "FullFrame" is absent here, in step with the kSettingNoDefault flag on its row, while the
    // apply order above does contain it. A new setting needs its name in both lists unless it
    // carries that flag.
    static const char* const defaultOrder[] = {
        "Angle",       "AngleVariation", "Size",          "SizeVariation",   "FadeTime",
        "BrightTime",  "FadeTimeVariation", "BrightTimeVariation", "RadianSpeed", "RadianSpeedVar",
        "AlignedCenter", "AttachedEmitter", "RandomImage", "FullFrameStrechMode", "CountDown",
    };
    static const SettingsTable<F> table(rows, applyOrder, defaultOrder);
    return table;
}

const TrackTable<F>& CParticleStarFactory::Tracks() {
    // In the order the tracks are saved and loaded.
    static const TrackSlot<F> slots[] = {
        Float4Track<F>("LK-Color", &F::m_ColorTrack),
        FloatTrack<F>("LK-SizeScale", &F::m_SizeScaleTrack),
        FloatTrack<F>("TK-SizeScale", &F::m_SizeScaleTimeTrack),
        FloatTrack<F>("TK-SizeVariationScale", &F::m_SizeVariationScaleTrack),
        FloatTrack<F>("LK-Angle", &F::m_AngleTrack),
        Float2Track<F>("LK-Position", &F::m_PositionTrack),
        FloatTrack<F>("TK-EmitInterval", &F::m_EmitIntervalTrack),
        FloatTrack<F>("LK-RadianScale", &F::m_RadianScaleTrack),
        FloatTrack<F>("LK-RadianVariationScale", &F::m_RadianVariationScaleTrack),
        FloatTrack<F>("TK-MaxCountScale", &F::m_MaxCountScaleTrack),
        FloatTrack<F>("TK-LifeScale", &F::m_LifeScaleTrack),
        FloatTrack<F>("TK-LifeVariationScale", &F::m_LifeVariationScaleTrack),
        FloatTrack<F>("LK-BrightTimeScale", &F::m_BrightTimeScaleTrack),
    };
    static const TrackTable<F> table(slots);
    return table;
}

// "LK-RadianVariationScale" is listed here despite its prefix: it scales the factory's spin
// variation, which a star reads once in Init. That is why ApplyOwnLifeTracks does not evaluate it.
const SpriteTimeline<F>& CParticleStarFactory::Timeline() {
    static const SpriteTimelineRow<F> rows[] = {
        {"TK-EmitInterval", nullptr, nullptr},
        {"TK-MaxCountScale", nullptr, nullptr},
        {"TK-LifeScale", nullptr, nullptr},
        {"TK-SizeScale", &F::m_SizeSet, &F::m_Size},
        {"TK-SizeVariationScale", &F::m_SizeVariationSet, &F::m_SizeVariation},
        {"TK-LifeVariationScale", nullptr, nullptr},
        {"LK-RadianVariationScale", &F::m_RadianSpeedVarSet, &F::m_RadianSpeedVar},
    };
    static const SpriteTimeline<F> timeline(rows);
    return timeline;
}

CParticleStarFactory::CParticleStarFactory(const char* id, IEffectHost* host)
    : CSpriteFactoryOf<F>(id, GetClassTypeName(), host, StarOptions()), m_PositionTrack(0, this),
      m_AngleTrack(0, this), m_RadianScaleTrack(0, this), m_BrightTimeScaleTrack(0, this),
      m_RadianVariationScaleTrack(0, this), m_EmitIntervalTrack(0, this), m_MaxCountScaleTrack(0, this),
      m_LifeScaleTrack(0, this), m_LifeVariationScaleTrack(0, this), m_SizeScaleTimeTrack(0, this),
      m_SizeVariationScaleTrack(0, this) {
    // The count of 1 is set after the defaults so that they cannot replace it. A new star factory
    // therefore shows a single sprite.
    PutDefaults();
    float one = 1.0f;
    SetValue("ParticleMaxCount", &one);
    StoreOutputSize();
}

CParticleStarFactory::CParticleStarFactory(const CParticleStarFactory& other) = default;

// The lock covers just the copying, while the source's fields are being read, and is released
// before the copy is completed. The tracks were built with the source as their owner, hence
// AdoptTracks. The particle count is reset because the copy has made no particles yet.
IParticleFactory2* CParticleStarFactory::Clone() {
    CParticleStarFactory* copy = nullptr;
    {
        ScopedCritSec hold(StaticInfoLock());
        copy = NewGuardedFactory<CParticleStarFactory>(*this);
    }
    if (!copy) return nullptr;
    copy->AdoptTracks();
    copy->SetParticleCount(0);
    return copy;
}

// Reached through the effect id attached to the "BrightTime" row, after the time has been turned
// into frames. A time of 0.5 ms becomes 0 ms and 0 frames; 5 ms that came out as 0 frames becomes
// 1 frame.
void CParticleStarFactory::OnSettingEffect(u16 effect) {
    if (effect == kStarEffectBrightTime) {
        // Below a millisecond the star never holds its brightness; otherwise
        // it holds it for at least one frame.
        if (m_BrightTime < 1) {
            m_BrightTime = 0;
            m_BrightFrames = 0;
        } else if (m_BrightFrames < 1) {
            m_BrightFrames = 1;
        }
        return;
    }
    CSpriteFactory::OnSettingEffect(effect);
}

// A new star factory passes the value tests, with one particle and no variation or spin, so the
// answer then rests on whether one of the listed tracks has keys.
bool CParticleStarFactory::IsSingleStaticParticle() {
    if (m_ParticleMaxCount != 1) return false;
    if (m_SizeVariation != 0 || m_AngleVariation != 0 || m_RadianSpeed != 0) return false;
    static const char* const tracks[] = {"LK-SizeScale",     "TK-SizeScale",           "LK-Angle",
                                         "LK-RadianScale",   "LK-RadianVariationScale", "TK-MaxCountScale",
                                         "TK-SizeVariationScale"};
    for (const char* name : tracks)
        if (HasKeys(this, name)) return false;
    return true;
}

IParticle* CParticleStarFactory::CreateParticle() { return NewGuardedParticle<CParticleStar>(this); }

// Gives the color image mode of the image at that position, or 0 when the index is out of range.
int CParticleStarFactory::OptionValue(int index) {
    if (index < 0 || index >= m_Images.Count()) return 0;
    return static_cast<int>(m_Images.Entry(index).colorImageMode);
}

// Builds a key from everything that makes one scaled copy differ from another: source, size,
// alpha, view and pixel format. Leaving one out would let two different pictures share an entry.
// After a non-null result the caller owes a ReleaseScaledImage with the same key. A null entry or
// key returns null before the key is written.
CImageHolder* CParticleStarFactory::GetScaledImage(StarImageEntry* entry, int width, int height, u8 alpha,
                                                   std::string* key) {
    if (!entry || !key) return nullptr;
    // Resource images have no path: their type and id tell them apart. The
    // bars cannot appear in a file path.
    std::string name;
    // A resource holds one image, loaded as the plain view.
    int view = 3;
    // The entry is found by address, so it must be an element of this factory's own list; a copy
    // of one would not be recognized. A resource of type "PNG" with id 101 gets the name
    // "|PNG|101|".
    for (int k = 0; k < m_Images.Count(); ++k) {
        if (&m_Images.Entry(k) != entry) continue;
        if (entry->rgbPath.empty() && !m_Images.EntryResourceType(k).empty())
            name = "|" + m_Images.EntryResourceType(k) + "|" + std::to_string(m_Images.EntryResourceId(k)) + "|";
        break;
    }
    // Still empty means the image comes from a file path, or that it has neither path nor resource
    // type. The view then depends on the path and the color mode.
    if (name.empty()) {
        name = WideToUtf8String(entry->rgbPath.c_str());
        view = CSpriteImageList::ViewFor(entry->rgbPath.c_str(), entry->colorImageMode);
    }
    const int format = entry->rgbImage ? entry->rgbImage->GetFormat() : 0;
    *key = CStarSpriteCache::MakeKey(name, width, height, alpha) + ScaledCopyKeyTail(view, format);
    return m_Cache.Get(*key, entry->rgbImage, width, height);
}

void CParticleStarFactory::ReleaseScaledImage(const std::string& key) { m_Cache.Release(key); }

IParticleFactory2* MakeParticleStarFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleStarFactory>(id, host);
}

CParticleStar::CParticleStar(CParticleStarFactory* factory) : CSpriteParticle(factory) {}

CParticleStarFactory* CParticleStar::Star() const { return static_cast<CParticleStarFactory*>(m_pFactory); }

// Takes random numbers in a fixed order, and each variation is a percentage: 40 fade frames with a
// variation of 50 and r = 0.5 become 40 * 1.25 = 50. Moving a draw would give the same random
// sequence a different meaning. Without a factory the star keeps its initial state.
void CParticleStar::Init(int time, int index) {
    CParticleStarFactory* f = Star();
    if (!f) return;
    IEffectHost* host = GetHost();
    IEmitter2* emitter = f->GetEmitterPtr();
    if (emitter) {
        float dx = 0, dy = 0, dz = 0;
        emitter->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
        emitter->GetEmitDirection(index, &dx, &dy, &dz, nullptr);
    }
    // Kept as the origin for "LK-Position", whose keys are offsets and not positions.
    m_StartX = m_X;
    m_StartY = m_Y;
    m_StartZ = m_Z;
    // The fade counter below starts at the full count, so the star begins dark: 1 - 50 / 50 = 0.
    m_TwinkleState = kFadeIn;
    m_ZOrder = f->m_ZOrder;

    float r = host->GetRandomFloat();
    m_Size = (1.0f + f->m_SizeVariation / 100.0f * r) * f->m_Size * 0.01f;
    m_Life = DrawLife();
    r = host->GetRandomFloat();
    // Frame counts below 0 count as 0, so that counting them down never
    // runs below the integer range.
    m_FadeFrames = m_FadeCounter =
        std::max(0, FloatToInt((1.0f + f->m_FadeTimeVariation / 100.0f * r) * static_cast<float>(f->m_FadeFrames)));
    r = host->GetRandomFloat();
    m_BrightFrames = m_BrightCounter = std::max(
        0, FloatToInt((1.0f + f->m_BrightTimeVariation / 100.0f * r) * static_cast<float>(f->m_BrightFrames)));
    r = host->GetRandomFloat();
    // The variation multiplies the angle, so an angle of 0 stays 0 whatever the draw.
    m_Angle = (1.0f + f->m_AngleVariation / 100.0f * r) * f->m_Angle;
    r = host->GetRandomFloat();
    m_RadianSpeed = (1.0f + f->m_RadianSpeedVar / 100.0f * r) * f->m_RadianSpeedPerFrame;
    // Without random images a star starts at pick 0 and Twinkle moves it on by one per cycle.
    m_ImagePick = f->m_RandomImage ? DrawImagePick() : 0;

    // The drawn values are saved before the life tracks run. Tracks scale these bases; scaling the
    // current values instead would compound from frame to frame.
    m_BaseSize = m_Size;
    m_BaseBrightFrames = m_BrightFrames;
    m_BaseRadianSpeed = m_RadianSpeed;
    for (u8& c : m_Color) c = 255;
    // The handle names this first image for the particle's whole life.
    AcquireImageHandle();
    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
    (void)time;
}

// An attached star takes the emitter's position after the base class has updated, so the emitter
// wins over a position written there. x and y are taken together or not at all, which avoids a mix
// of old and new coordinates.
void CParticleStar::Update() {
    CSpriteParticle::Update();
    CParticleStarFactory* f = Star();
    if (f && f->m_AttachedEmitter) {
        if (IEmitter2* emitter = f->GetEmitterPtr()) {
            float x = 0, y = 0;
            // Both are asked for, whatever the first answers.
            const BOOL hasX = emitter->GetValue("CurrentPosX", &x, sizeof x);
            const BOOL hasY = emitter->GetValue("CurrentPosY", &y, sizeof y);
            if (hasX && hasY) {
                m_X = x;
                m_Y = y;
            }
        }
    }
    m_Angle += m_RadianSpeed;
    // With both counts at 0 the state machine stands still, and TwinkleFactor reports full
    // brightness.
    if (m_BrightFrames <= 0 && m_FadeFrames <= 0) return;  // no twinkle
    Twinkle();
}

// Runs one step per Update. With 4 fade frames and 3 bright frames a cycle lasts 4 + 3 + 4 = 11
// updates. On entering a state its counter is loaded from the frame count, so a count changed by
// "LK-BrightTimeScale" sets the length of the next bright phase, not of the current one.
void CParticleStar::Twinkle() {
    switch (m_TwinkleState) {
        case kFadeIn:
            if (--m_FadeCounter <= 0) {
                m_TwinkleState = kBright;
                m_BrightCounter = m_BrightFrames;
            }
            break;
        case kBright:
            if (m_BrightFrames > 0 && --m_BrightCounter < 1) {
                m_TwinkleState = kFadeOut;
                m_FadeCounter = m_FadeFrames;
            }
            break;
        case kFadeOut:
            if (--m_FadeCounter < 1) {
                m_TwinkleState = kFadeIn;
                m_FadeCounter = m_FadeFrames;
                // The image changes where the fade-out has ended and the next fade-in starts from
                // 0, so with a fade time set the swap is not seen. The pick restarts at 0 after
                // INT_MAX because adding to it would overflow a signed integer.
                CParticleStarFactory* f = Star();
                if (f && f->m_RandomImage)
                    m_ImagePick = DrawImagePick();
                else
                    m_ImagePick = m_ImagePick == INT_MAX ? 0 : m_ImagePick + 1;
            }
            break;
        default:
            break;
    }
}

// Replaces the base class's fade with the twinkle, which is how the state reaches the opacity in
// RenderToFrame.
float CParticleStar::FadeFraction() { return TwinkleFactor(); }

// With 4 fade frames the counter runs 4, 3, 2, 1 while fading in, giving 0, 0.25, 0.5 and 0.75,
// and the same counter gives 1, 0.75, 0.5 and 0.25 while fading out. The first test also keeps a
// zero count out of the divisions.
float CParticleStar::TwinkleFactor() const {
    if (m_FadeFrames <= 0) return 1.0f;
    float c = static_cast<float>(m_FadeCounter), F = static_cast<float>(m_FadeFrames);
    if (m_TwinkleState == kFadeIn) return 1.0f - c / F;
    if (m_TwinkleState == kFadeOut) return c / F;
    return 1.0f;
}

void CParticleStar::Move(int /*elapsed*/) { m_Angle += m_RadianSpeed; }

// Angle and position are replaced by their keys, while bright time and spin are scaled from the
// values saved in Init. A scale of 0.5 on 40 base frames gives 20 however often it is applied. A
// track that gives no value leaves its property alone.
void CParticleStar::ApplyOwnLifeTracks(float u) {
    CParticleStarFactory* f = Star();
    float value = 0;
    if (Tracks::Evaluate(f->FindTrack("LK-Angle"), u, &value)) m_Angle = value;
    if (Tracks::Evaluate(f->FindTrack("LK-BrightTimeScale"), u, &value))
        m_BrightFrames = FloatToInt(value * static_cast<float>(m_BaseBrightFrames));
    float offset[2];
    if (Tracks::Evaluate(f->FindTrack("LK-Position"), u, offset)) {
        m_X = m_StartX + offset[0];
        m_Y = m_StartY + offset[1];
    }
    if (Tracks::Evaluate(f->FindTrack("LK-RadianScale"), u, &value)) m_RadianSpeed = value * m_BaseRadianSpeed;
}

IParticle* CParticleStar::Clone() {
    CParticleStar* copy = NewGuardedParticle<CParticleStar>(*this);
    if (copy) copy->TakeFactoryFade();
    return copy;
}

// Takes position and size as fractions of the view and answers the center and size in pixels: x =
// 0.5 in a view 1920 wide gives 960. V and H are the view's width and height. Callers must pass an
// image height other than 0, since the full-frame part divides by it.
void CParticleStar::SpriteRect(float iw, float ih, float s, float h, float V, float H, float* px, float* py,
                               float* pw, float* ph) {
    CParticleStarFactory* f = Star();
    float x = m_X, y = m_Y;
    // When the sprite is not center-aligned, x and y name its top left corner. Half the size is
    // added because drawing expects the center: x = 0.2 with s = 0.1 becomes 0.25.
    if (f->m_AlignedCenter == 0) {
        x = x + s / 2.0f;
        y = y + h / 2.0f;
    }
    *px = x * V;
    *py = y * H;
    *pw = s * V;
    *ph = h * H;
    if (!f->m_FullFrame) return;
    float r = iw / ih;
    // Mode 0 fills the view and ignores the image's shape. Mode 1 fits the whole image inside,
    // mode 2 covers the view and lets the image run over the edges. A 100 x 200 image in a 1920 x
    // 1080 view becomes 540 x 1080 in mode 1 and 1920 x 3840 in mode 2. Other modes keep the
    // sprite's own place and size.
    switch (f->m_FullFrameStrechMode) {
        case 0:
            *pw = V;
            *ph = H;
            return;
        case 1:
            if (r < V / H) {
                *ph = H;
                *pw = iw * H / ih;
            } else {
                *pw = V;
                *ph = ih * V / iw;
            }
            break;
        case 2:
            if (r < V / H) {
                *pw = V;
                *ph = ih * V / iw;
            } else {
                *ph = H;
                *pw = iw * H / ih;
            }
            break;
        default:
            return;
    }
    *px = V / 2.0f;
    *py = H / 2.0f;
}

// Sizes the sprite, then takes one of three routes: ordinary sprites are scaled and tinted through
// the draw cache, full-frame dynamic images are resized on the spot, and other full-frame images
// come from the factory's scaled cache. The three end in ComposeSprite with the same opacity,
// blend mode and parallax.
void CParticleStar::RenderToFrame(FrameRecord* record) {
    CImageHolder frame, freshDynamic;
    int index = 0, pixelFormat = 0;
    CImageHolder* source = BeginSpriteDraw(record, frame, freshDynamic, &index, &pixelFormat);
    if (!source) return;
    CParticleStarFactory* f = Star();
    CSpriteImageList& images = DrawnImages();
    IEffectHost* host = GetHost();

    float iw = static_cast<float>(source->GetWidth());
    float ih = static_cast<float>(source->GetHeight());
    // Both sizes are divisors further on, here and in SpriteRect.
    if (iw <= 0 || ih <= 0) return;
    int Wi = static_cast<int>(record->width), Hi = static_cast<int>(record->height);
    float W = static_cast<float>(record->width), H = static_cast<float>(record->height);
    // The size measures the sprite's width whatever the image's shape.
    float s = std::min(m_Size, 2.0f);
    float h = FrameAspectFactor(host, Wi, Hi, 1) * ih * s / iw;
    // Depth takes z / 50 off the width, so z = 5 turns 0.2 into 0.1. The height is worked out
    // again to keep the image's shape. A width pushed below 0 gives a negative pixel size, and the
    // test after SpriteRect drops the sprite.
    if (m_Z != 0 && EmitterDepthEnabled()) {
        s = s - m_Z / 50.0f;
        if (s > 2.0f) return;
        h = FrameAspectFactor(host, Wi, Hi, 1) * ih * s / iw;
    }
    int renderMode = static_cast<int>(record->renderMode);
    // Mode 3 draws into two views, so the sprite is measured against half the frame: a width of
    // 1921 gives 960.
    float V = renderMode == 3 ? static_cast<float>(Wi / 2) : W;  // the integer half
    float px, py, pw, ph;
    SpriteRect(iw, ih, s, h, V, H, &px, &py, &pw, &ph);
    int wi = FloatToInt(pw), hi = FloatToInt(ph);
    if (wi < 0 || hi < 0) return;
    f->RecordStaticInfo(px, py, pw, ph);

    int opacity = OpacityValue(FloatToInt(FadeFraction() * 255.0f));
    float verticalScale = VerticalScale(Wi, Hi);
    int blendMode = BlendMode(pixelFormat);
    float parallax = static_cast<float>(FloatToInt(StereoParallax(renderMode)));

    if (!f->m_FullFrame) {
        // The other filter is chosen at quality level 3 when the image shrinks to less than half
        // in either direction: 400 pixels drawn at 150 qualifies, since 400 > 300.
        int filter = (host->GetQualityLevel() == 3 && (iw > 2.0f * static_cast<float>(wi) ||
                                                       ih > 2.0f * static_cast<float>(hi)))
                         ? 2
                         : 0;
        // The lease and the holder are both handed to MakeTintedSprite and must outlive
        // ComposeSprite, as the sprite it returns may live in one of them.
        CSpriteDrawCache::Lease scratch(f->DrawCache());
        CImageHolder fresh(SpriteProcessor());
        // A dynamic image passes 0 instead of the list's generation, because its pixels can change
        // without the list changing.
        const u64 generation = images.EntrySlot(index) == 0 ? images.Generation() : 0;
        CImageHolder* sprite =
            MakeTintedSprite(*source, generation, wi, hi, filter, frame.GetSimdLevel(), scratch, fresh);
        if (!sprite) return;
        ComposeSprite(frame, *sprite, px, py, parallax, blendMode, opacity, m_Angle, verticalScale, 0, renderMode);
        return;
    }

    if (wi == 0 || hi == 0) return;  // nothing to scale to, nothing to cache
    // The flag is set for stretch mode 0 alone. Modes 1 and 2 already have a centered rectangle
    // and go through the ordinary sprite drawing, with angle and parallax.
    int fullFrame = f->m_FullFrameStrechMode == 0 ? 1 : 0;
    bool tinted = !(m_Color[0] == 255 && m_Color[1] == 255 && m_Color[2] == 255 && m_Color[3] == 255);
    if (images.EntrySlot(index) > 0) {
        // A dynamic image is the host's live buffer, which it may rewrite at
        // any time: a cached copy would go stale, so it is resized per draw.
        CImageHolder sprite;
        source->StretchTo(sprite, wi, hi, CStarSpriteCache::ScaleFilter(FloatToInt(iw), FloatToInt(ih), wi, hi));
        if (!sprite.GetBuffer()) return;
        TintSprite(sprite);
        ComposeSprite(frame, sprite, px, py, parallax, blendMode, opacity, m_Angle, verticalScale, fullFrame,
                      renderMode);
        return;
    }
    std::string key;
    // Nothing has to be released when this returns null. From a non-null result on, every path has
    // to reach the release at the end, including the ones where the buffer is empty or the private
    // copy fails. An early return added in between would leave the entry held.
    CImageHolder* scaled = f->GetScaledImage(&images.Entry(index), wi, hi, m_Color[3], &key);
    if (!scaled) return;
    if (scaled->GetBuffer()) {
        if (tinted) {
            // The cached copy is shared by every draw: tint a private copy.
            CImageHolder sprite;
            if (CopyCurrentImage(*scaled, sprite)) {
                TintSprite(sprite);
                ComposeSprite(frame, sprite, px, py, parallax, blendMode, opacity, m_Angle, verticalScale, fullFrame,
                              renderMode);
            }
        } else {
            ComposeSprite(frame, *scaled, px, py, parallax, blendMode, opacity, m_Angle, verticalScale, fullFrame,
                          renderMode);
        }
    }
    f->ReleaseScaledImage(key);
}

// With fullFrame set, position, angle, parallax and vertical scale are not used: the image covers
// the whole view. Otherwise the call goes to the base class unchanged.
void CParticleStar::ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float cx, float cy, float parallax,
                                  int blendMode, int opacity, float angle, float verticalScale, int fullFrame,
                                  int renderMode) {
    if (!fullFrame) {
        CSpriteParticle::ComposeSprite(frame, sprite, cx, cy, parallax, blendMode, opacity, angle, verticalScale,
                                       renderMode);
        return;
    }
    // Clamped before narrowing, since a cast alone would turn 300 into 44.
    u8 alpha = static_cast<u8>(std::clamp(opacity, 0, 255));
    // Outside the stereo modes the sprite is blended straight onto the frame. The size must
    // already match, which RenderToFrame sees to by scaling to the full frame in this mode.
    if (renderMode == 0) {
        if (blendMode == 7)
            frame.BlendOver(sprite, alpha);
        else
            frame.BlendNormal(sprite, alpha);
        return;
    }
    // Mode 1 draws the left view, mode 2 the right and mode 3 both, stretching the image to the
    // size of the view. If either image cannot be had as ARGB, nothing is drawn.
    if (renderMode < 1 || renderMode > 3) return;
    ZORImageUtility::CImageARGB whole, image, left, right;
    if (!CurrentAsARGB(frame, whole) || !CurrentAsARGB(sprite, image)) return;
    StereoViews(whole, renderMode, left, right);
    auto draw = [&](ZORImageUtility::CImageARGB& view) {
        view.DrawImage(image, blendMode, 0.0f, 0.0f, static_cast<float>(view.GetWidth()),
                       static_cast<float>(view.GetHeight()), alpha);
    };
    if (renderMode == 1 || renderMode == 3) draw(left);
    if (renderMode == 2 || renderMode == 3) draw(right);
}

// Describes the star for drawing elsewhere instead of drawing it. The full-frame fields are
// written before the image is looked up, so they are set even when the handle yields no usable
// image.
void CParticleStar::FillDrawRecord(DrawRecord* record) {
    if (!FillSpriteFields(record)) return;
    CParticleStarFactory* f = Star();
    IEffectHost* host = GetHost();
    record->fullFrame = static_cast<u32>(f->m_FullFrame);
    record->stretchMode = static_cast<u32>(f->m_FullFrameStrechMode);

    u32 W = 0, H = 0;
    host->GetFrameSize(&W, &H);
    u32 iw = 0, ih = 0;
    if (host->GetHandleImage(m_ImageHandle, &iw, &ih) < 0 || iw == 0 || ih == 0) return;
    float fw = static_cast<float>(W), fh = static_cast<float>(H);
    float fiw = static_cast<float>(iw), fih = static_cast<float>(ih);
    // The same width limit and height formula as in RenderToFrame; a change to one needs the
    // other. The static info is recorded under the same condition too, with neither pixel size
    // negative.
    float s = std::min(m_Size, 2.0f);
    float h = FrameAspectFactor(host, static_cast<int>(W), static_cast<int>(H), 1) * fih * s / fiw;
    float px, py, pw, ph;
    SpriteRect(fiw, fih, s, h, fw, fh, &px, &py, &pw, &ph);
    if (FloatToInt(pw) >= 0 && FloatToInt(ph) >= 0) f->RecordStaticInfo(px, py, pw, ph);
}

// A failed allocation gives null instead of throwing, so the caller has to check the result.
CDialog* CParticleStarFactory::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgParticleStar(hostWindow, this, nullptr);
}
