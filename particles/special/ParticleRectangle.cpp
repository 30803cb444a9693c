/*
 * A single picture is scaled into a rectangle of the frame and blended there, with the settings,
 * loaded views and saved state behind it kept by the factory. A particle copies the factory's
 * quad, size and angle in Init, and ApplyLifeTracks may then replace its quad and colour. Fit,
 * centring and fade settings are read from the factory at each draw. RenderToFrame and
 * FillDrawRecord both take their rectangle from Geometry and their fade from FadeFraction, and
 * both write the result back into the factory's m_StaticInfo. Views must be released before they
 * are loaded again, and the cache of scaled copies is touched under m_cacheLock.
 */
#include "ParticleRectangle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "DlgParticleRectangle.h"
#include "OwnAttributes.h"
#include "HostFactors.h"
#include "ImageHolder.h"
#include "InterfaceGuard.h"
#include "Numbers.h"
#include "SpecialDrawing.h"
#include "sprite/ScaledCopy.h"
#include "sprite/SpriteImageList.h"
#include "WideString.h"

namespace {

enum : u16 {
    kEffectAngle = kSpecialEffectKind,  // mirrored into the static-particle angle
};

// The path of a factory that has been given no picture. SetColorImageEx refuses it like an empty
// path, so loading settings that hold it leaves the current picture and path in place.
const WCHAR kNone[] = u"(None)";

using RF = CParticleRectangleFactory;

bool HasPixels(CImageHolder* image) { return image && image->GetBuffer(); }

}  // namespace

const char* CParticleRectangleFactory::GetClassTypeName() { return "Rectangle"; }

const SettingsTable<RF>& CParticleRectangleFactory::Settings() {
    // Row order is the order of "ParticleAttribExt"; "ColorImage" and
    // "ColorImageMode" are written between "QuadY2" and "AlignedCenter".
    static const Setting<RF> rows[] = {
        SwitchSetting<RF>("AdditiveAlpha", &RF::m_AdditiveAlpha, 0)
            .Flags(kSettingNoGet)
            .Effect(kSpecialEffectAdditiveAlpha),
        SwitchSetting<RF>("XYSwitch", &RF::m_XYSwitch, 0).Flags(kSettingNoGet),
        SwitchSetting<RF>("XInverse", &RF::m_XInverse, 0).Flags(kSettingNoGet),
        SwitchSetting<RF>("YInverse", &RF::m_YInverse, 0).Flags(kSettingNoGet),
        FloatSetting<RF>("QuadX", &RF::m_QuadX, 0.0f).Flags(kSettingNoGet),
        FloatSetting<RF>("QuadY", &RF::m_QuadY, 0.0f).Flags(kSettingNoGet),
        FloatSetting<RF>("QuadX2", &RF::m_QuadX2, 1.0f).Flags(kSettingNoGet),
        FloatSetting<RF>("QuadY2", &RF::m_QuadY2, 1.0f).Flags(kSettingNoGet),
        SwitchSetting<RF>("AlignedCenter", &RF::m_AlignedCenter, 0),
        FloatSetting<RF>("Angle", &RF::m_Angle, 0.0f).Effect(kEffectAngle),
        FloatSetting<RF>("RectangleWidth", &RF::m_RectangleWidth, 0.0f),
        FloatSetting<RF>("RectangleHeight", &RF::m_RectangleHeight, 0.0f),
        SwitchSetting<RF>("FullFrame", &RF::m_FullFrame, 0).Flags(kSettingDefaultDirect),
        RawIntSetting<RF>("FullFrameStrechMode", &RF::m_FullFrameStrechMode, 0).Flags(kSettingDefaultDirect),
        FloatSetting<RF>("FadeInEnd", &RF::m_FadeInEnd, 0.2f).Fallback(0.2f),
        FloatSetting<RF>("FadeOutStart", &RF::m_FadeOutStart, 0.8f).Fallback(0.8f),
    };
    static const char* const applyOrder[] = {
        "FullFrame", "FullFrameStrechMode", "AdditiveAlpha", "XYSwitch",       "XInverse",        "YInverse",
        "QuadX",     "QuadY",               "QuadX2",        "QuadY2",         "Angle",           "AlignedCenter",
        "RectangleWidth", "RectangleHeight", "FadeInEnd",    "FadeOutStart",
    };
    // FullFrame and FullFrameStrechMode are absent here and carry kSettingDefaultDirect in their
    // rows instead; a new setting needs a place in the rows and in the orders that apply to it.
    static const char* const defaultOrder[] = {
        "QuadX", "QuadY", "QuadX2", "QuadY2", "AdditiveAlpha", "XYSwitch", "XInverse", "YInverse",
        "Angle", "AlignedCenter", "RectangleWidth", "RectangleHeight", "FadeInEnd", "FadeOutStart",
    };
    static const SettingsTable<RF> table(rows, applyOrder, defaultOrder);
    return table;
}

