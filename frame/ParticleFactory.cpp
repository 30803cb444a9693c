/*
 * Holds the settings shared by particle factories, turns them into an emission rate and creates
 * particles from it. A settings table drives defaults, SetValue, loading and saving; a change to a
 * rate setting recomputes frames and particles per emission, which Update then reads. Some
 * settings exist twice, as the set value and as a working value that timeline tracks and ScaleLife
 * change. Key access goes through the kind's track table, and the client table's operations at the
 * end forward to the Base methods under GuardCall. The host and emitter are only pointed to, while
 * the property dialog is owned.
 */
#include "ParticleFactory.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "GuardCall.h"
#include "Numbers.h"
#include "PropertyDialog.h"
#include "WideString.h"
#include "XmlDocument.h"

// The table is built once, on the first call, and shared by all factories, so rows hold member
// pointers and no values. The three names missing from the defaults list are the rows flagged
// kSettingDefaultDirect. Rows marked kRecomputeRate are those GetEffectiveEmitInterval reads; a
// new setting that affects the interval needs the mark too, or the rate stays stale.
const SettingsTable<CParticleFactory>& CParticleFactory::BaseSettings() {
    // Rows in the order "ParticleAttrib" writes them.
    static const Setting<CParticleFactory> rows[] = {
        IntPairSetting("ParticleMaxCount", &CParticleFactory::m_ParticleMaxCountSet,
                       &CParticleFactory::m_ParticleMaxCount, -1.0f),
        IntSetting("Z-Order", &CParticleFactory::m_ZOrder, 0.0f),
        IntSetting("EmitInterval", &CParticleFactory::m_EmitInterval, 100.0f).Effect(kRecomputeRate),
        IntPairSetting("Life", &CParticleFactory::m_LifeSet, &CParticleFactory::m_Life, 5000.0f),
        FloatPairSetting("LifeVariation", &CParticleFactory::m_LifeVariationSet,
                         &CParticleFactory::m_LifeVariation, 50.0f)
            .Flags(kSettingGetWorking),
        FloatSetting("Density", &CParticleFactory::m_Density, 1.0f)
            .Flags(kSettingDefaultDirect)
            .Effect(kRecomputeRate),
        SwitchSetting("EmitIntervalVariation", &CParticleFactory::m_EmitIntervalVariation, 0)
            .Flags(kSettingDefaultDirect)
            .Effect(kRecomputeRate),
        SwitchSetting("DensityMode", &CParticleFactory::m_DensityMode, 0)
            .Flags(kSettingDefaultDirect)
            .Effect(kRecomputeRate),
    };
    static const char* const apply[] = {
        "Life", "LifeVariation", "EmitInterval", "ParticleMaxCount", "Z-Order", "Density",
        "EmitIntervalVariation", "DensityMode",
    };
    static const char* const defaults[] = {"Life", "LifeVariation", "EmitInterval", "ParticleMaxCount",
                                           "Z-Order"};
    static const SettingsTable<CParticleFactory> table(rows, apply, defaults);
    return table;
}

CParticleFactory::CParticleFactory(const char* id, const char* type, IEffectHost* host)
    : m_host(host), m_id(id ? id : ""), m_typeName(type ? type : "") {
    // The setter is named with its class because a kind's override cannot run yet: the derived
    // part of the object does not exist during this constructor.
    BaseSettings().PutDefaults(
        *this, [this](const char* n, const void* v) { CParticleFactory::SetValue(n, v); }, m_host);
}

// Members are listed by hand, so a new one must be added here or a copy silently gets its default.
// The copy shares the emitter and host, but starts with no live particles and no dialog: both
// destructors would otherwise delete the same dialog. The lock is not copied either; each factory
// has its own.
CParticleFactory::CParticleFactory(const CParticleFactory& other)
    : IParticleFactory2(other),
      CParticleFactoryClientTable(other),
      m_EmitInterval(other.m_EmitInterval),
      m_FramesPerEmission(other.m_FramesPerEmission),
      m_ParticlesPerEmission(other.m_ParticlesPerEmission),
      m_Life(other.m_Life),
      m_LifeSet(other.m_LifeSet),
      m_LifeVariation(other.m_LifeVariation),
      m_LifeVariationSet(other.m_LifeVariationSet),
      m_ZOrder(other.m_ZOrder),
      m_AdditiveAlpha(other.m_AdditiveAlpha),
      m_ParticleMaxCount(other.m_ParticleMaxCount),
      m_ParticleMaxCountSet(other.m_ParticleMaxCountSet),
      m_EnableKeyframe(other.m_EnableKeyframe),
      m_StaticInfo(other.m_StaticInfo),
      m_Density(other.m_Density),
      m_EmitIntervalVariation(other.m_EmitIntervalVariation),
      m_DensityMode(other.m_DensityMode),
      m_emitter(other.m_emitter),
      m_host(other.m_host),
      m_liveCount(0),
      m_dialog(nullptr),
      m_id(other.m_id),
      m_typeName(other.m_typeName),
      m_addKeyEnablesKeyframes(other.m_addKeyEnablesKeyframes),
      m_kindOps(other.m_kindOps) {
    std::memcpy(m_idW, other.m_idW, sizeof m_idW);
    std::memcpy(m_typeNameW, other.m_typeNameW, sizeof m_typeNameW);
}

