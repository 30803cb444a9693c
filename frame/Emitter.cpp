/*
 * Drives a list of particle factories through one emitter's active window and moves the emitter's
 * properties between memory, the host and XML. Property writes meet in SetValue, whose side
 * effects choose whether the time pair or the progress pair decides activity; Update and
 * GetFadeFactor later follow that choice. Loading creates the factories first, then derives absent
 * properties from the present ones and applies them all in a fixed order. Client calls enter
 * through CEmitterClientTable, pass through GuardCall and end in the Base members. The factory
 * list holds plain pointers that this code never releases.
 */
#include "Emitter.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "GuardCall.h"
#include "Numbers.h"
#include "PropertyDialog.h"
#include "WideString.h"
#include "XmlDocument.h"

namespace {

}  // namespace

// One table, built on the first call, serves every emitter. A row's effect code is what SetValue
// turns into a mode change, so the order in which rows are written decides the mode an emitter
// ends in.
const SettingsTable<CEmitter>& CEmitter::BaseSettings() {
    // Rows in the order "EmitterAttrib" writes, reads and applies them.
    static const Setting<CEmitter> rows[] = {
        FloatSetting("PosX", &CEmitter::m_PosX, 0.5f),
        FloatSetting("PosY", &CEmitter::m_PosY, 0.5f),
        FloatSetting("PosZ", &CEmitter::m_PosZ, 0.0f).Flags(kSettingNoDefault),
        FloatSetting("EmitAngle", &CEmitter::m_EmitAngle, 0.0f),
        FloatSetting("EmitRange", &CEmitter::m_EmitRange, 0.0f),
        FloatSetting("EmitAngleZ", &CEmitter::m_EmitAngleZ, 0.0f),
        FloatSetting("EmitRangeZ", &CEmitter::m_EmitRangeZ, 0.0f),
        IntSetting("BeginTime", &CEmitter::m_BeginTime, 0.0f).Effect(kToTimeWindow),
        IntSetting("Duration", &CEmitter::m_Duration, 0.0f).Effect(kToTimeWindow),
        IntSetting("EnableDepth", &CEmitter::m_EnableDepth, 0.0f).Flags(kSettingReadInt),
        FloatSetting("BeginProgress", &CEmitter::m_BeginProgress, 0.0f).Effect(kToProgressWindow),
        FloatSetting("EndProgress", &CEmitter::m_EndProgress, 1.0f).Effect(kToProgressWindow),
        FloatSetting("FadeInEnd", &CEmitter::m_FadeInEnd, 0.2f),
        FloatSetting("FadeOutStart", &CEmitter::m_FadeOutStart, 0.8f),
        SwitchSetting("Visible", &CEmitter::m_Visible, 1).FallbackInt(1),
        SwitchSetting("RenderStyleMode", &CEmitter::m_RenderStyleMode, 1).Flags(kSettingDefaultDirect),
    };
    // The constructor's defaults: the progress pair comes again after the
    // time pair, so a new emitter ends in RenderStyleMode 1.
    static const char* const defaults[] = {
        "BeginProgress", "EndProgress", "BeginTime",   "Duration",      "EmitAngle", "EmitRange",
        "EmitAngleZ",    "EmitRangeZ",  "PosX",        "PosY",          "EnableDepth", "BeginProgress",
        "EndProgress",   "FadeInEnd",   "FadeOutStart", "Visible",
    };
    // RenderStyleMode has to stay last. The time and progress rows before it each switch the mode
    // through SetValue: with a stored mode of 0, BeginTime sets 0, BeginProgress sets 1, and only
    // the final row brings back 0.
    static const char* const apply[] = {
        "PosX",        "PosY",          "PosZ",      "EmitAngle",    "EmitRange",    "EmitAngleZ",
        "EmitRangeZ",  "BeginTime",     "Duration",  "EnableDepth",  "BeginProgress", "EndProgress",
        "FadeInEnd",   "FadeOutStart",  "Visible",   "RenderStyleMode",
    };
    static const SettingsTable<CEmitter> table(rows, apply, defaults);
    return table;
}

// The host must be in place before the body runs, because the defaults go through SetValue, which
// notifies a non-null host of each accepted row. A null name or type becomes an empty string.
CEmitter::CEmitter(const WCHAR* name, const char* type, IEffectHost* host) : m_host(host) {
    m_nameW = name ? WString(name) : WString();
    WideToUtf8(m_nameW.c_str(), m_nameA, ZOR_MAX_PATH);
    m_typeName = type ? type : "";
    Utf8ToWide(m_typeName.c_str(), m_typeNameW, ZOR_MAX_PATH);
    // The call is qualified because only the base part exists at this point; a kind has to set its
    // own defaults in its own constructor.
    BaseSettings().PutDefaults(
        *this, [this](const char* n, const void* v) { CEmitter::SetValue(n, v); }, m_host);
}

