#include "ParticleDialog.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ParticleFactory.h"
#include "Sinks.h"
#include "WideString.h"

namespace {

CDlgParticle::FileChooser& Chooser() {
    static CDlgParticle::FileChooser chooser;
    return chooser;
}

// The text between leading and trailing blanks.
std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// "%g" with six significant digits, always with a dot.
std::string FormatDialogFloat(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

bool ParseDialogFloat(const std::string& text, float* out) {
    std::string t = Trimmed(text);
    const char* begin = t.c_str();
    const char* end = begin + t.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    double value = 0;
    auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return false;
    if (std::fabs(value) > 3.402823466e38) return false;
    *out = static_cast<float>(value);
    return true;
}

bool ParseDialogInt(const std::string& text, i32* out) {
    std::string t = Trimmed(text);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || value < INT_MIN || value > INT_MAX) return false;
    *out = static_cast<i32>(value);
    return true;
}

i32 TruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<i32>(value);
}

}  // namespace

void CDlgParticle::SetFileChooser(FileChooser chooser) { Chooser() = std::move(chooser); }

CDlgParticle::CDlgParticle(CWnd* hostWindow, CParticleFactory* factory, CWnd* /*parent*/,
                           const std::function<DlgParticleLayout()>& layout) {
    if (!factory || !hostWindow) return;
    m_hostWindow = hostWindow;
    m_factory = factory;
    m_layout = layout();
    m_values.reserve(m_layout.members.size());
    for (const DlgMemberRow& row : m_layout.members) {
        float v = 0;
        switch (row.how) {
            case DlgValue::Float: v = row.floatField ? *row.floatField : 0.0f; break;
            case DlgValue::Percent: v = row.floatField ? *row.floatField * 100.0f : 0.0f; break;
            case DlgValue::FromInt:
            case DlgValue::IntTruncated: v = row.intField ? static_cast<float>(*row.intField) : 0.0f; break;
        }
        m_values.push_back(v);
    }
    for (const char* name : m_layout.bindingOrder) {
        for (size_t k = 0; k < m_layout.members.size(); ++k) {
            const DlgMemberRow& row = m_layout.members[k];
            if (std::strcmp(row.name, name) != 0) continue;
            m_bindings.push_back({row.sliderId, row.editId, row.autoRange, &m_values[k], row.min, row.max});
            break;
        }
    }
    Create();
}

CDlgParticle::~CDlgParticle() {
    if (m_created) ShowWindow(SW_HIDE);
}

void CDlgParticle::Create() {
    auto add = [this](int id, DlgControlKind kind, const char* caption) {
        DlgControl& c = m_controls[id];
        c.kind = kind;
        c.caption = caption ? caption : "";
    };
    add(kParticleMaxCountEdit, DlgControlKind::Edit, nullptr);
    add(kParticleZOrderEdit, DlgControlKind::Edit, nullptr);
    add(IDAPPLY_PARTICLE_DLG, DlgControlKind::Button, "Apply");
    add(IDOK_PARTICLE_DLG, DlgControlKind::Button, "OK");
    for (const DlgDirectRow& row : m_layout.direct)
        if (row.check) add(row.id, DlgControlKind::Check, nullptr);
        else add(row.id, DlgControlKind::Edit, nullptr);
    for (const DlgMemberRow& row : m_layout.members) {
        add(row.sliderId, DlgControlKind::Trackbar, nullptr);
        add(row.editId, DlgControlKind::Edit, nullptr);
    }
    for (const DlgImageList& list : m_layout.lists) add(list.listId, DlgControlKind::List, nullptr);
    for (const DlgTemplateControl& c : m_layout.controls) add(c.id, c.kind, c.caption);
    SetWindowTextA(m_layout.caption);
    m_created = true;  // modeless and hidden until the owner shows it
    OnInitDialog();
}

BOOL CDlgParticle::OnInitDialog() {
    SetSteps(1000);
    return UpdateData(FALSE) ? TRUE : TRUE;
}

BOOL CDlgParticle::UpdateData(BOOL save) {
    if (!m_created) return FALSE;
    m_exchangeFailed = false;
    DoDataExchange(save);
    return m_exchangeFailed ? FALSE : TRUE;
}

