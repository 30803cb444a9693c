/*
 * Sweeps a line along a position track and turns the band around it into particle samples and,
 * when m_maskEnabled is set, a wipe mask. Update drives this: it refreshes the current position,
 * derives the path's line once per run, builds three parallel lines across the path and hands them
 * to BuildSamples and the mask builders. BuildSamples picks visible pixels of the external or
 * loaded image and fills m_samples, which the emit and sample getters then read, so their answers
 * date from the last rebuild. Settings pass through one static table, with the image path handled
 * beside it because it has no row there.
 */
#include "EmitterBackMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "BackMaskWipe.h"
#include "DirectSettings.h"
#include "DlgEmitterBackMask.h"
#include "EmitterImageFile.h"
#include "ImageARGB.h"
#include "ImageHolder.h"
#include "Numbers.h"
#include "WideString.h"
#include "XmlDocument.h"

using ZORImageUtility::CImageARGB;

namespace {

// Bounds the random picks per grid cell, so a cell with few visible pixels cannot stall an update.
constexpr int kSampleTries = 100;

}  // namespace

const SettingsTable<CEmitterBackMask>& CEmitterBackMask::Settings() {
    using C = CEmitterBackMask;
    constexpr u16 kExtOnly = kSettingNoSet | kSettingNoGet | kSettingDefaultDirect;
    constexpr u16 kDirect = kSettingDefaultDirect;
    // Row order is the order of "EmitterAttribExt"; "BackMaskFile" is written
    // after "RectangleHeight".
    static const Setting<C> rows[] = {
        FloatSetting("RectangleWidth", &C::m_RectangleWidth, 0.05f).Flags(kDirect),
        FloatSetting("RectangleHeight", &C::m_RectangleHeight, 1.0f).Flags(kDirect),
        SwitchSetting("MaskHasAlpha", &C::m_MaskHasAlpha, 0).Flags(kDirect),
        RawIntSetting("MaskLineSegments", &C::m_MaskLineSegments, 32).Flags(kExtOnly),
        RawIntSetting("ParticleDisplayMode", &C::m_ParticleDisplayMode, 0).Flags(kExtOnly),
        RawIntSetting("ParticleEnhanceGTime", &C::m_ParticleEnhanceGTime, 0).Flags(kExtOnly),
        FloatSetting("XVaris", &C::m_XVaris, 0).Flags(kExtOnly),
        FloatSetting("YVaris", &C::m_YVaris, 0).Flags(kExtOnly),
        FloatSetting("ZVaris", &C::m_ZVaris, 0).Flags(kExtOnly),
        FloatSetting("XOffset", &C::m_XOffset, 0).Flags(kExtOnly),
        FloatSetting("YOffset", &C::m_YOffset, 0).Flags(kExtOnly),
        FloatSetting("ZOffset", &C::m_ZOffset, 0).Flags(kExtOnly),
        SwitchSetting("SequentialRatio", &C::m_SequentialRatio, 0).Flags(kDirect),
        SwitchSetting("DisturbMask", &C::m_DisturbMask, 0).Flags(kDirect),
        SwitchSetting("RandomDirection", &C::m_RandomDirection, 0).Flags(kDirect),
        FloatSetting("SequentialRange", &C::m_SequentialRange, 1.0f).Flags(kDirect).Fallback(1.0f),
        FloatSetting<C>("CurrentPosX", &CShapeEmitter::m_CurrentPosX, 0).Flags(kDirect | kSettingNoSave),
        FloatSetting<C>("CurrentPosY", &CShapeEmitter::m_CurrentPosY, 0).Flags(kDirect | kSettingNoSave),
        FloatSetting<C>("CurrentPosZ", &CShapeEmitter::m_CurrentPosZ, 0).Flags(kDirect | kSettingNoSave),
    };
    // Built on the first call and shared by all emitters: the rows hold member pointers, and
    // Resolve applies them to one object. Rows flagged kSettingNoSave are passed over both by
    // WriteAttributes and by StoreSettingsDirect, so the current position is neither written nor
    // loaded.
    static const SettingsTable<C> table(rows);
    return table;
}

const TrackTable<CEmitterBackMask>& CEmitterBackMask::Tracks() {
    using C = CEmitterBackMask;
    // X and Y share one two-component track while Z has its own, so Update evaluates them
    // separately and either may have no answer.
    static const TrackSlot<C> slots[] = {
        Float2Track("LK-Position", &C::m_PathTrack),
        FloatTrack("LK-PositionZ", &C::m_PositionZTrack),
    };
    static const TrackTable<C> table(slots);
    return table;
}

CEmitterBackMask::CEmitterBackMask(const WCHAR* name, IEffectHost* host)
    : TEmitterKind(name, GetClassTypeName(), host),
      m_PathTrack(1, this),
      m_frameMasks(new CFrameMaskCache),
      m_workers(new CThreadPool) {
    // Every default is stored directly: the kind sends no notification of
    // its own while it is built.
    PutDefaults();
}