// The copy shares the original's factory pointers and does not call SetEmitter on them;
// CloneParticleFactories can then replace them with copies of its own. The dialog starts null
// since each destructor deletes its own. A field added to the class must be added here too, or the
// copy silently takes the in-class default.
CEmitter::CEmitter(const CEmitter& other)
    : IEmitter2(other),
      CEmitterClientTable(other),
      m_EmitAngle(other.m_EmitAngle),
      m_EmitRange(other.m_EmitRange),
      m_EmitAngleZ(other.m_EmitAngleZ),
      m_EmitRangeZ(other.m_EmitRangeZ),
      m_PosX(other.m_PosX),
      m_PosY(other.m_PosY),
      m_PosZ(other.m_PosZ),
      m_BeginTime(other.m_BeginTime),
      m_Duration(other.m_Duration),
      m_EnableDepth(other.m_EnableDepth),
      m_BeginProgress(other.m_BeginProgress),
      m_EndProgress(other.m_EndProgress),
      m_FadeInEnd(other.m_FadeInEnd),
      m_FadeOutStart(other.m_FadeOutStart),
      m_Visible(other.m_Visible),
      m_RenderStyleMode(other.m_RenderStyleMode),
      m_Is3D(other.m_Is3D),
      m_host(other.m_host),
      m_dialog(nullptr),
      m_factories(other.m_factories),
      m_findTrack(other.m_findTrack),
      m_nameW(other.m_nameW),
      m_typeName(other.m_typeName) {
    std::memcpy(m_Reserved, other.m_Reserved, sizeof m_Reserved);
    std::memcpy(m_nameA, other.m_nameA, sizeof m_nameA);
    std::memcpy(m_typeNameW, other.m_typeNameW, sizeof m_typeNameW);
}

// Only the dialog is owned here. Attached factories outlive the emitter unless someone else
// releases them.
CEmitter::~CEmitter() { delete m_dialog; }

// The two interfaces are separate bases, so each cast may yield a different address. A caller must
// cast the result back to exactly the type returned here, which for "IEmitter" is IEmitter2.
void* CEmitter::GetInterface(const char* name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "IEmitterClient") == 0) return static_cast<IEmitterClient*>(this);
    if (std::strcmp(name, "IEmitter") == 0) return static_cast<IEmitter2*>(this);
    return nullptr;
}

// Converts again on every call because BaseSetNameW changes only the wide name. The returned
// buffer belongs to the emitter, and its contents change when the name does.
const char* CEmitter::GetName() {
    WideToUtf8(m_nameW.c_str(), m_nameA, ZOR_MAX_PATH);
    return m_nameA;
}

const WCHAR* CEmitter::GetNameW() { return m_nameW.c_str(); }

// The wide name is the master copy. The narrow one is made back from it, so both describe the same
// text; null counts as an empty name.
void CEmitter::SetName(const char* name) {
    const char* n = name ? name : "";
    WCHAR wide[ZOR_MAX_PATH];
    Utf8ToWide(n, wide, ZOR_MAX_PATH);
    m_nameW = wide;
    WideToUtf8(m_nameW.c_str(), m_nameA, ZOR_MAX_PATH);
}

void CEmitter::BaseSetNameW(const WCHAR* name) { m_nameW = name ? WString(name) : WString(); }

const char* CEmitter::GetTypeName() { return m_typeName.c_str(); }

const WCHAR* CEmitter::BaseGetTypeNameW() {
    Utf8ToWide(m_typeName.c_str(), m_typeNameW, ZOR_MAX_PATH);
    return m_typeNameW;
}

int CEmitter::GetParticleFactoryCount() { return static_cast<int>(m_factories.size()); }

// An unknown name returns 0 with neither a mode change nor a notification. The mode is switched
// before the host is told, so a host that reads back at once sees the new window in force. Writing
// BeginTime or Duration selects the time window, writing either progress value the progress
// window.
BOOL CEmitter::SetValue(const char* name, const void* value) {
    const Setting<CEmitter>* row = BaseSettings().Set(*this, name, value, m_host);
    if (!row) return 0;
    if (row->effect == kToTimeWindow) m_RenderStyleMode = 0;
    if (row->effect == kToProgressWindow) m_RenderStyleMode = 1;
    if (m_host) m_host->NotifyChanged(1);
    return 1;
}

