/*
 * Implements a small emitter, factory and particle that put the shared base classes to work with
 * predictable behaviour. Static tables bind setting and track names to members, and defaults,
 * named values, saving and loading all go through them. A name is offered to the base class first
 * and to the kind's own table only if the base declines it. The factory makes particles, which
 * take their start from the emitter in Init and advance in Move using the factory's speed. The two
 * creator functions at the end are what a host calls to obtain these objects.
 */
#include "TestKinds.h"

#include <cstring>

#include "FileList.h"
#include "XmlDocument.h"

// ---------------------------------------------------------------------------
// CTestEmitter

const SettingsTable<CTestEmitter>& CTestEmitter::Settings() {
    // Built on the first call and shared by all emitters, so the rows hold member pointers and the
    // object is passed in on each use. Speed is bound to two members, the value as set and its
    // per-frame form.
    static const Setting<CTestEmitter> rows[] = {
        PerSecondSetting("Speed", &CTestEmitter::m_Speed, &CTestEmitter::m_SpeedPerFrame, 50.0f),
        CountSetting("Segment", &CTestEmitter::m_Segment, 8.0f),
        SwitchSetting("IsSequential", &CTestEmitter::m_IsSequential, 0),
    };
    static const SettingsTable<CTestEmitter> table(rows);
    return table;
}

const TrackTable<CTestEmitter>& CTestEmitter::Tracks() {
    // LK-Hidden is the one slot with flags, so the kind offers both plain and flagged tracks.
    static const TrackSlot<CTestEmitter> slots[] = {
        CurveTrack("LK-Position", &CTestEmitter::m_PositionTrack),
        FloatTrack("LK-PositionZ", &CTestEmitter::m_PositionZTrack),
        FloatTrack("LK-Hidden", &CTestEmitter::m_HiddenTrack).Flags(kTrackNoKeyOps | kTrackNoSave),
    };
    static const TrackTable<CTestEmitter> table(slots);
    return table;
}

CTestEmitter::CTestEmitter(const WCHAR* name, IEffectHost* host)
    : CEmitter(name, GetClassTypeName(), host),
      m_PositionTrack(1, this),
      m_PositionZTrack(1, this),
      m_HiddenTrack(1, this) {
    UseKindTracks<CTestEmitter>();
    // The defaults run through SetValue, which calls the host, so the host must not be null here.
    // During construction the call resolves to this class's own SetValue, even when a derived
    // object is being built.
    Settings().PutDefaults(*this, [this](const char* n, const void* v) { SetValue(n, v); }, GetHost());
}

// Copies the settings, the tracks and the test switches, but not dialogsMade, so a clone does not
// inherit the count of dialogs made.
CTestEmitter::CTestEmitter(const CTestEmitter& other) : CEmitter(other), m_Speed(other.m_Speed),
      m_SpeedPerFrame(other.m_SpeedPerFrame), m_Segment(other.m_Segment), m_IsSequential(other.m_IsSequential),
      m_PositionTrack(other.m_PositionTrack), m_PositionZTrack(other.m_PositionZTrack),
      m_HiddenTrack(other.m_HiddenTrack), pointCount(other.pointCount),
      particlesPerFrame(other.particlesPerFrame), ownCount(other.ownCount), makeDialog(other.makeDialog) {
    // The tracks were copied from an emitter that had made itself their owner; this hands them to
    // the new one.
    Tracks().SetOwner(*this);
}

// Returns 0 for a name neither the base nor the table accepts, and the host is told of a change
// only after the table has taken the value. When the base takes the name, this method adds no
// notification of its own.
BOOL CTestEmitter::SetValue(const char* name, const void* value) {
    if (CEmitter::SetValue(name, value)) return 1;
    if (!Settings().Set(*this, name, value, GetHost())) return 0;
    GetHost()->NotifyChanged(1);
    return 1;
}