// The copy gets its own mask cache and thread pool instead of sharing them. The loaded image is
// not taken over either: the body loads it again from the copied path, so each emitter releases
// the image it loaded itself. The external image is copied as a bare pointer, so both emitters
// then read the same pixels.
CEmitterBackMask::CEmitterBackMask(const CEmitterBackMask& other)
    : TEmitterKind(other),
      m_PathTrack(other.m_PathTrack),
      m_RectangleWidth(other.m_RectangleWidth),
      m_RectangleHeight(other.m_RectangleHeight),
      m_BackMaskFile(other.m_BackMaskFile),
      m_MaskHasAlpha(other.m_MaskHasAlpha),
      m_MaskLineSegments(other.m_MaskLineSegments),
      m_ParticleDisplayMode(other.m_ParticleDisplayMode),
      m_ParticleEnhanceGTime(other.m_ParticleEnhanceGTime),
      m_XVaris(other.m_XVaris),
      m_YVaris(other.m_YVaris),
      m_ZVaris(other.m_ZVaris),
      m_XOffset(other.m_XOffset),
      m_YOffset(other.m_YOffset),
      m_ZOffset(other.m_ZOffset),
      m_SequentialRatio(other.m_SequentialRatio),
      m_DisturbMask(other.m_DisturbMask),
      m_RandomDirection(other.m_RandomDirection),
      m_SequentialRange(other.m_SequentialRange),
      m_frameMasks(new CFrameMaskCache),
      m_samples(other.m_samples),
      m_sampleCount(other.m_sampleCount),
      m_lastTime(other.m_lastTime),
      m_pathLineReady(other.m_pathLineReady),
      m_PathOffsetX(other.m_PathOffsetX),
      m_PathOffsetY(other.m_PathOffsetY),
      m_PathLineA(other.m_PathLineA),
      m_PathLineB(other.m_PathLineB),
      m_PathLineC(other.m_PathLineC),
      m_lastFrameWidth(other.m_lastFrameWidth),
      m_lastFrameHeight(other.m_lastFrameHeight),
      m_extBits(other.m_extBits),
      m_extWidth(other.m_extWidth),
      m_extHeight(other.m_extHeight),
      m_extStride(other.m_extStride),
      m_extAlpha(other.m_extAlpha),
      m_workers(new CThreadPool),
      m_maskEnabled(other.m_maskEnabled),
      m_trackPosition(other.m_trackPosition) {
    LoadBackImage();
}

CEmitterBackMask::~CEmitterBackMask() {
    ReleaseBackImage();
    m_frameMasks.reset();
    DropMask();
    m_workers.reset();
}

CDialog* CEmitterBackMask::CreatePropertyDialog(CWnd* hostWindow) {
    // A failed allocation answers null instead of throwing.
    return new (std::nothrow) CDlgEmitterBackMask(hostWindow, this, nullptr);
}

// ---------------------------------------------------------------------------
// Named values and commands

BOOL CEmitterBackMask::GetValue(const char* name, void* out, int outSize) {
    if (!name || !out) return 0;
    // The shared lookup goes first; the path names are tried when it answers 0, since the path has
    // no settings row.
    if (TEmitterKind::GetValue(name, out, outSize)) return 1;
    if (std::strcmp(name, "BackMaskFile") == 0)
        return AnswerPathNarrow(m_BackMaskFile, out, outSize, ZOR_MAX_PATH);
    if (std::strcmp(name, "BackMaskFileW") == 0) return AnswerPathWide(m_BackMaskFile, out, outSize);
    return 0;
}

// Both commands set the same path, one from UTF-8 text and one from wide text. The host is
// notified after either of them, even when the path was already set; an unknown name changes
// nothing and answers 0.
BOOL CEmitterBackMask::SetData(const char* name, void* data) {
    if (!name || !data) return 0;
    if (std::strcmp(name, "LoadImage") == 0) {
        WCHAR path[ZOR_MAX_PATH];
        Utf8ToWide(static_cast<const char*>(data), path, ZOR_MAX_PATH);
        SetBackMaskFile(path);
    } else if (std::strcmp(name, "LoadBackImageW") == 0) {
        SetBackMaskFile(static_cast<const WCHAR*>(data));
    } else {
        return 0;
    }
    m_host->NotifyChanged(1);
    return 1;
}

int CEmitterBackMask::SetBackMaskFile(const WCHAR* path) {
    if (!path) return 0;
    // The same path keeps the image already loaded. An answer of 1 means that the path is in
    // place, not that an image could be loaded from it.
    if (m_BackMaskFile == path) return 1;
    m_BackMaskFile = path;
    ReleaseBackImage();
    LoadBackImage();
    return 1;
}

