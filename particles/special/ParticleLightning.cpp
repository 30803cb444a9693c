#include "ParticleLightning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "DlgParticleLightning.h"
#include "ImageARGB.h"
#include "InterfaceGuard.h"
#include "Numbers.h"
#include "special/SpecialFactory.h"
#include "WideString.h"

namespace {

SpriteKindOptions LightningOptions() {
    SpriteKindOptions options;
    options.images = kLightningImageOptions;
    return options;
}

// Switches stored as 1 when the value is above 0, else 0.
enum : u16 {
    kEffectFixedDest = kSpriteEffectKind,
    kEffectFixedDirection,
};

typedef CParticleLightningFactory F;

// The tracks that are saved but not read back by a load.
bool LoadsTrack(const char* name) {
    static const char* const unloaded[] = {"LK-GravityScale", "LK-RadianScale", "LK-RadianVariationScale"};
    for (const char* u : unloaded)
        if (std::strcmp(u, name) == 0) return false;
    return true;
}

}  // namespace

const SettingsTable<F>& CParticleLightningFactory::Settings() {
    // Rows in the order "ParticleAttribExt" is written.
    static const Setting<F> rows[] = {
        FloatPairSetting<F>("Size", &F::m_SizeSet, &F::m_Size, 3.0f).Flags(kSettingGetWorking),
        FloatPairSetting<F>("SizeVariation", &F::m_SizeVariationSet, &F::m_SizeVariation, 200.0f)
            .Flags(kSettingGetWorking),
        PerSecondSetting<F>("Speed", &F::m_Speed, &F::m_SpeedPerFrame, 5.0f),
        FloatPairSetting<F>("SpeedVariation", &F::m_SpeedVariationSet, &F::m_SpeedVariation, 100.0f)
            .Flags(kSettingGetWorking),
        SwitchSetting<F>("AdditiveAlpha", &F::m_AdditiveAlpha, 0).Effect(kSpriteEffectAdditiveAlpha),
        SwitchSetting<F>("AlignedCenter", &F::m_AlignedCenter, 0),
        SwitchSetting<F>("NeedMoreBrightSpot", &F::m_NeedMoreBrightSpot, 1).FallbackInt(1),
        FloatSetting<F>("MostBrightStartTime", &F::m_MostBrightStartTime, 0.0f),
        FloatSetting<F>("MostBrightEndTime", &F::m_MostBrightEndTime, 100.0f),
        FloatSetting<F>("FadeInEnd", &F::m_FadeInEnd, 0.2f).Fallback(0.2f).Flags(kSettingOwnNegativeFallback),
        FloatSetting<F>("FadeOutStart", &F::m_FadeOutStart, 0.8f).Fallback(0.8f).Flags(kSettingOwnNegativeFallback),
        FloatSetting<F>("LengthScale", &F::m_LengthScale, 0.5f),
        FloatSetting<F>("LengthScaleVar", &F::m_LengthScaleVar, 0.0f),
        SwitchSetting<F>("FixedDest", &F::m_FixedDest, 0).Effect(kEffectFixedDest),
        FloatSetting<F>("DestPosX", &F::m_DestPosX, 1.0f),
        FloatSetting<F>("DestPosY", &F::m_DestPosY, 1.0f),
        RawIntSetting<F>("DetailLevels", &F::m_DetailLevels, 0),
        FloatSetting<F>("BranchRatio", &F::m_BranchRatio, 0.0f),
        FloatSetting<F>("BranchRatioVar", &F::m_BranchRatioVar, 0.0f),
        FloatSetting<F>("BranchRange", &F::m_BranchRange, 30.0f).Fallback(60.0f),
        FloatSetting<F>("BranchRangeVar", &F::m_BranchRangeVar, 0.0f),
        FloatSetting<F>("CoreSize", &F::m_CoreSize, 25.0f),
        FloatSetting<F>("ChangeInterval", &F::m_ChangeInterval, 33.0f).Fallback(33.0f),
        FloatSetting<F>("ChangeIntervalVar", &F::m_ChangeIntervalVar, 0.0f),
        SwitchSetting<F>("FixedDirection", &F::m_FixedDirection, 1).Effect(kEffectFixedDirection),
        FloatSetting<F>("DirectionRange", &F::m_DirectionRange, 15.0f),
        FloatSetting<F>("DirectionVar", &F::m_DirectionVar, 50.0f),
        FloatSetting<F>("DecayValue", &F::m_DecayValue, 0.0f),
        FloatSetting<F>("CoreOpacity", &F::m_CoreOpacity, 1.0f).Fallback(1.0f),
        FloatSetting<F>("GlowOpacity", &F::m_GlowOpacity, 0.5f).Fallback(0.5f),
        SwitchSetting<F>("AdjustBackBrightness", &F::m_AdjustBackBrightness, 0),
        FloatSetting<F>("AdjustBrightnessThreshold", &F::m_AdjustBrightnessThreshold, 0.75f).Fallback(0.75f),
        FloatSetting<F>("BackBrightnessLevel", &F::m_BackBrightnessLevel, 100.0f).Fallback(100.0f),
        RawIntSetting<F>("ShinningTimes", &F::m_ShinningTimes, 0),
        FloatSetting<F>("ShinningTimesVar", &F::m_ShinningTimesVar, 0.0f),
        RawIntSetting<F>("MaxLastTimeDuration", &F::m_MaxLastTimeDuration, 800),
        FloatSetting<F>("MaxLastTimeDurationVar", &F::m_MaxLastTimeDurationVar, 50.0f),
    };
    static const char* const applyOrder[] = {
        "Size", "SizeVariation", "Speed", "SpeedVariation", "AdditiveAlpha", "AlignedCenter",
        "NeedMoreBrightSpot", "MostBrightStartTime", "MostBrightEndTime", "FadeInEnd", "FadeOutStart",
        "LengthScale", "LengthScaleVar", "FixedDest", "DestPosX", "DestPosY", "DetailLevels", "BranchRatio",
        "BranchRatioVar", "CoreSize", "ChangeInterval", "ChangeIntervalVar", "BranchRange", "BranchRangeVar",
        "FixedDirection", "DirectionRange", "DirectionVar", "DecayValue", "CoreOpacity", "GlowOpacity",
        "AdjustBackBrightness", "BackBrightnessLevel", "AdjustBrightnessThreshold", "ShinningTimes",
        "ShinningTimesVar", "MaxLastTimeDuration", "MaxLastTimeDurationVar",
    };
    static const char* const defaultOrder[] = {
        "AdditiveAlpha", "AlignedCenter", "Size", "SizeVariation", "Speed", "SpeedVariation",
        "MostBrightStartTime", "MostBrightEndTime", "NeedMoreBrightSpot", "FadeInEnd", "FadeOutStart",
        "LengthScale", "LengthScaleVar", "FixedDest", "DestPosX", "DestPosY", "DetailLevels", "BranchRatio",
        "BranchRatioVar", "CoreSize", "ChangeInterval", "ChangeIntervalVar", "BranchRange", "BranchRangeVar",
        "FixedDirection", "DirectionRange", "DirectionVar", "DecayValue", "CoreOpacity", "GlowOpacity",
        "AdjustBackBrightness", "BackBrightnessLevel", "AdjustBrightnessThreshold", "ShinningTimes",
        "ShinningTimesVar", "MaxLastTimeDuration", "MaxLastTimeDurationVar",
    };
    static const SettingsTable<F> table(rows, applyOrder, defaultOrder);
    return table;
}

