/*
 * Builds and runs the meteor heads: a factory holds the named settings, tracks and two image
 * lists, and each head copies from it what it needs at birth. Two setting tables, one for the
 * heads and one for the tail, feed the same SetValue path whether a value comes from the
 * constructor, a caller or a document. Before an emission the factory draws the group colours that
 * Init then hands out by index. Each Update of a head sets its brightness from its age, brakes it,
 * adds gravity and moves it. Sparks share the particle class but leave Update early for their own
 * steps.
 */
#include "ParticleMeteor.h"

#include <cmath>
#include <cstring>
#include <new>

#include "DlgParticleMeteor.h"
#include "InterfaceGuard.h"
#include "Numbers.h"
#include "XmlDocument.h"

namespace {

// Both image lists use these options: the constructor gives the whole set to the sprite base and
// the images part to the tail list, so a change here changes the heads and the sparks alike.
SpriteKindOptions MeteorOptions() {
    SpriteKindOptions options;
    options.images.dynamicPaths = false;       // such a path loads as a file
    options.images.listEmptyPath = true;
    options.images.emptyResourceType = false;  // an empty type adds nothing
    options.reloadOnOutputSize = false;
    options.resourceNeedsId = false;
    options.alphaBeforeMode = false;
    return options;
}

typedef CParticleMeteorFactory F;

// OnSettingEffect tests for this code before it passes the others to the base, so the tail's
// switch can have its own effect although it sits in a second table.
enum : u16 { kEffectTailAdditiveAlpha = kSpriteEffectKind };

// The constructor's defaults, in this order through SetValue; DragMode and
// DragRatio are stored directly afterwards.
const char* const kDefaultOrder[] = {
    "Speed", "SpeedVariation", "Size", "SizeVariation", "AlignedCenter", "AdditiveAlpha", "Gravity",
    "RadianSpeed", "RadianSpeedVar", "NeedGenTail", "InitSparkTailLength", "TailBaseLifePercent",
    "TailBaseLifeVar", "TailSpeedDifference", "TailSparksOffset", "TailColorBase", "TailColorVar", "DragForce",
    "DragForceVar", "TailDragForce", "UseGroupColor", "UseGroupRandomColor", "GroupBaseColor",
    "GroupOffsetColor", "MostBrightStartTime", "MostBrightEndTime", "TailBrightWeakTime", "AdjustColor",
    "AdjustBright", "NeedMoreBrightSpot", "TailAdjustColor", "TailAdjustBright", "TailNeedMoreBrightSpot",
    "TailAdditiveAlpha", "TailFinalSizeAsOriginal",
};

// The float tracks in the order a document is read (after "LK-Color").
const char* const kFloatTrackLoadOrder[] = {
    "LK-SizeScale", "TK-SizeScale", "TK-SizeVariationScale", "LK-SpeedScale", "TK-SpeedVariationScale",
    "TK-EmitInterval", "LK-GravityScale", "LK-RadianScale", "LK-RadianVariationScale", "TK-MaxCountScale",
    "TK-LifeScale", "TK-LifeVariationScale",
};

// Looks in the main table first, so a name present in both tables would give the main row. The
// constructor uses the result unchecked: each name in kDefaultOrder must have a row in one of the
// two tables.
const Setting<F>* FindRow(const char* name) {
    const Setting<F>* row = F::Settings().Find(name);
    return row ? row : F::TailSettings().Find(name);
}

// (a x b) >> 8 kept to its low 8 bits, as a byte channel scaled in 1/256 steps.
u8 ScaleChannel(int64_t a, int64_t b) { return static_cast<u8>((a * b) >> 8); }

}  // namespace

const SettingsTable<F>& CParticleMeteorFactory::Settings() {
    // The rows name members and not objects, so one table, built on the first call, serves all
    // meteor factories. A pair row ties the value as set to the working copy that a timeline track
    // scales.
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
        PerSecondSetting<F>("RadianSpeed", &F::m_RadianSpeed, &F::m_RadianSpeedPerFrame, 2.0f),
        FloatPairSetting<F>("RadianSpeedVar", &F::m_RadianSpeedVarSet, &F::m_RadianSpeedVar, 0.0f)
            .Flags(kSettingGetWorking),
        SwitchSetting<F>("AdjustColor", &F::m_AdjustColor, 1).FallbackInt(1),
        SwitchSetting<F>("AdjustBright", &F::m_AdjustBright, 1).FallbackInt(1),
        SwitchSetting<F>("NeedMoreBrightSpot", &F::m_NeedMoreBrightSpot, 1).FallbackInt(1),
        RawIntSetting<F>("DragMode", &F::m_DragMode, 0).Flags(kSettingDefaultDirect),
        FloatSetting<F>("DragRatio", &F::m_DragRatio, 0.5f).Flags(kSettingDefaultDirect).Fallback(0.5f),
    };
    static const SettingsTable<F> table(rows);
    return table;
}

