// The game's arithmetic conventions: degrees, headings and truncation toward zero.
#pragma once

#include <cmath>
#include <cstdint>

constexpr double kPi = 3.14159265358979323846;

// Truncation toward zero, as every float-to-int conversion of the game does.
// Values beyond the 32-bit range saturate, and NaN gives 0, instead of being
// undefined behaviour.
inline int32_t TruncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline double SinDeg(double degrees) { return std::sin(degrees * kPi / 180.0); }
inline double CosDeg(double degrees) { return std::cos(degrees * kPi / 180.0); }

// Heading of the step (dx, dy): 0 points down the screen, 90 to the right, 180 up.
inline double HeadingDeg(double dx, double dy) { return std::atan2(dx, dy) * 180.0 / kPi; }
