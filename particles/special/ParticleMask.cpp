/*
 * Implements a particle that draws one image and uncovers it over time by lowering the alpha of a
 * scaled copy. The factory keeps the settings, key tracks, image paths and loaded images; a
 * particle draws its own varied values from them at birth and reads the tracks again by age.
 * Rendering picks a source image, stretches it to the particle's size, tints it, applies either
 * the mask image or the emitter's frame mask, then composes the result into the frame. The steps
 * edit the stretched copy, so the reveal has to be finished before composing.
 */
#include "ParticleMask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "DlgParticleMask.h"
#include "OwnAttributes.h"
#include "HostFactors.h"
#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "ImageHolder.h"
#include "InterfaceGuard.h"
#include "Numbers.h"
#include "SpecialDrawing.h"
#include "WideString.h"
#include "XmlDocument.h"

namespace {

// OnSettingEffect handles these three and passes other effect numbers to CSpecialFactory.
enum : u16 {
    kEffectAngle = kSpecialEffectKind,  // mirrored into the static-particle angle
    kEffectColorFromEmitter,            // stored as 1 when above 0, else 0
    kEffectMaskFromEmitter,
};

const WCHAR kNone[] = u"(None)";

using MF = CParticleMaskFactory;

// Pixel (x, y) of a holder's current image.
u8* PixelOf(CImageHolder& holder, int x, int y) {
    // The pointer is chosen by Format, so a format other than 0 or 1 gives null.
    ZORImageUtility::CImageBase* image = nullptr;
    if (holder.Format == 0) image = holder.ImageARGB;
    if (holder.Format == 1) image = holder.ImageAYUV;
    return image ? image->GetPixelPtr(x, y) : nullptr;
}

// The image the host loads from path, or null (an image without pixels is
// given back at once).
template <class Image>
Image* LoadWithPixels(IEffectHost* host, const WCHAR* path, Image* (IEffectHost::*load)(const WCHAR*),
                      void (IEffectHost::*release)(Image*)) {
    // The load and release calls come in as a pair of member pointers, so the same steps serve
    // both image types. They must belong together, as an image goes back through the release call
    // given here.
    Image* image = (host->*load)(path);
    if (image && !image->GetBuffer()) {
        (host->*release)(image);
        image = nullptr;
    }
    return image;
}

// SetColorImage and SetMaskImage: "(None)" changes nothing; any other path
// releases the held image, is stored, and loads the new one (kept only with
// pixels). Answers whether an image is held.
template <class Image>
BOOL ReplaceImage(IEffectHost* host, const WCHAR* path, WString& stored, Image*& held,
                  Image* (IEffectHost::*load)(const WCHAR*), void (IEffectHost::*release)(Image*)) {
    // Since "(None)" returns before anything is touched, it cannot be used to drop a held image.
    // An empty path is not stopped here: it releases the held image and replaces the stored path.
    if (!path || WideCompare(path, kNone) == 0) return 0;
    WString copy = path;  // path may point into the stored path
    if (held) (host->*release)(held);
    held = nullptr;
    stored = copy;
    // If the load fails, the new path stays stored while no image is held, so the path is still
    // saved and listed although the answer is 0.
    held = LoadWithPixels(host, stored.c_str(), load, release);
    return held ? 1 : 0;
}

// The record's source image when it carries one, else the emitter's back image.
void BackImage(const FrameRecord* record, IEmitter2* emitter, void** bits, u32* w, u32* h, u32* pitch, u32* alpha) {
    // The record's own pixels win over the emitter's image. With neither of them the outputs are
    // not written, so callers must set them to null and zero beforehand.
    if (record->backPixels) {
        *bits = record->backPixels;
        *w = record->backWidth;
        *h = record->backHeight;
        *pitch = record->backPitch;
        *alpha = record->backHasAlpha;
    } else if (emitter) {
        emitter->GetBackImage(bits, w, h, pitch, alpha);
    }
}

// Byte of the alpha channel in the holder's layout (B,G,R,A or V,U,Y,A).
constexpr int kAlphaByte = 3;

}  // namespace

const char* CParticleMaskFactory::GetClassTypeName() { return "Mask"; }

