// What the eight emitter property dialogs share beyond the object-dialog
// frame: the controls every emitter template holds, the progress, fade,
// angle and visibility values with their trackbars, the position and time
// edits, the last five writes of every save and a command table for the
// kind's own buttons.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Emitter.h"
#include "KeyframeTrack.h"
#include "ObjectDialog.h"

namespace EmitterCtl {
constexpr int PosX = 1053, PosY = 1057, PosZ = 1154;
constexpr int BeginTime = 1077, Duration = 1079;
constexpr int BeginProgressBar = 1160, BeginProgressEdit = 1161;
constexpr int EndProgressBar = 1158, EndProgressEdit = 1159;
constexpr int FadeInBar = 1162, FadeInEdit = 1164;
constexpr int FadeOutBar = 1163, FadeOutEdit = 1165;
constexpr int EmitAngleBar = 1013, EmitAngleEdit = 1047;
constexpr int EmitRangeBar = 1006, EmitRangeEdit = 1050;
constexpr int Visible = 1143;
constexpr int PositionKeys = 1104;
}  // namespace EmitterCtl

// Labels of the shared controls that some templates word differently.
struct EmitterTemplateLabels {
    bool withPosZ = true;
    const char* emitAngle = "Emit Angle";
    const char* emitRange = "Emit Range";
    const char* fadeIn = "Fade in\nEnd";
    const char* emitHeading = nullptr;  // a static above the emit angle and range
};

// A template built once: the shared controls, then the kind's own.
class EmitterTemplate {
public:
    EmitterTemplate(int id, const char* caption, const EmitterTemplateLabels& labels,
                    std::vector<DialogControlTemplate> own);
    // The template points into its own control list.
    EmitterTemplate(const EmitterTemplate&) = delete;
    EmitterTemplate& operator=(const EmitterTemplate&) = delete;
    const DialogTemplate* Get() const { return &m_template; }

private:
    std::vector<DialogControlTemplate> m_controls;
    DialogTemplate m_template;
};

// A label, a trackbar and its edit box, in that order.
void AppendTrackbarRow(std::vector<DialogControlTemplate>* controls, int labelId, const char* label, int bar,
                       int edit);

// The "Emit AngleZ" and "Emit RangeZ" rows (statics 1152 and 1153).
void AppendZAngleRows(std::vector<DialogControlTemplate>* controls);

// The runtime-class record of a dialog class: its name, CDialog as the base.
#define ZOR_IMPLEMENT_DIALOG_DYNAMIC(cls)                              \
    const CRuntimeClass cls::class##cls = {#cls, &CDialogWindow::classCDialog}; \
    const CRuntimeClass* cls::GetRuntimeClass() const { return &cls::class##cls; }

class CEmitterKindDialog : public CEmitterDialog {
public:
    const CSliderEditBinder& GetBinder() const { return m_binder; }

protected:
    CEmitterKindDialog(int templateId, CWnd* hostWindow, CEmitter* emitter, CWnd* parent)
        : CEmitterDialog(templateId, hostWindow, emitter, parent) {}

    // The kind's own button and check-box entries.
    using Handler = void (CEmitterKindDialog::*)();
    template <class D>
    void MapCommand(int id, void (D::*handler)()) {
        m_commands.emplace_back(id, static_cast<Handler>(handler));
    }
    bool HandleCommand(int id, int code) override;

    // The member values copied from the emitter: when the dialog is made and
    // each time it is activated, so that a save never writes back a value
    // the host changed since (the file-name texts keep what was chosen).
    virtual void CopyMembers() { CopyCommonValues(); }
    void OnActivate(int state) override;

    // Construction steps.
    void CopyCommonValues();
    void AddBinding(int sliderId, int editId, float* value, float min, float max) {
        m_binder.Add(this, sliderId, editId, value, 0, min, max);
    }
    void AddAutoBinding(int sliderId, int editId, float* value, int autoRange = 1) {
        m_binder.Add(this, sliderId, editId, value, autoRange, 0.0f, 0.0f);
    }
    void AddProgressBindings();
    void AddEmitBindings();
    void AddFadeBindings();
    // EmitAngleZ 1014/1048 (0 to 360) and EmitRangeZ 1007/1051 (0 to 180).
    void AddZAngleBindings();

    // Exchanges on the emitter's own fields.
    void ExchangePositionAndTimes(CDataExchange* dx, bool withZ);
    // "EndProgress", "BeginProgress", "FadeInEnd", "FadeOutStart", "Visible".
    void SendProgressFadesAndVisible();
    // The four emission angles stored into the emitter's fields.
    void StoreEmitAngles();
    // A load button: the chosen file's name becomes fileName and goes to
    // "LoadImage"; then the controls show the result.
    void LoadImageFile(std::string* fileName);
    void OnNoEffect() {}
    // Keyframe button slot 0: the curve editor of an "LK-Position" track,
    // channels "X" and "Y" on the fixed range 0 to 1.
    void OpenPositionCurveEditor(CKeyframeTrackFloat2Curve* track);

    float m_BeginProgress = 0, m_EndProgress = 0, m_FadeInEnd = 0, m_FadeOutStart = 0;
    float m_EmitAngle = 0, m_EmitRange = 0, m_EmitAngleZ = 0, m_EmitRangeZ = 0;
    i32 m_Visible = 0;

private:
    std::vector<std::pair<int, Handler>> m_commands;
};