const TrackTable<F>& CParticleLightningFactory::Tracks() {
    // In the order the tracks are saved.
    static const TrackSlot<F> slots[] = {
        Float4Track<F>("LK-Color", &F::m_ColorTrack),
        Float4Track<F>("LK-CoreColor", &F::m_CoreColorTrack),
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
        Float2Track<F>("LK-DestPos", &F::m_DestPosTrack),
    };
    static const TrackTable<F> table(slots);
    return table;
}

const SpriteTimeline<F>& CParticleLightningFactory::Timeline() {
    // After "TK-EmitInterval", which Update applies first.
    static const SpriteTimelineRow<F> rows[] = {
        {"TK-MaxCountScale", nullptr, nullptr},
        {"TK-LifeScale", nullptr, nullptr},
        {"TK-SpeedVariationScale", &F::m_SpeedVariationSet, &F::m_SpeedVariation},
        {"TK-SizeScale", &F::m_SizeSet, &F::m_Size},
        {"TK-SizeVariationScale", &F::m_SizeVariationSet, &F::m_SizeVariation},
        {"TK-LifeVariationScale", nullptr, nullptr},
    };
    static const SpriteTimeline<F> timeline(rows);
    return timeline;
}

CParticleLightningFactory::CParticleLightningFactory(const char* id, IEffectHost* host)
    : CSpriteFactoryOf<F>(id, GetClassTypeName(), host, LightningOptions()), m_SizeScaleTimeTrack(0, this),
      m_SpeedScaleTrack(0, this), m_EmitIntervalTrack(0, this), m_GravityScaleTrack(0, this),
      m_RadianScaleTrack(0, this), m_RadianVariationScaleTrack(0, this), m_MaxCountScaleTrack(0, this),
      m_LifeScaleTrack(0, this), m_LifeVariationScaleTrack(0, this), m_SpeedVariationScaleTrack(0, this),
      m_SizeVariationScaleTrack(0, this), m_CoreColorTrack(0, this), m_DestPosTrack(0, this),
      m_GlowImages(host, kLightningImageOptions) {
    PutDefaults();
    m_scratchLock.reset(new CCritSec);
    m_accumLock.reset(new CCritSec);
}