// outSize reaches only the base class. For the kind's own settings the caller must supply a
// variable of the right type.
BOOL CTestEmitter::GetValue(const char* name, void* out, int outSize) {
    if (CEmitter::GetValue(name, out, outSize)) return 1;
    return Settings().Get(*this, name, out) ? 1 : 0;
}

// The index is ignored: every particle starts at the emitter's own position.
void CTestEmitter::GetEmitPosition(int, float* x, float* y, float* z) {
    *x = m_PosX;
    *y = m_PosY;
    *z = m_PosZ;
}

// The direction is always one unit along negative y. Only w may be null, and CTestParticle::Init
// passes it so.
void CTestEmitter::GetEmitDirection(int, float* dx, float* dy, float* dz, float* w) {
    *dx = 0;
    *dy = -1;
    *dz = 0;
    if (w) *w = 1.0f;
}

// The factories are cloned in a second step, once the copy exists to receive them.
IEmitter2* CTestEmitter::Clone() {
    CTestEmitter* copy = new CTestEmitter(*this);
    copy->CloneParticleFactories(this);
    return copy;
}

// The element name must match the one in LoadSettings, or the saved values are not found again.
BOOL CTestEmitter::SaveSettings(IXMLDOMNode* node) {
    CEmitter::SaveSettings(node);
    Settings().SaveElement(*this, node, "EmitterAttribExt");
    Tracks().Save(*this, node);
    return 1;
}

BOOL CTestEmitter::LoadSettings(IXMLDOMNode* node) {
    CEmitter::LoadSettings(node);
    std::vector<SettingValue> values;
    std::vector<bool> present;
    Settings().LoadElement(node, "EmitterAttribExt", values, present);
    // Values go through SetValue instead of straight into the members, so derived members such as
    // m_SpeedPerFrame are updated and the host is notified as for any other change.
    Settings().Apply(values, [this](const char* n, const void* v) { SetValue(n, v); });
    Tracks().Load(*this, node);
    return 1;
}

// With makeDialog off it returns null and counts nothing. The dialog is given a fixed size of 200
// by 100 and no pointer to it is kept here.
CDialog* CTestEmitter::CreatePropertyDialog(CWnd*) {
    if (!makeDialog) return nullptr;
    ++dialogsMade;
    CDialog* dialog = new CDialog();
    dialog->MoveWindow(0, 0, 200, 100);
    return dialog;
}

TrackRef CTestEmitter::FindTrack(const char* name) { return Tracks().Find(*this, name); }

// ---------------------------------------------------------------------------
// CTestParticle

CTestParticle::CTestParticle(CTestFactory* factory) : CParticle(factory, 0) {}

// Life and z-order are copied once, so later changes on the factory do not reach this particle
// through here. Without an emitter, position and direction keep the values they had. The z
// direction is dropped, since Move works in x and y only.
void CTestParticle::Init(int time, int index) {
    initTime = time;
    initIndex = index;
    m_Life = m_pFactory->m_Life;
    m_ZOrder = m_pFactory->m_ZOrder;
    IEmitter2* emitter = m_pFactory->GetEmitterPtr();
    if (emitter) {
        float dz = 0;
        emitter->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
        emitter->GetEmitDirection(index, &dx, &dy, &dz, nullptr);
    }
}

// Turns elapsed time into a number of frames, because the speed is per frame. With 40 ms frames,
// 80 ms elapsed and a speed of 3, steps is 2 and a direction of (0, -1) lowers y by 6. The speed
// is read from the factory on each move, so changing it affects living particles too.
void CTestParticle::Move(int elapsed) {
    IEffectHost* host = GetHost();
    int frame = host ? host->GetFrameDurationMs() : 0;
    // Without a host or a positive frame duration there is nothing to divide by, so the particle
    // stays where it is.
    if (frame <= 0) return;
    float steps = static_cast<float>(elapsed) / static_cast<float>(frame);
    float speed = static_cast<CTestFactory*>(m_pFactory)->m_SpeedPerFrame;
    m_X += dx * speed * steps;
    m_Y += dy * speed * steps;
}