// The table is built on the first call and shared by all factories of this kind. Rows point to
// members rather than to values, which is why one table can serve many objects.
const SettingsTable<MF>& CParticleMaskFactory::Settings() {
    // Row order is the order of "ParticleAttribExt"; the two image paths are
    // written between "AttachedEmitter" and "GetColorFromEmitter".
    static const Setting<MF> rows[] = {
        FloatSetting("Angle", &MF::m_Angle, 0.0f).Effect(kEffectAngle),
        FloatSetting("AngleVariation", &MF::m_AngleVariation, 0.0f),
        FloatSetting("Size", &MF::m_Size, 15.0f),
        FloatSetting("SizeVariation", &MF::m_SizeVariation, 0.0f),
        SwitchSetting("FullFrame", &MF::m_FullFrame, 0).Flags(kSettingNoGet | kSettingDefaultDirect),
        FloatSetting("FadeTime", &MF::m_FadeTime, 50.0f),
        FloatSetting("FadeTimeVariation", &MF::m_FadeTimeVariation, 0.0f),
        PerSecondSetting("RadianSpeed", &MF::m_RadianSpeed, &MF::m_AngleStep, 0.0f).Flags(kSettingNoGet),
        FloatSetting("RadianSpeedVar", &MF::m_RadianSpeedVar, 0.0f).Flags(kSettingNoGet),
        SwitchSetting("AlignedCenter", &MF::m_AlignedCenter, 1),
        SwitchSetting("AttachedEmitter", &MF::m_AttachedEmitter, 0),
        SwitchSetting("GetColorFromEmitter", &MF::m_GetColorFromEmitter, 0).Effect(kEffectColorFromEmitter),
        SwitchSetting("GetMaskFromEmitter", &MF::m_GetMaskFromEmitter, 0).Effect(kEffectMaskFromEmitter),
    };
    // This holds the same names as the rows, but FullFrame comes after RadianSpeedVar here instead
    // of after SizeVariation.
    static const char* const applyOrder[] = {
        "Angle", "AngleVariation", "Size", "SizeVariation", "FadeTime", "FadeTimeVariation", "RadianSpeed",
        "RadianSpeedVar", "FullFrame", "AlignedCenter", "AttachedEmitter", "GetColorFromEmitter",
        "GetMaskFromEmitter",
    };
    // FullFrame is the one setting left out of this list; its row carries kSettingDefaultDirect.
    static const char* const defaultOrder[] = {
        "Angle", "AngleVariation", "Size", "SizeVariation", "FadeTime", "FadeTimeVariation", "RadianSpeed",
        "RadianSpeedVar", "AlignedCenter", "AttachedEmitter", "GetColorFromEmitter", "GetMaskFromEmitter",
    };
    static const SettingsTable<MF> table(rows, applyOrder, defaultOrder);
    return table;
}

// The factory reads TK-EmitInterval itself in Update, against the effect's duration. The four LK
// tracks are read by the particles in ApplyLifeTracks, against each particle's own life.
const TrackTable<MF>& CParticleMaskFactory::Tracks() {
    // Save order. The client's key operations reach none of them: the
    // property dialog edits them directly.
    static const TrackSlot<MF> slots[] = {
        Float4Track("LK-Color", &MF::m_ColorTrack).Flags(kTrackNoKeyOps),
        FloatTrack("LK-SizeScale", &MF::m_SizeScaleTrack).Flags(kTrackNoKeyOps),
        FloatTrack("LK-Angle", &MF::m_AngleTrack).Flags(kTrackNoKeyOps),
        Float2Track("LK-Position", &MF::m_PositionTrack).Flags(kTrackNoKeyOps),
        FloatTrack("TK-EmitInterval", &MF::m_EmitIntervalTrack).Flags(kTrackNoKeyOps),
    };
    static const TrackTable<MF> table(slots);
    return table;
}

CParticleMaskFactory::CParticleMaskFactory(const char* id, IEffectHost* host)
    : CSpecialFactoryOf(id, GetClassTypeName(), host, SpecialKindOptions{false}) {
    AdoptTracks();
    PutDefaults();
    float one = 1.0f;
    // This follows PutDefaults so that a count of one stands whatever the defaults have put there.
    SetValue("ParticleMaxCount", &one);
    // The text is assigned directly because SetColorImage ignores "(None)" and would leave the
    // path empty.
    m_ColorImage = kNone;
    m_MaskImage = kNone;
}