const TrackTable<RF>& CParticleRectangleFactory::Tracks() {
    // Save order; edited only through the property dialog.
    static const TrackSlot<RF> slots[] = {
        Float4Track<RF>("LK-Color", &RF::m_ColorTrack).Flags(kTrackNoKeyOps),
        Float4Track<RF>("LK-QuadPos", &RF::m_QuadTrack).Flags(kTrackNoKeyOps),
    };
    static const TrackTable<RF> table(slots);
    return table;
}

// The tracks are adopted before the defaults are put, and the particle limit is set to 1 after
// them so that the defaults cannot overwrite it.
CParticleRectangleFactory::CParticleRectangleFactory(const char* id, IEffectHost* host)
    : CSpecialFactoryOf(id, GetClassTypeName(), host, SpecialKindOptions{false}) {
    AdoptTracks();
    PutDefaults();
    float one = 1.0f;
    SetValue("ParticleMaxCount", &one);
    m_ColorPath = kNone;
    m_ColorImageMode = 0;
    m_host->GetFrameSize(&m_OutputWidth, &m_OutputHeight);
    // The fallback size is used only when both sides are 0; a host that reports 0 for one side
    // alone keeps its answer.
    if (m_OutputWidth == 0 && m_OutputHeight == 0) {
        m_OutputWidth = 720;
        m_OutputHeight = 480;
    }
}

// The view pointers are left out on purpose: each factory releases its own views, so a shared
// pointer would be released twice. The track values are copied here, but adopting them is left to
// Clone.
CParticleRectangleFactory::CParticleRectangleFactory(const CParticleRectangleFactory& other)
    : CSpecialFactoryOf(other),
      m_ColorTrack(other.m_ColorTrack),
      m_QuadTrack(other.m_QuadTrack),
      m_QuadX(other.m_QuadX),
      m_QuadX2(other.m_QuadX2),
      m_QuadY(other.m_QuadY),
      m_QuadY2(other.m_QuadY2),
      m_XYSwitch(other.m_XYSwitch),
      m_XInverse(other.m_XInverse),
      m_YInverse(other.m_YInverse),
      m_AlignedCenter(other.m_AlignedCenter),
      m_Angle(other.m_Angle),
      m_RectangleWidth(other.m_RectangleWidth),
      m_RectangleHeight(other.m_RectangleHeight),
      m_FullFrame(other.m_FullFrame),
      m_FullFrameStrechMode(other.m_FullFrameStrechMode),
      m_FadeInEnd(other.m_FadeInEnd),
      m_FadeOutStart(other.m_FadeOutStart),
      m_ColorPath(other.m_ColorPath),
      m_ColorImageMode(other.m_ColorImageMode),
      m_OutputWidth(other.m_OutputWidth),
      m_OutputHeight(other.m_OutputHeight) {}

// Pointers handed out by GetScaledImage end here, because the map owns the copies.
CParticleRectangleFactory::~CParticleRectangleFactory() {
    ReleaseViews();
    ScopedCritSec guard(m_cacheLock);
    m_cache.clear();
}

// The angle is mirrored by copying its bytes, so the target holds the float's own bit pattern with
// no numeric conversion. Other effects go to the base class.
void CParticleRectangleFactory::OnSettingEffect(u16 effect) {
    if (effect == kEffectAngle)
        std::memcpy(&m_StaticInfo.angle, &m_Angle, sizeof m_Angle);
    else
        CSpecialFactory::OnSettingEffect(effect);
}

// Each pointer is cleared after its release, so a second call does nothing and the destructor can
// follow any earlier release.
void CParticleRectangleFactory::ReleaseViews() {
    if (m_colorView1) m_host->ReleaseImage(m_colorView1);
    m_colorView1 = nullptr;
    if (m_colorView2) m_host->ReleaseImage(m_colorView2);
    m_colorView2 = nullptr;
}