void CEmitterBackMask::ReleaseBackImage() {
    if (m_backImage) m_host->ReleaseImage(m_backImage);
    // LoadBackImage loads only while this pointer is null, so it must be cleared here for a later
    // reload to happen.
    m_backImage = nullptr;
}

void CEmitterBackMask::LoadBackImage() {
    // Does nothing while an image is held or the path is empty; a caller that wants the file read
    // again has to call ReleaseBackImage first.
    if (!m_backImage && !m_BackMaskFile.empty()) m_backImage = m_host->LoadImageFile(m_BackMaskFile.c_str());
}

void CEmitterBackMask::DropMask() {
    delete m_maskImage;
    m_maskImage = nullptr;
    m_XCoordTable.clear();
    // Clearing alone would keep the capacity, so shrink_to_fit asks for the memory back as well.
    m_XCoordTable.shrink_to_fit();
    m_YCoordTable.clear();
    m_YCoordTable.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Settings

void CEmitterBackMask::WriteAttributes(CXmlDocument& doc) {
    const SettingsTable<CEmitterBackMask>& table = Settings();
    for (size_t k = 0; k < table.Count(); ++k) {
        const Setting<CEmitterBackMask>& row = table.Row(k);
        if (row.flags & kSettingNoSave) continue;
        SettingWriteAttr(doc, row.name, row.Resolve(*this));
        // The path is slotted in by comparing the row's name, so renaming or removing the
        // "RectangleHeight" row, or flagging it as not saved, would also drop the path from the
        // saved element.
        if (std::strcmp(row.name, "RectangleHeight") == 0)
            doc.WriteAttrStringW("BackMaskFile", m_BackMaskFile.c_str());
    }
}

BOOL CEmitterBackMask::SaveSettings(IXMLDOMNode* node) {
    CEmitter::SaveSettings(node);
    {
        // The braces end the writer's life before the tracks are saved under the same node.
        SettingsElement writer(node, "EmitterAttribExt", SettingsElement::Append);
        if (CXmlDocument* doc = writer.Document()) WriteAttributes(*doc);
    }
    Tracks().Save(*this, node);
    return 1;
}

BOOL CEmitterBackMask::LoadSettings(IXMLDOMNode* node) {
    CEmitter::LoadSettings(node);
    bool havePath = false;
    WCHAR path[259] = {0};
    {
        SettingsElement reader(node, "EmitterAttribExt", SettingsElement::Find);
        // Runs even when the element was not found: the rows then take their fallbacks. The image
        // path differs, since without its attribute the present path and image stay.
        StoreSettingsDirect(Settings(), *this, reader.Document(), m_host);
        if (CXmlDocument* doc = reader.Document()) {
            u32 size = 259;
            havePath = doc->ReadAttrStringW("BackMaskFile", path, &size) == S_OK;
        }
    }
    // Done once the reader is gone. Going through SetData both loads the image and sends the host
    // a change notice, which the direct store above does not.
    if (havePath) SetData("LoadBackImageW", path);
    Tracks().Load(*this, node);
    return 1;
}

// ---------------------------------------------------------------------------
// File lists

bool CEmitterBackMask::SaveImageInfo(IXMLDOMNode* node) {
    SaveEmitterImageInfo(node, m_BackMaskFile, m_host, GetNameW());
    CEmitter::SaveImageInfo(node);
    return true;
}

void CEmitterBackMask::GetFileList(FilePath260* paths, u32* count) {
    if (!count) return;
    CEmitter::GetFileList(paths, count);
    AppendEmitterImagePath(m_BackMaskFile, paths, count);
}

void CEmitterBackMask::GetPackFile(FilePath260* paths, u32* count) {
    if (!count) return;
    CEmitter::GetPackFile(paths, count);
    // Packing lists the resolved path, whereas GetFileList gives the path as it is stored.
    if (!m_BackMaskFile.empty())
        AppendEmitterImagePath(ResolveEmitterImagePath(m_BackMaskFile, m_host), paths, count);
}

void CEmitterBackMask::ReplaceFiles(FileReplaceEntry* list, u32 count) {
    if (!list) return;
    CEmitter::ReplaceFiles(list, count);
    ReplaceEmitterImagePath(m_BackMaskFile, list, count, m_host);
}

// ---------------------------------------------------------------------------
// Samples and the sweep line for particles

void CEmitterBackMask::GetEmitPosition(int index, float* x, float* y, float* z) {
    if (!x || !y || !z) return;
    // Without samples the answer is a point at -1, -1, outside the 0 to 1 range of the image
    // fractions. The test also ensures that WrapIndex below gets a size of at least 1.
    if (m_sampleCount <= 0 || m_samples.empty()) {
        *x = -1.0f;
        *y = -1.0f;
        *z = 0.0f;
        return;
    }
    const BackMaskSample& s = m_samples[WrapIndex(index, static_cast<int>(m_samples.size()))];
    *x = s.x;
    *y = s.y;
    *z = s.z;
}

void CEmitterBackMask::GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) {
    // Set before the other pointers are checked, so w is answered even when no direction can be
    // given.
    if (w) *w = 1.0f;
    if (!dx || !dy || !dz) return;
    if (m_sampleCount <= 0 || m_samples.empty()) {
        *dx = -1.0f;
        *dy = 0.0f;
        *dz = 0.0f;
        return;
    }
    const BackMaskSample& s = m_samples[WrapIndex(index, static_cast<int>(m_samples.size()))];
    *dx = s.dx;
    *dy = s.dy;
    *dz = s.dz;
}