CParticleMaskFactory::CParticleMaskFactory(const CParticleMaskFactory& other)
    : CSpecialFactoryOf(other),
      m_Angle(other.m_Angle),
      m_AngleVariation(other.m_AngleVariation),
      m_Size(other.m_Size),
      m_SizeVariation(other.m_SizeVariation),
      m_FadeTime(other.m_FadeTime),
      m_FadeTimeVariation(other.m_FadeTimeVariation),
      m_RadianSpeed(other.m_RadianSpeed),
      m_AngleStep(other.m_AngleStep),
      m_RadianSpeedVar(other.m_RadianSpeedVar),
      m_AttachedEmitter(other.m_AttachedEmitter),
      m_AlignedCenter(other.m_AlignedCenter),
      m_FullFrame(other.m_FullFrame),
      m_GetMaskFromEmitter(other.m_GetMaskFromEmitter),
      m_GetColorFromEmitter(other.m_GetColorFromEmitter),
      m_PositionTrack(other.m_PositionTrack),
      m_AngleTrack(other.m_AngleTrack),
      m_SizeScaleTrack(other.m_SizeScaleTrack),
      m_ColorTrack(other.m_ColorTrack),
      m_EmitIntervalTrack(other.m_EmitIntervalTrack),
      m_ColorImage(other.m_ColorImage),
      m_MaskImage(other.m_MaskImage) {
    AdoptTracks();
    // Each factory releases its images in its destructor. Copying the pointers instead of loading
    // again would release the same image twice.
    LoadOwnImages();
}

CParticleMaskFactory::~CParticleMaskFactory() {
    if (m_colorImage) m_host->ReleaseImage(m_colorImage);
    m_colorImage = nullptr;
    if (m_maskImage) m_host->ReleaseMaskImage(m_maskImage);
    m_maskImage = nullptr;
}

// The image pointers are overwritten without a release, so this suits only a factory that holds no
// images yet, as in the copy constructor.
void CParticleMaskFactory::LoadOwnImages() {
    m_colorImage = LoadWithPixels(m_host, m_ColorImage.c_str(), &IEffectHost::LoadImageFile, &IEffectHost::ReleaseImage);
    m_maskImage =
        LoadWithPixels(m_host, m_MaskImage.c_str(), &IEffectHost::LoadMaskImageFile, &IEffectHost::ReleaseMaskImage);
}

void CParticleMaskFactory::OnSettingEffect(u16 effect) {
    switch (effect) {
        // The bits of the float are copied without conversion, so a reader of the static angle has
        // to take them as a float.
        case kEffectAngle: std::memcpy(&m_StaticInfo.angle, &m_Angle, sizeof m_Angle); break;
        // Any positive value becomes 1 and the rest 0, for example 5 gives 1 and -2 gives 0.
        case kEffectColorFromEmitter: m_GetColorFromEmitter = m_GetColorFromEmitter > 0 ? 1 : 0; break;
        case kEffectMaskFromEmitter: m_GetMaskFromEmitter = m_GetMaskFromEmitter > 0 ? 1 : 0; break;
        default: CSpecialFactory::OnSettingEffect(effect); break;
    }
}

BOOL CParticleMaskFactory::SetData(const char* name, void* data) {
    if (!name || !data) return 0;
    // The base class is asked first, so a name it accepts never reaches the image names below.
    if (CParticleFactory::SetData(name, data)) return 1;
    WCHAR wide[ZOR_MAX_PATH];
    if (std::strcmp(name, "SetColorImage") == 0 || std::strcmp(name, "SetMaskImage") == 0) {
        Utf8ToWide(static_cast<const char*>(data), wide, ZOR_MAX_PATH);
        // The fourth letter tells the two names apart: 'C' in SetColorImage, 'M' in SetMaskImage.
        if (name[3] == 'C')
            SetColorImage(wide);
        else
            SetMaskImage(wide);
    } else if (std::strcmp(name, "SetColorImageW") == 0) {
        SetColorImage(static_cast<const WCHAR*>(data));
    } else if (std::strcmp(name, "SetMaskImageW") == 0) {
        SetMaskImage(static_cast<const WCHAR*>(data));
    } else {
        return 0;
    }
    // The host is told, and 1 answered, for any known image name, even if the path was "(None)" or
    // failed to load. The answer means that the name was recognised, not that an image is held.
    m_host->NotifyChanged(1);
    return 1;
}

BOOL CParticleMaskFactory::SetColorImage(const WCHAR* path) {
    return ReplaceImage(m_host, path, m_ColorImage, m_colorImage, &IEffectHost::LoadImageFile,
                        &IEffectHost::ReleaseImage);
}

BOOL CParticleMaskFactory::SetMaskImage(const WCHAR* path) {
    return ReplaceImage(m_host, path, m_MaskImage, m_maskImage, &IEffectHost::LoadMaskImageFile,
                        &IEffectHost::ReleaseMaskImage);
}

