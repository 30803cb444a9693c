/*
 * Edits the keys of one track, for tracks of one, two or four float channels. The list box mirrors
 * the track's keys row by row, m_values holds the channels being edited, and the binder links them
 * to trackbars and edit boxes. Selecting a row loads its key into m_values; moving a bar or
 * pressing Apply writes m_values to the selected key and then renews the row's text. The row index
 * is the only link between list and track, so each insertion or removal must be made in both at
 * the same position.
 */
#include "KeyframeEditor.h"

#include <iterator>

#include "IEmitter.h"
#include "IParticleFactory.h"

namespace {

// The channels of a key's value; a curve key shows and takes its point only.
void ReadKey(const float& k, float* v) { v[0] = k; }
void WriteKey(float& k, const float* v) { k = v[0]; }
void ReadKey(const KeyFloat2& k, float* v) { v[0] = k.x, v[1] = k.y; }
void WriteKey(KeyFloat2& k, const float* v) { k.x = v[0], k.y = v[1]; }
void ReadKey(const KeyFloat2Curve& k, float* v) { v[0] = k.x, v[1] = k.y; }
// Assigns two fields instead of a whole key, so whatever else a curve key holds survives an edit
// of its point.
void WriteKey(KeyFloat2Curve& k, const float* v) { k.x = v[0], k.y = v[1]; }
void ReadKey(const KeyFloat4& k, float* v) { v[0] = k.a, v[1] = k.b, v[2] = k.c, v[3] = k.d; }
void WriteKey(KeyFloat4& k, const float* v) { k.a = v[0], k.b = v[1], k.c = v[2], k.d = v[3]; }

// Rows: each channel's name, trackbar and edit; the key list with its label;
// the key time with Add and Remove; Apply and OK; the loop flag.
#define KEYFRAME_COMMON_CONTROLS                                                                      \
    {0, ControlKind::Static, "Key Frame", 0}, {IDC_KEY_LIST, ControlKind::ListBox, "", CTL_SAMEROW},  \
        {0, ControlKind::Static, "Key", 0}, {IDC_KEY_TIME, ControlKind::Edit, "", CTL_SAMEROW},       \
        {IDC_KEY_ADD, ControlKind::Button, "Add", CTL_SAMEROW},                                       \
        {IDC_KEY_REMOVE, ControlKind::Button, "Remove", CTL_SAMEROW},                                 \
        {IDC_APPLY, ControlKind::Button, "Apply", 0}, {IDC_OK, ControlKind::Button, "OK", CTL_SAMEROW}, { \
        IDC_KEY_REPEAT, ControlKind::CheckBox, "Repeat (TODO)", CTL_DISABLED                          \
    }

// Each id is a base plus the channel index. The constructor forms the same sums for its bindings
// and names, so channel 2 uses IDC_KEY_SLIDER + 2 in both places.
#define KEYFRAME_CHANNEL(i, name)                                                                   \
    {IDC_KEY_NAME + i, ControlKind::Static, name, 0},                                               \
        {IDC_KEY_SLIDER + i, ControlKind::Trackbar, "", CTL_SAMEROW}, {                             \
        IDC_KEY_EDIT + i, ControlKind::Edit, "", CTL_SAMEROW                                        \
    }

const DialogControlTemplate kFloat4Controls[] = {KEYFRAME_CHANNEL(0, "Name1"), KEYFRAME_CHANNEL(1, "Name2"),
                                                 KEYFRAME_CHANNEL(2, "Name3"), KEYFRAME_CHANNEL(3, "Name4"),
                                                 KEYFRAME_COMMON_CONTROLS};
const DialogControlTemplate kFloatControls[] = {KEYFRAME_CHANNEL(0, "Name1"),
                                                KEYFRAME_COMMON_CONTROLS,
                                                {IDC_KEY_MODIFY, ControlKind::Button, "Modify (TODO)", CTL_DISABLED}};
const DialogControlTemplate kFloat2Controls[] = {KEYFRAME_CHANNEL(0, "Name1"), KEYFRAME_CHANNEL(1, "Name2"),
                                                 KEYFRAME_COMMON_CONTROLS};

#define TEMPLATE(id, controls) \
    { id, "Dialog", controls, sizeof controls / sizeof controls[0] }
// The id must suit the editor's channel count: 111 has four channels, 112 has one, and 113 and 118
// share the two-channel controls. A smaller template would leave some bindings without their
// controls.
const DialogTemplate kTemplates[] = {TEMPLATE(111, kFloat4Controls), TEMPLATE(112, kFloatControls),
                                     TEMPLATE(113, kFloat2Controls), TEMPLATE(118, kFloat2Controls)};
#undef TEMPLATE

// Declared without a general body, so a channel count other than 1, 2 or 4 has no definition to
// link with.
template <int N>
std::string FormatLine(float time, const float* v);
template <>
std::string FormatLine<1>(float time, const float* v) {
    // Time 0.5 with value 1.25 gives "0.50 : (1.25)". Keys at 0.501 and 0.502 both show as 0.50,
    // which is why rows are matched to keys by index and not by text.
    return FormatDialogText("%4.2f : (%4.2f)", double(time), double(v[0]));
}
template <>
std::string FormatLine<2>(float time, const float* v) {
    return FormatDialogText("%4.2f : (%4.2f, %4.2f)", double(time), double(v[0]), double(v[1]));
}
template <>
std::string FormatLine<4>(float time, const float* v) {
    return FormatDialogText("%4.2f : (%4.2f, %4.2f, %4.2f, %4.2f)", double(time), double(v[0]), double(v[1]),
                            double(v[2]), double(v[3]));
}

// Turns a list row into a key by stepping from the first one, which costs time in proportion to
// the index. A negative or too large index gives end(), so callers must test for it before using
// the result.
template <class Map>
typename Map::iterator KeyAt(Map& keys, int index) {
    if (index < 0 || static_cast<size_t>(index) >= keys.size()) return keys.end();
    return std::next(keys.begin(), index);
}

}  // namespace

