/*
 * Draws floats from a repeating script if there is one, otherwise from the xorshift state, all
 * under one lock. Script leaves state_ alone, while Seed also drops the script; neither resets the
 * draw count.
 */
#include "HostRandom.h"

void HostRandom::Seed(u32 seed) {
    std::lock_guard<std::mutex> g(lock_);
    // Xorshift maps 0 to 0, so a zero state would repeat forever.
    state_ = seed == 0 ? 1u : seed;
    script_.clear();
    scriptPos_ = 0;
}

void HostRandom::Script(const std::vector<float>& values) {
    std::lock_guard<std::mutex> g(lock_);
    script_ = values;
    scriptPos_ = 0;
}

float HostRandom::Next() {
    std::lock_guard<std::mutex> g(lock_);
    ++draws_;
    if (!script_.empty()) {
        float v = script_[scriptPos_];
        scriptPos_ = (scriptPos_ + 1) % script_.size();
        return v;
    }
    u32 x = state_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state_ = x;
    // The top 24 bits fit a float exactly. From state 1 the next state is 270369, giving 1056 /
    // 2^24, about 0.000063.
    return float(x >> 8) * (1.0f / 16777216.0f);
}

u64 HostRandom::DrawCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return draws_;
}

void HostRandom::ResetDrawCount() {
    std::lock_guard<std::mutex> g(lock_);
    draws_ = 0;
}