IParticle* CTestParticle::Clone() { return new CTestParticle(*this); }

// ---------------------------------------------------------------------------
// CTestFactory

const SettingsTable<CTestFactory>& CTestFactory::Settings() {
    // FadeInEnd has a default of 0.3 and a different fallback of 0.2, so its value shows which of
    // the two was used.
    static const Setting<CTestFactory> rows[] = {
        PerSecondSetting("Speed", &CTestFactory::m_Speed, &CTestFactory::m_SpeedPerFrame, 0.025f),
        FloatPairSetting("Size", &CTestFactory::m_Size, &CTestFactory::m_SizeWorking, 10.0f)
            .Flags(kSettingGetWorking),
        SwitchSetting("AlignedCenter", &CTestFactory::m_AlignedCenter, 1),
        FloatSetting("FadeInEnd", &CTestFactory::m_FadeInEnd, 0.3f).Fallback(0.2f),
        MsFramesSetting("HoldTime", &CTestFactory::m_HoldMs, &CTestFactory::m_HoldFrames, 200.0f),
    };
    // Applied in an order of their own after loading.
    static const char* const apply[] = {"AlignedCenter", "Speed", "Size", "FadeInEnd", "HoldTime"};
    static const SettingsTable<CTestFactory> table(rows, apply);
    return table;
}

const TrackTable<CTestFactory>& CTestFactory::Tracks() {
    static const TrackSlot<CTestFactory> slots[] = {
        Float4Track("LK-Color", &CTestFactory::m_ColorTrack),
        FloatTrack("LK-SizeScale", &CTestFactory::m_SizeScaleTrack),
    };
    static const TrackTable<CTestFactory> table(slots);
    return table;
}

CTestFactory::CTestFactory(const char* id, IEffectHost* host)
    : CParticleFactory(id, GetClassTypeName(), host), m_ColorTrack(0, this), m_SizeScaleTrack(0, this) {
    UseKindOps<CTestFactory>();
    // As in the emitter, this goes through SetValue and needs a non-null host.
    Settings().PutDefaults(*this, [this](const char* n, const void* v) { SetValue(n, v); }, GetHost());
}

// Each image entry is rebuilt with null image pointers and zero sizes; only the two paths and the
// colour mode carry over.
CTestFactory::CTestFactory(const CTestFactory& other)
    : CParticleFactory(other), m_Speed(other.m_Speed), m_SpeedPerFrame(other.m_SpeedPerFrame),
      m_Size(other.m_Size), m_SizeWorking(other.m_SizeWorking), m_AlignedCenter(other.m_AlignedCenter),
      m_FadeInEnd(other.m_FadeInEnd), m_HoldMs(other.m_HoldMs), m_HoldFrames(other.m_HoldFrames),
      m_ColorTrack(other.m_ColorTrack), m_SizeScaleTrack(other.m_SizeScaleTrack) {
    Tracks().SetOwner(*this);
    // Paths only: the test kind loads no images.
    for (const ParticleImageEntry& e : other.m_images)
        m_images.emplace_back(nullptr, nullptr, e.rgbPath.c_str(), e.alphaPath.c_str(), 0, 0, e.colorImageMode);
}

// The images are released here, while the base part and its host pointer still exist.
CTestFactory::~CTestFactory() { ReleaseImageList(m_images, GetHost()); }

BOOL CTestFactory::SetValue(const char* name, const void* value) {
    if (CParticleFactory::SetValue(name, value)) return 1;
    if (!Settings().Set(*this, name, value, GetHost())) return 0;
    GetHost()->NotifyChanged(1);
    return 1;
}

BOOL CTestFactory::GetValue(const char* name, void* out) {
    if (CParticleFactory::GetValue(name, out)) return 1;
    return Settings().Get(*this, name, out) ? 1 : 0;
}

