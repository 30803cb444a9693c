/*
 * Shares copies of a mask between users of the same frame number, so later changes to the source
 * do not reach them. One map finds the copy by frame and the other counts uses by copy pointer;
 * their entries are added and removed together. Each successful Lock needs a matching Unlock.
 */
#include "FrameMaskCache.h"

#include <new>

#include "ImageARGB.h"

using ZORImageUtility::CImageARGB;

CFrameMaskCache::~CFrameMaskCache() {
    ScopedCritSec hold(m_lock);
    for (auto& entry : m_frames) delete entry.second;
    m_frames.clear();
    m_uses.clear();
}

BOOL CFrameMaskCache::Lock(int frame, const CImageARGB* mask) {
    ScopedCritSec hold(m_lock);
    auto found = m_frames.find(frame);
    // An existing copy is reused whatever mask holds, even null; new mask content is taken only
    // after the last use is dropped.
    if (found != m_frames.end()) {
        ++m_uses[found->second];
        return 1;
    }
    if (!mask || !mask->GetBuffer()) return 0;
    CImageARGB* copy = new (std::nothrow) CImageARGB(mask->GetWidth(), mask->GetHeight());
    if (!copy) return 0;
    if (!copy->GetBuffer()) {
        delete copy;
        return 0;
    }
    copy->CopyFrom(*mask);
    // Either insertion can throw. Erasing a missing key does nothing, so this cleanup fits both
    // cases and keeps the maps paired.
    try {
        m_frames[frame] = copy;
        m_uses[copy] = 1;
    } catch (const std::bad_alloc&) {
        m_frames.erase(frame);
        m_uses.erase(copy);
        delete copy;
        return 0;
    }
    return 1;
}

void CFrameMaskCache::Unlock(int frame) {
    ScopedCritSec hold(m_lock);
    auto found = m_frames.find(frame);
    if (found == m_frames.end()) return;
    auto uses = m_uses.find(found->second);
    if (uses == m_uses.end()) return;
    if (--uses->second > 0) return;
    delete found->second;
    m_uses.erase(uses);
    m_frames.erase(found);
}

BOOL CFrameMaskCache::Get(int frame, void** bits, u32* width, u32* height, u32* pitch) {
    ScopedCritSec hold(m_lock);
    auto found = m_frames.find(frame);
    if (found == m_frames.end()) return 0;
    const CImageARGB* copy = found->second;
    // The pointer outlives the lock held here, so a caller must hold a use of the frame while
    // reading the pixels.
    if (bits) *bits = copy->GetBuffer();
    if (width) *width = static_cast<u32>(copy->GetWidth());
    if (height) *height = static_cast<u32>(copy->GetHeight());
    if (pitch) *pitch = static_cast<u32>(copy->GetPitch());
    return 1;
}

int CFrameMaskCache::UseCount(int frame) {
    ScopedCritSec hold(m_lock);
    auto found = m_frames.find(frame);
    if (found == m_frames.end()) return 0;
    auto uses = m_uses.find(found->second);
    return uses == m_uses.end() ? 0 : uses->second;
}

int CFrameMaskCache::FrameCount() {
    ScopedCritSec hold(m_lock);
    return static_cast<int>(m_frames.size());
}