CParticleLightningFactory::CParticleLightningFactory(const CParticleLightningFactory& other)
    : CSpriteFactoryOf<F>(other), m_Size(other.m_Size), m_SizeSet(other.m_SizeSet),
      m_SizeVariation(other.m_SizeVariation), m_SizeVariationSet(other.m_SizeVariationSet),
      m_Speed(other.m_Speed), m_SpeedPerFrame(other.m_SpeedPerFrame), m_SpeedVariation(other.m_SpeedVariation),
      m_SpeedVariationSet(other.m_SpeedVariationSet), m_NeedMoreBrightSpot(other.m_NeedMoreBrightSpot),
      m_MostBrightStartTime(other.m_MostBrightStartTime), m_MostBrightEndTime(other.m_MostBrightEndTime),
      m_LengthScale(other.m_LengthScale), m_LengthScaleVar(other.m_LengthScaleVar), m_FixedDest(other.m_FixedDest),
      m_DestPosX(other.m_DestPosX), m_DestPosY(other.m_DestPosY), m_FixedDirection(other.m_FixedDirection),
      m_DirectionRange(other.m_DirectionRange), m_DirectionVar(other.m_DirectionVar),
      m_DetailLevels(other.m_DetailLevels), m_BranchRatio(other.m_BranchRatio),
      m_BranchRatioVar(other.m_BranchRatioVar), m_BranchRange(other.m_BranchRange),
      m_BranchRangeVar(other.m_BranchRangeVar), m_CoreSize(other.m_CoreSize),
      m_ChangeInterval(other.m_ChangeInterval), m_ChangeIntervalVar(other.m_ChangeIntervalVar),
      m_DecayValue(other.m_DecayValue), m_GlowOpacity(other.m_GlowOpacity), m_CoreOpacity(other.m_CoreOpacity),
      m_AdjustBackBrightness(other.m_AdjustBackBrightness), m_BackBrightnessLevel(other.m_BackBrightnessLevel),
      m_AdjustBrightnessThreshold(other.m_AdjustBrightnessThreshold), m_ShinningTimes(other.m_ShinningTimes),
      m_ShinningTimesVar(other.m_ShinningTimesVar), m_MaxLastTimeDuration(other.m_MaxLastTimeDuration),
      m_MaxLastTimeDurationVar(other.m_MaxLastTimeDurationVar), m_SizeScaleTimeTrack(other.m_SizeScaleTimeTrack),
      m_SpeedScaleTrack(other.m_SpeedScaleTrack), m_EmitIntervalTrack(other.m_EmitIntervalTrack),
      m_GravityScaleTrack(other.m_GravityScaleTrack), m_RadianScaleTrack(other.m_RadianScaleTrack),
      m_RadianVariationScaleTrack(other.m_RadianVariationScaleTrack),
      m_MaxCountScaleTrack(other.m_MaxCountScaleTrack), m_LifeScaleTrack(other.m_LifeScaleTrack),
      m_LifeVariationScaleTrack(other.m_LifeVariationScaleTrack),
      m_SpeedVariationScaleTrack(other.m_SpeedVariationScaleTrack),
      m_SizeVariationScaleTrack(other.m_SizeVariationScaleTrack), m_CoreColorTrack(other.m_CoreColorTrack),
      m_DestPosTrack(other.m_DestPosTrack), m_GlowImages(other.m_GlowImages),
      m_scratchLock(new CCritSec), m_accumLock(new CCritSec) {}

