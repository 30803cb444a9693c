/*
 * Builds the curve track's editor on CKeyframeEditor and recomputes its keys' handles from the key
 * points alone.
 */
#include "CDlgKeyframeFloat2Curve.h"

#include <iterator>

ZOR_IMPLEMENT_DYNAMIC(CDlgKeyframeFloat2Curve)

CDlgKeyframeFloat2Curve::CDlgKeyframeFloat2Curve(CWnd* hostWindow, IEffectHost* host, CKeyframeTrackFloat2Curve* track,
                                                 const std::vector<KeyframeChannel>& channels, CWnd* parent)
    : CKeyframeEditor(IDD, hostWindow, host, track, channels, parent) {}

void CDlgKeyframeFloat2Curve::UpdateCurveHandles() {
    if (!m_track) return;
    auto& keys = m_track->keys;
    // Reset every handle first: the loop below skips both end keys, which would otherwise keep
    // stale handles.
    for (auto& key : keys) {
        KeyFloat2Curve& k = key.second;
        k.X = k.X2 = k.x;
        k.Y = k.Y2 = k.y;
    }
    if (keys.size() < 3) return;
    auto prev = keys.begin();
    auto it = std::next(prev);
    for (auto next = std::next(it); next != keys.end(); prev = it, it = next, ++next) {
        KeyFloat2Curve& k = it->second;
        float dx = next->second.x - prev->second.x;
        float dy = next->second.y - prev->second.y;
        // With neighbours at x 0.2 and 0.6, dx is 0.4 and tx 0.106, so a key at 0.5 gets handles
        // at 0.394 and 0.606.
        float tx = static_cast<float>(static_cast<double>(dx) * 0.265);
        float ty = static_cast<float>(static_cast<double>(dy) * 0.265);
        k.X = k.x - tx;
        k.Y = k.y - ty;
        k.X2 = k.x + tx;
        k.Y2 = k.y + ty;
    }
}