CParticleFactory::~CParticleFactory() { delete m_dialog; }

// The cast to the named base comes before the conversion to void*, because the two bases lie at
// different addresses within the object. The caller must cast the result back to exactly that
// interface.
void* CParticleFactory::GetInterface(const char* name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "IParticleFactoryClient") == 0) return static_cast<IParticleFactoryClient*>(this);
    if (std::strcmp(name, "IParticleFactory") == 0) return static_cast<IParticleFactory2*>(this);
    return nullptr;
}

const char* CParticleFactory::GetName() { return m_id.c_str(); }
void CParticleFactory::SetName(const char* id) { m_id = id ? id : ""; }

// The text is converted again on each call, so it follows SetName. The result points into this
// factory's own buffer: the next call overwrites it, and it dies with the factory.
const WCHAR* CParticleFactory::BaseGetNameW() {
    Utf8ToWide(m_id.c_str(), m_idW, ZOR_MAX_PATH);
    return m_idW;
}

void CParticleFactory::BaseSetNameW(const WCHAR* id) {
    char narrow[ZOR_MAX_PATH];
    WideToUtf8(id, narrow, ZOR_MAX_PATH);
    m_id = narrow;
}

const char* CParticleFactory::GetTypeName() { return m_typeName.c_str(); }

const WCHAR* CParticleFactory::BaseGetTypeNameW() {
    Utf8ToWide(m_typeName.c_str(), m_typeNameW, ZOR_MAX_PATH);
    return m_typeNameW;
}

// An unknown name or refused value changes nothing here and sends no notice. The rate is brought
// up to date before NotifyChanged, so a host that reacts at once finds the new one.
BOOL CParticleFactory::SetValue(const char* name, const void* value) {
    const Setting<CParticleFactory>* row = BaseSettings().Set(*this, name, value, m_host);
    if (!row) return 0;
    if (row->effect == kRecomputeRate) UpdateEmitRate();
    if (m_host) m_host->NotifyChanged(1);
    return 1;
}

BOOL CParticleFactory::GetValue(const char* name, void* out) { return BaseSettings().Get(*this, name, out) ? 1 : 0; }

BOOL CParticleFactory::SetData(const char* name, void* data) {
    if (!name || !data) return 0;
    if (std::strcmp(name, "EnableKeyframe") == 0) {
        // Reads a single byte, so data must point to a u8 and not merely to some flag type whose
        // low byte may lie elsewhere.
        m_EnableKeyframe = *static_cast<const u8*>(data);
        if (m_host) m_host->NotifyChanged(1);
        return 1;
    }
    return 0;
}

void CParticleFactory::Release() { delete this; }

void CParticleFactory::GetEmitter(IEmitter2** out) {
    if (out) *out = m_emitter;
}

void CParticleFactory::SetEmitter(IEmitter2* emitter) {
    // Null is ignored, so the link can be replaced but not cleared through this method.
    if (emitter) m_emitter = emitter;
}

void CParticleFactory::BaseGetEmitterClient(IEmitterClient** out) {
    if (!out) return;
    *out = m_emitter ? static_cast<IEmitterClient*>(m_emitter->GetInterface("IEmitterClient")) : nullptr;
}

