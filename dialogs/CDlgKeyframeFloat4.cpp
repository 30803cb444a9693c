/*
 * Forwards its dialog ID and constructor arguments to CKeyframeEditor, whose four-channel instance
 * supplies the rest of the behaviour.
 */
#include "CDlgKeyframeFloat4.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgKeyframeFloat4)

CDlgKeyframeFloat4::CDlgKeyframeFloat4(CWnd* hostWindow, IEffectHost* host, CKeyframeTrackFloat4* track,
                                       const std::vector<KeyframeChannel>& channels, CWnd* parent)
    : CKeyframeEditor(IDD, hostWindow, host, track, channels, parent) {}