// These values live in the same factory as the main ones but are saved under their own element.
// Some of them act on the heads too: the drag, group colour and brightness rows are read by
// BeforeEmit, Init and Update.
const SettingsTable<F>& CParticleMeteorFactory::TailSettings() {
    static const Setting<F> rows[] = {
        SwitchSetting<F>("NeedGenTail", &F::m_NeedGenTail, 0),
        FloatSetting<F>("InitSparkTailLength", &F::m_InitSparkTailLength, 0.0f),
        FloatSetting<F>("TailBaseLifePercent", &F::m_TailBaseLifePercent, 90.0f),
        FloatSetting<F>("TailBaseLifeVar", &F::m_TailBaseLifeVar, 40.0f),
        FloatSetting<F>("TailSpeedDifference", &F::m_TailSpeedDifference, 0.33f),
        FloatSetting<F>("TailSparksOffset", &F::m_TailSparksOffset, 0.7f),
        RawIntSetting<F>("TailColorBase", &F::m_TailColorBase, 100),
        RawIntSetting<F>("TailColorVar", &F::m_TailColorVar, 150),
        FloatSetting<F>("DragForce", &F::m_DragForce, 0.5f),
        FloatSetting<F>("DragForceVar", &F::m_DragForceVar, 50.0f),
        FloatSetting<F>("TailDragForce", &F::m_TailDragForce, 6.0f),
        SwitchSetting<F>("UseGroupColor", &F::m_UseGroupColor, 1),
        SwitchSetting<F>("UseGroupRandomColor", &F::m_UseGroupRandomColor, 0),
        RawIntSetting<F>("GroupBaseColor", &F::m_GroupBaseColor, 100).FallbackInt(100),
        RawIntSetting<F>("GroupOffsetColor", &F::m_GroupOffsetColor, 150).FallbackInt(150),
        FloatSetting<F>("MostBrightStartTime", &F::m_MostBrightStartTime, 0.5f),
        FloatSetting<F>("MostBrightEndTime", &F::m_MostBrightEndTime, 0.75f),
        FloatSetting<F>("TailBrightWeakTime", &F::m_TailBrightWeakTime, 0.8f),
        SwitchSetting<F>("TailAdjustColor", &F::m_TailAdjustColor, 1).FallbackInt(1),
        SwitchSetting<F>("TailAdjustBright", &F::m_TailAdjustBright, 1).FallbackInt(1),
        SwitchSetting<F>("TailNeedMoreBrightSpot", &F::m_TailNeedMoreBrightSpot, 1).FallbackInt(1),
        SwitchSetting<F>("TailAdditiveAlpha", &F::m_TailAdditiveAlpha, 1)
            .FallbackInt(1)
            .Effect(kEffectTailAdditiveAlpha),
        FloatSetting<F>("TailFinalSizeAsOriginal", &F::m_TailFinalSizeAsOriginal, 1.0f).Fallback(1.0f),
    };
    static const SettingsTable<F> table(rows);
    return table;
}

// Loading does not follow this order: LoadSettings reads "LK-Color" by itself and the float tracks
// by kFloatTrackLoadOrder. A new float track therefore needs an entry in both places, or it would
// be saved here and not read by that loop.
const TrackTable<F>& CParticleMeteorFactory::Tracks() {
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
    };
    static const TrackTable<F> table(slots);
    return table;
}