void CParticleMaskFactory::Update(int time) {
    int duration = m_host->GetEffectDurationMs();
    // A duration of zero or less would make the division below meaningless, so the emit rate then
    // stays as it is.
    if (duration > 0) {
        float value = 0;
        // The track runs over the whole effect: time 2500 of 10000 ms reads it at 0.25. The rate
        // is set before the base update so that this update already works with it.
        float u = static_cast<float>(time) / static_cast<float>(duration);
        if (m_EmitIntervalTrack.Evaluate(u, &value)) SetEmitRateFromInterval(FloatToInt(value));
    }
    CParticleFactory::Update(time);
}

BOOL CParticleMaskFactory::SaveSettings(IXMLDOMNode* node) {
    CParticleFactory::SaveSettings(node);
    // The setting named here marks the place of the two image paths among the attributes: they are
    // written just ahead of it.
    SaveWithOwnAttributes(Settings(), *this, node, "GetColorFromEmitter", [this](CXmlDocument& doc) {
        doc.WriteAttrStringW("ColorImage", m_ColorImage.c_str());
        doc.WriteAttrStringW("MaskImage", m_MaskImage.c_str());
    });
    Tracks().Save(*this, node);
    return 1;
}

BOOL CParticleMaskFactory::LoadSettings(IXMLDOMNode* node) {
    CParticleFactory::LoadSettings(node);
    std::vector<SettingValue> values;
    WCHAR color[ZOR_MAX_PATH] = {0};
    WCHAR mask[ZOR_MAX_PATH] = {0};
    LoadWithOwnAttributes(Settings(), node, values, [&](CXmlDocument& doc) {
        // 258 characters at most; a longer path reads as empty.
        int size = ZOR_MAX_PATH - 1;
        doc.ReadAttrStringW("ColorImage", color, &size);
        // The size is passed by address, so it is set again in case the first read changed it.
        size = ZOR_MAX_PATH - 1;
        doc.ReadAttrStringW("MaskImage", mask, &size);
    });
    // The values are collected first and then applied through SetValue in the table's apply order,
    // not in the order of the file.
    Settings().Apply(values, [this](const char* name, const void* v) { SetValue(name, v); });
    // A buffer that is still empty also gets here. It releases the image held so far and empties
    // the stored path, whereas a saved "(None)" leaves both alone.
    SetColorImage(color);
    SetMaskImage(mask);
    LoadTrackElements(node);
    return 1;
}

bool CParticleMaskFactory::SaveImageInfo(IXMLDOMNode* node) {
    SaveImageInfoPaths(node, {&m_ColorImage, &m_MaskImage});
    return true;
}

FilePathSet CParticleMaskFactory::ListedPaths() const {
    FilePathSet paths;
    if (!m_ColorImage.empty()) paths.insert(m_ColorImage);
    if (!m_MaskImage.empty()) paths.insert(m_MaskImage);
    return paths;
}

void CParticleMaskFactory::GetFileList(FilePath260* paths, u32* count) { ListStoredPaths(ListedPaths(), paths, count); }

void CParticleMaskFactory::GetFileListEx(FileListEntryEx* entries, u32* count) {
    CParticleFactory::GetFileListEx(entries, count);
}

void CParticleMaskFactory::GetPackFile(FilePath260* paths, u32* count) {
    ListPackPaths(ListedPaths(), paths, count);
}

// Only the stored paths are changed. The images already loaded stay in use, and nothing is loaded
// from the new paths here.
void CParticleMaskFactory::ReplaceFiles(FileReplaceEntry* list, u32 count) {
    if (!list) return;
    const WCHAR* media = m_host->GetMediaFolder();
    if (!m_ColorImage.empty()) m_ColorImage = Relink(m_ColorImage, list, count, media);
    if (!m_MaskImage.empty()) m_MaskImage = Relink(m_MaskImage, list, count, media);
}

u32 CParticleMaskFactory::ScaleLife(float ratio, u32* out) {
    // Any ratio lengthens or shortens the life; a NaN ratio leaves it.
    if (!std::isnan(ratio)) m_Life = FloatToInt(static_cast<float>(m_Life) * ratio);
    // The answer is the life Init would give for a random number of 1. A life of 2000 at ratio 1.5
    // becomes 3000, and with a variation of 20 the answer is 3600. The variation itself is not
    // scaled.
    i32 n = FloatToInt((m_LifeVariation / 100.0f + 1.0f) * static_cast<float>(m_Life));
    if (out) *out = static_cast<u32>(n);
    return static_cast<u32>(n);
}