// The size is not consulted: out must have room for the value type of the named row.
BOOL CEmitter::GetValue(const char* name, void* out, int outSize) {
    (void)outSize;
    return BaseSettings().Get(*this, name, out) ? 1 : 0;
}

BOOL CEmitter::SetData(const char* name, void* data) {
    (void)name;
    (void)data;
    return 0;
}

// There is no reference count. The emitter must have been made with new, and the pointer is dead
// after this call.
void CEmitter::Release() { delete this; }

// Both ends are inclusive: BeginTime 1000 with Duration 500 accepts 1500 and rejects 1501. The sum
// is taken in 64 bits so that a late start plus a long duration cannot overflow. A negative
// Duration accepts no time at all.
bool CEmitter::IsInTimeWindow(int time) const {
    if (time < m_BeginTime) return false;
    return m_Duration == 0 || int64_t(time) <= int64_t(m_BeginTime) + m_Duration;
}

// In progress mode the fractions are scaled by the host's total: with 10000 ms, 0.25 and 0.5 give
// 2500 to 5000, ends included.
bool CEmitter::IsActiveAt(int time) {
    int total = m_host ? m_host->GetTotalDurationMs() : 0;
    if (m_RenderStyleMode == 1) {
        // Without a total, or with an end not above its beginning, there is no window to test and
        // the emitter counts as active.
        if (total != 0 && m_EndProgress > m_BeginProgress) {
            float t = static_cast<float>(time);
            float T = static_cast<float>(total);
            if (T * m_BeginProgress > t || t > T * m_EndProgress) return false;
        }
        return true;
    }
    if (m_RenderStyleMode == 0) return IsInTimeWindow(time);
    return true;
}

// The loop goes by index and reads the size anew each time, so a factory attached during an Update
// call does not break it.
void CEmitter::Update(int time) {
    if (!IsActiveAt(time)) return;
    for (size_t k = 0; k < m_factories.size(); ++k) m_factories[k]->Update(time);
}

// Null outputs are skipped, so a caller may ask for just some of the values.
void CEmitter::GetReserved3(u32* a, u32* b, u32* c) {
    if (a) *a = m_Reserved[0];
    if (b) *b = m_Reserved[1];
    if (c) *c = m_Reserved[2];
}

void CEmitter::GetReserved2(u32* a, u32* b) {
    if (a) *a = m_Reserved[3];
    if (b) *b = m_Reserved[4];
}

// Names are compared with case, and among factories of equal name the one attached first wins. The
// result is null when none matches.
void CEmitter::FindParticleFactory(const char* id, IParticleFactory2** out) {
    // This return comes before the result is cleared, so a caller that may pass a null id should
    // start with a null pointer.
    if (!id || !out) return;
    *out = nullptr;
    for (IParticleFactory2* f : m_factories) {
        const char* name = f->GetName();
        if (name && std::strcmp(name, id) == 0) {
            *out = f;
            return;
        }
    }
}

void CEmitter::GetParticleFactory(int index, IParticleFactory2** out) {
    if (!out) return;
    *out = nullptr;
    if (index >= 0 && index < GetParticleFactoryCount()) *out = m_factories[static_cast<size_t>(index)];
}

// The factory learns its emitter before it joins the list. Attaching the same pointer twice lists
// it twice, and it is then updated twice per frame.
void CEmitter::AttachParticleFactory(IParticleFactory2* factory) {
    if (!factory) return;
    factory->SetEmitter(this);
    m_factories.push_back(factory);
}

// Takes out the first entry only and returns at once, since erase invalidates the iterator. The
// factory is neither released nor told that it has left.
void CEmitter::DetachParticleFactory(IParticleFactory2* factory) {
    if (!factory) return;
    for (auto it = m_factories.begin(); it != m_factories.end(); ++it) {
        if (*it == factory) {
            m_factories.erase(it);
            return;
        }
    }
}

// Searches by the same rules as FindParticleFactory, then asks the factory for its client
// interface by name, because a direct cast between the two interface types is not available here.
void CEmitter::BaseFindParticleFactoryClient(const char* id, IParticleFactoryClient** out) {
    if (!id || !out) return;
    IParticleFactory2* f = nullptr;
    FindParticleFactory(id, &f);
    *out = f ? static_cast<IParticleFactoryClient*>(f->GetInterface("IParticleFactoryClient")) : nullptr;
}