// A row with two members takes the set value as its source and the working copy as its target, so
// repeated scaling starts from the same base. The rows with null members name no such pair.
const SpriteTimeline<F>& CParticleMeteorFactory::Timeline() {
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

CParticleMeteorFactory::CParticleMeteorFactory(const char* id, IEffectHost* host)
    : CSpriteFactoryOf<F>(id, GetClassTypeName(), host, MeteorOptions()), m_SizeScaleTimeTrack(0, this),
      m_SpeedScaleTrack(0, this), m_EmitIntervalTrack(0, this), m_GravityScaleTrack(0, this),
      m_RadianScaleTrack(0, this), m_RadianVariationScaleTrack(0, this), m_MaxCountScaleTrack(0, this),
      m_LifeScaleTrack(0, this), m_LifeVariationScaleTrack(0, this), m_SpeedVariationScaleTrack(0, this),
      m_SizeVariationScaleTrack(0, this), m_TailImages(host, MeteorOptions().images) {
    // Going through SetValue rather than writing the members gives the defaults the same handling
    // as later changes, the checks and host effects included.
    for (const char* name : kDefaultOrder) {
        const Setting<F>* row = FindRow(name);
        SettingValue v = row->def;
        SetValue(name, &v);
    }
    // These repeat the defaults of the two rows, so a changed default must be changed in both
    // places.
    m_DragMode = 0;
    m_DragRatio = 0.5f;
}

// The tail list's copy reloads the images it owns, as the main list's does.
CParticleMeteorFactory::CParticleMeteorFactory(const CParticleMeteorFactory& other) = default;

// True tells the caller that the value has been dealt with and the table must not store it; a
// spacing above 0 falls through to the base and is stored in the normal way.
bool CParticleMeteorFactory::SetValueBeforeTable(const char* name, const void* value) {
    if (std::strcmp(name, "TailSparksOffset") == 0) {
        float offset;
        // The value arrives as an untyped pointer; copying its bytes makes no demand on its
        // alignment or declared type.
        std::memcpy(&offset, value, sizeof offset);
        // The negated test is deliberate in effect: a comparison with NaN is false, so NaN is
        // caught here, while "offset <= 0" would let it pass. The host is still notified, though
        // the old spacing stays.
        if (!(offset > 0.0f)) {
            m_host->NotifyChanged(1);
            return true;
        }
    }
    return CSpriteFactory::SetValueBeforeTable(name, value);
}

void CParticleMeteorFactory::OnSettingEffect(u16 effect) {
    if (effect == kEffectTailAdditiveAlpha) {
        // Only switching on touches the host's blending; a 0 stores the value and leaves the hint
        // and stages as they are.
        if (m_TailAdditiveAlpha != 0) {
            m_host->SetBlendHint(1);
            m_host->SetBlendStage(3);
            m_host->SetBlendStage(2);
        }
        return;
    }
    CSpriteFactory::OnSettingEffect(effect);
}

// The count has to be in place before the base's Update runs, hence the order. An emitter that
// answers 0 leaves the configured count alone.
void CParticleMeteorFactory::Update(int time) {
    // Without "TK-EmitInterval" keys an emitter that counts its own
    // particles sets how many each emission makes.
    if (Tracks::Count(FindTrack("TK-EmitInterval")) == 0 && m_emitter) {
        int perFrame = m_emitter->GetParticlesPerFrame();
        if (perFrame != 0) m_ParticlesPerEmission = perFrame;
    }
    CSpriteFactoryOf<F>::Update(time);
}

// The base writes the main part first and the tail element is appended after it. If that element
// yields no document the tail is left out, and the result is still 1.
BOOL CParticleMeteorFactory::SaveSettings(IXMLDOMNode* node) {
    CSpriteFactoryOf<F>::SaveSettings(node);
    SettingsElement tail(node, "TailAttrib", SettingsElement::Append);
    if (CXmlDocument* doc = tail.Document()) {
        TailSettings().Write(*this, *doc);
        SaveImageElements(tail.Element(), &m_TailImages);
    }
    return 1;
}

// Calls the plain factory's load, not the sprite factory's, and then does the sprite steps itself
// so that the tail can be read between the colour track and the float tracks. Keep the steps in
// this order: values, tracks and images share the factory's state.
BOOL CParticleMeteorFactory::LoadSettings(IXMLDOMNode* node) {
    CParticleFactory::LoadSettings(node);
    // Loaded values take the SetValue path, so a document with a "TailSparksOffset" of 0 keeps the
    // spacing the factory already had.
    auto apply = [this](const char* name, const void* v) { SetValue(name, v); };
    std::vector<SettingValue> values;
    std::vector<bool> present;
    Settings().LoadElement(node, "ParticleAttribExt", values, present);
    Settings().Apply(values, apply);
    LoadImageElements(node);

    int keys = Tracks::Load(FindTrack("LK-Color"), node, "LK-Color");
    if (keys > 0) {
        m_host->SetBlendStage(3);
        m_host->SetBlendStage(2);
    }

    {
        // Find, unlike the Append used in saving, is for an element already in the document; if
        // there is none to work on, the tail settings and images stay as they were. The two
        // vectors are reused, which is why the main values are applied before this point.
        SettingsElement tail(node, "TailAttrib", SettingsElement::Find);
        if (CXmlDocument* doc = tail.Document()) {
            TailSettings().Read(doc, values, present);
            LoadImageElements(tail.Element(), &m_TailImages);
            TailSettings().Apply(values, apply);
        }
    }

    // The sum still holds the colour keys, so a document with nothing but one colour key also
    // switches keyframes on.
    for (const char* name : kFloatTrackLoadOrder) keys += Tracks::Load(FindTrack(name), node, name);
    if (keys > 0) SetKeyframeEnabled(1);
    return 1;
}

BOOL CParticleMeteorFactory::AddImageEx(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode, int list) {
    return (list != 0 ? m_TailImages : m_Images).AddImage(rgbPath, alphaPath, mode);
}

// Picks the list as AddImageEx does: any toTail other than 0 means the tail.
BOOL CParticleMeteorFactory::AddImageFromResource(const char* type, int id, int toTail) {
    return (toTail != 0 ? m_TailImages : m_Images).AddImageFromResource(type, id);
}

// Draws pick which channel is full, which is middle and which is low. With draws 0.5, 0.4 and 0.5,
// k is 3, mid is 102 and low is 25, which gives R 25, G 255, B 102.
std::array<u8, 3> CParticleMeteorFactory::RandomHueColor() {
    // Separate statements fix the order of the draws; as arguments of one call their order would
    // be up to the compiler.
    float r1 = m_host->GetRandomFloat();
    float r2 = m_host->GetRandomFloat();
    float r3 = m_host->GetRandomFloat();
    const int k = FloatToInt(r1 * 6.0f);
    const u8 full = 255;
    const u8 mid = static_cast<u8>(FloatToInt(r2 * 255.0f));
    const u8 low = static_cast<u8>(FloatToInt(r3 * 50.0f));
    switch (k) {
        case 1: return {full, low, mid};
        case 2: return {mid, full, low};
        case 3: return {low, full, mid};
        case 4: return {mid, low, full};
        case 5: return {low, mid, full};
        // Takes k = 0, and would also take a 6 if a draw ever reached 1.
        default: return {full, mid, low};
    }
}

// Refills the list that Init reads by index, so it must run before the heads of the emission are
// initialised. With the group switch off the old colours remain, but Init tests the same switch
// and does not use them.
void CParticleMeteorFactory::BeforeEmit(int count) {
    if (m_UseGroupColor == 0) return;
    m_GroupColors.clear();
    if (count < 1) count = 1;
    try {
        // Reserving the full count here means the push_backs below need no further memory, so this
        // is the one place where running out has to be handled.
        m_GroupColors.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return;  // heads stay white
    }
    // One hue is drawn for the whole emission, and each channel of each head is then scaled on its
    // own. With base 100, offset 150 and a draw of 0.5 the factor is 175, and a channel of 255
    // becomes 175 * 255 >> 8 = 174.
    if (m_UseGroupRandomColor == 0) {
        const std::array<u8, 3> base = RandomHueColor();
        for (int n = 0; n < count; ++n) {
            std::array<u8, 3> c;
            for (int k = 0; k < 3; ++k) {
                float r = m_host->GetRandomFloat();
                c[k] = ScaleChannel(int64_t(FloatToInt(static_cast<float>(m_GroupOffsetColor) * r)) + m_GroupBaseColor,
                                    base[k]);
            }
            m_GroupColors.push_back(c);
        }
    } else {
        // Here the heads share nothing: each gets a hue of its own, and the base and offset
        // settings play no part.
        for (int n = 0; n < count; ++n) m_GroupColors.push_back(RandomHueColor());
    }
}

// Estimates emissions alive at once, multiplies by one plus the sparks per head when there is a
// tail, then by the emit points.
int CParticleMeteorFactory::EstimateParticleCount() {
    // An emitter that counts no points still emits as one (see the emission loop).
    int p = m_emitter ? m_emitter->GetEmitPointCount() : 1;
    if (p < 1) p = 1;
    int n;
    if (m_FramesPerEmission > 0) {
        // Counts how many emissions fit into the longest life, plus the current one. A life of
        // 3300 ms with a variation of 50 and 10 frames per emission gives 1.5 * 3300 / 33 / 10 + 1
        // = 16.
        n = DoubleToInt((static_cast<double>(m_LifeVariationSet) / 100.0 + 1.0) * static_cast<double>(m_LifeSet) /
                            33.0 / static_cast<double>(m_FramesPerEmission) +
                        1.0);
    } else {
        // Fill mode keeps the live count topped up to ParticleMaxCount.
        n = m_ParticleMaxCount > 0 ? m_ParticleMaxCount : 0;
    }
    // The longest life a head can draw, in milliseconds; T below is the same in seconds.
    const float L = (m_LifeVariationSet / 100.0f + 1.0f) * static_cast<float>(m_LifeSet);
    // The spacing and the life are both divisors further down, so both must be above 0 here.
    if (m_NeedGenTail != 0 && m_TailSparksOffset > 0 && L > 0) {
        const float o = m_TailSparksOffset / 100.0f;
        // The same braking factor as in ApplyDrag, taken for the strongest drag the variation
        // allows and with 33 in place of the host's frame length.
        const float q = static_cast<float>(
            1.0 / ((m_DragForceVar / 100.0f + 1.0f) * static_cast<double>(m_DragForce) * 33.0 / 1000.0 + 1.0));
        const float T = L / 1000.0f;
        const float D = (m_GravityPerFrame - q * q * q) * T * T * 0.5f +
                        (m_SpeedVariation / 100.0f + 1.0f) * m_Speed * T + m_InitSparkTailLength;
        const float S = (m_TailBaseLifePercent + m_TailBaseLifeVar) * L / 100.0f;
        // The negative divisor makes c negative for a positive D, so 1 - c counts the head and its
        // sparks together: a c of -4 multiplies n by 5.
        const int c = FloatToInt(D / o / L * S / -1000.0f);
        // Worked out in 64 bits and clamped, because long lives with a tiny spacing can take the
        // product past the range of an int. The total below is treated likewise.
        int64_t sum = int64_t(n) * (1 - int64_t(c));
        n = static_cast<int>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
    }
    int64_t total = int64_t(n) * p;
    return static_cast<int>(total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : total);
}

IParticle* CParticleMeteorFactory::CreateParticle() { return NewGuardedParticle<CParticleMeteor>(this, 0); }

IParticleFactory2* MakeParticleMeteorFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleMeteorFactory>(id, host);
}