// Overwrites both view pointers without releasing them, so the caller must have called
// ReleaseViews or start with null pointers, as a fresh copy does. A missing second view does not
// make the load fail.
bool CParticleRectangleFactory::LoadViews(const WCHAR* path, u32 mode) {
    m_view1Number = CSpriteImageList::ViewFor(path, mode);
    m_colorView1 = m_host->LoadImageFileEx(path, m_view1Number);
    // A stereo load (view 1) has its second eye in view 2.
    if (m_view1Number == 1) m_colorView2 = m_host->LoadImageFileEx(path, 2);
    bool loaded = HasPixels(m_colorView1);
    if (!loaded && m_colorView1) {
        m_host->ReleaseImage(m_colorView1);
        m_colorView1 = nullptr;
    }
    if (m_colorView2 && !HasPixels(m_colorView2)) {
        m_host->ReleaseImage(m_colorView2);
        m_colorView2 = nullptr;
    }
    return loaded;
}

// The old views are dropped before the new load, so a failed load leaves no picture from the
// previous path. Cached copies can stay, since their keys contain the path they were made from.
BOOL CParticleRectangleFactory::SetColorImageEx(const WCHAR* path, u32 mode) {
    if (!path || path[0] == 0 || WideCompare(path, kNone) == 0) return 0;
    WString stored = path;  // path may point into the stored path itself
    ReleaseViews();
    bool loaded = LoadViews(stored.c_str(), mode);
    // The path is kept even when the picture could not be loaded, so it is still saved and listed;
    // the mode is taken over only after a successful load.
    m_ColorPath = stored;
    if (!loaded) return 0;
    m_ColorImageMode = mode;
    return 1;
}

BOOL CParticleRectangleFactory::SetData(const char* name, void* data) {
    if (!name || !data) return 0;
    // The base class gets the first look, so a name it accepts never reaches the picture commands
    // below.
    if (CParticleFactory::SetData(name, data)) return 1;
    WCHAR path[ZOR_MAX_PATH];
    if (std::strcmp(name, "SetColorImage") == 0) {
        Utf8ToWide(static_cast<const char*>(data), path, ZOR_MAX_PATH);
        SetColorImageEx(path, 0);
    } else if (std::strcmp(name, "SetColorImageW") == 0) {
        SetColorImageEx(static_cast<const WCHAR*>(data), 0);
    } else if (std::strcmp(name, "SetColorImageWExt") == 0) {
        // The record's path need not be terminated within its 260 characters.
        const ColorImageWExt* record = static_cast<const ColorImageWExt*>(data);
        std::memcpy(path, record->path, sizeof path);
        path[ZOR_MAX_PATH - 1] = 0;
        SetColorImageEx(path, record->mode);
    } else {
        return 0;
    }
    // The host is told even if the picture did not load. The answer 1 means that the name was
    // recognised, not that there are pixels.
    m_host->NotifyChanged(1);
    return 1;
}

// A changed size reloads the views from the stored path and mode, but only if a first view is
// present; otherwise just the new size is noted.
void CParticleRectangleFactory::SetOutputSize(int /*time*/, u32 width, u32 height) {
    if (width == m_OutputWidth && height == m_OutputHeight) return;
    if (m_colorView1) {
        ReleaseViews();
        LoadViews(m_ColorPath.c_str(), m_ColorImageMode);
    }
    m_OutputWidth = width;
    m_OutputHeight = height;
}

// The lock covers only the copying; file loading happens after it is released, so particles
// waiting for scaled images are not held up by it. A copy whose picture fails to load is still
// returned.
IParticleFactory2* CParticleRectangleFactory::Clone() {
    CParticleRectangleFactory* copy = nullptr;
    {
        ScopedCritSec guard(m_cacheLock);
        copy = NewGuardedFactory<CParticleRectangleFactory>(*this);
    }
    if (!copy) return nullptr;
    // The copying constructor does not adopt the tracks, unlike the ordinary one, so it has to be
    // done here before the copy is used.
    copy->AdoptTracks();
    copy->SetParticleCount(0);
    copy->LoadViews(copy->m_ColorPath.c_str(), copy->m_ColorImageMode);
    return copy;
}

BOOL CParticleRectangleFactory::SaveSettings(IXMLDOMNode* node) {
    CParticleFactory::SaveSettings(node);
    // The two picture attributes are not rows of the settings table, so the callback writes them
    // at the "AlignedCenter" position to keep the attribute order.
    SaveWithOwnAttributes(Settings(), *this, node, "AlignedCenter", [this](CXmlDocument& doc) {
        doc.WriteAttrStringW("ColorImage", m_ColorPath.c_str());
        doc.WriteAttrInt("ColorImageMode", static_cast<int>(m_ColorImageMode));
    });
    Tracks().Save(*this, node);
    return 1;
}