// The pointer leads into the stored string, so it must not be kept across a change of that path.
const WCHAR* CParticleMaskFactory::ImagePath(int index) {
    if (index == 0) return m_ColorImage.c_str();
    if (index == 1) return m_MaskImage.c_str();
    return u"";
}

IParticle* CParticleMaskFactory::CreateParticle() { return NewGuardedParticle<CParticleMask>(this); }

IParticleFactory2* MakeParticleMaskFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleMaskFactory>(id, host);
}

// ---- The particle.

CParticleMask::CParticleMask(CParticleMaskFactory* factory) : CParticle(factory, 0) {}

// The step is a fixed amount per call and does not depend on the elapsed time.
void CParticleMask::Move(int /*elapsed*/) { m_Angle += m_AngleStep; }

void CParticleMask::Init(int /*time*/, int index) {
    CParticleMaskFactory* f = MaskFactory();
    if (!f) return;
    IEffectHost* host = GetHost();
    if (IEmitter2* emitter = f->GetEmitterPtr()) {
        emitter->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
        float dx = 0, dy = 0, dz = 0;
        emitter->GetEmitDirection(index, &dx, &dy, &dz, nullptr);
    }
    // The birth position is kept because the position track gives offsets from it. Adding them to
    // the current position would pile them up from one evaluation to the next.
    m_StartX = m_X;
    m_StartY = m_Y;
    m_StartZ = m_Z;
    m_ZOrder = f->m_ZOrder;
    // Five random numbers are drawn in a fixed order: size, life, fade share, angle, angle step.
    // Each is drawn even when its variation is 0, so every particle takes the same number from the
    // host's sequence.
    float r1 = host->GetRandomFloat();
    // The size setting is a percentage of the view width. Size 15 with variation 20 and a random
    // number of 0.5 gives 1.1 x 15 x 0.01 = 0.165 of the width.
    m_Size = (f->m_SizeVariation / 100.0f * r1 + 1.0f) * f->m_Size * 0.01f;
    m_BaseSize = m_Size;
    float r2 = host->GetRandomFloat();
    m_Life = FloatToInt((f->m_LifeVariation / 100.0f * r2 + 1.0f) * static_cast<float>(f->m_Life));
    float r3 = host->GetRandomFloat();
    m_FadeShare = (f->m_FadeTimeVariation / 100.0f * r3 + 1.0f) * f->m_FadeTime;
    float r4 = host->GetRandomFloat();
    m_Angle = (f->m_AngleVariation / 100.0f * r4 + 1.0f) * f->m_Angle;
    float r5 = host->GetRandomFloat();
    // The base value is the factory's per-frame step, not its RadianSpeed, so no frame rate is
    // needed here.
    m_AngleStep = (f->m_RadianSpeedVar / 100.0f * r5 + 1.0f) * f->m_AngleStep;
    std::memset(m_Color, 255, sizeof m_Color);
    // This has to come last: the tracks divide by the life and build on the base size and start
    // position set above. It gives the particle its track values before the first update.
    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
}

void CParticleMask::Update() {
    CParticle::Update();
    CParticleMaskFactory* f = MaskFactory();
    IEmitter2* emitter = f ? f->GetEmitterPtr() : nullptr;
    // An attached particle follows the emitter. It runs after the base update so that the
    // emitter's position wins, and it moves only if both coordinates were answered, never on one
    // axis alone.
    if (emitter && f->m_AttachedEmitter != 0) {
        float x = 0, y = 0;
        // Both are asked, whether or not the first answers.
        const BOOL hasX = emitter->GetValue("CurrentPosX", &x, 0);
        const BOOL hasY = emitter->GetValue("CurrentPosY", &y, 0);
        if (hasX && hasY) {
            m_X = x;
            m_Y = y;
        }
    }
    m_Angle += m_AngleStep;
}

void CParticleMask::ApplyLifeTracks() {
    CParticleMaskFactory* f = MaskFactory();
    // A life of zero or less would break the division below, so such a particle keeps its current
    // values.
    if (!f || m_Life <= 0) return;
    float u = static_cast<float>(m_Age) / static_cast<float>(m_Life);
    float color[4];
    if (f->m_ColorTrack.EvaluateFloats(u, color))
        for (int k = 0; k < 4; ++k) m_Color[k] = static_cast<u8>(FloatToInt(color[k]));
    float value = 0;
    // The scale is applied to the birth size, not to the current one. A scale of 0.5 evaluated
    // twice therefore still gives half the size, not a quarter.
    if (f->m_SizeScaleTrack.Evaluate(u, &value)) m_Size = value * m_BaseSize;
    // A track value replaces the angle, including whatever the angle step has added up so far.
    if (f->m_AngleTrack.Evaluate(u, &value)) m_Angle = value;
    float dx = 0, dy = 0;
    if (f->m_PositionTrack.Evaluate(u, &dx, &dy)) {
        m_X = m_StartX + dx;
        m_Y = m_StartY + dy;
    }
}