const DialogTemplate* FindKeyframeTemplate(int id) {
    for (const DialogTemplate& t : kTemplates)
        if (t.id == id) return &t;
    return nullptr;
}

template <class Track, int N>
CKeyframeEditor<Track, N>::CKeyframeEditor(int templateId, CWnd* hostWindow, IEffectHost* host, Track* track,
                                           const std::vector<KeyframeChannel>& channels, CWnd* parent)
    : CDialogWindow(templateId, parent) {
    // With fewer than N channels the constructor stops before any binding or window is made.
    // Channels beyond N are ignored.
    if (channels.size() < static_cast<size_t>(N)) return;
    m_hostWindow = hostWindow;
    m_host = host;
    m_track = track;
    SetViewOwner(hostWindow);
    for (int i = 0; i < N; ++i) {
        const KeyframeChannel& c = channels[static_cast<size_t>(i)];
        // Bound before the window is created, because OnInitDialog sets up and shows the controls
        // through the binder. The binder gets the address of m_values[i], which makes that array
        // the common store for bars, edits and keys.
        m_binder.Add(this, IDC_KEY_SLIDER + i, IDC_KEY_EDIT + i, &m_values[i], c.autoRange ? 1 : 0, c.min, c.max);
    }
    if (!CreateIndirect(FindKeyframeTemplate(templateId), parent)) return;
    // Replaces the template's placeholder texts "Name1" to "Name4" with the channel names.
    for (int i = 0; i < N; ++i) SetDlgItemText(IDC_KEY_NAME + i, channels[static_cast<size_t>(i)].name);
}

template <class Track, int N>
CKeyframeEditor<Track, N>::~CKeyframeEditor() {
    // Runs while the binder and the values still exist; they are destroyed after this body, before
    // the base class destructor starts.
    DestroyWindow();
}

template <class Track, int N>
BOOL CKeyframeEditor<Track, N>::OnInitDialog() {
    m_binder.SetSteps(1000);
    m_binder.UpdateControls();
    CDialogWindow::OnInitDialog();
    return TRUE;
}

template <class Track, int N>
std::string CKeyframeEditor<Track, N>::LineFor(float time, const float* values) const {
    return FormatLine<N>(time, values);
}

// Recomputes the scroll width as the widest line plus one character. It looks at all the rows
// again, so the width also shrinks after the longest one is removed, and it becomes 0 for an empty
// list. Call it after each change to the items.
template <class Track, int N>
void CKeyframeEditor<Track, N>::RefreshExtent() {
    DialogControl* list = List();
    if (!list) return;
    int widest = 0;
    for (const std::string& line : list->items) {
        int w = DialogTextWidth(line) + kDialogCharWidth;
        if (w > widest) widest = w;
    }
    list->horizontalExtent = widest;
}