void CEmitter::BaseGetParticleFactoryClient(int index, IParticleFactoryClient** out) {
    if (!out) return;
    IParticleFactory2* f = nullptr;
    GetParticleFactory(index, &f);
    *out = f ? static_cast<IParticleFactoryClient*>(f->GetInterface("IParticleFactoryClient")) : nullptr;
}

// The list stores IParticleFactory2 pointers, so the client pointer is first turned into one. If
// the factory does not offer that interface, the null result is dropped by AttachParticleFactory.
void CEmitter::BaseAttachParticleFactoryClient(IParticleFactoryClient* factory) {
    if (!factory) return;
    AttachParticleFactory(static_cast<IParticleFactory2*>(factory->GetInterface("IParticleFactory")));
}

void CEmitter::BaseDetachParticleFactoryClient(IParticleFactoryClient* factory) {
    if (!factory) return;
    DetachParticleFactory(static_cast<IParticleFactory2*>(factory->GetInterface("IParticleFactory")));
}

// The source must be another emitter, because this list is emptied before the source's is read. A
// factory the host cannot copy is left out, which moves later ones to lower indexes.
void CEmitter::CloneParticleFactories(CEmitter* source) {
    if (!source) return;
    m_factories.clear();
    // A local copy of the list keeps the loop valid if the host alters the source while cloning.
    std::vector<IParticleFactory2*> sources = source->m_factories;
    for (IParticleFactory2* f : sources) {
        IParticleFactory2* copy = nullptr;
        if (m_host) m_host->CloneParticleFactory(f, &copy);
        if (copy) AttachParticleFactory(copy);
    }
}

// Goes by the time window whatever the RenderStyleMode, unlike Update. With BeginTime and Duration
// both 0, every time from 0 on passes.
void CEmitter::SetOutputSize(int time, u32 width, u32 height) {
    if (!IsInTimeWindow(time)) return;
    for (size_t k = 0; k < m_factories.size(); ++k) m_factories[k]->SetOutputSize(time, width, height);
}

void CEmitter::StartFramePreload(int time) {
    if (!IsInTimeWindow(time)) return;
    for (size_t k = 0; k < m_factories.size(); ++k) m_factories[k]->StartFramePreload(time);
}

// Only exactly 1 enables depth; other stored integers count as off.
bool CEmitter::IsDepthEnabled() { return m_EnableDepth == 1; }
int CEmitter::IsVisible() { return m_Visible; }
float CEmitter::GetFadeInEnd() { return m_FadeInEnd; }
float CEmitter::GetFadeOutStart() { return m_FadeOutStart; }
// A value outside 0..1, or a NaN, reads as 0 and is not clamped: 1.5 gives 0. IsActiveAt and
// GetFadeFactor use the raw fields instead.
float CEmitter::GetBeginProgress() {
    return (m_BeginProgress >= 0.0f && m_BeginProgress <= 1.0f) ? m_BeginProgress : 0.0f;
}
float CEmitter::GetEndProgress() {
    return (m_EndProgress >= 0.0f && m_EndProgress <= 1.0f) ? m_EndProgress : 0.0f;
}

