// The editor of a one-channel track; its "Modify (TODO)" button does nothing.
#pragma once

#include "KeyframeEditor.h"

class CDlgKeyframeFloat : public CKeyframeEditor<CKeyframeTrackFloat, 1> {
    ZOR_DECLARE_DYNAMIC(CDlgKeyframeFloat)
public:
    enum { IDD = 112 };
    CDlgKeyframeFloat(CWnd* hostWindow, IEffectHost* host, CKeyframeTrackFloat* track,
                      const std::vector<KeyframeChannel>& channels, CWnd* parent = nullptr);
};