// This and GetEmitPointCount give the same number, one particle per sample, so it changes whenever
// Update rebuilds the samples.
int CEmitterBackMask::GetParticlesPerFrame() { return m_sampleCount; }
int CEmitterBackMask::GetEmitPointCount() { return m_sampleCount; }
bool CEmitterBackMask::HasOwnParticleCount() { return true; }
bool CEmitterBackMask::IsMaskDisplayMode() { return m_ParticleDisplayMode == 1; }
bool CEmitterBackMask::IsDisturbMask() { return m_DisturbMask != 0; }

void CEmitterBackMask::GetSampleSource(int index, float* u, float* v, float* z) {
    // With no samples the outputs keep what the caller put there, unlike GetEmitPosition, which
    // fills in a fixed point. Each output is optional.
    if (m_samples.empty()) return;
    const BackMaskSample& s = m_samples[WrapIndex(index, static_cast<int>(m_samples.size()))];
    if (u) *u = s.u;
    if (v) *v = s.v;
    if (z) *z = s.sz;
}

bool CEmitterBackMask::GetSampleOrder(int index, u32* out) {
    if (m_SequentialRatio == 0 || m_samples.empty() || !out) return false;
    const BackMaskSample& s = m_samples[WrapIndex(index, static_cast<int>(m_samples.size()))];
    // The order is a float handed over bit for bit, not converted: 0.5 arrives as 0x3F000000, and
    // the receiver has to reinterpret it.
    std::memcpy(out, &s.order, sizeof(u32));
    return true;
}

void CEmitterBackMask::ScaleEnhanceTime(float factor) {
    // The look-ahead can shrink but not grow here: 1000 with factor 0.5 becomes 500, while a
    // factor of 1 or more leaves it alone. The result replaces the setting, so repeated calls
    // multiply up.
    if (m_ParticleDisplayMode == 1 && factor < 1.0f)
        m_ParticleEnhanceGTime = FloatToInt(static_cast<float>(m_ParticleEnhanceGTime) * factor);
}

void CEmitterBackMask::SetExternalImage(void* bits, u32 width, u32 height, u32 pitch, u32 hasAlpha) {
    // Only the pointer is kept, so the pixels must stay valid for as long as updates may read
    // them. While it is set, GetSampleImage prefers it to the loaded image; passing null goes back
    // to the loaded one.
    m_extBits = bits;
    m_extWidth = width;
    m_extHeight = height;
    m_extStride = pitch;
    m_extAlpha = hasAlpha;
}

int CEmitterBackMask::GetBackImage(void** bits, u32* width, u32* height, u32* pitch, u32* hasAlpha) {
    // The host's own image wins over the loaded one. For the loaded image the answer is its alpha
    // flag, so 0 can come with filled outputs as well as with no image at all.
    int answer = m_host->GetHostBackImage(bits, width, height, pitch, hasAlpha);
    if (answer != 0) return answer;
    if (!m_backImage) return 0;
    int alpha = m_MaskHasAlpha > 0 ? 1 : 0;
    const CImageARGB* argb = m_backImage->ImageARGB;
    if (bits) *bits = m_backImage->GetBuffer();
    if (width) *width = static_cast<u32>(m_backImage->GetWidth());
    if (height) *height = static_cast<u32>(m_backImage->GetHeight());
    // The image's own row length: equal to width x 4 for packed images.
    if (pitch)
        *pitch = argb && argb->GetBuffer() ? static_cast<u32>(argb->GetPitch())
                                           : static_cast<u32>(m_backImage->GetWidth()) * 4u;
    if (hasAlpha) *hasAlpha = static_cast<u32>(alpha);
    return alpha;
}

bool CEmitterBackMask::IsReverse() const {
    // True for a path whose end lies above its start, or level with it and to the left. Offsets
    // (-0.5, 0) and (0.5, -0.1) are reverse, (-0.5, 0.2) is not.
    return (m_PathOffsetX < 0.0f && m_PathOffsetY <= 0.0f) || m_PathOffsetY < 0.0f;
}

