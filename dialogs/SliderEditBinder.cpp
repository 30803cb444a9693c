/*
 * Keeps each coupled float in step with its edit box and its trackbar, whose position is the
 * value's linear share of the binding's range. Add just records a binding; UpdateControls pushes
 * the values outward, while OnEditChanged and OnSliderMoved bring one control's input back into
 * the float and refresh the other control. The bindings share m_steps, which has to agree with the
 * range SetSteps gives the trackbars.
 */
#include "SliderEditBinder.h"

#include <cmath>

#include "Numbers.h"

float AutoRangeMax(float v) {
    if (v == 0.0f) return 10.0f;
    // The logarithm of a negative value has no magnitude to follow; the
    // range then follows |v|. NaN and infinity keep the range 0 .. 10.
    float a = std::fabs(v);
    if (!std::isfinite(a)) return 10.0f;
    // From 1e38 up the next power of ten is beyond float; such a range ends
    // at 1e38, so that no trackbar position stands for inf (or, at 0, NaN).
    float max = std::pow(10.0f, std::floor(std::log10(a)) + 1.0f);
    return std::isfinite(max) ? max : 1e38f;
}

int SliderPositionOf(float v, float min, float max, u32 steps) {
    float span = max - min;
    if (span == 0.0f) return 0;
    // With the range 0 to 10 and 1000 steps, 2.5 becomes position 250. A min above max makes span
    // negative and still works: the position then falls as the value rises.
    return FloatToInt((v - min) * static_cast<float>(steps) / span);
}

float SliderValueAt(int position, float min, float max, u32 steps) {
    if (steps == 0) return min;
    return static_cast<float>(position) / static_cast<float>(steps) * (max - min) + min;
}

void CSliderEditBinder::Add(CDialogWindow* dialog, int sliderId, int editId, float* value, int autoRange, float min,
                            float max) {
    m_bindings.push_back({dialog, sliderId, editId, autoRange, value, min, max});
}

void CSliderEditBinder::SetSteps(u32 n) {
    m_steps = n;
    int top = n > 0x7fffffffu ? 0x7fffffff : static_cast<int>(n);
    for (const SliderEditBinding& b : m_bindings) {
        if (!b.dialog) continue;
        if (DialogControl* c = b.dialog->GetDlgItem(b.sliderId)) c->SetRange(0, top);
    }
}

void CSliderEditBinder::UpdateAutoRanges() {
    for (SliderEditBinding& b : m_bindings) {
        if (b.autoRange == 0 || !b.value) continue;
        b.min = 0.0f;
        b.max = AutoRangeMax(*b.value);
    }
}

void CSliderEditBinder::SetPosition(const SliderEditBinding& b) {
    CDataExchange dx(b.dialog, false);
    int pos = SliderPositionOf(*b.value, b.min, b.max, m_steps);
    DDX_Slider(&dx, b.sliderId, pos);
}

void CSliderEditBinder::UpdateControls() {
    // The ranges come first because SetPosition divides by them: 25 needs its range to end at 100
    // before its position, 250 of 1000, can be worked out.
    UpdateAutoRanges();
    for (const SliderEditBinding& b : m_bindings) {
        if (!b.dialog || !b.value) continue;
        CDataExchange dx(b.dialog, false);
        DDX_Text(&dx, b.editId, *b.value);
        SetPosition(b);
    }
}

void CSliderEditBinder::OnEditChanged() {
    for (const SliderEditBinding& b : m_bindings) {
        if (!b.dialog || !b.value) continue;
        CDataExchange dx(b.dialog, true);
        DDX_Text(&dx, b.editId, *b.value);
        SetPosition(b);
    }
}

void CSliderEditBinder::OnSliderMoved(int sliderId) {
    for (const SliderEditBinding& b : m_bindings) {
        if (b.sliderId != sliderId) continue;
        if (!b.dialog || !b.value) return;
        const DialogControl* c = b.dialog->GetDlgItem(sliderId);
        if (!c) return;
        *b.value = SliderValueAt(c->pos, b.min, b.max, m_steps);
        // An automatic range is left as it is here, so the scale stays put while the trackbar
        // moves.
        CDataExchange dx(b.dialog, false);
        DDX_Text(&dx, b.editId, *b.value);
        return;
    }
}
