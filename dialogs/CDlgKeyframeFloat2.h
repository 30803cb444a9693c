// The editor of a two-channel track.
#pragma once

#include "KeyframeEditor.h"

// The template argument fixes the channel count at two, while the constructor's channels list
// describes those channels at run time.
class CDlgKeyframeFloat2 : public CKeyframeEditor<CKeyframeTrackFloat2, 2> {
    ZOR_DECLARE_DYNAMIC(CDlgKeyframeFloat2)
public:
    enum { IDD = 113 };
    CDlgKeyframeFloat2(CWnd* hostWindow, IEffectHost* host, CKeyframeTrackFloat2* track,
                       const std::vector<KeyframeChannel>& channels, CWnd* parent = nullptr);
};
