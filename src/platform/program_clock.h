// The clock of the real platforms (the window and its benchmark twin): time
// since program start. The headless twin keeps a fake clock instead.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Captured during static initialisation, so the clock runs from program start
// whatever calls it first, SDL or not.
inline std::chrono::steady_clock::time_point ProgramStart() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
}
inline const auto programStartTouch = ProgramStart();

// Whole milliseconds since program start, wrapping past 2^31 as the game clock does.
inline int32_t ProgramMillisecs() {
    const auto elapsed = std::chrono::steady_clock::now() - ProgramStart();
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

} // namespace platform