template <class Track, int N>
void CKeyframeEditor<Track, N>::NotifyAndRepaint() {
    if (m_host) m_host->NotifyChanged(1);
    if (m_hostWindow) m_hostWindow->Invalidate(FALSE);
}

template <class Track, int N>
void CKeyframeEditor<Track, N>::DoDataExchange(CDataExchange* dx) {
    if (!m_track) return;
    DialogControl* list = List();
    if (!dx->m_bSaveAndValidate) {
        m_binder.UpdateControls();
        if (list) {
            list->ResetContent();
            float v[N];
            // Rows are added in the track's own key order, which is what lets KeyAt find a key
            // from its row number.
            for (const auto& key : m_track->keys) {
                ReadKey(key.second, v);
                list->items.push_back(LineFor(key.first, v));
            }
        }
        RefreshExtent();
        DDX_Check(dx, IDC_KEY_REPEAT, m_track->loop);
        return;
    }
    // The box holds only 0 or 1: the flag takes it only when the two
    // disagree, so that any other value set on the track survives.
    int shown = m_track->loop;
    DDX_Check(dx, IDC_KEY_REPEAT, shown);
    // With loop at 5 and the box checked, shown is 1; both count as on, so 5 stays. Unchecking
    // gives 0, the two disagree, and loop becomes 0.
    if ((shown != 0) != (m_track->loop != 0)) m_track->loop = shown;
    m_binder.OnEditChanged();
    // Without a selected row the edited values stay in m_values and no key changes. With one, only
    // the key is written here; its text in the list remains old until CommitSelectedKey runs.
    if (list && list->selection >= 0 && !list->items.empty()) {
        auto it = KeyAt(m_track->keys, list->selection);
        if (it != m_track->keys.end()) WriteKey(it->second, m_values);
    }
    NotifyAndRepaint();
}

template <class Track, int N>
void CKeyframeEditor<Track, N>::OnCommand(int id, int code) {
    typedef CKeyframeEditor<Track, N> Self;
    // There is no entry for the edit boxes, so this table starts no save while the user types;
    // Apply, OK and Add read the typed text.
    static const CommandEntry<Self> map[] = {
        {IDC_APPLY, BN_CLICKED, &Self::OnBnClickedApply},
        {IDC_OK, BN_CLICKED, &Self::OnBnClickedOk},
        {IDC_KEY_LIST, LBN_SELCHANGE, &Self::OnLbnSelchangeKeyList},
        {IDC_KEY_REMOVE, BN_CLICKED, &Self::OnBnClickedRemove},
        {IDC_KEY_ADD, BN_CLICKED, &Self::OnBnClickedAdd},
    };
    DispatchCommand(this, map, id, code);
}

template <class Track, int N>
void CKeyframeEditor<Track, N>::OnHScroll(int code, int pos, DialogControl* bar) {
    (void)pos;
    // The end of a drag only has to renew the row's text, since the moves before it have already
    // written the key through UpdateData.
    if (code == SB_ENDSCROLL) {
        CommitSelectedKey();
        return;
    }
    // The moved bar is handled before the exchange, because saving reads the edits again through
    // OnEditChanged.
    if (bar) m_binder.OnSliderMoved(bar->id);
    UpdateData(true);
}

template <class Track, int N>
void CKeyframeEditor<Track, N>::OnBnClickedApply() {
    m_binder.OnEditChanged();
    UpdateData(true);
    // Comes after UpdateData has written the key, so that the row shows the same values as the
    // track.
    CommitSelectedKey();
}

template <class Track, int N>
void CKeyframeEditor<Track, N>::OnBnClickedOk() {
    OnBnClickedApply();
    // Only hides the window; it is destroyed together with the editor object.
    ShowWindow(SW_HIDE);
}