// Update only reads this count. It moves when SetParticleCount is called, which is why Update asks
// again after handing a particle to the host.
int CParticleFactory::GetParticleCount() { return m_liveCount; }
void CParticleFactory::SetParticleCount(int count) { m_liveCount = count; }
int CParticleFactory::IsKeyframeEnabled() { return m_EnableKeyframe; }
bool CParticleFactory::IsAdditiveAlpha() { return m_AdditiveAlpha == 1; }
// Tests the working maximum, which a timeline can change: a set maximum of 2 scaled by 0.5 makes
// this true.
bool CParticleFactory::IsSingleStaticParticle() { return m_ParticleMaxCount == 1; }

int CParticleFactory::BaseGetStaticParticleInfo(u32 out[5]) {
    if (!IsSingleStaticParticle() || !out) return 1;
    // The lock covers all five values, so the caller gets one matching set. The first four are
    // copied as raw bits, without numeric conversion; 0 is the answer for success and 1 for no
    // info.
    ScopedCritSec hold(m_staticInfoLock);
    std::memcpy(&out[0], &m_StaticInfo.centerX, 4);
    std::memcpy(&out[1], &m_StaticInfo.centerY, 4);
    std::memcpy(&out[2], &m_StaticInfo.width, 4);
    std::memcpy(&out[3], &m_StaticInfo.height, 4);
    out[4] = m_StaticInfo.angle;
    return 0;
}

// Without an emitter the factor is 1, meaning no fade. CParticle::Update takes its opacity from
// here through GetFadeFactor.
float CParticleFactory::BaseGetFadeFactor() { return m_emitter ? m_emitter->GetFadeFactor() : 1.0f; }

u32 CParticleFactory::ScaleLife(float ratio, u32* out) {
    // Evaluated in double, as the C expressions with 1.0 are. A NaN ratio
    // scales nothing, like any ratio of 1 or more.
    double k = ratio < 1.0f ? static_cast<double>(ratio) : 1.0;
    // The working life is shortened in place, so calls add up: 5000 with ratio 0.5 becomes 2500,
    // and 1250 after a second call. m_LifeSet keeps the original value.
    m_Life = DoubleToInt(static_cast<float>(m_Life) * k);
    // The longest life including variation, taken from the life already scaled: 2500 with a
    // variation of 50 gives 3750.
    i32 n = DoubleToInt((m_LifeVariation / 100 + 1.0) * static_cast<float>(m_Life));
    if (out) *out = static_cast<u32>(n);
    return static_cast<u32>(n);
}

// Lengthens the interval as density falls. With interval 100, variation 40 and density 0.25, mode
// 0 adds 0.75 * 40 and gives 130, while mode 1 adds 40 / 0.25 and gives 260. A variation of 0 or
// another mode leaves the interval alone. The sums are clamped in 64 bits to stay within int.
int CParticleFactory::GetEffectiveEmitInterval() const {
    if (m_EmitIntervalVariation == 0) return m_EmitInterval;
    float variation = static_cast<float>(m_EmitIntervalVariation);
    if (m_DensityMode == 0)
        return Clamp32(int64_t(m_EmitInterval) + FloatToInt((1.0f - m_Density) * variation));
    if (m_DensityMode == 1) return Clamp32(int64_t(m_EmitInterval) + FloatToInt(variation / m_Density));
    return m_EmitInterval;
}

void CParticleFactory::SetEmitRateFromInterval(int interval) {
    // Zero frames per emission is the mark by which Update chooses fill mode, so no other branch
    // may store it.
    if (interval < 1) {
        m_FramesPerEmission = 0;
        m_ParticlesPerEmission = 0;
        return;
    }
    int frame = m_host ? m_host->GetFrameDurationMs() : 0;
    if (frame <= 0) {
        // No usable frame length: an emission mode that makes nothing.
        m_FramesPerEmission = 1;
        m_ParticlesPerEmission = 0;
    } else if (interval >= frame) {
        // Whole frames only, the remainder is dropped: interval 100 at 33 ms per frame emits one
        // particle every 3 frames, thus every 99 ms. The branch condition keeps the quotient at 1
        // or more, and Update divides by it.
        m_FramesPerEmission = interval / frame;
        m_ParticlesPerEmission = 1;
    } else {
        m_FramesPerEmission = 1;
        // Several particles in every frame, again rounded down: interval 10 at 33 ms per frame
        // gives 3.
        m_ParticlesPerEmission = frame / interval;
    }
}

void CParticleFactory::UpdateEmitRate() { SetEmitRateFromInterval(GetEffectiveEmitInterval()); }