void CDlgParticle::DoDataExchange(BOOL save) {
    if (!save) {
        if (m_layout.listsBeforeBinder)
            for (const DlgImageList& list : m_layout.lists) RefillList(list);
        UpdateControls();
        if (!m_layout.listsBeforeBinder)
            for (const DlgImageList& list : m_layout.lists) RefillList(list);
    }
    for (const DlgDirectRow& row : m_layout.direct) {
        if (row.check) {
            DlgControl& c = m_controls[row.id];
            if (save) *row.field = c.checked ? 1 : 0;
            else c.checked = *row.field ? 1 : 0;
        } else if (!ExchangeInt(row.id, row.field, save)) {
            m_exchangeFailed = true;
            return;
        }
        if (row.baseCopy) m_factory->m_ParticleMaxCountSet = m_factory->m_ParticleMaxCount;
    }
    if (save) {
        if (!OnEditChanged()) {
            m_exchangeFailed = true;
            return;
        }
        SendValues();
        if (m_hostWindow) m_hostWindow->Invalidate(FALSE);
    } else if (m_layout.invalidateOnLoad && m_hostWindow) {
        m_hostWindow->Invalidate(FALSE);
    }
}

void CDlgParticle::SendValues() {
    for (size_t k = 0; k < m_layout.members.size(); ++k) {
        const DlgMemberRow& row = m_layout.members[k];
        float v = m_values[k];
        switch (row.how) {
            case DlgValue::Float:
            case DlgValue::FromInt: m_factory->SetValue(row.name, &v); break;
            case DlgValue::Percent: {
                float sent = v / 100.0f;
                m_factory->SetValue(row.name, &sent);
                break;
            }
            case DlgValue::IntTruncated: {
                i32 sent = TruncateToInt(v);
                m_factory->SetValue(row.name, &sent);
                break;
            }
        }
    }
}

bool CDlgParticle::ExchangeFloat(int editId, float* value, BOOL save) {
    DlgControl& c = m_controls[editId];
    if (!save) {
        c.text = FormatDialogFloat(*value);
        return true;
    }
    float parsed = 0;
    if (!ParseDialogFloat(c.text, &parsed)) {
        MessageBoxA("Please enter a number.");
        return false;
    }
    *value = parsed;
    return true;
}

bool CDlgParticle::ExchangeInt(int editId, i32* value, BOOL save) {
    DlgControl& c = m_controls[editId];
    if (!save) {
        c.text = std::to_string(*value);
        return true;
    }
    i32 parsed = 0;
    if (!ParseDialogInt(c.text, &parsed)) {
        MessageBoxA("Please enter an integer.");
        return false;
    }
    *value = parsed;
    return true;
}

void CDlgParticle::SetSteps(u32 steps) {
    m_steps = steps;
    for (const Binding& b : m_bindings) {
        auto it = m_controls.find(b.sliderId);
        if (it == m_controls.end()) continue;
        it->second.rangeMin = 0;
        it->second.rangeMax = static_cast<int>(steps);
    }
}

void CDlgParticle::UpdateAutoRanges() {
    for (Binding& b : m_bindings) {
        if (!b.autoRange) continue;
        b.min = 0;
        float v = *b.value;
        // Negative values range over their magnitude; the edit box keeps the value itself.
        float magnitude = std::fabs(v);
        if (magnitude == 0 || !std::isfinite(magnitude))
            b.max = 10.0f;
        else
            b.max = std::pow(10.0f, std::floor(std::log10(magnitude)) + 1.0f);
    }
}

void CDlgParticle::SetPositionFrom(const Binding& b) {
    DlgControl& c = m_controls[b.sliderId];
    float span = b.max - b.min;
    float p = span != 0 ? (*b.value - b.min) * static_cast<float>(m_steps) / span : 0.0f;
    SetSliderPos(b.sliderId, TruncateToInt(p));
    (void)c;
}

void CDlgParticle::UpdateControls() {
    UpdateAutoRanges();
    for (const Binding& b : m_bindings) {
        ExchangeFloat(b.editId, b.value, FALSE);
        SetPositionFrom(b);
    }
}

bool CDlgParticle::OnEditChanged() {
    for (const Binding& b : m_bindings) {
        if (!ExchangeFloat(b.editId, b.value, TRUE)) return false;
        SetPositionFrom(b);
    }
    return true;
}

void CDlgParticle::OnHScroll(int sliderId) {
    if (!m_created) return;
    for (const Binding& b : m_bindings) {
        if (b.sliderId != sliderId) continue;
        float pos = static_cast<float>(GetSliderPos(sliderId));
        *b.value = pos / static_cast<float>(m_steps) * (b.max - b.min) + b.min;
        ExchangeFloat(b.editId, b.value, FALSE);
        break;
    }
    UpdateData(TRUE);
}

void CDlgParticle::OnBnClickedApply() {
    if (!m_created) return;
    UpdateAutoRanges();
    UpdateData(TRUE);
}

void CDlgParticle::OnBnClickedOk() {
    if (!m_created) return;
    OnBnClickedApply();
    ShowWindow(SW_HIDE);
}