template <class Track, int N>
void CKeyframeEditor<Track, N>::OnBnClickedAdd() {
    if (!m_track) return;
    // The owner switches its keyframes on before anything is read.
    u8 on = 1;
    if (m_track->ownerIsEmitter) {
        if (IEmitter2* owner = m_track->GetOwnerEmitter()) owner->SetData("EnableKeyframe", &on);
    } else if (IParticleFactory2* owner = m_track->GetOwnerFactory()) {
        owner->SetData("EnableKeyframe", &on);
    }

    CDataExchange dx(this, true);
    float time = 0.0f;
    // An empty time box counts as 0, so Add then creates or overwrites the key at time 0.
    if (!GetDlgItemText(IDC_KEY_TIME).empty()) DDX_Text(&dx, IDC_KEY_TIME, time);
    for (int i = 0; i < N; ++i) DDX_Text(&dx, IDC_KEY_EDIT + i, m_values[i]);

    DialogControl* list = List();
    auto& keys = m_track->keys;
    auto found = keys.find(time);
    // A key at this time already has a row, which is removed here so that the insertion below
    // replaces it. With keys at 0, 1 and 2, adding at 1 removes row 1 and puts the new text back
    // at row 1; adding at 1.5 removes nothing and inserts at row 2.
    if (found != keys.end() && list) {
        size_t at = static_cast<size_t>(std::distance(keys.begin(), found));
        if (at < list->items.size()) list->items.erase(list->items.begin() + static_cast<long>(at));
    }
    // For an existing time emplace changes nothing and returns the key already there. WriteKey
    // then overwrites only its channels.
    auto it = keys.emplace(time, Value{}).first;
    WriteKey(it->second, m_values);
    size_t index = static_cast<size_t>(std::distance(keys.begin(), it));
    if (list) {
        // Keeps the insertion point inside the list if it holds fewer rows than the track has
        // keys.
        if (index > list->items.size()) index = list->items.size();
        float v[N];
        ReadKey(it->second, v);
        // The key's own time: a typed -0 finds the key at 0.
        list->items.insert(list->items.begin() + static_cast<long>(index), LineFor(it->first, v));
        list->selection = static_cast<int>(index);
        RefreshExtent();
    }
    OnKeyAdded();
    // Setting the selection in code does not load the key, so the handler is called directly to
    // bring m_values and the controls in line with it.
    OnLbnSelchangeKeyList();
    NotifyAndRepaint();
}

template <class Track, int N>
void CKeyframeEditor<Track, N>::OnBnClickedRemove() {
    DialogControl* list = List();
    if (!m_track || !list || list->selection < 0 || list->items.empty()) return;
    int n = static_cast<int>(list->items.size());
    int s = list->selection;
    if (s >= n) return;
    list->items.erase(list->items.begin() + s);
    // The following key moves up into the selection, and after the last row the previous one is
    // taken. With three rows, removing row 1 keeps 1 and removing row 2 gives 1; removing the sole
    // row gives -1, no selection.
    list->selection = s < n - 1 ? s : n - 2;
    RefreshExtent();
    // Uses the saved index s, because the list's selection may already name a different key.
    auto it = KeyAt(m_track->keys, s);
    if (it != m_track->keys.end()) m_track->keys.erase(it);
    OnLbnSelchangeKeyList();
    NotifyAndRepaint();
}

template <class Track, int N>
void CKeyframeEditor<Track, N>::OnLbnSelchangeKeyList() {
    if (!m_track) return;
    DialogControl* list = List();
    int index = list ? list->selection : -1;
    // No selection is treated as row 0, so the controls show the first key. For a track without
    // keys, m_values keeps what it held.
    if (index < 1) index = 0;
    auto it = KeyAt(m_track->keys, index);
    if (it != m_track->keys.end()) ReadKey(it->second, m_values);
    m_binder.UpdateControls();
}

// Rewrites only the text of the selected row from m_values and does not touch the key. The save in
// DoDataExchange must have stored the same values before, or list and track would differ.
template <class Track, int N>
void CKeyframeEditor<Track, N>::CommitSelectedKey() {
    DialogControl* list = List();
    if (!m_track || !list || list->selection < 0 || list->items.empty()) return;
    int s = list->selection;
    auto it = KeyAt(m_track->keys, s);
    if (it == m_track->keys.end() || static_cast<size_t>(s) >= list->items.size()) return;
    list->items[static_cast<size_t>(s)] = LineFor(it->first, m_values);
    list->selection = s;
    RefreshExtent();
}

// The template bodies are defined in this source file, so each usable track type needs a line
// here. A new one also needs ReadKey and WriteKey for its key type and a FormatLine for its
// channel count.
template class CKeyframeEditor<CKeyframeTrackFloat, 1>;
template class CKeyframeEditor<CKeyframeTrackFloat2, 2>;
template class CKeyframeEditor<CKeyframeTrackFloat2Curve, 2>;
template class CKeyframeEditor<CKeyframeTrackFloat4, 4>;