IParticle* CParticleMask::Clone() {
    CParticleMask* copy = NewGuardedParticle<CParticleMask>(*this);
    if (!copy) return nullptr;
    // The copy takes the factory's fade factor at this moment as its opacity, or full opacity when
    // there is no factory.
    copy->SetOpacity(m_pFactory ? m_pFactory->GetFadeFactor() : 1.0f);
    return copy;
}

void CParticleMask::FillDrawRecord(DrawRecord* record) {
    if (!record) return;
    CParticle::FillDrawRecord(record);
    CParticleMaskFactory* f = MaskFactory();
    if (!f) return;
    // Without colour keys, the colour that the base call put into the record stands.
    if (f->m_ColorTrack.GetKeyCount() > 0)
        for (int k = 0; k < 4; ++k) record->color[k] = static_cast<float>(m_Color[k]) / 255.0f;
    record->size = m_Size;
    std::memcpy(&record->rotation, &m_Angle, sizeof m_Angle);
    // The base fill must stay ahead of these lines, since they replace its values.
    record->imageHandle = -1;
    record->visible = 0;
    record->alignedCenter = static_cast<u32>(f->m_AlignedCenter);
    record->opacity = m_Opacity;
}

void CParticleMask::DrawEffect(void* context) {
    CParticleMaskFactory* f = MaskFactory();
    IEffectHost* host = GetHost();
    if (!f || !host) return;
    IEffectHostEffect* effect = host->GetEffectObject();
    if (!effect) return;
    MaskEffectParams params;
    // Without an emitter the effect gets this zeroed record, with an empty path.
    std::memset(&params, 0, sizeof params);
    if (IEmitter2* emitter = f->GetEmitterPtr()) {
        u32 count = 0;
        // The first call passes no list and only asks for the count, which then sizes the array
        // for the second call.
        emitter->GetPackFile(nullptr, &count);
        if (count > 0) {
            std::unique_ptr<FilePath260[]> list(new (std::nothrow) FilePath260[count]);
            if (list) {
                std::memset(list.get(), 0, sizeof(FilePath260) * count);
                emitter->GetPackFile(list.get(), &count);
                // The last character is forced to zero so that the copy below ends within the
                // entry.
                list[0][ZOR_MAX_PATH - 1] = 0;
                WideCopy(params.path, ZOR_MAX_PATH, list[0]);
            }
        }
        emitter->GetSweepLine(&params.a, &params.b, &params.c, &params.u, &params.x, &params.y, &params.direction,
                              &params.displayMode);
    }
    ApplyHostEffect(effect, 3, &params, context, "Particle draw mask effect failed\r\n");
}

