// The editor of a curve track: as the two-channel editor, and each Add sets every key's handles.
#pragma once

#include "KeyframeEditor.h"

class CDlgKeyframeFloat2Curve : public CKeyframeEditor<CKeyframeTrackFloat2Curve, 2> {
    ZOR_DECLARE_DYNAMIC(CDlgKeyframeFloat2Curve)
public:
    enum { IDD = 118 };
    CDlgKeyframeFloat2Curve(CWnd* hostWindow, IEffectHost* host, CKeyframeTrackFloat2Curve* track,
                            const std::vector<KeyframeChannel>& channels, CWnd* parent = nullptr);

    // Both handles of every key from the key points: the first and last
    // keys (and every key of a track with fewer than 3) get handles on their
    // point; each other key gets its neighbours' difference times 0.265 on
    // either side.
    void UpdateCurveHandles();

protected:
    void OnKeyAdded() override { UpdateCurveHandles(); }
};