void CParticleFactory::Update(int time) {
    if (!m_host) return;
    if (m_FramesPerEmission <= 0) {
        // Fill mode: top the live count up to ParticleMaxCount, bounded by
        // what was missing at the start and stopped when the host's count
        // does not rise.
        const int cap = ParticleCap();
        const int target = m_ParticleMaxCount < cap ? m_ParticleMaxCount : cap;
        // With a maximum of 10 and 7 alive, 3 are missing and the indices run from 0 to 2. A
        // maximum of -1 gives a negative number, and the loop makes nothing.
        const int64_t missing = int64_t(target) - GetParticleCount();
        int index = 0;
        while (GetParticleCount() < target && index < missing) {
            const int limit = m_host->GetParticleLimit();
            if (limit >= 0 && GetParticleCount() >= limit) break;
            IParticle* p = CreateParticle();
            if (!p) break;
            const int before = GetParticleCount();
            // Init comes before AddParticle, so the host never receives a particle that is not set
            // up yet.
            p->Init(time, index);
            m_host->AddParticle(p);
            ++index;
            if (GetParticleCount() <= before) break;
        }
        return;
    }

    // Only emission counts frames: a length of 0, below 0 or NaN gives no
    // frame number, and so no emission.
    const float frameLength = m_host->GetFrameDurationF();
    if (!(frameLength > 0.0f)) return;
    const int frame = FloatToInt(static_cast<float>(time) / frameLength);
    // Only frames that are multiples of the emission step emit; with a step of 3 these are frames
    // 0, 3, 6 and so on.
    if (frame % m_FramesPerEmission != 0) return;
    // A bounded number of particles in one call, also for a host whose count
    // does not rise; the emission points a kind prepares for are no more
    // than the cap either.
    const int cap = ParticleCap();
    int points = 1;
    if (m_emitter) {
        int n = m_emitter->GetEmitPointCount();
        if (n > 1) points = n < cap ? n : cap;
    }
    // Called once per emission, before the first CreateParticle, so a kind can prepare its points
    // for the whole batch. Fill mode does not call it.
    BeforeEmit(points);
    int count = m_ParticlesPerEmission;
    // The emitter's own count replaces the computed one only while the factory has no maximum,
    // that is while m_ParticleMaxCount is below 0.
    if (m_ParticleMaxCount < 0 && m_emitter && m_emitter->HasOwnParticleCount())
        count = m_emitter->GetParticlesPerFrame();
    // Numbers the emissions in sequence: with a step of 3, frames 0, 3 and 6 give 0, 1 and 2.
    const int base = frame / m_FramesPerEmission;
    // A host limit above 0 stops the loop only once the live count exceeds
    // it, so one call may make one particle more than the limit.
    const int limitNow = m_host->GetParticleLimit();
    const int most = limitNow > 0 ? Clamp32(int64_t(limitNow) + 1) : cap;
    if (count > most) count = most;
    for (int j = 0; j < count; ++j) {
        // Limit and live count are read again for each particle, because AddParticle may have
        // changed them. A factory maximum of 0 stops the loop at once; a negative one never does.
        const int limit = m_host->GetParticleLimit();
        const int live = GetParticleCount();
        if (limit > 0 && live > limit) break;
        if (limit <= 0 && live >= cap) break;
        if (m_ParticleMaxCount >= 0 && live >= m_ParticleMaxCount) break;
        IParticle* p = CreateParticle();
        if (!p) break;
        // With several emission points, the particles of one batch get consecutive indices: base 4
        // gives 4, 5, 6. With a single point they all share the base.
        p->Init(time, points > 1 ? Clamp32(int64_t(base) + j) : base);
        m_host->AddParticle(p);
    }
}

// A host limit of 0 or less, or no host, falls back to the built-in cap, so the result bounds
// Update's loops even when the host sets no limit.
int CParticleFactory::ParticleCap() const {
    const int limit = m_host ? m_host->GetParticleLimit() : 0;
    return limit > 0 ? limit : kDefaultParticleCap;
}