void CEmitterBackMask::GetSweepLine(float* a, float* b, float* c, float* u, float* x, float* y,
                                    u32* reverse, u32* mode) {
    // These coefficients describe the line the path runs along, a x + b y + c = 0. The line that
    // Update sweeps over the frame is perpendicular to it.
    if (a) *a = m_PathLineA;
    if (b) *b = m_PathLineB;
    if (c) *c = m_PathLineC;
    if (u) *u = m_trackPosition;
    if (x) *x = m_CurrentPosX;
    if (y) *y = m_CurrentPosY;
    if (reverse) *reverse = IsReverse() ? 1u : 0u;
    if (mode) *mode = static_cast<u32>(m_ParticleDisplayMode);
}

// ---------------------------------------------------------------------------
// Update: the sweep line, the samples and the wipe mask

void CEmitterBackMask::Update(int t) {
    u32 w = 0, h = 0;
    m_host->GetFrameSize(&w, &h);
    // A new frame size has the image loaded again through the host and discards the mask and its
    // coordinate tables.
    if (static_cast<int>(w) != m_lastFrameWidth || static_cast<int>(h) != m_lastFrameHeight) {
        ReleaseBackImage();
        LoadBackImage();
        DropMask();
        m_lastFrameWidth = static_cast<int>(w);
        m_lastFrameHeight = static_cast<int>(h);
    }
    const int d = TimelineLength();

    // Time running backwards means a restart or a jump back: the mask returns to its starting
    // value for the display mode, and the path line is derived again below.
    if (t < m_lastTime) {
        if (m_maskImage) m_maskImage->Clear(m_ParticleDisplayMode == 0 ? 255 : 0);
        m_pathLineReady = 0;
    }

    float u = 0;
    // Has to run before the lines are built, since they pass through the current position. When it
    // answers false, the last track position is kept.
    if (UpdateCurrentPos(t, d, &u)) m_trackPosition = u;

    if (!m_pathLineReady) {
        float ex = 0, ey = 0;
        m_PathOffsetX = m_PathOffsetY = 0;
        float ox, oy;
        // Just the track's value at its end counts, so a curved path is treated as the straight
        // line from start to end.
        if (m_PathTrack.Evaluate(1.0f, &ox, &oy)) {
            m_PathOffsetX = ox;
            m_PathOffsetY = oy;
            ex = m_PosX + ox;
            ey = m_PosY + oy;
        }
        // The level and upright cases are taken out first so that the slope below does not divide
        // by zero. A start of (0.2, 0.2) with offset (0.5, 0.25) ends at (0.7, 0.45), giving a =
        // 0.5, b = -1 and c = 0.45 - 0.35 = 0.1; the start fits too, as 0.1 - 0.2 + 0.1 = 0.
        if (m_PosY - ey == 0.0f) {
            m_PathLineA = 0.0f;
            m_PathLineB = 1.0f;
            m_PathLineC = -ey;
        } else if (m_PosX - ex == 0.0f) {
            m_PathLineA = 1.0f;
            m_PathLineB = 0.0f;
            m_PathLineC = -ex;
        } else {
            m_PathLineA = (ey - m_PosY) / (ex - m_PosX);
            m_PathLineB = -1.0f;
            m_PathLineC = ey - m_PathLineA * ex;
        }
        m_pathLineReady = 1;
    }

    // (dx, dy) is the sweep line's normal and points along the path. A level path gives (1, 0), an
    // upright line moving sideways; a slope of 0.5 gives (1, 0.5), which is not of unit length, so
    // distances have to be divided by the norm later.
    const float a = m_PathLineA, b = m_PathLineB;
    float dx, dy;
    if (a == 0.0f) {
        dx = 1.0f;
        dy = 0.0f;
    } else if (b == 0.0f) {
        dx = 0.0f;
        dy = 1.0f;
    } else {
        dx = -b;
        dy = a;
    }
    const float k = -(dx * m_CurrentPosX + dy * m_CurrentPosY);
    const float half = m_RectangleWidth * 0.5f;
    // A point is inside the band where upper is positive and lower is negative. With normal (1,
    // 0), position 0.3 and width 0.05, upper is zero at u = 0.275 and lower at u = 0.325.
    const WipeLine sweep{dx, dy, k}, upper{dx, dy, k + half}, lower{dx, dy, k - half};
    // 1 just for a slanted path with negative slope, because b is -1 there and a product with 0 is
    // not positive. BuildSamples uses it to choose the band edge it measures from.
    const int side = a * b > 0.0f ? 1 : 0;

    if (m_ParticleDisplayMode == 0) {
        BuildSamples(m_CurrentPosX, m_CurrentPosY, m_CurrentPosZ, sweep, upper, lower, side);
    } else {
        m_host->PrepareSampleUpdate();
        // Without a duration there is no look-ahead: the samples stay.
        if (d > 0) {
            // The sum is made in 64 bits, as the look-ahead plus t could overflow an int. A
            // look-ahead of 500 at t = 1000 in a duration of 3000 gives 0.5. Once the result
            // passes 1, BuildSamples is not called and the last samples stay.
            float ahead = static_cast<float>(static_cast<long long>(m_ParticleEnhanceGTime) + t) /
                          static_cast<float>(d);
            if (ahead <= 1.0f) {
                float ax = m_CurrentPosX, ay = m_CurrentPosY, az = m_CurrentPosZ;
                float px, py, pz;
                if (m_PathTrack.Evaluate(ahead, &px, &py)) {
                    ax = m_PosX + px;
                    ay = m_PosY + py;
                }
                if (m_PositionZTrack.Evaluate(ahead, &pz)) az = m_PosZ + pz;
                float ddx = m_CurrentPosX - ax, ddy = m_CurrentPosY - ay;
                float s = std::sqrt(ddx * ddx + ddy * ddy);
                // The normal points towards growing x, or growing y for an upright path, so a path
                // running against it needs a negative shift. For a level path going left from 0.5
                // to 0.3, s becomes -0.2 and k moves from -0.5 to -0.3, which puts the line at
                // 0.3.
                if ((side && m_PathOffsetX < 0.0f) || (m_PathOffsetX < 0.0f && m_PathOffsetY <= 0.0f) ||
                    (m_PathOffsetX == 0.0f && m_PathOffsetY < 0.0f))
                    s = -s;
                const WipeLine sweepAhead{dx, dy, k - s}, upperAhead{dx, dy, k + half - s},
                    lowerAhead{dx, dy, k - half - s};
                BuildSamples(ax, ay, az, sweepAhead, upperAhead, lowerAhead, side);
            }
        }
    }

    // Must follow BuildSamples, which sets every new sample's order to 0. For a path along y = 0,
    // a sample at y = 0.75 gets |0.75 - 0.5| = 0.25.
    if (m_SequentialRatio != 0)
        for (BackMaskSample& s : m_samples)
            s.order = std::fabs(a * s.x + b * s.y + m_PathLineC - 0.5f);

    // The mask uses the lines at the current position, not the look-ahead ones, so in the other
    // display modes the samples can run ahead of the visible wipe.
    if (m_maskEnabled) {
        if (IsReverse())
            BuildWipeMaskReverse(sweep, upper, lower, side);
        else
            BuildWipeMaskForward(sweep, upper, lower, side);
    }

    // Stored last, because the test for time running backwards above needs the previous value.
    m_lastTime = t;
    CEmitter::Update(t);
}