// The head.

CParticleMeteor::CParticleMeteor(CParticleMeteorFactory* factory, int subKind) : CSpriteParticle(factory) {
    m_SubKind = subKind;
}

// The cast holds because the constructor accepts no other kind of factory.
CParticleMeteorFactory* CParticleMeteor::Meteor() const { return static_cast<CParticleMeteorFactory*>(m_pFactory); }

// Sets up a head from the factory's current working values; later changes to speed, size or drag
// settings do not reach a head already born. Without an emitter the direction stays 0, so the head
// has no speed of its own and moves by gravity alone.
void CParticleMeteor::Init(int /*time*/, int index) {
    CParticleMeteorFactory* f = Meteor();
    IEffectHost* host = GetHost();
    IEmitter2* emitter = f->GetEmitterPtr();
    float dx = 0, dy = 0, dz = 0, w = 1.0f;
    if (emitter) {
        emitter->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
        emitter->GetEmitDirection(index, &dx, &dy, &dz, &w);
    }
    m_Prev[0] = m_X;
    m_Prev[1] = m_Y;
    m_Prev[2] = m_Z;
    m_ZOrder = f->m_ZOrder;

    float r1 = host->GetRandomFloat();
    // The variation only enlarges: with size 3 and variation 200 a draw of 0.5 gives (2 * 0.5 + 1)
    // * 0.03 = 0.06 of the frame width, and the range starts at 0.03.
    m_Size = (f->m_SizeVariation / 100.0f * r1 + 1.0f) * (f->m_Size * 0.01f);
    m_BaseSize = m_Size;

    float r2 = host->GetRandomFloat();
    float speed = f->m_SpeedVariation / 100.0f * r2 + 1.0f;
    // The emitter's w scales the x and y parts but not z.
    m_Velocity[0] = dx * w * f->m_SpeedPerFrame * 0.01f * speed;
    m_Velocity[1] = dy * w * f->m_SpeedPerFrame * 0.01f * speed;
    m_Velocity[2] = dz * f->m_SpeedPerFrame * 0.01f * speed;
    // Depth scales the size linearly: z = 0.5 doubles it. m_BaseSize stays unscaled so that Update
    // can compute the size afresh from each new z instead of scaling a scaled value.
    if (m_Z != 0) m_Size = (2.0f * m_Z + 1.0f) * m_BaseSize;

    m_Gravity[0] = 0;
    m_Gravity[1] = f->m_GravityPerFrame * 0.01f;
    m_Gravity[2] = 0;
    for (float& g : m_GravitySpeed) g = 0;

    m_Life = DrawLife();

    // Drawn before the mode is tested, so both drag modes use up the same number of draws.
    float r4 = host->GetRandomFloat();
    // Mode 1 ignores the drag force settings. A ratio of 0.5 gives 0.275 times 0.75 to 1.25, about
    // 0.21 to 0.34, and a higher ratio gives a weaker drag. The other mode gives 0.5 to 0.75 with
    // force 0.5 and variation 50.
    if (f->m_DragMode == 1)
        m_Drag = ((1.0f - f->m_DragRatio) * 0.6f + 0.25f) * 0.5f * (r4 * 0.5f + 0.75f);
    else
        m_Drag = (r4 * f->m_DragForceVar * 0.01f + 1.0f) * f->m_DragForce;

    m_Color[0] = m_Color[1] = m_Color[2] = 255;
    const int groups = static_cast<int>(f->m_GroupColors.size());
    if (f->m_UseGroupColor == 1 && groups > 0) {
        // Indices past the end reuse the colours from the start. A remainder of a negative number
        // is negative in C++, so -1 with 4 colours is moved up to 3.
        int k = index % groups;
        if (k < 0) k += groups;
        for (int c = 0; c < 3; ++c) m_Color[c] = f->m_GroupColors[static_cast<size_t>(k)][c];
    }
    m_Color[3] = 255;
    m_Angle = 0;

    float r5 = host->GetRandomFloat();
    m_RadianSpeed = (f->m_RadianSpeedVar / 100.0f * r5 + 1.0f) * f->m_RadianSpeedPerFrame;
    m_RadianSpeedBase = m_RadianSpeed;

    m_ImagePick = DrawImagePick();

    // The life tracks scale these copies, not the current values, so a scale applied every frame
    // does not build up. They must be taken before ApplyLifeTracks at the end.
    for (int k = 0; k < 3; ++k) {
        m_VelocityBase[k] = m_Velocity[k];
        m_GravityBase[k] = m_Gravity[k];
    }
    // The head starts out owing this length, so its tail need not wait for it to travel that far.
    m_PendingTail = f->m_InitSparkTailLength;
    m_Brightness = 1.0f;
    // Makes the particle a head whatever the constructor was given, so Init is not the way to set
    // up a spark; InitSpark is.
    m_SubKind = 0;
    m_AdjustColor = f->m_AdjustColor;
    m_AdjustBright = f->m_AdjustBright;
    m_NeedMoreBrightSpot = f->m_NeedMoreBrightSpot;
    m_ImageHandle = -1;
    AcquireImageHandle();
    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
}