// Values are first collected, then applied through SetValue in the table's apply order, whatever
// order the attributes had. The picture and the tracks follow.
BOOL CParticleRectangleFactory::LoadSettings(IXMLDOMNode* node) {
    CParticleFactory::LoadSettings(node);
    std::vector<SettingValue> values;
    WCHAR color[ZOR_MAX_PATH] = {0};
    LoadWithOwnAttributes(Settings(), node, values, [&](CXmlDocument& doc) {
        int size = ZOR_MAX_PATH;  // 259 characters at most
        doc.ReadAttrStringW("ColorImage", color, &size);
        int mode = 0;
        doc.ReadAttrInt("ColorImageMode", &mode);
        m_ColorImageMode = static_cast<u32>(mode);
    });
    Settings().Apply(values, [this](const char* name, const void* v) { SetValue(name, v); });
    // The mode was already stored by the callback above, so it survives even if this load fails.
    // An empty path is refused and leaves the current picture alone.
    SetColorImageEx(color, m_ColorImageMode);
    LoadTrackElements(node);
    return 1;
}

bool CParticleRectangleFactory::SaveImageInfo(IXMLDOMNode* node) {
    SaveImageInfoPaths(node, {&m_ColorPath});
    return true;
}

// The single source for all three file lists, so they start from the same paths: one entry, or
// none for an empty path.
FilePathSet CParticleRectangleFactory::ListedPaths() const {
    FilePathSet paths;
    if (!m_ColorPath.empty()) paths.insert(m_ColorPath);
    return paths;
}

void CParticleRectangleFactory::GetFileList(FilePath260* paths, u32* count) {
    ListStoredPaths(ListedPaths(), paths, count);
}

void CParticleRectangleFactory::GetFileListEx(FileListEntryEx* entries, u32* count) {
    ListOwnedPaths(ListedPaths(), entries, count);
}

void CParticleRectangleFactory::GetPackFile(FilePath260* paths, u32* count) {
    ListPackPaths(ListedPaths(), paths, count);
}

// Only the stored path changes. The views already loaded stay in use until something loads them
// again, such as SetColorImageEx, SetOutputSize on a new size, or Clone.
void CParticleRectangleFactory::ReplaceFiles(FileReplaceEntry* list, u32 count) {
    if (!list || m_ColorPath.empty()) return;
    m_ColorPath = Relink(m_ColorPath, list, count, m_host->GetMediaFolder());
}

// There is one picture, so the index is ignored. The pointer belongs to m_ColorPath and is good
// only until that string changes.
const WCHAR* CParticleRectangleFactory::ImagePath(int /*index*/) { return m_ColorPath.c_str(); }

int CParticleRectangleFactory::OptionValue(int /*index*/) { return static_cast<int>(m_ColorImageMode); }

IParticle* CParticleRectangleFactory::CreateParticle() { return NewGuardedParticle<CParticleRectangle>(this); }

CImageHolder* CParticleRectangleFactory::GetScaledImage(CImageHolder* source, int width, int height) {
    if (!source) return nullptr;
    char size[32];
    std::snprintf(size, sizeof size, "_%d_%d", width, height);
    // The key joins path, size, view number and pixel format, so a change in any of them makes a
    // new copy. For "a.png" at 640 x 480 it begins "a.png_640_480".
    std::string key =
        WideToUtf8String(m_ColorPath.c_str()) + size + ScaledCopyKeyTail(m_view1Number, source->GetFormat());
    // The lock is held through the scaling as well, so two threads that ask for the same size do
    // the work once.
    ScopedCritSec guard(m_cacheLock);
    auto found = m_cache.find(key);
    if (found != m_cache.end()) return found->second.get();
    std::unique_ptr<CImageHolder> copy(new (std::nothrow) CImageHolder);
    if (!copy) return nullptr;
    // Filter 2 is chosen when either side shrinks to less than half: 2000 pixels down to 900 uses
    // it because 2000 > 1800, while 1800 down to 900 uses 0.
    int filter = (source->GetWidth() > 2 * width || source->GetHeight() > 2 * height) ? 2 : 0;
    source->StretchTo(*copy, width, height, filter);
    // The raw pointer is taken before the move. It stays valid outside the lock because moving the
    // unique_ptr does not move the image, and entries are dropped only in the destructor. The copy
    // may lack pixels if scaling failed, so callers check its buffer.
    CImageHolder* answer = copy.get();
    m_cache.emplace(key, std::move(copy));
    return answer;
}

size_t CParticleRectangleFactory::CachedImageCount() {
    ScopedCritSec guard(m_cacheLock);
    return m_cache.size();
}