CParticleLightningFactory::~CParticleLightningFactory() {
    // The host gets the image list's images back before the glow list's
    // (members would otherwise go first, ahead of the base's image list).
    while (m_Images.Count() > 0) m_Images.RemoveImage(0);
    while (m_GlowImages.Count() > 0) m_GlowImages.RemoveImage(0);
    ClearPools();
}

void CParticleLightningFactory::OnSettingEffect(u16 effect) {
    if (effect == kEffectFixedDest)
        m_FixedDest = m_FixedDest > 0 ? 1 : 0;
    else if (effect == kEffectFixedDirection)
        m_FixedDirection = m_FixedDirection > 0 ? 1 : 0;
    else
        CSpriteFactory::OnSettingEffect(effect);
}

BOOL CParticleLightningFactory::SetData(const char* name, void* data) {
    if (!name || !data) return 0;
    if (CSpriteFactory::SetData(name, data)) return 1;
    if (std::strcmp(name, "AddImageGlowWExt") == 0) {
        // A 260-character path, then the 32-bit ColorImageMode at byte 520.
        u32 mode = 0;
        std::memcpy(&mode, static_cast<const u8*>(data) + ZOR_MAX_PATH * sizeof(WCHAR), sizeof mode);
        WCHAR path[ZOR_MAX_PATH];
        std::memcpy(path, data, sizeof path);
        path[ZOR_MAX_PATH - 1] = 0;
        AddGlowImage(path, u"", mode);
    } else if (std::strcmp(name, "RemoveGlowImage") == 0) {
        i32 index = 0;
        std::memcpy(&index, data, sizeof index);
        m_GlowImages.RemoveImage(index);
    } else {
        return 0;
    }
    m_host->NotifyChanged(1);
    return 1;
}

BOOL CParticleLightningFactory::AddGlowImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) {
    return m_GlowImages.AddImage(rgbPath, alphaPath, mode);
}

void CParticleLightningFactory::Update(int time) {
    int duration = m_host->GetEffectDurationMs();
    float u = duration > 0 ? static_cast<float>(time) / static_cast<float>(duration) : 0.0f;
    float interval = 0;
    bool hasInterval = duration > 0 && m_EmitIntervalTrack.Evaluate(u, &interval);
    if (hasInterval) {
        ApplyBaseTimelineTrack("TK-EmitInterval", interval);
    } else if (m_emitter) {
        int perFrame = m_emitter->GetParticlesPerFrame();
        if (perFrame != 0) m_ParticlesPerEmission = perFrame;
    }
    ApplyTimeline(time);
    CParticleFactory::Update(time);
}

int CParticleLightningFactory::EstimateParticleCount() {
    // An interval below one millisecond (no frames per emission) counts as
    // an emission at every frame.
    double frames = m_FramesPerEmission > 0 ? m_FramesPerEmission : 1;
    double perPoint = ((static_cast<double>(m_LifeVariationSet) / 100.0 + 1.0) * m_LifeSet / 33.0) / frames + 1.0;
    int points = m_emitter ? m_emitter->GetEmitPointCount() : 1;
    return DoubleToInt(static_cast<double>(DoubleToInt(perPoint)) * points);
}

BOOL CParticleLightningFactory::SaveSettings(IXMLDOMNode* node) {
    CParticleFactory::SaveSettings(node);
    Settings().SaveElement(*this, node, "ParticleAttribExt");
    SaveImageElements(node);
    SaveImageElements(node, &m_GlowImages, "GlowImage");
    Tracks().Save(*this, node);
    return 1;
}

