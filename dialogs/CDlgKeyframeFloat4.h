// The editor of a four-channel track.
#pragma once

#include "KeyframeEditor.h"

// The template argument fixes the channel count at four, while the constructor's channels list
// describes those channels at run time.
class CDlgKeyframeFloat4 : public CKeyframeEditor<CKeyframeTrackFloat4, 4> {
    ZOR_DECLARE_DYNAMIC(CDlgKeyframeFloat4)
public:
    enum { IDD = 111 };
    CDlgKeyframeFloat4(CWnd* hostWindow, IEffectHost* host, CKeyframeTrackFloat4* track,
                       const std::vector<KeyframeChannel>& channels, CWnd* parent = nullptr);
};
