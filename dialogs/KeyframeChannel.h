// One channel of a keyframe editor, as the opening dialog describes it.
#pragma once

#include <string>
#include <utility>

struct KeyframeChannel {
    // Takes the name's text; the caller's string is left empty.
    KeyframeChannel(std::string&& channelName, bool autoRangeOn, float lo, float hi)
        : name(std::move(channelName)), autoRange(autoRangeOn), min(lo), max(hi) {
        channelName.clear();
    }
    KeyframeChannel(const char* channelName, bool autoRangeOn, float lo, float hi)
        : name(channelName ? channelName : ""), autoRange(autoRangeOn), min(lo), max(hi) {}

    std::string name;
    bool autoRange;
    float min;
    float max;
};