void CParticleMask::RenderToFrame(FrameRecord* record) {
    CParticleMaskFactory* f = MaskFactory();
    if (!f || !record || !record->pixels || record->width == 0 || record->height == 0) return;
    if (!IsEmitterVisible()) return;
    CImageHolder* color = f->ColorImage();
    // With no image from either source the base class draws. It gets a copy of the record, so
    // changes it makes to the fields do not reach the caller.
    if (!color && f->m_GetColorFromEmitter == 0) {
        FrameRecord copy = *record;
        CParticle::RenderToFrame(&copy);
        return;
    }
    IEffectHost* host = GetHost();
    int frameW = static_cast<int>(record->width), frameH = static_cast<int>(record->height);
    float vs = FrameAspectFactor(host, frameW, frameH, 0);
    int simd = host->GetSimdLevel();

    CImageHolder source;
    if (f->m_GetColorFromEmitter != 0) {
        void* bits = nullptr;
        u32 w = 0, h = 0, pitch = 0, alpha = 0;
        BackImage(record, f->GetEmitterPtr(), &bits, &w, &h, &pitch, &alpha);
        // With the emitter's colour switched on, a missing back image ends the drawing even when a
        // colour image is held.
        if (!bits || w == 0 || h == 0) return;
        source.Attach(bits, static_cast<int>(w), static_cast<int>(h), static_cast<int>(pitch), simd);
    }
    // A held colour image is preferred over the emitter's image.
    CImageHolder* src = color ? color : &source;

    int pixelFormat = host->GetPixelFormat();
    CImageHolder frame;
    // Source and frame must share one layout: pixel formats 2 and 3 use holder format 1, while 0
    // and 1 use format 0. A held colour image is switched itself, not a copy, so the other
    // particles of the factory see the change.
    if (pixelFormat == 2 || pixelFormat == 3) {
        src->SetFormat(1);
        frame.SetFormat(1);
    } else if (pixelFormat == 0 || pixelFormat == 1) {
        src->SetFormat(0);
        frame.SetFormat(0);
    }
    // The holder works on the caller's own pixels, which is why nothing is copied back at the end.
    frame.Attach(record->pixels, frameW, frameH, static_cast<int>(record->pitch), simd);
    if (!src->GetBuffer()) return;
    int renderMode = static_cast<int>(record->renderMode);
    // In mode 3 both views lie side by side, so one view has half the frame: 960 of 1920 pixels.
    float W = static_cast<float>(renderMode == 3 ? frameW / 2 : frameW);
    float H = static_cast<float>(frameH);
    float srcW = static_cast<float>(src->GetWidth()), srcH = static_cast<float>(src->GetHeight());
    if (srcW <= 0 || srcH <= 0) return;

    float x = W * m_X, y = H * m_Y;
    float sw = W * m_Size;
    // The height follows the source's proportions. A width of 288 for a 400 x 200 source gives a
    // height of 144.
    float sh = srcH * sw / srcW;
    // ComposeSprite takes the sprite's centre. When the position means the top left corner
    // instead, half the size is added: x 100 with width 288 becomes 244.
    if (f->m_AlignedCenter == 0) {
        x += sw * 0.5f;
        y += sh * 0.5f;
    }
    // This comes after the centre shift because it replaces both size and position. The height is
    // divided by vs since ComposeSprite is handed vs as its vertical scale.
    if (f->m_FullFrame != 0) {
        sw = W;
        sh = H / vs;
        x = W * 0.5f;
        y = H * 0.5f;
    }
    int opacity = FloatToInt(m_Opacity * 255.0f);
    int iw = FloatToInt(sw), ih = FloatToInt(sh);
    if (iw <= 0 || ih <= 0 || iw > kMaxSpriteSide || ih > kMaxSpriteSide) return;

    // Filter 2 is kept for the highest quality level and a source more than twice the sprite on
    // either side. A 700 pixel source for a 288 pixel sprite qualifies, as 700 is above 576.
    int filter = (host->GetQualityLevel() == 3 && (srcW > 2.0f * iw || srcH > 2.0f * ih)) ? 2 : 0;
    CImageHolder sprite;
    src->StretchTo(sprite, iw, ih, filter);
    if (!sprite.GetBuffer()) return;
    // The tint goes onto the stretched sprite and not the source, which is shared and used again
    // for later frames.
    TintSpriteByColor(sprite, m_Color);
    int blendMode = (pixelFormat == 1 || pixelFormat == 3) ? 7 : 0;

    // The emitter's mask shuts out the mask image: with the switch on, the factory's own mask is
    // not looked at, even if the emitter has none to offer.
    if (f->m_GetMaskFromEmitter == 0) {
        if (f->MaskImage()) RevealThroughMask(sprite);
    } else if (!RevealThroughEmitter(sprite, record)) {
        return;
    }
    int parallax = StereoParallax(f, host, renderMode, m_Z);
    ComposeSprite(frame, sprite, x, y, static_cast<float>(parallax), blendMode, opacity, m_Angle, vs, renderMode);
}