bool CEmitterBackMask::SampleSource::Visible(int x, int y) const {
    const u8* p = pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * 4;
    // Without alpha, a pure black pixel counts as invisible. The coordinates are not checked, so
    // callers must keep them inside the image.
    return byAlpha ? p[3] != 0 : (p[0] != 0 || p[1] != 0 || p[2] != 0);
}

CEmitterBackMask::SampleSource CEmitterBackMask::GetSampleImage() const {
    SampleSource src;
    // The external image comes first, with its own alpha flag; the loaded one goes by
    // m_MaskHasAlpha. An empty size is turned into null pixels, so that BuildSamples needs a
    // single test.
    if (m_extBits) {
        src.pixels = static_cast<const u8*>(m_extBits);
        src.width = static_cast<int>(m_extWidth);
        src.height = static_cast<int>(m_extHeight);
        src.pitch = static_cast<int>(m_extStride);
        src.byAlpha = m_extAlpha == 1;
    } else if (m_backImage && m_backImage->ImageARGB && m_backImage->ImageARGB->GetBuffer()) {
        const CImageARGB* image = m_backImage->ImageARGB;
        src.pixels = image->GetBuffer();
        src.width = image->GetWidth();
        src.height = image->GetHeight();
        src.pitch = image->GetPitch();
        src.byAlpha = m_MaskHasAlpha > 0;
    }
    if (src.width <= 0 || src.height <= 0) src.pixels = nullptr;
    return src;
}

