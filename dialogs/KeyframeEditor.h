// What the four keyframe editors share: one track edited in place, one
// trackbar and edit box per channel, the list of keys in time order, and
// Add, Remove, Apply and OK. Every change of a key notifies the host (when
// there is one) and repaints the host window (when there is one).
//
// The list always holds one line per key in time order: it is rebuilt from
// the track on each load exchange and edited line by line afterwards.
#pragma once

#include <string>
#include <vector>

#include "Dialog.h"
#include "IEffectHost.h"
#include "KeyframeChannel.h"
#include "KeyframeTrack.h"
#include "SliderEditBinder.h"

// Control ids of the editors; channel i adds i.
enum {
    IDC_KEY_EDIT = 1080,
    IDC_KEY_SLIDER = 1084,
    IDC_KEY_NAME = 1088,
    IDC_KEY_ADD = 1025,
    IDC_KEY_REMOVE = 1026,
    IDC_KEY_MODIFY = 1027,
    IDC_KEY_TIME = 1096,
    IDC_KEY_LIST = 1101,
    IDC_KEY_REPEAT = 1105,
};

template <class Track, int N>
class CKeyframeEditor : public CDialogWindow {
public:
    typedef typename Track::ValueType Value;

    ~CKeyframeEditor() override;

    const float* GetCurrentValues() const { return m_values; }
    Track* GetTrack() const { return m_track; }

protected:
    // Without N channel records the editor has no window.
    CKeyframeEditor(int templateId, CWnd* hostWindow, IEffectHost* host, Track* track,
                    const std::vector<KeyframeChannel>& channels, CWnd* parent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnCommand(int id, int code) override;
    void OnHScroll(int code, int pos, DialogControl* bar) override;

    void OnBnClickedApply();
    void OnBnClickedOk();
    void OnBnClickedAdd();
    void OnBnClickedRemove();
    void OnLbnSelchangeKeyList();
    void CommitSelectedKey();
    // After Add has written its key (the curve editor's handles).
    virtual void OnKeyAdded() {}

    CWnd* m_hostWindow = nullptr;
    CSliderEditBinder m_binder;
    float m_values[N] = {};
    Track* m_track = nullptr;
    IEffectHost* m_host = nullptr;

private:
    std::string LineFor(float time, const float* values) const;
    void NotifyAndRepaint();
    DialogControl* List() { return GetDlgItem(IDC_KEY_LIST); }
    void RefreshExtent();
};

// The four templates, looked up by id (null for an unknown one).
const DialogTemplate* FindKeyframeTemplate(int id);

extern template class CKeyframeEditor<CKeyframeTrackFloat, 1>;
extern template class CKeyframeEditor<CKeyframeTrackFloat2, 2>;
extern template class CKeyframeEditor<CKeyframeTrackFloat2Curve, 2>;
extern template class CKeyframeEditor<CKeyframeTrackFloat4, 4>;