// The buffer must hold ZOR_MAX_PATH characters, since that is the limit passed to the copy.
BOOL CParticleRectangleFactory::GetColorImageFilePath(WCHAR* out) {
    if (!out) return 0;
    WString resolved = ResolveImagePath(m_ColorPath.c_str(), m_host->GetMediaFolder());
    WideCopy(out, ZOR_MAX_PATH, resolved.c_str());
    return 1;
}

IParticleFactory2* MakeParticleRectangleFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleRectangleFactory>(id, host);
}

// ---- The particle.

CParticleRectangle::CParticleRectangle(CParticleRectangleFactory* factory) : CParticle(factory, 0) {}

CParticleRectangle::CParticleRectangle(const CParticleRectangle& other)
    : CParticle(other),
      m_X1(other.m_X1),
      m_X2(other.m_X2),
      m_Y1(other.m_Y1),
      m_Y2(other.m_Y2),
      m_XYSwitch(other.m_XYSwitch),
      m_XInverse(other.m_XInverse),
      m_YInverse(other.m_YInverse),
      m_ImageHandle(other.m_ImageHandle),
      m_Angle(other.m_Angle),
      m_Width(other.m_Width),
      m_Height(other.m_Height) {
    std::memcpy(m_Color, other.m_Color, sizeof m_Color);
    // The copied handle needs a use of its own because each particle's destructor gives one back;
    // without this the first particle destroyed would take the picture from the other.
    if (m_ImageHandle >= 0 && GetHost()) GetHost()->AddImageHandleRef(m_ImageHandle);
}

CParticleRectangle::~CParticleRectangle() {
    if (m_ImageHandle != -1 && GetHost()) GetHost()->ReleaseImageHandle(m_ImageHandle);
    m_ImageHandle = -1;
}

void CParticleRectangle::Init(int /*time*/, int index) {
    CParticleRectangleFactory* f = RectangleFactory();
    if (!f) return;
    IEffectHost* host = GetHost();
    if (IEmitter2* emitter = f->GetEmitterPtr()) {
        emitter->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
        float dx = 0, dy = 0, dz = 0;
        emitter->GetEmitDirection(index, &dx, &dy, &dz, nullptr);
    }
    float r = host->GetRandomFloat();
    // With a variation of 20, a random value of 0.5 and a life of 2000 this gives (0.1 + 1) * 2000
    // = 2200. A factory life of 0 stays 0, which FadeFraction reads as the whole effect.
    m_Life = FloatToInt((f->m_LifeVariation / 100.0f * r + 1.0f) * static_cast<float>(f->m_Life));
    m_ZOrder = f->m_ZOrder;
    m_X1 = f->m_QuadX;
    m_X2 = f->m_QuadX2;
    m_Y1 = f->m_QuadY;
    m_Y2 = f->m_QuadY2;
    m_XYSwitch = f->m_XYSwitch;
    m_XInverse = f->m_XInverse;
    m_YInverse = f->m_YInverse;
    m_Width = f->m_RectangleWidth;
    m_Height = f->m_RectangleHeight;
    m_Angle = f->m_Angle;
    // Opaque white is the neutral colour: RenderToFrame takes it as a sign that no tint is needed.
    std::memset(m_Color, 255, sizeof m_Color);
    // A handle already held is kept, so calling Init again does not acquire a second one that
    // nobody would release.
    if (m_ImageHandle == -1 && !f->ColorPath().empty()) {
        ImageHandleRequest request;
        std::memset(&request, 0, sizeof request);
        f->GetColorImageFilePath(request.path);
        request.kind = 0;
        request.one = 1;
        request.frameIndex = 0;
        m_ImageHandle = host->AcquireImageHandle(request.path, &request);
    }
    // This comes last because the tracks replace the quad and colour that were just set.
    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
}

// The tracks are read at the elapsed share of the life, so age 500 of 2000 reads them at 0.25. A
// life of 0 has no such share and leaves the values from Init unchanged.
void CParticleRectangle::ApplyLifeTracks() {
    CParticleRectangleFactory* f = RectangleFactory();
    if (!f || m_Life <= 0) return;
    float u = static_cast<float>(m_Age) / static_cast<float>(m_Life);
    float v[4];
    // A track that gives no value leaves the current colour alone. The byte cast does not clamp,
    // so track values have to lie within 0..255.
    if (f->m_ColorTrack.EvaluateFloats(u, v))
        for (int k = 0; k < 4; ++k) m_Color[k] = static_cast<u8>(FloatToInt(v[k]));
    if (f->m_QuadTrack.EvaluateFloats(u, v)) {
        m_X1 = v[0];
        m_Y1 = v[1];
        m_X2 = v[2];
        m_Y2 = v[3];
    }
}