void CEmitterBackMask::BuildSamples(float px, float py, float pz, const WipeLine& sweep,
                                    const WipeLine& upper, const WipeLine& lower, int side) {
    (void)pz;
    // Emptied before the early return, so a missing image or a segment count of 0 or less leaves
    // no samples from an earlier update.
    m_samples.clear();
    m_sampleCount = 0;
    const SampleSource src = GetSampleImage();
    const int n = m_MaskLineSegments;
    if (!src.pixels || n <= 0) return;

    // Grid cells across and along the band.
    float W = m_RectangleWidth;
    const float H = m_RectangleHeight;
    int countX, countY;
    // The band lies across the path, so a level path gets one cell across and n along it. A 1000 x
    // 800 image with width 0.05, height 1 and 32 segments then has cells of 50 x 25 pixels. A
    // slanted path shares n out by its slope and replaces W for the grid alone: ratio 2 gives 16 x
    // 32 counts, W = 0.5 and cells of 31 x 25.
    if (m_PathOffsetY == 0.0f) {
        countX = 1;
        countY = n;
    } else if (m_PathOffsetX == 0.0f) {
        countX = n;
        countY = 1;
    } else {
        float ratio = std::fabs(m_PathOffsetX / m_PathOffsetY);
        if (ratio > 1.0f) {
            countY = n;
            countX = std::max(1, FloatToInt(static_cast<float>(n) / ratio));
            W = H / ratio;
        } else {
            countX = n;
            countY = std::max(1, FloatToInt(static_cast<float>(n) * ratio));
            W = ratio * H;
        }
    }
    const float imageW = static_cast<float>(src.width), imageH = static_cast<float>(src.height);
    int cellW, cellH;
    if (countX > countY) {
        cellW = FloatToInt(imageW * H / static_cast<float>(countX));
        cellH = FloatToInt(imageH * W / static_cast<float>(countY));
    } else {
        cellW = FloatToInt(imageW * W / static_cast<float>(countX));
        cellH = FloatToInt(imageH * H / static_cast<float>(countY));
    }
    // More segments than pixels would give a cell size of 0, and the divisions below need at least
    // 1.
    if (cellW < 1) cellW = 1;
    if (cellH < 1) cellH = 1;
    // Rounded up so that the image's edge is covered: 1000 pixels in cells of 31 make 33 columns,
    // the last cut down to 8 pixels.
    const int cols = (src.width + cellW - 1) / cellW;
    const int rows = (src.height + cellH - 1) / cellH;

    const float a = m_PathLineA, b = m_PathLineB;
    float wx, wy;
    if (a == 0.0f) {
        wx = 1.0f;
        wy = 0.0f;
    } else if (b == 0.0f) {
        wx = 0.0f;
        wy = 1.0f;
    } else {
        // These weights matter for slanted lines alone; the axis cases in sequential scale without
        // them. With a = 0.5 and b = -1, q is 1.25, wx 0.4 and wy 0.8.
        float q = a * a + b * b;
        wx = std::fabs(a) / q;
        wy = std::fabs(b) / q;
    }
    const float norm = std::sqrt(sweep.dx * sweep.dx + sweep.dy * sweep.dy);
    // The gap between the two band lines as a true distance: width 0.05 with normal (1, 0.5) gives
    // about 0.0447.
    const float band = std::fabs(upper.k - lower.k) / norm;
    const WipeLine& edge = side ? upper : lower;
    const bool lineMode = m_ParticleDisplayMode == 0;
    const float cz = m_CurrentPosZ;

    // The position of a "SequentialRatio" sample for pixel (u, v).
    auto sequential = [&](float u, float v, BackMaskSample& s) {
        const float R = m_SequentialRange;
        // A range of 1 needs its own branch, since the slanted formula's weights would still move
        // the point. Other ranges spread upright and level lines along their length about the
        // current position: for an upright line with py = 0.5 and R = 2, v = 0.6 lands at 0.7
        // before the offset, and the direction leads back to the pixel.
        if (R == 1.0f) {
            s.x = u + m_XOffset;
            s.y = v + m_YOffset;
        } else if (sweep.dx == 0.0f) {
            s.x = (u - px) * R + px + m_XOffset;
            s.y = v + m_YOffset;
        } else if (sweep.dy == 0.0f) {
            s.x = u + m_XOffset;
            s.y = (v - py) * R + py + m_YOffset;
        } else {
            s.x = (u - px) * R * wx + px + m_XOffset;
            s.y = (v - py) * R * wy + py + m_YOffset;
        }
        s.z = m_ZOffset;
        s.dx = u - s.x;
        s.dy = v - s.y;
        s.dz = 0.0f - s.z;
        s.u = u;
        s.v = v;
        s.sz = 0.0f;
    };

    // A sample on the line at pixel (u, v), in the line display mode.
    auto onLine = [&](float u, float v, float dx, float dy, float dz, BackMaskSample& s) {
        s.x = u;
        s.y = v;
        s.z = cz;
        s.dx = dx;
        s.dy = dy;
        s.dz = dz;
        s.u = u;
        s.v = v;
        s.sz = cz;
    };
    // A sample scattered about pixel (u, v) at depth, pointing back at it.
    auto scattered = [&](float u, float v, float depth, float r1, float r2, float r3, BackMaskSample& s) {
        // Subtracting 0.5 centres the scatter on the pixel: r1 = 0.75 with a variation of 0.2
        // moves the sample by 0.05.
        s.x = (r1 - 0.5f) * m_XVaris + u + m_XOffset;
        s.y = (r2 - 0.5f) * m_YVaris + v + m_YOffset;
        s.z = (r3 - 0.5f) * m_ZVaris + depth + m_ZOffset;
        s.dx = u - s.x;
        s.dy = v - s.y;
        s.dz = depth - s.z;
        s.u = u;
        s.v = v;
        s.sz = depth;
    };

    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int x0 = col * cellW, y0 = row * cellH;
            const int x1 = std::min(x0 + cellW, src.width), y1 = std::min(y0 + cellH, src.height);
            const float u0 = static_cast<float>(x0) / imageW, v0 = static_cast<float>(y0) / imageH;
            const float u1 = static_cast<float>(x1) / imageW, v1 = static_cast<float>(y1) / imageH;
            // Skips cells whose two tested corners lie beyond the same band line. Different
            // corners may satisfy the two tests, so a cell wider than the band is kept: with the
            // band from 0.275 to 0.325, a cell from 0.25 to 0.35 passes both.
            if (!(upper.At(u0, v0) > 0.0f || upper.At(u1, v1) > 0.0f)) continue;
            if (!(lower.At(u0, v0) < 0.0f || lower.At(u1, v1) < 0.0f)) continue;

            // The first visible pixel near the band's edge line.
            bool found = false;
            float uf = 0, vf = 0;
            // This scan settles whether the cell gets a sample at all and supplies the fallback
            // position. A cell that fails it draws no random numbers.
            for (int y = y0; y < y1 && !found; ++y) {
                for (int x = x0; x < x1; ++x) {
                    if (!src.Visible(x, y)) continue;
                    float u = static_cast<float>(x) / imageW, v = static_cast<float>(y) / imageH;
                    if (std::fabs(edge.At(u, v)) / norm <= band / 2.0f) {
                        uf = u;
                        vf = v;
                        found = true;
                        break;
                    }
                }
            }
            if (!found) continue;

            BackMaskSample s{};
            bool made = false, metVisible = false;
            for (int tries = 0; tries < kSampleTries && !made; ++tries) {
                int sx = x0 + FloatToInt(static_cast<float>(x1 - x0) * m_host->GetRandomFloat());
                // A random factor of 1 would land one past the cell, which in the last column is
                // outside the image.
                if (sx > src.width - 1) sx = src.width - 1;
                int sy = y0 + FloatToInt(static_cast<float>(y1 - y0) * m_host->GetRandomFloat());
                if (sy > src.height - 1) sy = src.height - 1;
                if (!src.Visible(sx, sy)) continue;
                // Remembers that a visible pixel was hit even if the band test then rejects it;
                // such a cell gets no fallback sample.
                metVisible = true;
                const float u = static_cast<float>(sx) / imageW, v = static_cast<float>(sy) / imageH;
                if (lineMode) {
                    if (!(std::fabs(sweep.At(u, v)) / norm < band / 2.0f)) continue;
                    if (m_RandomDirection) {
                        const float rx = m_host->GetRandomFloat() - 0.5f;
                        const float ry = m_host->GetRandomFloat() - 0.5f;
                        const float rz = m_host->GetRandomFloat() - 0.5f;
                        onLine(u, v, rx, ry, rz, s);
                    } else {
                        // Points back against the path's overall direction, with a fixed depth
                        // component.
                        onLine(u, v, -m_PathOffsetX, -m_PathOffsetY, 1.0f, s);
                    }
                } else if (!m_SequentialRatio) {
                    // Drawn before the band test, so a rejected pick uses them up too; swapping
                    // the two would change the sequence of random numbers that later samples
                    // receive.
                    const float r1 = m_host->GetRandomFloat();
                    const float r2 = m_host->GetRandomFloat();
                    const float r3 = m_host->GetRandomFloat();
                    if (std::fabs(edge.At(u, v)) / norm > band / 2.0f) continue;
                    scattered(u, v, 0.0f, r1, r2, r3, s);
                } else {
                    // No band test here: the first visible pick in the cell is taken.
                    sequential(u, v, s);
                }
                made = true;
            }
            if (!made && !metVisible) {
                // Nothing visible met: the sample falls back to the pixel found above.
                if (lineMode) {
                    onLine(uf, vf, -m_PathOffsetX, -m_PathOffsetY, 0.0f, s);
                } else if (!m_SequentialRatio) {
                    const float r1 = m_host->GetRandomFloat();
                    const float r2 = m_host->GetRandomFloat();
                    const float r3 = m_host->GetRandomFloat();
                    scattered(uf, vf, cz, r1, r2, r3, s);
                } else {
                    sequential(uf, vf, s);
                }
                made = true;
            }
            if (made) {
                s.order = 0.0f;
                m_samples.push_back(s);
            }
        }
    }
    // The getters test this count as well as the vector, so both have to be updated together.
    m_sampleCount = static_cast<int>(m_samples.size());
}