int CParticleFactory::EstimateParticleCount() {
    // Uses the set values, not the working ones, so timeline scaling does not move this part of
    // the estimate. A life of 5000 with a variation of 50 gives 1.4 * 5000, which is 7000.
    const double g = (static_cast<double>(m_LifeVariationSet) * 0.8 / 100.0 + 1.0) * static_cast<double>(m_LifeSet);
    double v;
    if (m_ParticlesPerEmission == 1)
        v = g / 40.0 / static_cast<double>(GetEffectiveEmitInterval());
    else
        v = static_cast<double>(m_ParticlesPerEmission) * g / 40.0;
    int n = DoubleToInt(v + 1.0);
    // -1 is the default and means that the factory has no maximum of its own; then a host limit
    // above 0 takes the place of the estimate. Otherwise the working maximum can only lower it.
    if (m_ParticleMaxCountSet == -1) {
        int limit = m_host ? m_host->GetParticleLimit() : 0;
        if (limit > 0) n = limit;
    } else if (m_ParticleMaxCount < n) {
        n = m_ParticleMaxCount;
    }
    // Each emission point of the emitter emits its own particles.
    int points = m_emitter ? m_emitter->GetEmitPointCount() : 1;
    if (points < 1) points = 1;
    // Multiplied in 64 bits and clamped, since a large limit times many points can exceed an int:
    // 200 particles at 3 points give 600.
    return Clamp32(int64_t(n) * points);
}

// From here on come neutral answers for kinds that do not override them. Functions that report
// through a count or size still write 0, so a caller never reads an unset variable.
bool CParticleFactory::IsSizeTrackSimple() { return true; }
bool CParticleFactory::HasChildParticles() { return false; }
bool CParticleFactory::QueryCapabilityB() { return true; }
void CParticleFactory::LoadSequenceFrames() {}
HRESULT CParticleFactory::EstimateMemory(u32* out) {
    if (out) *out = 0;
    return S_OK;
}
bool CParticleFactory::IsReflectionBack() { return false; }
int CParticleFactory::ClearSequence() { return 0; }
BOOL CParticleFactory::AddImageEx(const WCHAR*, const WCHAR*, u32, int) { return 0; }
BOOL CParticleFactory::AddImage(const WCHAR*, const WCHAR*, u32) { return 0; }
BOOL CParticleFactory::AddMaskImage(const WCHAR*, const WCHAR*, u32) { return 0; }
BOOL CParticleFactory::AddGlowImage(const WCHAR*, const WCHAR*, u32) { return 0; }
BOOL CParticleFactory::SetColorImageEx(const WCHAR*, u32) { return 0; }
BOOL CParticleFactory::SetColorImage(const WCHAR*) { return 0; }
BOOL CParticleFactory::SetMaskImage(const WCHAR*) { return 0; }
void CParticleFactory::BeforeEmit(int) {}
CDialog* CParticleFactory::CreatePropertyDialog(CWnd*) { return nullptr; }
void CParticleFactory::SetOutputSize(int, u32, u32) {}
void CParticleFactory::StartFramePreload(int) {}
void CParticleFactory::GetFileList(FilePath260*, u32* count) {
    if (count) *count = 0;
}
void CParticleFactory::GetFileListEx(FileListEntryEx*, u32* count) {
    if (count) *count = 0;
}
void CParticleFactory::GetPackFile(FilePath260*, u32* count) {
    if (count) *count = 0;
}
void CParticleFactory::ReplaceFiles(FileReplaceEntry*, u32) {}
// A kind's operation table takes precedence over the virtual method. imageCount, imagePath and
// optionValue are called without a null test, so a table must fill all three; only findTrack may
// be null.
int CParticleFactory::BaseGetImageCount() {
    return m_kindOps ? m_kindOps->imageCount(*this) : ImageCount();
}
const WCHAR* CParticleFactory::BaseGetImagePath(int index) {
    return m_kindOps ? m_kindOps->imagePath(*this, index) : ImagePath(index);
}
int CParticleFactory::BaseGetOptionValue(int index) {
    return m_kindOps ? m_kindOps->optionValue(*this, index) : OptionValue(index);
}
int CParticleFactory::BaseGetImageEntryCount() { return 0; }
HRESULT CParticleFactory::BaseGetImageEntryName(WCHAR*, int, int) { return E_FAIL; }

bool CParticleFactory::SaveImageInfo(IXMLDOMNode* node) {
    SettingsElement image(node, "Image", SettingsElement::Append);
    // Without a document the attribute is skipped, and the answer is still true.
    if (CXmlDocument* doc = image.Document()) doc->WriteAttrString("filename", "abc.jpg");
    return true;
}

// ---------------------------------------------------------------------------
// Settings

BOOL CParticleFactory::SaveSettings(IXMLDOMNode* node) {
    BaseSettings().SaveElement(*this, node, "ParticleAttrib");
    return 1;
}