// Measures the host's current time inside the progress window and returns 0..1. With a 10000 ms
// total, window 0..1 and FadeInEnd 0.2, time 1000 lies halfway up a 2000 ms ramp and gives 0.5.
// Time mode has no fade.
float CEmitter::GetFadeFactor() {
    if (!m_host || m_RenderStyleMode == 0) return 1.0f;
    int64_t now = m_host->GetCurrentTime();
    int total = m_host->GetTotalDurationMs();
    if (total <= 0) return 1.0f;
    float T = static_cast<float>(total);
    int64_t start = FloatToInt(m_BeginProgress * T);
    int64_t pos = now - start;
    int64_t len = int64_t(FloatToInt(m_EndProgress * T)) - start;

    float fade;
    // LoadSettings stores -1 and 2 for a window too short to measure, and those values lead here.
    // A 4000 ms window gets 800 ms ramps, a 20000 ms window 1000 ms ones.
    if (m_FadeInEnd < 0.0f || m_FadeOutStart > 1.0f) {
        // Automatic: 20 % of the window at each end, at most 1000 ms.
        int64_t ramp = len / 5 < 1000 ? len / 5 : 1000;
        if (m_EndProgress <= m_BeginProgress) return 1.0f;
        if (pos < 0 || pos > len) return 0.0f;
        // A window under 5 ms has a ramp of 0, but pos already lies in 0..len, so the middle case
        // takes it and neither division by ramp is reached.
        if (pos < ramp)
            fade = static_cast<float>(pos) / static_cast<float>(ramp);
        else if (pos <= len - ramp)
            fade = 1.0f;
        else
            fade = static_cast<float>(len - pos) / static_cast<float>(ramp);
    } else {
        float fadeIn = static_cast<float>(len) * m_FadeInEnd;
        // The fade-in is tested first and so wins where the two ramps overlap.
        if (fadeIn > static_cast<float>(pos)) {
            i32 ramp = FloatToInt(fadeIn);
            // A ramp shorter than a millisecond: fully in from its start.
            fade = ramp == 0 ? (pos >= 0 ? 1.0f : 0.0f) : static_cast<float>(pos) / static_cast<float>(ramp);
        } else if (static_cast<float>(pos) > static_cast<float>(len) * m_FadeOutStart) {
            // With len 10000 and FadeOutStart 0.75 the ramp is 2500; at pos 9000 the rest is 1000
            // and the fade 0.4.
            i32 ramp = DoubleToInt((1.0 - static_cast<double>(m_FadeOutStart)) * static_cast<double>(len));
            int64_t rest = len - pos;
            fade = ramp == 0 ? (rest >= 0 ? 1.0f : 0.0f) : static_cast<float>(rest) / static_cast<float>(ramp);
        } else {
            fade = 1.0f;
        }
    }
    // Times before the window or past its end make the manual ramps negative, and they become 0
    // here. NaN needs its own test because it fails both comparisons.
    if (std::isnan(fade) || fade > 1.0f) return 1.0f;
    if (fade < 0.0f) return 0.0f;
    return fade;
}

// From here on stand the base's neutral answers: no particles per frame, one emit point, no images
// or masks. Those with output pointers leave them unwritten, so a caller must set its variables
// beforehand or check the result.
int CEmitter::GetParticlesPerFrame() { return 0; }
int CEmitter::GetEmitPointCount() { return 1; }
bool CEmitter::HasOwnParticleCount() { return false; }
bool CEmitter::IsMaskDisplayMode() { return false; }
void CEmitter::GetSampleSource(int, float*, float*, float*) {}
void CEmitter::GetMaskImage(void**, u32*, u32*, u32*) {}
int CEmitter::GetBackImage(void**, u32*, u32*, u32*, u32*) { return 0; }
void CEmitter::ScaleEnhanceTime(float) {}
bool CEmitter::GetSampleOrder(int, u32*) { return false; }
bool CEmitter::IsDisturbMask() { return false; }
void CEmitter::DrawMaskImage(void*, u32, u32, u32, float, float, u8, float) {}
void CEmitter::SetExternalImage(void*, u32, u32, u32, u32) {}
// Locking reports success although there is nothing to lock; GetFrameMask is what tells that no
// mask exists.
BOOL CEmitter::LockFrameMask(int) { return 1; }
void CEmitter::UnlockFrameMask(int) {}
BOOL CEmitter::GetFrameMask(int, void**, u32*, u32*, u32*) { return 0; }
void CEmitter::SetMaskEnabled(u32) {}
void CEmitter::GetSweepLine(float*, float*, float*, float*, float*, float*, u32*, u32*) {}
void CEmitter::AddPoint(float, float, float) {}
CDialog* CEmitter::CreatePropertyDialog(CWnd*) { return nullptr; }

// ---------------------------------------------------------------------------
// Settings

BOOL CEmitter::SaveSettings(IXMLDOMNode* node) {
    // A null node counts as nothing to do, not as a failure.
    if (!node) return 1;
    for (size_t k = 0; k < m_factories.size(); ++k) {
        IParticleFactory2* factory = m_factories[k];
        SettingsElement particle(node, "Particle", SettingsElement::Append);
        CXmlDocument* doc = particle.Document();
        if (!doc) continue;
        const char* type = factory->GetTypeName();
        const char* id = factory->GetName();
        // Type and ID are written ahead of the factory's own settings because loading needs both
        // to have the host create the factory.
        doc->WriteAttrString("Type", type ? type : "");
        doc->WriteAttrString("ID", id ? id : "");
        // The document lets go of the element before the factory writes its own settings into it.
        doc->ReleaseCurrentElement();
        factory->SaveSettings(particle.Element());
    }
    BaseSettings().SaveElement(*this, node, "EmitterAttrib");
    return 1;
}