// Divides the velocity by the cube of 1 + drag * seconds. A 40 ms frame with drag 0.5 gives 1 /
// 1.02^3, about 0.942; a drag of 0 leaves the velocity as it is.
void CParticleMeteor::ApplyDrag(float frameMs) {
    float d = frameMs * m_Drag / 1000.0f + 1.0f;
    if (d == 0.0f) return;  // a drag that would divide by zero brakes nothing
    float q = 1.0f / d;
    float k = q * q * q;
    for (float& v : m_Velocity) v *= k;
}

// The base comes first because the brightness below needs the new age. Drag comes before gravity,
// so the pull added in this frame is not braked until the next one.
void CParticleMeteor::Update() {
    CSpriteParticle::Update();
    if (IsSpark()) {
        UpdateSpark();
        return;
    }
    CParticleMeteorFactory* f = Meteor();
    IEffectHost* host = GetHost();
    if (!f || !host) return;
    if (m_Life > 0) {
        const float t = static_cast<float>(m_Age) / static_cast<float>(m_Life);
        // The settings are percentages: 0.5 and 0.75 on a life of 2000 ms mean full brightness
        // from 10 ms to 15 ms and a fade over all the rest.
        const float s = f->m_MostBrightStartTime / 100.0f;
        const float e = f->m_MostBrightEndTime / 100.0f;
        // The argument is a float; the sine of it, and the ramp made from
        // that, are doubles until the brightness stores them.
        auto ramp = [](float argument) {
            // Maps the sine from -1..1 to 0..1. The rise runs from -90 to 90 degrees and the fade
            // from 90 to 270, so the halfway point of either gives 0.5 and the pieces meet at 1.
            return static_cast<float>((std::sin(static_cast<double>(argument)) + 1) * 0.5f);
        };
        // An end at exactly 100 percent leaves the fade no span: the ramp
        // would divide 0 by 0 at the last moment of the life, so the head
        // stays full to its end.
        if (t < s && s > 0)
            m_Brightness = ramp(((t / s) * 180.0f - 90.0f) / 180.0f * 3.1416f);
        else if (t < e || e == 1.0f)
            m_Brightness = 1.0f;
        else
            m_Brightness = ramp(((t - e) / (1.0f - e) * 180.0f + 90.0f) / 180.0f * 3.1416f);
    } else {
        // A life of 0 never ends: such a head stays at full brightness.
        m_Brightness = 1.0f;
    }
    ApplyDrag(static_cast<float>(host->GetFrameDurationMs()));

    m_Prev[0] = m_X;
    m_Prev[1] = m_Y;
    m_Prev[2] = m_Z;
    // With speed keys ApplyOwnLifeTracks rebuilds the velocity from its base and so drops the
    // gravity gained before; the sum has to be added back. Without keys the velocity carries its
    // own gain and needs one step. The sum grows after its use: with 0.001 per frame the third
    // Update adds 0.002.
    const bool speedKeys = Tracks::Count(f->FindTrack("LK-SpeedScale")) > 0;
    for (int k = 0; k < 3; ++k) {
        m_Velocity[k] += speedKeys ? m_GravitySpeed[k] : m_Gravity[k];
        m_GravitySpeed[k] += m_Gravity[k];
    }
    m_X += m_Velocity[0];
    m_Y += m_Velocity[1];
    m_Z += m_Velocity[2];
    if (m_Z != 0) m_Size = (2.0f * m_Z + 1.0f) * m_BaseSize;
    m_Angle += m_RadianSpeed;
}

