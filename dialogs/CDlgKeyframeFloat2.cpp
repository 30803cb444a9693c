/*
 * Forwards its dialog ID and constructor arguments to CKeyframeEditor, whose two-channel instance
 * supplies the rest of the behaviour.
 */
#include "CDlgKeyframeFloat2.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgKeyframeFloat2)

CDlgKeyframeFloat2::CDlgKeyframeFloat2(CWnd* hostWindow, IEffectHost* host, CKeyframeTrackFloat2* track,
                                       const std::vector<KeyframeChannel>& channels, CWnd* parent)
    : CKeyframeEditor(IDD, hostWindow, host, track, channels, parent) {}