// Rebuilds the factories in document order. Each is created by the host from its Type and ID,
// loads its own settings, and is then attached through the host.
void CEmitter::LoadParticleFactories(IXMLDOMNode* node) {
    HRESULT hr = S_OK;
    CXmlDocument doc(&hr);
    if (FAILED(hr)) return;
    IXMLDOMNodeList* list = doc.SelectChildren(node, "Particle");
    if (!list) return;
    u32 length = 0;
    list->GetLength(&length);
    for (u32 k = 0; k < length; ++k) {
        IXMLDOMNode* element = nullptr;
        if (list->NextNode(&element) != S_OK || !element) break;
        char type[ZOR_MAX_PATH] = {0};
        char id[ZOR_MAX_PATH] = {0};
        if (SUCCEEDED(doc.SetCurrentElement(element))) {
            // The size goes in by pointer and may be changed by the read, so it is set again
            // before the second attribute.
            u32 size = ZOR_MAX_PATH;
            doc.ReadAttrString("Type", type, &size);
            size = ZOR_MAX_PATH;
            doc.ReadAttrString("ID", id, &size);
            doc.ReleaseCurrentElement();
        }
        IParticleFactory2* factory = nullptr;
        if (m_host) m_host->CreateParticleFactory(id, type, &factory);
        if (factory) {
            // Settings are loaded before attaching, so the factory is already configured when it
            // joins. The host needs no test here, since only a host can have made the factory
            // non-null.
            factory->LoadSettings(element);
            m_host->AttachParticleFactory(this, factory);
        }
        // NextNode hands over a reference, which is given back on every pass, even when no factory
        // was made.
        element->Release();
    }
    list->Release();
}

// Reports success even without an "EmitterAttrib" element; the factories are loaded by then and
// the properties keep their values.
BOOL CEmitter::LoadSettings(IXMLDOMNode* node) {
    if (!node) return 1;
    LoadParticleFactories(node);

    const SettingsTable<CEmitter>& table = BaseSettings();
    std::vector<SettingValue> v;
    std::vector<bool> present;
    if (!table.LoadElement(node, "EmitterAttrib", v, present)) return 1;
    // Each name asked for must be a row of BaseSettings, as the result is used directly as an
    // index.
    auto at = [&](const char* name) -> size_t { return static_cast<size_t>(table.IndexOf(name)); };
    const size_t beginTime = at("BeginTime"), duration = at("Duration"), beginProgress = at("BeginProgress"),
                 endProgress = at("EndProgress"), fadeIn = at("FadeInEnd"), fadeOut = at("FadeOutStart"),
                 mode = at("RenderStyleMode");

    if (!present[at("PosZ")]) m_Is3D = 0;
    int total = 0;
    bool askedTotal = false;
    // The host is asked for its total at most once, and only if some absent value needs it.
    auto totalMs = [&]() {
        if (!askedTotal) total = m_host ? m_host->GetTotalDurationMs() : 0;
        askedTotal = true;
        return total;
    };
    // Absent progress values are worked out from the time pair: BeginTime 2500 and Duration 2500
    // in a total of 10000 give 0.25 and 0.5. A Duration of 0 is an open end and gives 1.
    if (!present[beginProgress])
        v[beginProgress].f = totalMs() > 0 ? v[beginTime].f / static_cast<float>(totalMs()) : 0.0f;
    if (!present[endProgress])
        v[endProgress].f = (totalMs() > 0 && v[duration].f > 0.0f)
                               ? (v[duration].f + v[beginTime].f) / static_cast<float>(totalMs())
                               : 1.0f;
    // Goes by which attributes were present, not by the values, because the progress pair has just
    // been filled in either way.
    if (!present[mode]) v[mode].i = (present[beginProgress] || present[endProgress]) ? 1 : 0;

    if (!present[fadeIn] || !present[fadeOut]) {
        float bp = v[beginProgress].f, ep = v[endProgress].f;
        // An unusable progress pair is treated as the whole length.
        float r = (bp < 0.0f || ep > 1.0f || ep < bp) ? 1.0f : ep - bp;
        i32 L = FloatToInt(static_cast<float>(totalMs()) * r);
        // Default ramps cover a fifth of the window but at most 1000 ms: 4000 ms gives 0.2 and
        // 0.8, while 20000 ms gives 0.05 and 0.95.
        bool shortRamp = double(L) * 0.2 <= 1000.0;
        if (!present[fadeIn])
            v[fadeIn].f = L < 1 ? -1.0f : shortRamp ? 0.2f : 1000.0f / static_cast<float>(L);
        if (!present[fadeOut])
            v[fadeOut].f = L < 1 ? 2.0f
                           : shortRamp ? 0.8f
                                       : static_cast<float>(int64_t(L) - 1000) / static_cast<float>(L);
    }
    // The call is virtual, so a kind's SetValue sees every loaded value. It runs after all
    // derivations, since each write may switch the mode.
    table.Apply(v, [this](const char* n, const void* value) { SetValue(n, value); });
    return 1;
}