void CDlgParticle::OnCommand(int id) {
    if (!m_created) return;
    if (id == IDAPPLY_PARTICLE_DLG) return OnBnClickedApply();
    if (id == IDOK_PARTICLE_DLG) return OnBnClickedOk();
    for (const DlgDirectRow& row : m_layout.direct) {
        if (row.id != id || !row.check) continue;
        if (row.immediate) UpdateData(TRUE);
        return;
    }
    for (const DlgButton& button : m_layout.buttons) {
        if (button.id != id) continue;
        if (button.kind == DlgButton::File) ChooseFile(button);
        else if (button.kind == DlgButton::Remove) RemoveSelected(button);
        return;
    }
}

void CDlgParticle::Click(int id) {
    auto it = m_controls.find(id);
    if (it == m_controls.end()) return;
    if (it->second.kind == DlgControlKind::Check) it->second.checked = it->second.checked ? 0 : 1;
    OnCommand(id);
}

void CDlgParticle::ChooseFile(const DlgButton& button) {
    std::string path;
    if (!Chooser() || !Chooser()(path)) return;
    std::string name = path;
    if (!button.fullPath) {
        size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos) name = path.substr(slash + 1);
    }
    if (name.empty()) return;
    size_t length = std::strlen(button.command);
    if (length >= 4 && std::strcmp(button.command + length - 4, "WExt") == 0) {
        struct {
            WCHAR path[ZOR_MAX_PATH];
            i32 colorImageMode;
        } record;
        std::memset(&record, 0, sizeof(record));
        Utf8ToWide(name.c_str(), record.path, ZOR_MAX_PATH);
        record.colorImageMode = 1;
        m_factory->SetData(button.command, &record);
    } else {
        m_factory->SetData(button.command, const_cast<char*>(name.c_str()));
    }
    UpdateData(FALSE);
}

void CDlgParticle::RemoveSelected(const DlgButton& button) {
    i32 index = m_controls[button.listId].selection;
    m_factory->SetData(button.command, &index);
    UpdateData(FALSE);
}

void CDlgParticle::OnListDoubleClick(int listId) {
    if (!m_created) return;
    bool served = false;
    for (int id : m_layout.listDoubleClick) served = served || id == listId;
    if (!served) return;
    std::string path;
    if (!Chooser() || !Chooser()(path)) return;
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return;
    i32 index = m_controls[listId].selection;
    m_factory->SetData("RemoveImage", &index);
    m_factory->SetData("AddImage", const_cast<char*>(name.c_str()));
    UpdateData(FALSE);
}

void CDlgParticle::RefillList(const DlgImageList& list) {
    DlgControl& c = m_controls[list.listId];
    c.items.clear();
    int widest = 0;
    int count = list.count();
    for (int k = 0; k < count; ++k) {
        std::string rgb, alpha;
        list.entry(k, rgb, alpha);
        if (rgb.size() > 260) rgb.resize(260);
        if (alpha.size() > 260) alpha.resize(260);
        std::string line = rgb + " (" + (alpha.empty() ? std::string("NULL") : alpha) + ")";
        // Without fonts the extent counts characters: text width plus one average character.
        widest = std::max(widest, static_cast<int>(line.size()) + 1);
        c.items.push_back(line);
    }
    if (c.selection >= static_cast<int>(c.items.size())) c.selection = -1;
    if (list.extent) c.horizontalExtent = widest;
}

const DlgControl* CDlgParticle::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

void CDlgParticle::SetEditText(int id, const std::string& text) {
    auto it = m_controls.find(id);
    if (it != m_controls.end()) it->second.text = text;
}

std::string CDlgParticle::GetEditText(int id) const {
    const DlgControl* c = Control(id);
    return c ? c->text : std::string();
}

void CDlgParticle::SetSliderPos(int id, int pos) {
    auto it = m_controls.find(id);
    if (it == m_controls.end()) return;
    DlgControl& c = it->second;
    c.pos = pos < c.rangeMin ? c.rangeMin : pos > c.rangeMax ? c.rangeMax : pos;
}

int CDlgParticle::GetSliderPos(int id) const {
    const DlgControl* c = Control(id);
    return c ? c->pos : 0;
}

void CDlgParticle::SetCheck(int id, int checked) {
    auto it = m_controls.find(id);
    if (it != m_controls.end()) it->second.checked = checked;
}

void CDlgParticle::SelectListItem(int id, int index) {
    auto it = m_controls.find(id);
    if (it == m_controls.end()) return;
    it->second.selection = index >= 0 && index < static_cast<int>(it->second.items.size()) ? index : -1;
}

float CDlgParticle::MemberValue(const char* name) const {
    for (size_t k = 0; k < m_layout.members.size(); ++k)
        if (std::strcmp(m_layout.members[k].name, name) == 0) return m_values[k];
    return 0;
}
