/*
 * Scatters particles over the lit pixels of an image by drawing random places in a rectangle until
 * one hits. The path m_MaskFile is the lasting state; m_MaskImage is borrowed from the host,
 * loaded from that path and handed back through ReleaseMaskImage. Loading settings stores only the
 * path, and Update fetches the image later if none is held. Saving, listing, packing and relinking
 * work on the path alone and combine it with the files of the CEmitter base.
 */
#include "EmitterMask.h"

#include <cstring>
#include <new>
#include <utility>

#include "DirectSettings.h"
#include "DlgEmitterMask.h"
#include "EmitterImageFile.h"
#include "ImageBase.h"
#include "WideString.h"
#include "XmlDocument.h"

using ZORImageUtility::CImageBase;

namespace {
// Bounds the search in GetEmitPosition, which on an entirely black mask would otherwise never end.
constexpr int kMaskTries = 1000;
// "MaskFile" is read into 259 wide characters, terminator included.
constexpr u32 kMaskFileChars = 259;

// GetEmitPosition reads pixels only after this check, so a null image, a missing buffer or a zero
// dimension never reaches the pixel lookup.
bool Usable(const CImageBase* image) {
    return image && image->GetBuffer() && image->GetWidth() > 0 && image->GetHeight() > 0;
}
}  // namespace

const SettingsTable<CEmitterMask>& CEmitterMask::Settings() {
    using C = CEmitterMask;
    constexpr u16 kDirect = kSettingDefaultDirect;
    constexpr u16 kAnswerOnly = kSettingDefaultDirect | kSettingNoSet | kSettingNoSave;
    static const Setting<C> rows[] = {
        FloatSetting("RectangleWidth", &C::m_RectangleWidth, 0.5f).Flags(kDirect),
        FloatSetting("RectangleHeight", &C::m_RectangleHeight, 0.5f).Flags(kDirect),
        FloatSetting<C>("CurrentPosX", &CShapeEmitter::m_CurrentPosX, 0).Flags(kAnswerOnly),
        FloatSetting<C>("CurrentPosY", &CShapeEmitter::m_CurrentPosY, 0).Flags(kAnswerOnly),
        FloatSetting<C>("CurrentPosZ", &CShapeEmitter::m_CurrentPosZ, 0).Flags(kAnswerOnly),
    };
    static const SettingsTable<C> table(rows);
    return table;
}

const TrackTable<CEmitterMask>& CEmitterMask::Tracks() { return PositionTracks<CEmitterMask>(); }

CEmitterMask::CEmitterMask(const WCHAR* name, IEffectHost* host)
    : TEmitterKind(name, GetClassTypeName(), host) {
    // Every default is stored directly; construction sends no notification
    // of the kind's own.
    PutDefaults();
}

CEmitterMask::CEmitterMask(const CEmitterMask& other)
    : TEmitterKind(other),
      m_MaskFile(other.m_MaskFile),
      m_RectangleWidth(other.m_RectangleWidth),
      m_RectangleHeight(other.m_RectangleHeight) {
    // The image pointer is not copied and starts as null, so this load really runs. Sharing the
    // pointer would have both emitters release the same image.
    LoadMaskImage();
}

// The image goes back here, while the base part and its m_host still exist.
CEmitterMask::~CEmitterMask() { ReleaseMaskImage(); }

CDialog* CEmitterMask::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgEmitterMask(hostWindow, this, nullptr);
}

BOOL CEmitterMask::GetValue(const char* name, void* out, int outSize) {
    if (!name || !out) return 0;
    // Table settings and base names are answered first; only names unknown there are compared with
    // the two path names.
    if (TEmitterKind::GetValue(name, out, outSize)) return 1;
    if (std::strcmp(name, "MaskFile") == 0) return AnswerPathNarrow(m_MaskFile, out, outSize, ZOR_MAX_PATH);
    if (std::strcmp(name, "MaskFileW") == 0) return AnswerPathWide(m_MaskFile, out, outSize);
    return 0;
}

BOOL CEmitterMask::SetData(const char* name, void* data) {
    if (!name || !data) return 0;
    if (std::strcmp(name, "LoadImage") == 0) {
        WCHAR path[ZOR_MAX_PATH];
        Utf8ToWide(static_cast<const char*>(data), path, ZOR_MAX_PATH);
        // With force 0, naming the current path again loads nothing, but the host is still
        // notified below.
        SetMaskFile(path, 0);
    } else if (std::strcmp(name, "LoadImageW") == 0) {
        SetMaskFile(static_cast<const WCHAR*>(data), 0);
    } else {
        return 0;
    }
    m_host->NotifyChanged(1);
    return 1;
}

int CEmitterMask::SetMaskFile(const WCHAR* path, int force) {
    if (!path) return 0;
    if (!force && m_MaskFile == path) return 1;
    WString next(path);  // path may be the stored string itself
    m_MaskFile = std::move(next);
    // The old image must go first, because LoadMaskImage returns at once while one is held.
    ReleaseMaskImage();
    LoadMaskImage();
    return 1;
}

void CEmitterMask::ReleaseMaskImage() {
    if (m_MaskImage) m_host->ReleaseMaskImage(m_MaskImage);
    // Clearing the pointer makes a second call harmless and lets LoadMaskImage run again.
    m_MaskImage = nullptr;
}