// ---------------------------------------------------------------------------
// File lists, gathered from the attached factories in list order.

namespace {

// Asks each factory for its records, placing each one's after those already
// filled; with a null array it only counts.
template <class Record, class Ask>
void GatherFileRecords(const std::vector<IParticleFactory2*>& factories, Record* out, u32* count, Ask ask) {
    // Meant for two calls: one with a null array for the total, one with an array of at least that
    // many records. Factories holding 2 and 3 records write at offsets 0 and 2.
    if (!count) return;
    u32 n = 0;
    for (IParticleFactory2* factory : factories) {
        // Reset for each factory, so one that reports nothing adds nothing.
        u32 m = 0;
        ask(factory, out ? out + n : nullptr, &m);
        n += m;
    }
    *count = n;
}

}  // namespace

void CEmitter::GetFileList(FilePath260* paths, u32* count) {
    GatherFileRecords(m_factories, paths, count,
                      [](IParticleFactory2* f, FilePath260* out, u32* m) { f->GetFileList(out, m); });
}

void CEmitter::GetFileListEx(FileListEntryEx* entries, u32* count) {
    GatherFileRecords(m_factories, entries, count,
                      [](IParticleFactory2* f, FileListEntryEx* out, u32* m) { f->GetFileListEx(out, m); });
}

void CEmitter::GetPackFile(FilePath260* paths, u32* count) {
    GatherFileRecords(m_factories, paths, count,
                      [](IParticleFactory2* f, FilePath260* out, u32* m) { f->GetPackFile(out, m); });
}

void CEmitter::ReplaceFiles(FileReplaceEntry* list, u32 count) {
    for (size_t k = 0; k < m_factories.size(); ++k) m_factories[k]->ReplaceFiles(list, count);
}

bool CEmitter::SaveImageInfo(IXMLDOMNode* node) {
    for (size_t k = 0; k < m_factories.size(); ++k) m_factories[k]->SaveImageInfo(node);
    return true;
}

// ---------------------------------------------------------------------------
// Property dialog

BOOL CEmitter::BaseShowPropertyDialog(int x, int y, CWnd* hostWindow) {
    // The dialog is created once and reused; x and y matter only on that first showing.
    if (!m_dialog) {
        m_dialog = CreatePropertyDialog(hostWindow);
        if (!PlaceNewPropertyDialog(m_dialog, x, y)) return 1;
    }
    // The title is built on every showing, so a renamed emitter shows its current name: "Fire"
    // gives "/Fire Setting".
    ShowTitledPropertyDialog(m_dialog, std::string("/") + GetName() + " Setting");
    return 1;
}

// ---------------------------------------------------------------------------
// Keyframe access over the kind's track table

TrackRef CEmitter::FindTrack(const char* name) { return m_findTrack ? m_findTrack(*this, name) : TrackRef(); }

// Every key operation resolves its track here. A null name, or a kind that recorded no lookup,
// ends in an empty reference.
TrackRef CEmitter::KeyTrack(const char* name) { return name ? KeyOps::Reachable(FindTrack(name)) : TrackRef(); }

BOOL CEmitter::BaseAddKey(const char* track, float time, const void* value) {
    return KeyOps::Add(KeyTrack(track), time, value, m_host);
}
BOOL CEmitter::BaseGetKeyAtTime(const char* track, float time, void* value) {
    TrackRef ref = KeyTrack(track);
    // Tracks with this flag answer with the curve's value at that time instead of looking for a
    // key there.
    if (ref && (ref.flags & kTrackKeyAtTimeEvaluates)) return value && Tracks::Evaluate(ref, time, value) ? 1 : 0;
    return KeyOps::AtTime(ref, time, value);
}
BOOL CEmitter::BaseClearKeys(const char* track) { return KeyOps::Clear(KeyTrack(track), m_host); }
int CEmitter::BaseGetKeyCount(const char* track) { return KeyOps::Count(KeyTrack(track)); }
BOOL CEmitter::BaseGetKeyByIndex(const char* track, int index, float* time, void* value) {
    return KeyOps::ByIndex(KeyTrack(track), index, time, value);
}
BOOL CEmitter::BaseRemoveKeyByIndex(const char* track, int index) {
    if (!track) return 0;
    // GetKeyCount is virtual, so a kind that overrides it also supplies the count used here.
    return KeyOps::Remove(KeyTrack(track), index, GetKeyCount(track), m_host);
}