BOOL CParticleFactory::LoadSettings(IXMLDOMNode* node) {
    const SettingsTable<CParticleFactory>& table = BaseSettings();
    std::vector<SettingValue> values;
    std::vector<bool> present;
    // A missing element is no error: the settings keep their present values and the answer is 1.
    if (!table.LoadElement(node, "ParticleAttrib", values, present)) return 1;
    // Unlike in the constructor, SetValue is a virtual call here, so a kind's override sees each
    // loaded value. Every rate setting recomputes the rate as it arrives, and the last one
    // therefore works with all of them loaded.
    table.Apply(values, [this](const char* n, const void* v) { SetValue(n, v); });
    return 1;
}

// ---------------------------------------------------------------------------
// Property dialog

BOOL CParticleFactory::BaseShowPropertyDialog(int x, int y, CWnd* hostWindow) {
    // The dialog is made on first use and kept until the destructor. Position and host window
    // matter only then; later calls reuse the dialog and ignore them.
    if (!m_dialog) {
        m_dialog = CreatePropertyDialog(hostWindow);
        if (!PlaceNewPropertyDialog(m_dialog, x, y)) return 1;
    }
    // "/emitter/ID Setting"; without an emitter "/ID Setting".
    std::string title = "/";
    if (m_emitter) {
        const char* emitterName = m_emitter->GetName();
        title += emitterName ? emitterName : "";
        title += "/";
    }
    // The title is put together on every call because both names can change between calls. Emitter
    // Fire and factory Spark give "/Fire/Spark Setting".
    ShowTitledPropertyDialog(m_dialog, title + m_id + " Setting");
    return 1;
}

// ---------------------------------------------------------------------------
// Keyframe access over the kind's track table

TrackRef CParticleFactory::FindTrack(const char* name) {
    // A kind without a table or without findTrack yields an empty TrackRef, which KeyTrack passes
    // on to KeyOps like any other result.
    return m_kindOps && m_kindOps->findTrack ? m_kindOps->findTrack(*this, name) : TrackRef();
}

TrackRef CParticleFactory::KeyTrack(const char* name) {
    return name ? KeyOps::Reachable(FindTrack(name)) : TrackRef();
}

BOOL CParticleFactory::BaseAddKey(const char* track, float time, const void* value) {
    if (!track || !value) return 0;
    // Happens before the track is looked up, so keyframes are switched on even if the add itself
    // then answers 0.
    if (m_addKeyEnablesKeyframes) SetKeyframeEnabled(1);
    return KeyOps::Add(KeyTrack(track), time, value, m_host);
}
BOOL CParticleFactory::BaseEvaluateTrack(const char* track, float t, void* out) {
    return KeyOps::Evaluate(KeyTrack(track), t, out);
}
BOOL CParticleFactory::BaseClearKeys(const char* track) { return KeyOps::Clear(KeyTrack(track), m_host); }
int CParticleFactory::BaseGetKeyCount(const char* track) { return KeyOps::Count(KeyTrack(track)); }
BOOL CParticleFactory::BaseGetKeyByIndex(const char* track, int index, float* time, void* value) {
    return KeyOps::ByIndex(KeyTrack(track), index, time, value);
}
BOOL CParticleFactory::BaseRemoveKeyByIndex(const char* track, int index) {
    // Tested here because the name is also passed to GetKeyCount, not just to KeyTrack, which
    // handles null itself.
    if (!track) return 0;
    return KeyOps::Remove(KeyTrack(track), index, GetKeyCount(track), m_host);
}

// Answers false for a name it does not know, so the caller can go on to other tracks. name must
// not be null, since strcmp reads it at once.
bool CParticleFactory::ApplyBaseTimelineTrack(const char* name, float value) {
    if (std::strcmp(name, "TK-EmitInterval") == 0) {
        // Sets the rate directly and leaves m_EmitInterval alone, with no density applied. The
        // next UpdateEmitRate replaces this rate with the one from the settings.
        SetEmitRateFromInterval(FloatToInt(value));
    } else if (std::strcmp(name, "TK-MaxCountScale") == 0) {
        m_ParticleMaxCount = FloatToInt(static_cast<float>(m_ParticleMaxCountSet) * value);
    } else if (std::strcmp(name, "TK-LifeScale") == 0) {
        // Scaled from the set value, so applying a track again does not add up: 5000 with 0.5
        // gives 2500 however often it runs. The maximum and the variation work the same way.
        m_Life = FloatToInt(static_cast<float>(m_LifeSet) * value);
    } else if (std::strcmp(name, "TK-LifeVariationScale") == 0) {
        m_LifeVariation = m_LifeVariationSet * value;
    } else {
        return false;
    }
    return true;
}

