/*
 * Hands its dialog ID and the constructor's arguments to CKeyframeEditor, which holds the rest of
 * the editor's behaviour.
 */
#include "CDlgKeyframeFloat.h"

ZOR_IMPLEMENT_DYNAMIC(CDlgKeyframeFloat)

CDlgKeyframeFloat::CDlgKeyframeFloat(CWnd* hostWindow, IEffectHost* host, CKeyframeTrackFloat* track,
                                     const std::vector<KeyframeChannel>& channels, CWnd* parent)
    : CKeyframeEditor(IDD, hostWindow, host, track, channels, parent) {}
