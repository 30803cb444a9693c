// Couples each numeric setting of a dialog to a trackbar and an edit box and
// moves values between the float, the edit box and the trackbar.
#pragma once

#include <vector>

#include "Dialog.h"

struct SliderEditBinding {
    CDialogWindow* dialog;
    int sliderId;
    int editId;
    // 0: the fixed range min .. max; otherwise the range follows the value's
    // magnitude (0 .. the next power of ten above it).
    int autoRange;
    // Not owned: a member of the dialog or a field of the edited object.
    float* value;
    // Values at trackbar positions 0 and steps; min may exceed max.
    float min;
    float max;
};

class CSliderEditBinder {
public:
    CSliderEditBinder() = default;

    void Add(CDialogWindow* dialog, int sliderId, int editId, float* value, int autoRange, float min, float max);
    // Every trackbar gets the range 0 .. n.
    void SetSteps(u32 n);
    u32 GetSteps() const { return m_steps; }
    // Automatic ranges, then every edit box and trackbar from its value.
    void UpdateControls();
    void UpdateAutoRanges();
    // Every edit box into its value (a failed one ends the exchange there),
    // every trackbar from the new value within the range it has now.
    void OnEditChanged();
    // The first binding of trackbar sliderId takes the trackbar's value and
    // shows it in its edit box.
    void OnSliderMoved(int sliderId);

    const std::vector<SliderEditBinding>& Bindings() const { return m_bindings; }

private:
    void SetPosition(const SliderEditBinding& b);

    std::vector<SliderEditBinding> m_bindings;
    u32 m_steps = 1000;
};

// The end of an automatic range for value v: the next power of ten strictly
// above |v|, 10 for 0, and 1e38 where that power lies beyond float.
float AutoRangeMax(float v);
// Trackbar position of v (truncated toward zero, saturated) and value of a
// position, in single precision.
int SliderPositionOf(float v, float min, float max, u32 steps);
float SliderValueAt(int position, float min, float max, u32 steps);