void CEmitterMask::LoadMaskImage() {
    if (m_MaskImage) return;
    m_MaskImage = m_host->LoadMaskImageFile(m_MaskFile.c_str());
    // An image without pixels is no image: it goes back to the host, and
    // the next Update asks again.
    if (m_MaskImage && !Usable(m_MaskImage)) ReleaseMaskImage();
}

void CEmitterMask::Update(int t) {
    // Fetches the image after LoadSettings has stored just a path, and tries again on each Update
    // while loading fails. Force must be 1, since the path equals the stored one and would
    // otherwise count as done.
    if (!m_MaskImage && !m_MaskFile.empty()) SetMaskFile(m_MaskFile.c_str(), 1);
    CShapeEmitter::Update(t);
}

void CEmitterMask::GetEmitPosition(int, float* x, float* y, float* z) {
    if (!x || !y || !z) return;
    // Without a usable image particles start at the middle of the frame, wherever the emitter
    // stands.
    if (!Usable(m_MaskImage)) {
        *x = 0.5f;
        *y = 0.5f;
        *z = 0.0f;
        return;
    }
    const float left = m_CurrentPosX - m_RectangleWidth * 0.5f;
    const float top = m_CurrentPosY - m_RectangleHeight * 0.5f;
    const int width = m_MaskImage->GetWidth(), height = m_MaskImage->GetHeight();
    // Rejection sampling: each try overwrites the outputs and the first lit pixel ends the search,
    // so lit areas fill evenly. If every try misses, the last place drawn stands as the answer.
    for (int tries = 0; tries < kMaskTries; ++tries) {
        const float r1 = m_host->GetRandomFloat();
        const float r2 = m_host->GetRandomFloat();
        *x = r1 * m_RectangleWidth + left;
        *y = r2 * m_RectangleHeight + top;
        *z = m_CurrentPosZ;
        const float u = (*x - left) / m_RectangleWidth;
        const float v = (*y - top) / m_RectangleHeight;
        // A value of 1 would address the column or row just past the image. The negated test also
        // rejects the NaN that a rectangle of zero width or height produces from 0 / 0.
        if (!(u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f)) continue;
        // Scales the fraction to a pixel: u = 0.25 in an image 200 wide reads column 50.
        const u8* p = m_MaskImage->GetPixelPtr(static_cast<int>(static_cast<float>(width) * u),
                                                static_cast<int>(static_cast<float>(height) * v));
        // A pixel counts as lit when any of its first three bytes is above 0; brightness does not
        // weight the choice, so 1 serves as well as 255.
        if (p[0] > 0 || p[1] > 0 || p[2] > 0) return;
    }
}

void CEmitterMask::GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) {
    static const EmitDirectionRule rule{EmitDirectionRule::ByIs3D, 3.1416f, false, false};
    // Even without a place for the direction, w still receives a defined value.
    if (!dx || !dy || !dz) {
        if (w) *w = 1.0f;
        return;
    }
    EmitPatternDirection(*this, rule, index, false, 1, dx, dy, dz, w);
}

BOOL CEmitterMask::SaveSettings(IXMLDOMNode* node) {
    CEmitter::SaveSettings(node);
    {
        // The block ends the writer's life before the tracks are saved to the same node.
        SettingsElement writer(node, "EmitterAttribExt", SettingsElement::Append);
        if (CXmlDocument* doc = writer.Document()) {
            Settings().Write(*this, *doc);
            doc->WriteAttrStringW("MaskFile", m_MaskFile.c_str());
        }
    }
    Tracks().Save(*this, node);
    return 1;
}

BOOL CEmitterMask::LoadSettings(IXMLDOMNode* node) {
    CEmitter::LoadSettings(node);
    {
        SettingsElement reader(node, "EmitterAttribExt", SettingsElement::Find);
        StoreSettingsDirect(Settings(), *this, reader.Document(), m_host);
        // The path is assigned directly, not through SetMaskFile, so nothing is loaded at this
        // point.
        if (CXmlDocument* doc = reader.Document()) {
            WCHAR path[kMaskFileChars] = {0};
            u32 size = kMaskFileChars;
            // A path that does not fit reads as empty; the held image stays
            // until a command sets the path.
            if (doc->ReadAttrStringW("MaskFile", path, &size) == S_OK && path[0] != 0) m_MaskFile = path;
        }
    }
    Tracks().Load(*this, node);
    return 1;
}

bool CEmitterMask::SaveImageInfo(IXMLDOMNode* node) {
    SaveEmitterImageInfo(node, m_MaskFile, m_host, GetNameW());
    CEmitter::SaveImageInfo(node);
    return true;
}

void CEmitterMask::GetFileList(FilePath260* paths, u32* count) {
    if (!count) return;
    CEmitter::GetFileList(paths, count);
    // The stored path is listed as it is, whereas GetPackFile lists the resolved one.
    AppendEmitterImagePath(m_MaskFile, paths, count);
}

void CEmitterMask::GetPackFile(FilePath260* paths, u32* count) {
    if (!count) return;
    CEmitter::GetPackFile(paths, count);
    // The empty check has to come before resolving: an empty path would resolve to the media
    // folder itself and be listed as a file.
    if (!m_MaskFile.empty()) AppendEmitterImagePath(ResolveEmitterImagePath(m_MaskFile, m_host), paths, count);
}

void CEmitterMask::ReplaceFiles(FileReplaceEntry* list, u32 count) {
    if (!list) return;
    CEmitter::ReplaceFiles(list, count);
    ReplaceEmitterImagePath(m_MaskFile, list, count, m_host);
}