BOOL CParticleLightningFactory::LoadSettings(IXMLDOMNode* node) {
    CParticleFactory::LoadSettings(node);
    std::vector<SettingValue> values;
    std::vector<bool> present;
    Settings().LoadElement(node, "ParticleAttribExt", values, present);
    Settings().TakeOwnFallbacks(*this, values);
    Settings().Apply(values, [this](const char* name, const void* v) { SetValue(name, v); });
    // Paths (and the resource type) of at most 258 characters.
    LoadImageElements(node, nullptr, "Image", true, 259);
    LoadImageElements(node, &m_GlowImages, "GlowImage", false, 259);
    const TrackTable<F>& tracks = Tracks();
    int colorKeys = 0, total = 0;
    for (const char* name : {"LK-Color", "LK-CoreColor"})
        colorKeys += Tracks::Load(tracks.Find(*this, name), node, name);
    if (colorKeys > 0) {
        m_host->SetBlendStage(3);
        m_host->SetBlendStage(2);
    }
    for (size_t k = 0; k < tracks.Count(); ++k) {
        const char* name = tracks.Slot(k).name;
        if (!LoadsTrack(name) || std::strcmp(name, "LK-Color") == 0 || std::strcmp(name, "LK-CoreColor") == 0)
            continue;
        total += Tracks::Load(tracks.Slot(k).Resolve(*this), node, name);
    }
    if (colorKeys + total > 0) SetKeyframeEnabled(1);
    return 1;
}

FilePathSet CParticleLightningFactory::AllPaths() const {
    FilePathSet paths;
    for (const CSpriteImageList* list : {&m_Images, &m_GlowImages})
        for (int i = 0; i < list->Count(); ++i) paths.insert(WString(list->GetImagePath(i)));
    return paths;
}

void CParticleLightningFactory::GetFileList(FilePath260* paths, u32* count) {
    if (!count) return;
    WriteFileList(AllPaths(), paths, count);
}

void CParticleLightningFactory::GetFileListEx(FileListEntryEx* entries, u32* count) {
    if (!count) return;
    WriteResolvedFileListEx(AllPaths(), static_cast<IParticleFactory2*>(this), entries, count, m_host);
}

void CParticleLightningFactory::GetPackFile(FilePath260* paths, u32* count) {
    if (!count) return;
    WriteResolvedFileList(AllPaths(), paths, count, m_host);
}

void CParticleLightningFactory::ReplaceFiles(FileReplaceEntry* list, u32 count) {
    // The glow images are listed for packing, so they are relinked too.
    m_Images.ReplaceFiles(list, count);
    m_GlowImages.ReplaceFiles(list, count);
}

IParticle* CParticleLightningFactory::CreateParticle() { return NewGuardedParticle<CParticleLightning>(this); }

IParticleFactory2* MakeParticleLightningFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleLightningFactory>(id, host);
}

// ---- The particle: start, life, flashes and motion

namespace {

// sin of an angle in degrees, turned into radians as degrees / 180 x pi in
// double and taken as a float before the sine.
float SineOfDegrees(float degrees) {
    const float radians = static_cast<float>(degrees / 180.0 * 3.141592653589793);
    return static_cast<float>(std::sin(static_cast<double>(radians)));
}

constexpr long long kMaxFlashDraws = 10000;

}  // namespace

CParticleLightning::CParticleLightning(CParticleLightningFactory* factory) : CSpriteParticle(factory) {}