// The blend hint is given before the two stages. HintColorBlend alone sets the same stages, in the
// same order, and leaves the hint as it is.
void CParticleFactory::HintAdditiveBlend() {
    if (!m_host) return;
    m_host->SetBlendHint(1);
    HintColorBlend();
}

void CParticleFactory::HintColorBlend() {
    if (!m_host) return;
    m_host->SetBlendStage(3);
    m_host->SetBlendStage(2);
}

// ---------------------------------------------------------------------------
// The client table's own operations

CParticleFactory& CParticleFactoryClientTable::Owner() { return static_cast<CParticleFactory&>(*this); }

// Like the operations below, this runs the matching Base method on Owner() inside GuardCall, with
// a fallback value of the return type as first argument. Owner() is an unchecked static_cast, so a
// client table may exist only as the base part of a CParticleFactory. New behaviour belongs in the
// Base method, which keeps these wrappers uniform.
BOOL CParticleFactoryClientTable::ShowPropertyDialog(int x, int y, CWnd* hostWindow) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseShowPropertyDialog(x, y, hostWindow); });
}
void CParticleFactoryClientTable::GetEmitterClient(IEmitterClient** out) {
    GuardCall([&] { Owner().BaseGetEmitterClient(out); });
}
const WCHAR* CParticleFactoryClientTable::GetNameW() {
    return GuardCall<const WCHAR*>(nullptr, [&] { return Owner().BaseGetNameW(); });
}
const WCHAR* CParticleFactoryClientTable::GetTypeNameW() {
    return GuardCall<const WCHAR*>(nullptr, [&] { return Owner().BaseGetTypeNameW(); });
}
void CParticleFactoryClientTable::SetNameW(const WCHAR* id) {
    GuardCall([&] { Owner().BaseSetNameW(id); });
}
int CParticleFactoryClientTable::GetImageCount() {
    return GuardCall<int>(0, [&] { return Owner().BaseGetImageCount(); });
}
const WCHAR* CParticleFactoryClientTable::GetImagePath(int index) {
    return GuardCall<const WCHAR*>(nullptr, [&] { return Owner().BaseGetImagePath(index); });
}
BOOL CParticleFactoryClientTable::AddKey(const char* track, float time, const void* value) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseAddKey(track, time, value); });
}
BOOL CParticleFactoryClientTable::EvaluateTrack(const char* track, float t, void* out) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseEvaluateTrack(track, t, out); });
}
BOOL CParticleFactoryClientTable::ClearKeys(const char* track) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseClearKeys(track); });
}
int CParticleFactoryClientTable::GetKeyCount(const char* track) {
    return GuardCall<int>(0, [&] { return Owner().BaseGetKeyCount(track); });
}
BOOL CParticleFactoryClientTable::GetKeyByIndex(const char* track, int index, float* time, void* value) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseGetKeyByIndex(track, index, time, value); });
}
BOOL CParticleFactoryClientTable::RemoveKeyByIndex(const char* track, int index) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseRemoveKeyByIndex(track, index); });
}
int CParticleFactoryClientTable::GetOptionValue(int index) {
    return GuardCall<int>(0, [&] { return Owner().BaseGetOptionValue(index); });
}
int CParticleFactoryClientTable::GetImageEntryCount() {
    return GuardCall<int>(0, [&] { return Owner().BaseGetImageEntryCount(); });
}
HRESULT CParticleFactoryClientTable::GetImageEntryName(WCHAR* out, int size, int index) {
    // The fallback differs from the E_FAIL that the base method returns, so the two cases can be
    // told apart.
    return GuardCall<HRESULT>(E_OUTOFMEMORY, [&] { return Owner().BaseGetImageEntryName(out, size, index); });
}
float CParticleFactoryClientTable::GetFadeFactor() {
    return GuardCall<float>(0.0f, [&] { return Owner().BaseGetFadeFactor(); });
}
int CParticleFactoryClientTable::GetStaticParticleInfo(u32 out[5]) {
    return GuardCall<int>(0, [&] { return Owner().BaseGetStaticParticleInfo(out); });
}