IParticle* CParticleRectangle::Clone() {
    CParticleRectangle* copy = NewGuardedParticle<CParticleRectangle>(*this);
    if (!copy) return nullptr;
    // The copy takes the factory's present fade factor in place of the opacity it was copied with.
    if (m_pFactory) copy->SetOpacity(m_pFactory->GetFadeFactor());
    return copy;
}

// Needs a factory and a height above 0, which its callers ensure. The quad's corners are filled in
// for every case, even where the rectangle itself comes from the explicit size or the frame.
CParticleRectangle::Placement CParticleRectangle::Geometry(float W, float H) {
    CParticleRectangleFactory* f = RectangleFactory();
    Placement p;
    float a1 = m_X1, a2 = m_X2, b1 = m_Y1, b2 = m_Y2;
    // The axes are swapped before they are inverted, so XInverse acts on what was Y. With X
    // 0.1..0.4, Y 0.5..0.9 and both switches on, the horizontal range becomes 0.5 and 0.1, and the
    // vertical range 0.1 to 0.4.
    if (m_XYSwitch == 1) {
        a1 = m_Y1;
        a2 = m_Y2;
        b1 = m_X1;
        b2 = m_X2;
    }
    if (m_XInverse == 1) {
        a1 = 1.0f - a1;
        a2 = 1.0f - a2;
    }
    if (m_YInverse == 1) {
        b1 = 1.0f - b1;
        b2 = 1.0f - b2;
    }
    // Inverting reverses the order of a pair, and a quad may be entered backwards, so the corners
    // are sorted to keep width and height from going negative.
    p.left = std::min(a1, a2);
    p.right = std::max(a1, a2);
    p.top = std::min(b1, b2);
    p.bottom = std::max(b1, b2);
    CImageHolder* view = f->View1();
    // A full-frame fit needs the view's proportions, so without a view the rectangle falls back to
    // the explicit size or the quad.
    if (f->m_FullFrame == 0 || !view) {
        // Both sides must be set; if either is 0 the quad gives the size. With an explicit size
        // the quad's offset plays no part in the position.
        if (m_Width != 0 && m_Height != 0) {
            p.w = m_Width * W;
            p.h = m_Height * H;
            float x = m_X, y = m_Y;
            if (f->m_AlignedCenter != 0) {
                x -= m_Width / 2.0f;
                y -= m_Height / 2.0f;
            }
            p.x = x * W;
            p.y = y * H;
        } else {
            float qw = p.right - p.left, qh = p.bottom - p.top;
            p.w = qw * W;
            p.h = qh * H;
            // When centred, the particle's position is the middle and the quad gives only the
            // size; otherwise the quad's corner is added as an offset. On a width of 800, a quad
            // 0.25..0.75 at position 0 starts at 200, and so does the same quad centred at 0.5.
            if (f->m_AlignedCenter != 0) {
                p.x = (m_X - qw / 2.0f) * W;
                p.y = (m_Y - qh / 2.0f) * H;
            } else {
                p.x = (m_X + p.left) * W;
                p.y = (m_Y + p.top) * H;
            }
        }
    } else {
        float vw = static_cast<float>(view->GetWidth()), vh = static_cast<float>(view->GetHeight());
        // A view without a height has no ratio to fit: it draws nothing.
        float r = vh > 0 ? vw / vh : 0.0f;
        bool narrower = r <= W / H;
        switch (f->m_FullFrameStrechMode) {
            case 0: p.w = W; p.h = H; break;
            // The whole view fits inside the frame. A square view on 1920 x 1080 becomes 1080 x
            // 1080 at x = 420, leaving bars at the sides.
            case 1:
                if (r <= 0) break;
                if (narrower) { p.w = H * r; p.h = H; p.x = (W - p.w) / 2.0f; }
                else { p.w = W; p.h = W / r; p.y = (H - p.h) / 2.0f; }
                break;
            // The view covers the whole frame and may overhang it. The same square view becomes
            // 1920 x 1920 at y = -420.
            case 2:
                if (r <= 0) break;
                if (narrower) { p.w = W; p.h = W / r; p.y = (H - p.h) / 2.0f; }
                else { p.w = H * r; p.h = H; p.x = (W - p.w) / 2.0f; }
                break;
            // An unknown mode leaves the size at 0, which RenderToFrame records but does not draw.
            default: break;
        }
    }
    p.cx = p.x + p.w / 2.0f;
    p.cy = p.y + p.h / 2.0f;
    return p;
}