void CParticleLightning::Init(int /*time*/, int index) {
    CParticleLightningFactory* f = Factory();
    IEffectHost* host = GetHost();
    if (!f || !host) return;
    float x = 0, y = 0, z = 0, dx = 0, dy = 0, dz = 0, w = 1.0f;
    if (IEmitter2* emitter = f->GetEmitterPtr()) {
        emitter->GetEmitPosition(index, &x, &y, &z);
        emitter->GetEmitDirection(index, &dx, &dy, &dz, &w);
    }
    m_X = x;
    m_Y = y;
    m_Z = z;
    m_Origin[0] = x;
    m_Origin[1] = y;
    m_Origin[2] = z;
    m_ZOrder = f->m_ZOrder;
    float r = host->GetRandomFloat();
    m_BaseSize = m_Size = f->m_Size * 0.01f * (1.0f + f->m_SizeVariation / 100.0f * r);
    r = host->GetRandomFloat();
    // Each component times the speed, then 0.01, then the variation, in
    // that order (the float products round differently when grouped).
    const float variation = 1.0f + f->m_SpeedVariation / 100.0f * r;
    const float direction[3] = {dx, dy, dz};
    for (int k = 0; k < 3; ++k) m_Velocity[k] = direction[k] * f->m_SpeedPerFrame * 0.01f * variation;
    r = host->GetRandomFloat();
    m_BranchAngleRange = f->m_BranchRange * (1.0f + f->m_BranchRangeVar / 100.0f * r);
    if (z != 0) m_Size = (2.0f * z + 1.0f) * m_Size;
    m_Velocity[0] *= w;
    m_Velocity[1] *= w;
    m_Life = DrawLife();
    m_ImagePick = DrawImagePick();
    std::memcpy(m_InitialVelocity, m_Velocity, sizeof m_Velocity);
    m_Brightness = 1.0f;
    m_Dest[0] = f->m_DestPosX;
    m_Dest[1] = f->m_DestPosY;
    std::memset(m_Color, 255, sizeof m_Color);
    std::memset(m_CoreColor, 255, sizeof m_CoreColor);
    m_CoreSizeValue = f->m_CoreSize / 100.0f;
    m_LastBuild = -1;
    m_DecayStep = f->m_DecayValue;
    if (f->m_ChangeInterval > 0) {
        r = host->GetRandomFloat();
        m_ChangeIntervalMs = FloatToInt((f->m_ChangeIntervalVar / 100.0f * r + 1.0f) * f->m_ChangeInterval);
    } else {
        RebuildBolt();
        m_ChangeIntervalMs = -1;
    }
    m_FlashWindows.clear();
    if (f->m_ShinningTimes >= 1) {
        r = host->GetRandomFloat();
        long long n = static_cast<long long>(f->m_ShinningTimes) + FloatToInt(r * f->m_ShinningTimesVar / 100.0f);
        const float life = static_cast<float>(m_Life);
        float step = life != 0 ? static_cast<float>(host->GetFrameDurationMs()) / life : 0.0f;
        float c = 0, remaining = 1;
        for (long long k = 0; k < n; ++k) {
            float length = (host->GetRandomFloat() + 1.0f) * 3.0f * step;
            // A life of 0 makes every short window endless: none fits.
            if (life != 0 && remaining > 3.0f * length) {
                m_FlashWindows.push_back({c, c + length});
                remaining -= length;
                c += length;
            }
            // A document may ask for any count; the drawing stops after this
            // many numbers rather than stall on billions of them.
            if (k + 1 >= kMaxFlashDraws) break;
        }
        float e = 1.0f;
        if (f->m_MaxLastTimeDuration >= 1 && life != 0)
            e = std::min(1.0f, c + (1.0f + f->m_MaxLastTimeDurationVar / 100.0f) *
                                       static_cast<float>(f->m_MaxLastTimeDuration) / life);
        m_FlashWindows.push_back({c, e});
    }
    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
    if (m_ChangeIntervalMs > 0) {
        int k = m_Age / m_ChangeIntervalMs;
        if (k != m_LastBuild) {
            RebuildBolt();
            m_LastBuild = k;
        }
    }
}

void CParticleLightning::Update() {
    CParticle::Update();
    CParticleLightningFactory* f = Factory();
    if (!f) return;
    if (m_Life < 1) {
        m_Brightness = 1.0f;
    } else {
        float u = static_cast<float>(m_Age) / static_cast<float>(m_Life);
        float s = f->m_MostBrightStartTime / 100.0f, e = f->m_MostBrightEndTime / 100.0f;
        if (u < s && s > 0)
            m_Brightness = SineOfDegrees(u / s * 90.0f);
        else if (u < e)
            m_Brightness = 1.0f;
        else if (1.0f - e == 0.0f)
            m_Brightness = 0.0f;  // the brightest span reaches the end of the life
        else
            m_Brightness = SineOfDegrees((u - e) / (1.0f - e) * 90.0f + 90.0f);
    }
    m_X += m_Velocity[0];
    m_Y += m_Velocity[1];
    m_Z += m_Velocity[2];
    if (m_ChangeIntervalMs > 0) {
        int k = m_Age / m_ChangeIntervalMs;
        if (k != m_LastBuild) {
            RebuildBolt();
            m_LastBuild = k;
        }
    }
}