// A refused creation returns null and is not counted, so created is the number of particles really
// made.
IParticle* CTestFactory::CreateParticle() {
    if (failCreate) return nullptr;
    ++created;
    return new CTestParticle(this);
}

IParticleFactory2* CTestFactory::Clone() { return new CTestFactory(*this); }

// Keeps the point count of each call, so a test can check both how often and with what it was
// called.
void CTestFactory::BeforeEmit(int pointCount) { beforeEmitCalls.push_back(pointCount); }

// With ignoreCounts set the request is dropped and the base class never hears of it.
void CTestFactory::SetParticleCount(int count) {
    if (!ignoreCounts) CParticleFactory::SetParticleCount(count);
}

BOOL CTestFactory::SaveSettings(IXMLDOMNode* node) {
    CParticleFactory::SaveSettings(node);
    Settings().SaveElement(*this, node, "ParticleAttribExt");
    Tracks().Save(*this, node);
    return 1;
}

BOOL CTestFactory::LoadSettings(IXMLDOMNode* node) {
    CParticleFactory::LoadSettings(node);
    std::vector<SettingValue> values;
    std::vector<bool> present;
    Settings().LoadElement(node, "ParticleAttribExt", values, present);
    Settings().Apply(values, [this](const char* n, const void* v) { SetValue(n, v); });
    // Keyframing is switched on only when at least one track was loaded; otherwise the setting is
    // left as it was.
    if (Tracks().Load(*this, node) > 0) SetKeyframeEnabled(1);
    return 1;
}

CDialog* CTestFactory::CreatePropertyDialog(CWnd*) { return makeDialog ? new CDialog() : nullptr; }

TrackRef CTestFactory::FindTrack(const char* name) { return Tracks().Find(*this, name); }

namespace {

// Only the colour paths are collected; alphaPath is not reported by any of the file lists.
FilePathSet PathsOf(const ParticleImageList& images) {
    FilePathSet paths;
    for (const ParticleImageEntry& e : images) paths.insert(e.rgbPath);
    return paths;
}

// The context must be the IEffectHost pointer. Folder and path are joined with no separator
// between them, so a folder "m/" and "a.png" give "m/a.png".
WString InMedia(const WString& stored, void* context) {
    return WString(static_cast<IEffectHost*>(context)->GetMediaFolder()) + stored;
}

}  // namespace

// Reports the paths as stored, while the other two lists pass them through InMedia first.
void CTestFactory::GetFileList(FilePath260* paths, u32* count) { WriteFileList(PathsOf(m_images), paths, count); }

void CTestFactory::GetFileListEx(FileListEntryEx* entries, u32* count) {
    WriteFileListEx(PathsOf(m_images), this, entries, count, &InMedia, GetHost());
}

void CTestFactory::GetPackFile(FilePath260* paths, u32* count) {
    WriteFileList(PathsOf(m_images), paths, count, &InMedia, GetHost());
}

// Changes the stored colour paths only; alpha paths and any loaded image stay as they are.
void CTestFactory::ReplaceFiles(FileReplaceEntry* list, u32 count) {
    for (ParticleImageEntry& e : m_images) e.rgbPath = ApplyFileReplacements(e.rgbPath, list, count);
}

// ---------------------------------------------------------------------------

IEmitter2* CreateTestEmitter(const WCHAR* name, const char* type, IEffectHost* host) {
    // The null checks come first because strcmp needs a valid string and the constructor calls the
    // host. The type must match exactly, including case.
    if (!name || !type || !host || std::strcmp(type, CTestEmitter::GetClassTypeName()) != 0) return nullptr;
    return new CTestEmitter(name, host);
}

// Follows the same rules as CreateTestEmitter, so null tells the host that this kind is not made
// here.
IParticleFactory2* CreateTestFactory(const char* id, const char* type, IEffectHost* host) {
    if (!id || !type || !host || std::strcmp(type, CTestFactory::GetClassTypeName()) != 0) return nullptr;
    return new CTestFactory(id, host);
}
