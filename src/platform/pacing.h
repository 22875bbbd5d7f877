// Frame pacing: 1000 ms shared out as 16, 17, 17 ms slots, 60 to the second.
#pragma once

#include <cstdint>

namespace platform {

class Pacer {
public:
    static constexpr int32_t kPeriod = 1000 / 60;              // ms
    static constexpr int32_t kRemainder = 1000 - kPeriod * 60; // ms per 60 frames

    void Start(int32_t now) {
        deadline_ = static_cast<uint32_t>(now);
        carry_ = 0;
    }

    // Advances the deadline by one slot and returns how long to sleep. A late
    // frame restarts the deadline from now: lost time is not made up. Clock
    // values are handled as unsigned, so the 32-bit clock may wrap underneath.
    int32_t NextWait(int32_t now) {
        deadline_ += kPeriod;
        carry_ += kRemainder;
        if (carry_ >= 60) {
            carry_ -= 60;
            deadline_ += 1;
        }
        const auto wait = static_cast<int32_t>(deadline_ - static_cast<uint32_t>(now));
        if (wait > 0) return wait;
        deadline_ = static_cast<uint32_t>(now);
        return 0;
    }

    int32_t Deadline() const { return static_cast<int32_t>(deadline_); }

private:
    uint32_t deadline_ = 0; // ms on the game clock
    int32_t carry_ = 0;
};

} // namespace platform