void CParticleLightning::Move(int elapsed) {
    IEffectHost* host = GetHost();
    if (!host || host->GetFrameDurationMs() <= 0) return;
    float s = static_cast<float>(elapsed) / static_cast<float>(host->GetFrameDurationMs());
    m_X += m_Velocity[0] * s;
    m_Y += m_Velocity[1] * s;
    m_Z += m_Velocity[2] * s;
}

void CParticleLightning::ApplyOwnLifeTracks(float u) {
    CParticleLightningFactory* f = Factory();
    float color[4];
    if (f->m_CoreColorTrack.Evaluate(u, &color[0], &color[1], &color[2], &color[3]))
        for (int k = 0; k < 4; ++k) m_CoreColor[k] = static_cast<u8>(FloatToInt(color[k]));
    float dx = 0, dy = 0;
    if (f->m_DestPosTrack.Evaluate(u, &dx, &dy)) {
        m_Dest[0] = dx;
        m_Dest[1] = dy;
    }
    float speed = 0;
    if (f->m_SpeedScaleTrack.Evaluate(u, &speed))
        for (int k = 0; k < 3; ++k) m_Velocity[k] = m_InitialVelocity[k] * speed;
}

LightningFlash CParticleLightning::EvaluateFlash(float size, float coreSize) {
    LightningFlash out;
    out.size = size;
    out.coreSize = coreSize;
    CParticleLightningFactory* f = Factory();
    if (!f || m_Life < 1) return out;
    const float life = static_cast<float>(m_Life), age = static_cast<float>(m_Age);
    float fadeIn = std::min(life * f->m_FadeInEnd, 1000.0f);
    float fadeOut = std::min(life * (1.0f - f->m_FadeOutStart), 1000.0f);
    if (fadeIn > age)
        out.alpha = FloatToInt(age / fadeIn * 255.0f);
    else if (fadeOut > life - age)
        out.alpha = FloatToInt((life - age) / fadeOut * 255.0f);
    if (m_FlashWindows.empty()) return out;
    float u = age / life;
    for (size_t k = 0; k < m_FlashWindows.size(); ++k) {
        const LightningFlashWindow& w = m_FlashWindows[k];
        if (!(w.start <= u && u < w.end)) continue;
        out.alpha = 255;
        float t = 1.0f - (u - w.start) / (w.end - w.start);
        float shrink = 0.9f * t * t + 0.1f;
        out.size *= shrink;
        out.coreSize *= shrink;
        if (k + 1 == m_FlashWindows.size()) {
            float r = GetHost()->GetRandomFloat();
            if (r > 0.5f && t >= 0.8f && f->m_AdjustBackBrightness != 0)
                out.boost = FloatToInt(f->m_BackBrightnessLevel);
            out.glow = 3.0f * t * t;
        } else {
            out.glow = 1.5f * t * t;
        }
        return out;
    }
    out.alpha = 0;
    return out;
}

void CParticleLightning::FillDrawRecord(DrawRecord* record) {
    if (!record) return;
    CParticle::FillDrawRecord(record);
    CParticleLightningFactory* f = Factory();
    if (!f) return;
    if (f->m_ColorTrack.GetKeyCount() > 0)
        for (int k = 0; k < 4; ++k) record->color[k] = m_Color[k] / 255.0f;
    record->size = m_Size;
    std::memcpy(&record->rotation, &m_Angle, sizeof m_Angle);
    int count = f->Images().Count();
    record->imageHandle = count > 0 ? PickedEntry(count) : -1;
    record->alignedCenter = static_cast<u32>(f->m_AlignedCenter);
}

IParticle* CParticleLightning::Clone() {
    CParticleLightning* copy = NewGuardedParticle<CParticleLightning>(*this);
    if (!copy) return nullptr;
    copy->TakeFactoryFade();
    return copy;
}

CDialog* CParticleLightningFactory::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgParticleLightning(hostWindow, this, nullptr);
}