void CParticleMask::RevealThroughMask(CImageHolder& sprite) {
    ZORImageUtility::CImageBase* maskImage = MaskFactory()->MaskImage();
    int iw = sprite.GetWidth(), ih = sprite.GetHeight();
    int64_t life = m_Life;
    // The reveal lasts a percentage of the life and is capped at the whole life. A life of 2000
    // with a share of 50 gives 1000. The 64-bit type also keeps the product of age and 255 below
    // from overflowing.
    int64_t T = std::min<int64_t>(life, FloatToInt(static_cast<float>(m_Life) * m_FadeShare / 100.0f));
    // No reveal span (or a negative one), or past it: the whole image shows.
    if (T <= 0 || m_Age > T || m_Age < 0) return;
    ZORImageUtility::CImageARGB mask(iw, ih);
    if (!mask.GetBuffer()) return;
    ZORImageUtility::CImageARGB view;
    view.Attach(maskImage->GetBuffer(), maskImage->GetWidth(), maskImage->GetHeight(), maskImage->GetPitch());
    // The mask is stretched to the sprite's size so that both can be read at the same column and
    // row.
    view.StretchTo(mask, 0);
    int q = static_cast<int>(static_cast<int64_t>(m_Age) * 255 / T);
    // The threshold falls from 255 at age 0 to 0 at age T, where the whole image shows. At age 250
    // of 1000, q is 63 and the threshold 192: levels below 172 are hidden, 172 to 191 are partly
    // shown, and the rest keep their alpha.
    int thr = 255 - q;
    for (int row = 0; row < ih; ++row) {
        for (int col = 0; col < iw; ++col) {
            u8* p = PixelOf(sprite, col, row);
            int r = mask.GetPixelPtr(col, row)[2];
            // The 20 levels below the threshold form a soft edge. With threshold 192, level 182
            // gives a factor of -127 + 255 = 128, so an alpha of 200 becomes 200 x 128 / 256 =
            // 100.
            if (r < thr - 20)
                p[kAlphaByte] = 0;
            else if (r < thr)
                p[kAlphaByte] = static_cast<u8>((p[kAlphaByte] * (((r - thr) * 255) / 20 + 255)) >> 8);
        }
    }
}

bool CParticleMask::RevealThroughEmitter(CImageHolder& sprite, const FrameRecord* record) {
    IEmitter2* emitter = MaskFactory()->GetEmitterPtr();
    // True without any change means that the caller goes on and draws the sprite unmasked. The
    // same holds further down when the emitter gives no mask.
    if (!emitter || !emitter->HasOwnParticleCount()) return true;
    void* maskBits = nullptr;
    u32 mw = 0, mh = 0, mp = 0;
    emitter->GetFrameMask(static_cast<int>(record->time), &maskBits, &mw, &mh, &mp);
    void* backBits = nullptr;
    u32 bw = 0, bh = 0, bp = 0, alphaFlag = 0;
    BackImage(record, emitter, &backBits, &bw, &bh, &bp, &alphaFlag);
    if (!maskBits || mw == 0 || mh == 0) return true;
    int iw = sprite.GetWidth(), ih = sprite.GetHeight();
    ZORImageUtility::CImageARGB s1(iw, ih), s2(iw, ih);
    // If a buffer cannot be allocated, the answer is false and nothing is drawn, so the image does
    // not flash up uncovered.
    if (!s1.GetBuffer() || !s2.GetBuffer()) return false;
    ZORImageUtility::CImageARGB frameMask(maskBits, static_cast<int>(mw), static_cast<int>(mh), static_cast<int>(mp));
    // Mask and back image are both brought to the sprite's size, so one column and row addresses
    // all three.
    frameMask.StretchTo(s1, 0);
    if (backBits && bw > 0 && bh > 0) {
        ZORImageUtility::CImageARGB back(backBits, static_cast<int>(bw), static_cast<int>(bh), static_cast<int>(bp));
        back.StretchTo(s2, 0);
    }
    for (int row = 0; row < ih; ++row) {
        for (int col = 0; col < iw; ++col) {
            u8* p = PixelOf(sprite, col, row);
            const u8* m = s1.GetPixelPtr(col, row);
            const u8* c = s2.GetPixelPtr(col, row);
            // The mask scales the sprite's alpha instead of replacing it: mask 128 on alpha 100
            // gives 50. Without the alpha flag of the back image, the sprite's alpha stays as it
            // was.
            if (alphaFlag) p[kAlphaByte] = static_cast<u8>(m[3] * p[kAlphaByte] / 255);
            // The colours come from the stretched back image, so the source image and tint used
            // earlier survive only through the sprite's alpha.
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
    return true;
}

void CParticleMask::ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float x, float y, float parallax,
                                  int blendMode, int opacity, float angle, float verticalScale, int renderMode) {
    ComposeSpriteViews(frame, sprite, nullptr, x, y, parallax, blendMode, opacity, angle, verticalScale, renderMode,
                       false);
}

CDialog* CParticleMaskFactory::CreatePropertyDialog(CWnd* hostWindow) {
    // The dialog belongs to the caller, and the answer is null when memory runs out.
    return new (std::nothrow) CDlgParticleMask(hostWindow, this, nullptr);
}
