/*
 * Drives a particle factory's property dialog from a table, the DlgParticleLayout that a layout
 * function returns. The constructor copies the factory's values into m_values and m_radioValues,
 * binds m_values to trackbars and edit boxes, then builds the template and creates the window.
 * Direct rows skip those copies and exchange with the factory's own fields. On a save,
 * ExchangeControls handles direct rows and radio groups, and WriteObject then sends m_values by
 * name. The free row functions and the keyframe functions build ready table entries.
 */
#include "ParticleDialog.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "CDlgKeyframeFloat.h"
#include "CDlgKeyframeFloat2.h"
#include "CDlgKeyframeFloat4.h"
#include "Numbers.h"
#include "ParticleFactory.h"

namespace {

// Narrow text shown in a list line or a static holds at most 260 bytes; a
// character that would not fit whole is left out rather than cut.
constexpr size_t kShownTextBytes = 260;

void KeepShownLength(std::string& text) {
    if (text.size() <= kShownTextBytes) return;
    // When byte 260 continues a UTF-8 character (bits 10xxxxxx), cut moves back to that
    // character's first byte. A three-byte character at bytes 258 to 260 gives a cut of 258, so it
    // goes entirely. Reading text[cut] is in range because the text is longer than 260 bytes here.
    size_t cut = kShownTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

}  // namespace

CDlgParticle::CDlgParticle(int templateId, CWnd* hostWindow, CParticleFactory* factory, CWnd* parent,
                           const std::function<DlgParticleLayout()>& layout)
    : CParticleDialog(templateId, hostWindow, factory, parent) {
    // The layout function runs only after this check because its rows hold addresses of the
    // factory's fields. ExchangeControls goes on using those of the direct rows, so the factory
    // must outlive the dialog's exchanges.
    if (!HasObject()) return;
    m_layout = layout();
    m_values.reserve(m_layout.members.size());
    for (const DlgMemberRow& row : m_layout.members) {
        float v = 0;
        // Each case reads only the pointer that fits row.how; the other may be null, as in
        // LifeRow. A Percent field of 0.25 is held as 25, and WriteObject divides it back to 0.25.
        switch (row.how) {
            case DlgValue::Float: v = *row.floatField; break;
            case DlgValue::Percent: v = *row.floatField * 100.0f; break;
            case DlgValue::FromInt:
            case DlgValue::IntTruncated: v = static_cast<float>(*row.intField); break;
        }
        m_values.push_back(v);
    }
    for (const DlgRadioGroup& group : m_layout.radios) m_radioValues.push_back(*group.field);
    // Bindings are added in bindingOrder, while members sets the order WriteObject sends in. A
    // name with no member is passed over, and a member not named here gets no binding but is still
    // sent. The binder receives addresses into m_values, so that vector must not grow or be
    // reordered after this loop.
    for (const char* name : m_layout.bindingOrder) {
        for (size_t k = 0; k < m_layout.members.size(); ++k) {
            const DlgMemberRow& row = m_layout.members[k];
            if (std::strcmp(row.name, name) != 0) continue;
            m_binder.Add(this, row.sliderId, row.editId, &m_values[k], row.autoRange ? 1 : 0, row.min, row.max);
            break;
        }
    }
    // m_template points into m_templateControls, so the list must be complete first and stay
    // unchanged afterwards. The window comes last because its handlers use the layout, values and
    // bindings set up above.
    BuildTemplate();
    m_template = {m_templateId, m_layout.caption, m_templateControls.data(), m_templateControls.size()};
    m_repaintAfterLoad = m_layout.invalidateOnLoad;
    CreateFrom(&m_template);
}

// The template's rows: the integer edits, the trackbar rows, the check boxes
// two to a row, the radio groups in their boxes, the kind's own controls, the
// keyframe buttons in the "Life Keyframe" box, then Apply and OK.
void CDlgParticle::BuildTemplate() {
    const DlgParticleLayout& l = m_layout;
    auto captionOf = [&l](int id) -> const DlgCaption* {
        for (const DlgCaption& c : l.captions)
            if (c.id == id) return &c;
        return nullptr;
    };
    // A positive id is placed once and the first placement wins, so the order of the passes below
    // decides where a control stands. Id 0, as on the "Life Keyframe" box, is exempt.
    auto add = [this](int id, ControlKind kind, const char* caption, u32 flags) {
        if (id > 0)
            for (const DialogControlTemplate& c : m_templateControls)
                if (c.id == id) return;
        m_templateControls.push_back({id, kind, caption ? caption : "", flags});
    };
    // [label] controls... [unit]
    auto labelledRow = [&](int editId, std::initializer_list<std::pair<int, ControlKind>> controls) {
        // A caption's label opens the row and the controls follow on it; with no caption the first
        // control opens the row itself. A captioned member row thus reads label, trackbar, edit
        // and, if set, unit.
        const DlgCaption* c = captionOf(editId);
        u32 flags = 0;
        if (c) {
            add(c->labelId, ControlKind::Static, c->caption, 0);
            flags = CTL_SAMEROW;
        }
        for (const auto& control : controls) {
            add(control.first, control.second, nullptr, flags);
            flags = CTL_SAMEROW;
        }
        if (c && c->unit) add(kStaticId, ControlKind::Static, c->unit, CTL_SAMEROW);
    };
    for (const DlgDirectRow& row : l.direct)
        if (!row.check) labelledRow(row.id, {{row.id, ControlKind::Edit}});
    for (const DlgMemberRow& row : l.members)
        labelledRow(row.editId, {{row.sliderId, ControlKind::Trackbar}, {row.editId, ControlKind::Edit}});
    bool second = false;
    for (const DlgDirectRow& row : l.direct) {
        if (!row.check) continue;
        const DlgCaption* c = captionOf(row.id);
        add(row.id, ControlKind::CheckBox, c ? c->caption : nullptr, second ? CTL_SAMEROW : 0);
        second = !second;
    }
    for (const DlgRadioGroup& group : l.radios) {
        if (group.box) add(kStaticId, ControlKind::GroupBox, group.box, 0);
        for (size_t k = 0; k < group.ids.size(); ++k) {
            const DlgCaption* c = captionOf(group.ids[k]);
            add(group.ids[k], ControlKind::RadioButton, c ? c->caption : nullptr, k == 0 ? CTL_GROUP : CTL_SAMEROW);
        }
    }
    auto isKeyframeButton = [&l](int id) {
        for (const DlgKeyframeButton& k : l.keyframes)
            if (k.id == id) return true;
        return false;
    };
    // A list that the kind also places among its controls is left to the next pass, which applies
    // the kind's own position and flags; adding it here first would override them.
    for (const DlgImageList& list : l.lists) {
        bool placed = false;
        for (const DlgTemplateControl& c : l.controls) placed = placed || c.id == list.listId;
        if (!placed) add(list.listId, ControlKind::ListBox, nullptr, 0);
    }
    for (const DlgTemplateControl& c : l.controls)
        if (!isKeyframeButton(c.id)) add(c.id, c.kind, c.caption, c.flags);
    add(0, ControlKind::GroupBox, "Life Keyframe", 0);
    for (size_t k = 0; k < l.keyframes.size(); ++k) {
        const char* caption = nullptr;
        for (const DlgTemplateControl& c : l.controls)
            if (c.id == l.keyframes[k].id) caption = c.caption;
        add(l.keyframes[k].id, ControlKind::Button, caption, k ? CTL_SAMEROW : 0);
    }
    add(IDC_APPLY, ControlKind::Button, "Apply", 0);
    add(IDC_OK, ControlKind::Button, "OK", CTL_SAMEROW);
}

void CDlgParticle::ExchangeControls(CDataExchange* dx) {
    if (!dx->m_bSaveAndValidate) {
        for (const DlgImageList& list : m_layout.lists) RefillList(list);
        for (const DlgStaticText& st : m_layout.statics) {
            std::string text = st.text();
            KeepShownLength(text);
            SetDlgItemText(st.id, text);
        }
    }
    for (const DlgDirectRow& row : m_layout.direct) {
        if (row.check) DDX_Check(dx, row.id, *row.field);
        else DDX_Text(dx, row.id, *row.field);
        // The copy follows the DDX call so that on a save it takes the count just read; it runs on
        // a load as well.
        if (row.baseCopy) m_object->m_ParticleMaxCountSet = m_object->m_ParticleMaxCount;
    }
    for (size_t g = 0; g < m_layout.radios.size(); ++g) {
        const DlgRadioGroup& group = m_layout.radios[g];
        // The checked button's index is the value, so the third of three sends 2. With none
        // checked the held value stays, which preserves a value that no button stands for. The
        // direction is not tested here: a load reads the buttons and sends the value too.
        for (size_t k = 0; k < group.ids.size(); ++k) {
            const DialogControl* button = GetDlgItem(group.ids[k]);
            if (button && button->checked) {
                m_radioValues[g] = static_cast<i32>(k);
                break;
            }
        }
        SendInt(group.name, m_radioValues[g]);
    }
}

BOOL CDlgParticle::OnInitDialog() {
    CParticleDialog::OnInitDialog();
    for (size_t g = 0; g < m_layout.radios.size(); ++g) {
        const DlgRadioGroup& group = m_layout.radios[g];
        i32 v = m_radioValues[g];
        int count = static_cast<int>(group.ids.size());
        if (group.init == DlgRadioGroup::CheckNone) continue;
        // With three buttons, a value of 5 checks the last one under CheckValueOrLast and none
        // otherwise. Checking the last also makes the next exchange send 2 in place of 5.
        int checked = v >= 0 && v < count ? v : group.init == DlgRadioGroup::CheckValueOrLast ? count - 1 : -1;
        for (int k = 0; k < count; ++k)
            if (DialogControl* button = GetDlgItem(group.ids[k])) button->checked = k == checked ? 1 : 0;
    }
    return TRUE;
}

std::vector<KeyframeChannel> CDlgParticle::ColorChannels() {
    return {{"R", false, 0, 255}, {"G", false, 0, 255}, {"B", false, 0, 255}, {"A", false, 0, 255}};
}

DlgKeyframeButton CDlgParticle::ColorKeyframe(CKeyframeTrackFloat4* track) {
    return Keyframe<CDlgKeyframeFloat4>(1101, track, "Color Keyframe", ColorChannels());
}

DlgKeyframeButton CDlgParticle::AngleKeyframe(CKeyframeTrackFloat* track) {
    return Keyframe<CDlgKeyframeFloat>(1108, track, "Angle Keyframe", {{"Angle", false, -3.14f, 3.14f}});
}

DlgKeyframeButton CDlgParticle::PositionKeyframe(CKeyframeTrackFloat2* track) {
    return Keyframe<CDlgKeyframeFloat2>(1104, track, "Position Keyframe", {{"X", false, -1, 1}, {"Y", false, -1, 1}});
}

DlgDirectRow MaxCountRow(CParticleFactory* f, bool baseCopy) {
    return {kParticleMaxCountEdit, &f->m_ParticleMaxCount, false, false, baseCopy};
}
DlgDirectRow ZOrderRow(CParticleFactory* f) { return {kParticleZOrderEdit, &f->m_ZOrder, false, false, false}; }
// The factory holds an int, but FromInt sends it back as a float, so a fraction in the held value
// is not cut off here; IntTruncated is the choice that sends an int.
DlgMemberRow LifeRow(CParticleFactory* f) {
    return {"Life", DlgValue::FromInt, nullptr, &f->m_Life, 1012, 1056, true, 0, 0};
}
DlgMemberRow LifeVariationRow(CParticleFactory* f) {
    return {"LifeVariation", DlgValue::Float, &f->m_LifeVariation, nullptr, 1024, 1059, true, 0, 0};
}
DlgMemberRow EmitIntervalRow(CParticleFactory* f) {
    return {"EmitInterval", DlgValue::FromInt, nullptr, &f->m_EmitInterval, 1028, 1060, true, 0, 0};
}
DlgMemberRow SizeRow(float* field) { return {"Size", DlgValue::Float, field, nullptr, 1005, 1039, true, 0, 0}; }
DlgMemberRow SizeVariationRow(float* field) {
    return {"SizeVariation", DlgValue::Float, field, nullptr, 1018, 1041, true, 0, 0};
}
DlgMemberRow SpeedRow(float* field) { return {"Speed", DlgValue::Float, field, nullptr, 1004, 1036, true, 0, 0}; }
DlgMemberRow SpeedVariationRow(float* field) {
    return {"SpeedVariation", DlgValue::Float, field, nullptr, 1015, 1037, true, 0, 0};
}
DlgMemberRow FadeInEndRow(float* field) {
    return {"FadeInEnd", DlgValue::Float, field, nullptr, 1148, 1147, false, 0, 1};
}
DlgMemberRow FadeOutStartRow(float* field) {
    return {"FadeOutStart", DlgValue::Float, field, nullptr, 1146, 1145, false, 0, 1};
}

DlgKeyframeButton CDlgParticle::SizeKeyframe(CKeyframeTrackFloat* track) {
    return Keyframe<CDlgKeyframeFloat>(1102, track, "Size Keyframe", {{"Size", true, 0, 0}});
}

DlgKeyframeButton CDlgParticle::SpeedKeyframe(CKeyframeTrackFloat* track) {
    return Keyframe<CDlgKeyframeFloat>(1103, track, "Speed Keyframe", {{"Speed", true, 0, 0}});
}

// Sends each member whether or not it changed, in table order. Radio groups and direct rows are
// absent because ExchangeControls has already dealt with them earlier in the same save.
void CDlgParticle::WriteObject() {
    for (size_t k = 0; k < m_layout.members.size(); ++k) {
        const DlgMemberRow& row = m_layout.members[k];
        float v = m_values[k];
        switch (row.how) {
            case DlgValue::Float:
            case DlgValue::FromInt: SendFloat(row.name, v); break;
            case DlgValue::Percent: SendFloat(row.name, v / 100.0f); break;
            case DlgValue::IntTruncated: SendInt(row.name, FloatToInt(v)); break;
        }
    }
}

bool CDlgParticle::HandleCommand(int id, int code) {
    // A double click on a list outside listDoubleClick returns false, and the frame then drops it
    // because it is not BN_CLICKED.
    if (code == LBN_DBLCLK) {
        if (std::find(m_layout.listDoubleClick.begin(), m_layout.listDoubleClick.end(), id) ==
            m_layout.listDoubleClick.end())
            return false;
        ReplaceSelectedImage(id);
        return true;
    }
    if (code != BN_CLICKED) return false;
    for (size_t k = 0; k < m_layout.keyframes.size(); ++k) {
        if (m_layout.keyframes[k].id != id) continue;
        m_layout.keyframes[k].open(*this, k);
        return true;
    }
    for (const DlgDirectRow& row : m_layout.direct) {
        if (row.id != id || !row.check) continue;
        // A check box without immediate is consumed here with no exchange; its field changes at
        // the next save, such as Apply or a trackbar movement.
        if (row.immediate) OnBnClickedCheck();
        return true;
    }
    for (const DlgButton& button : m_layout.buttons) {
        if (button.id != id) continue;
        if (button.kind == DlgButton::File) LoadImage(button);
        else if (button.kind == DlgButton::Remove) RemoveSelectedImage(button.listId, button.command);
        return true;
    }
    return false;
}

void CDlgParticle::LoadImage(const DlgButton& button) {
    const DialogControl* mode = button.modeCheckId ? GetDlgItem(button.modeCheckId) : nullptr;
    // The mode is 0 only when the check box exists and is unchecked; no id, no such control or a
    // checked box gives 1.
    RunFileButton(button.command, button.fullPath, nullptr, mode && !mode->checked ? 0 : 1);
}

void CDlgParticle::RefillList(const DlgImageList& list) {
    DialogControl* c = GetDlgItem(list.listId);
    if (!c) return;
    c->ResetContent();
    int widest = 0;
    int count = list.count();
    // Lines go in by entry index, so the list's selection can serve as the index that
    // RemoveSelectedImage sends. An entry with an empty second name reads like "a.png (NULL)".
    for (int k = 0; k < count; ++k) {
        std::string rgb, alpha;
        list.entry(k, rgb, alpha);
        KeepShownLength(rgb);
        KeepShownLength(alpha);
        std::string line = rgb + " (" + (alpha.empty() ? std::string("NULL") : alpha) + ")";
        widest = std::max(widest, DialogTextWidth(line) + kDialogCharWidth);
        c->items.push_back(line);
    }
    if (list.extent) c->horizontalExtent = widest;
}

// Returns the value as held for the controls, so a Percent row whose field is 0.25 gives 25. An
// unknown name gives 0, which the caller cannot tell from a held 0.
float CDlgParticle::MemberValue(const char* name) const {
    for (size_t k = 0; k < m_layout.members.size(); ++k)
        if (std::strcmp(m_layout.members[k].name, name) == 0) return m_values[k];
    return 0;
}