void CParticleRectangle::RecordStaticInfo(const Placement& p) {
    // The rectangle keeps its left and top in the two size fields.
    StaticParticleInfo& info = RectangleFactory()->m_StaticInfo;
    info.width = p.x;
    info.height = p.y;
    info.centerX = p.cx;
    info.centerY = p.cy;
}

float CParticleRectangle::FadeFraction() {
    CParticleRectangleFactory* f = RectangleFactory();
    // A particle without a life of its own fades over the length of the effect; if that is 0 too,
    // it is shown in full.
    float L = static_cast<float>(m_Life > 0 ? m_Life : GetHost()->GetEffectDurationMs());
    if (!(L > 0)) return 1.0f;
    float age = static_cast<float>(m_Age);
    // Each ramp is a share of the life, capped at 1000 ms. With a fade-in end of 0.2, a life of
    // 2000 gives 400, while a life of 10000 gives 2000 and is cut to 1000.
    float fin = std::min(1000.0f, L * f->m_FadeInEnd);
    float fout = std::min(1000.0f, L * (1.0f - f->m_FadeOutStart));
    // The fade-in is tested first and so wins where the ramps overlap. A ramp of length 0 fails
    // the test at age 0, which avoids dividing by zero.
    if (fin > age) return age / fin;
    // Past the end of its life (or of the effect, for a life of 0) the
    // rectangle is gone, not less than gone.
    if (L - age < fout) return std::max((L - age) / fout, 0.0f);
    return 1.0f;
}

void CParticleRectangle::RenderToFrame(FrameRecord* record) {
    CParticleRectangleFactory* f = RectangleFactory();
    if (!f || !record || !record->pixels || record->width == 0 || record->height == 0) return;
    if (!IsEmitterVisible()) return;
    IEffectHost* host = GetHost();
    int pixelFormat = host->GetPixelFormat();
    bool writesAlpha = pixelFormat == 1 || pixelFormat == 3;
    int blendMode = f->m_AdditiveAlpha == 0 ? (writesAlpha ? 7 : 0) : (writesAlpha ? 8 : 1);
    int holderFormat = (pixelFormat == 2 || pixelFormat == 3) ? 1 : 0;
    CImageHolder frame;
    frame.SetFormat(holderFormat);
    int frameW = static_cast<int>(record->width), frameH = static_cast<int>(record->height);
    // The holder is laid over the caller's pixels, so composing into it draws straight into the
    // frame record.
    frame.Attach(record->pixels, frameW, frameH, static_cast<int>(record->pitch), host->GetSimdLevel());
    int renderMode = static_cast<int>(record->renderMode);
    // In render mode 3 the rectangle is laid out on half the frame's width, so a 1920 frame is
    // treated as 960.
    float W = static_cast<float>(renderMode == 3 ? frameW / 2 : frameW);
    float H = static_cast<float>(frameH);
    Placement p = Geometry(W, H);
    CImageHolder* view = f->View1();
    if (!view) {
        CParticle::RenderToFrame(record);
        return;
    }
    // The format must be set before GetScaledImage is called, because it is part of the cache key.
    view->SetFormat(holderFormat);
    // The rectangle is recorded even when it is too small to draw.
    RecordStaticInfo(p);
    int iw = FloatToInt(p.w), ih = FloatToInt(p.h);
    if (iw <= 0 || ih <= 0 || iw > kMaxSpriteSide || ih > kMaxSpriteSide) return;

    CImageHolder fresh;
    CImageHolder* sprite = &fresh;
    bool white = m_Color[0] == 255 && m_Color[1] == 255 && m_Color[2] == 255 && m_Color[3] == 255;
    // Only the full-frame stretch uses the shared cache, since there the size depends on the frame
    // and not on the particle. Other rectangles are scaled afresh on each draw.
    if (f->m_FullFrame != 0 && f->m_FullFrameStrechMode == 0) {
        CImageHolder* cached = f->GetScaledImage(view, iw, ih);
        if (!cached || !cached->GetBuffer()) return;
        if (white)
            sprite = cached;
        else
            CopyCurrentImage(*cached, fresh);  // the tint's own copy
    } else {
        // Against the rectangle's size before it is cut to whole pixels.
        const float vw = static_cast<float>(view->GetWidth()), vh = static_cast<float>(view->GetHeight());
        int filter = (host->GetQualityLevel() == 3 && (vw > 2.0f * p.w || vh > 2.0f * p.h)) ? 2 : 0;
        view->StretchTo(fresh, iw, ih, filter);
    }
    if (!sprite->GetBuffer()) return;
    // Only the local image may be tinted; a cached sprite is shared with other particles and would
    // keep the colour.
    if (sprite == &fresh) TintSpriteByColor(fresh, m_Color);

    float a = FadeFraction();
    int alpha = a < 1.0f ? FloatToInt(a * 255.0f) : 255;
    // The clamp keeps an opacity above 1 from wrapping round in the byte. A fade of 0.4 gives 102,
    // and an opacity of 0.5 halves that to 51.
    u8 opacity = static_cast<u8>(std::clamp(FloatToInt(static_cast<float>(alpha) * m_Opacity), 0, 255));
    float aspect = FrameAspectFactor(host, frameW, frameH, 0);
    int parallax = StereoParallax(f, host, renderMode, m_Z);
    ComposeSprite(frame, *sprite, p.cx, p.cy, parallax, blendMode, opacity, m_Angle, aspect, renderMode);
}