BOOL CEmitter::BaseEvaluatePosition(float t, float* x, float* y) {
    // Written as a negated range so that a NaN is refused too.
    if (!x || !y || !(t >= 0.0f && t <= 1.0f)) return 0;
    // Uses FindTrack and not KeyTrack, so a track closed to key operations can still be evaluated.
    TrackRef ref = FindTrack("LK-Position");
    if (!ref || (ref.type != TrackType::Float2 && ref.type != TrackType::Float2Curve)) return 0;
    // Evaluation goes into a local buffer, so x and y stay untouched if it fails; only the first
    // two floats are handed out.
    float value[6] = {0, 0, 0, 0, 0, 0};
    if (!Tracks::Evaluate(ref, t, value)) return 0;
    *x = value[0];
    *y = value[1];
    return 1;
}

// Unlike the x and y pair, this takes only a plain Float track and refuses curve types.
BOOL CEmitter::BaseEvaluatePositionZ(float t, float* z) {
    if (!z || !(t >= 0.0f && t <= 1.0f)) return 0;
    TrackRef ref = FindTrack("LK-PositionZ");
    if (ref.type != TrackType::Float) return 0;
    return KeyOps::Evaluate(ref, t, z);
}

// ---------------------------------------------------------------------------
// The client table's own operations

CEmitter& CEmitterClientTable::Owner() { return static_cast<CEmitter&>(*this); }

// Client calls start here. Owner's static downcast holds only while this table is a base of a
// CEmitter, so no other class may derive from it.
void CEmitterClientTable::FindParticleFactoryClient(const char* id, IParticleFactoryClient** out) {
    GuardCall([&] { Owner().BaseFindParticleFactoryClient(id, out); });
}
void CEmitterClientTable::GetParticleFactoryClient(int index, IParticleFactoryClient** out) {
    GuardCall([&] { Owner().BaseGetParticleFactoryClient(index, out); });
}
void CEmitterClientTable::AttachParticleFactoryClient(IParticleFactoryClient* factory) {
    GuardCall([&] { Owner().BaseAttachParticleFactoryClient(factory); });
}
void CEmitterClientTable::DetachParticleFactoryClient(IParticleFactoryClient* factory) {
    GuardCall([&] { Owner().BaseDetachParticleFactoryClient(factory); });
}
BOOL CEmitterClientTable::ShowPropertyDialog(int x, int y, CWnd* hostWindow) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseShowPropertyDialog(x, y, hostWindow); });
}
BOOL CEmitterClientTable::AddKey(const char* track, float time, const void* value) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseAddKey(track, time, value); });
}
BOOL CEmitterClientTable::GetKeyAtTime(const char* track, float time, void* value) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseGetKeyAtTime(track, time, value); });
}
BOOL CEmitterClientTable::ClearKeys(const char* track) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseClearKeys(track); });
}
int CEmitterClientTable::GetKeyCount(const char* track) {
    return GuardCall<int>(0, [&] { return Owner().BaseGetKeyCount(track); });
}
BOOL CEmitterClientTable::GetKeyByIndex(const char* track, int index, float* time, void* value) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseGetKeyByIndex(track, index, time, value); });
}
BOOL CEmitterClientTable::EvaluatePosition(float t, float* x, float* y) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseEvaluatePosition(t, x, y); });
}
// The pointer leads into the emitter's own buffer and must not be used after Release.
const WCHAR* CEmitterClientTable::GetTypeNameW() {
    return GuardCall<const WCHAR*>(nullptr, [&] { return Owner().BaseGetTypeNameW(); });
}
void CEmitterClientTable::SetNameW(const WCHAR* name) {
    GuardCall([&] { Owner().BaseSetNameW(name); });
}
// The base member calls GetKeyCount, which enters GuardCall a second time, so the guard has to
// allow nesting.
BOOL CEmitterClientTable::RemoveKeyByIndex(const char* track, int index) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseRemoveKeyByIndex(track, index); });
}
BOOL CEmitterClientTable::EvaluatePositionZ(float t, float* z) {
    return GuardCall<BOOL>(0, [&] { return Owner().BaseEvaluatePositionZ(t, z); });
}