// Shifts the head along its present velocity without ageing, drag or gravity, and leaves m_Prev
// alone. The elapsed time is turned into frame steps: 80 ms at 40 ms per frame moves it by twice
// the velocity.
void CParticleMeteor::Move(int elapsed) {
    m_Angle += m_RadianSpeed;
    IEffectHost* host = GetHost();
    int frameMs = host ? host->GetFrameDurationMs() : 0;
    if (frameMs <= 0) return;  // no frame length to count steps in
    float k = static_cast<float>(elapsed) / static_cast<float>(frameMs);
    m_X += m_Velocity[0] * k;
    m_Y += m_Velocity[1] * k;
    m_Z += m_Velocity[2] * k;
}

// A track that gives no value leaves its quantity untouched. A speed key replaces the whole
// velocity, drag and gravity included, which is why Update treats gravity differently when such
// keys exist.
void CParticleMeteor::ApplyOwnLifeTracks(float u) {
    CParticleMeteorFactory* f = Meteor();
    float s = 0;
    if (Tracks::Evaluate(f->FindTrack("LK-SpeedScale"), u, &s))
        for (int k = 0; k < 3; ++k) m_Velocity[k] = m_VelocityBase[k] * s;
    if (Tracks::Evaluate(f->FindTrack("LK-GravityScale"), u, &s))
        for (int k = 0; k < 3; ++k) m_Gravity[k] = m_GravityBase[k] * s;
    if (Tracks::Evaluate(f->FindTrack("LK-RadianScale"), u, &s)) m_RadianSpeed = m_RadianSpeedBase * s;
}

IParticle* CParticleMeteor::Clone() { return NewGuardedParticle<CParticleMeteor>(*this); }

CDialog* CParticleMeteorFactory::CreatePropertyDialog(CWnd* hostWindow) {
    // If the memory cannot be had the caller gets a null pointer and no exception.
    return new (std::nothrow) CDlgParticleMeteor(hostWindow, this, nullptr);
}