void CParticleRectangle::ComposeSprite(CImageHolder& target, CImageHolder& sprite, float cx, float cy, int parallax,
                                       int blendMode, u8 opacity, float angle, float aspect, int renderMode) {
    CParticleRectangleFactory* f = RectangleFactory();
    CImageHolder right;
    CImageHolder* rightSprite = nullptr;
    if ((renderMode == 2 || renderMode == 3) && f && f->View2() && f->View2()->GetBuffer()) {
        f->View2()->SetFormat(sprite.Format);
        // The second view is scaled to the size of the finished sprite, so that both eyes cover
        // the same rectangle.
        f->View2()->StretchTo(right, sprite.GetWidth(), sprite.GetHeight(), 2);
        if (right.GetBuffer()) rightSprite = &right;
    }
    ComposeSpriteViews(target, sprite, rightSprite, cx, cy, static_cast<float>(parallax), blendMode, opacity, angle,
                       aspect, renderMode, true);
}

void CParticleRectangle::FillDrawRecord(DrawRecord* record) {
    if (!record) return;
    // The base class fills the record first, so the values below replace its own.
    CParticle::FillDrawRecord(record);
    CParticleRectangleFactory* f = RectangleFactory();
    if (!f) return;
    IEffectHost* host = GetHost();
    u32 W = 0, H = 0;
    host->GetFrameSize(&W, &H);
    Placement p = Geometry(static_cast<float>(W), static_cast<float>(H));
    record->imageHandle = m_ImageHandle;
    std::memcpy(&record->rotation, &m_Angle, sizeof m_Angle);
    record->alignedCenter = static_cast<u32>(f->m_AlignedCenter);
    record->fullFrame = static_cast<u32>(f->m_FullFrame);
    record->stretchMode = static_cast<u32>(f->m_FullFrameStrechMode);
    record->source[0] = p.left;
    record->source[1] = p.right;
    record->source[2] = p.top;
    record->source[3] = p.bottom;
    // Without an explicit size these are plain differences of the unsorted quad, before swapping
    // and inverting, so they can be negative: X1 0.8 and X2 0.2 give -0.6. The source corners
    // above are sorted.
    if (m_Width != 0 && m_Height != 0) {
        record->quadWidth = m_Width;
        record->quadHeight = m_Height;
    } else {
        record->quadWidth = m_X2 - m_X1;
        record->quadHeight = m_Y2 - m_Y1;
    }
    record->crop[0] = 0;
    record->crop[1] = 0;
    CImageHolder* view = f->View1();
    // The crop trims the longer side evenly at both ends down to a square. A 400 x 300 view gives
    // (1 - 0.75) / 2 = 0.125 in crop[1], and a square view gives 0 in both.
    if (f->m_FullFrame == 0 && view && view->GetWidth() >= 1 && view->GetHeight() >= 1) {
        float vw = static_cast<float>(view->GetWidth()), vh = static_cast<float>(view->GetHeight());
        if (vw > vh) record->crop[1] = (1.0f - vh / vw) / 2.0f;
        if (vh > vw) record->crop[0] = (1.0f - vw / vh) / 2.0f;
    }
    const float opacity = FadeFraction() * m_Opacity;
    // Limits the result to 0..1; written this way, a value that is not a number also becomes 0.
    record->opacity = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;
    RecordStaticInfo(p);
}

CDialog* CParticleRectangleFactory::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgParticleRectangle(hostWindow, this, nullptr);
}
