// Copies of the back-mask emitter's wipe mask kept for given frame numbers,
// each with a use count. Every operation holds the cache's lock for its whole
// duration.
#pragma once

#include <map>

#include "CritSec.h"
#include "ZorTypes.h"

namespace ZORImageUtility {
class CImageARGB;
}

class CFrameMaskCache {
public:
    CFrameMaskCache() = default;
    // Deletes every copy under the lock.
    ~CFrameMaskCache();
    CFrameMaskCache(const CFrameMaskCache&) = delete;
    CFrameMaskCache& operator=(const CFrameMaskCache&) = delete;

    // Adds a use of frame's copy, taking a copy of mask first when there is
    // none. Answers 0 without a mask, or when the copy cannot be made (nothing
    // is cached then).
    BOOL Lock(int frame, const ZORImageUtility::CImageARGB* mask);
    // Drops a use; the copy goes at 0 uses. A frame not cached changes nothing.
    void Unlock(int frame);
    // The copy's pixels and layout; 0 (nothing written) when frame is not cached.
    BOOL Get(int frame, void** bits, u32* width, u32* height, u32* pitch);

    // Uses of frame's copy, 0 when it is not cached.
    int UseCount(int frame);
    int FrameCount();

private:
    CCritSec m_lock;
    std::map<int, ZORImageUtility::CImageARGB*> m_frames;
    std::map<ZORImageUtility::CImageARGB*, int> m_uses;
};
