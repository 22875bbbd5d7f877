// How the right stick's pointer feels, in frames: from rest to aiming at a
// point 300 pixels away, on the headless twin through the real mapping. A
// thumb is modelled, not measured: it moves the stick at most a quarter of its
// travel a frame, and each frame aims for the speed that would cover what is
// left in a few frames (its look-ahead: how far ahead a player steers), until
// the pointer is within a tolerance of the point and the stick back at rest.
//
//   pad_aim_bench [distance]    (default 300 pixels)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gamepad.h"
#include "headless.h"
#include "platform.h"

namespace {

namespace hl = platform::headless;
namespace gp = platform::gamepad;

constexpr int kPad = 1;
constexpr int kStartX = 100, kY = 300; // pixels
constexpr double kThumbStep = 0.25;    // of the stick's travel a frame, either way
constexpr int kFrameLimit = 600;       // frames

// The smallest deflection that gives at least `speed` pixels a frame.
double DeflectionFor(double speed) {
    if (speed <= 0) return 0;
    if (speed <= gp::kPointerSlowest) return gp::kDeadZone + 1e-6;
    const double u = std::sqrt(
        std::min(1.0, (speed - gp::kPointerSlowest) / (gp::kPointerFastest - gp::kPointerSlowest)));
    return gp::kDeadZone + u * (1 - gp::kDeadZone);
}

void Start() {
    hl::Reset();
    hl::PadPlugEvent(kPad);
    hl::MouseMoveEvent(kStartX, kY);
}

// Frames until the pointer rests within `tolerance` of the target, the stick
// let go; -1 when it never does.
int Aim(int distance, double lookahead, int tolerance, int* overshoot) {
    Start();
    const int target = kStartX + distance;
    double stick = 0;
    *overshoot = 0;
    for (int frame = 1; frame <= kFrameLimit; frame++) {
        const int left = target - platform::MouseX();
        const double want =
            std::abs(left) <= tolerance ? 0 : DeflectionFor(std::abs(left) / lookahead);
        const double signedWant = left < 0 ? -want : want;
        stick += std::clamp(signedWant - stick, -kThumbStep, kThumbStep);
        hl::PadAxisEvent(kPad, gp::kRightX, stick);
        platform::Present();
        *overshoot = std::max(*overshoot, platform::MouseX() - target);
        if (std::abs(target - platform::MouseX()) <= tolerance && stick == 0) return frame;
    }
    return -1;
}

// Frames at full tilt from the first until the pointer has come `distance`.
int FullTilt(int distance) {
    Start();
    hl::PadAxisEvent(kPad, gp::kRightX, 1);
    for (int frame = 1; frame <= kFrameLimit; frame++) {
        platform::Present();
        if (platform::MouseX() - kStartX >= distance) return frame;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const int distance = argc > 1 ? std::atoi(argv[1]) : 300;
    if (distance <= 0 || kStartX + distance >= 800) {
        std::fprintf(stderr, "usage: pad_aim_bench [distance, 1 to %d pixels]\n", 799 - kStartX);
        return 2;
    }
    std::printf("pointer speed (pixels a frame) by deflection:");
    for (double d : {0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0})
        std::printf(" %.1f: %.2f", d, gp::PointerSpeed(d));
    const double across = std::ceil(800 / gp::kPointerFastest);
    std::printf("\nthe 800-pixel frame at full tilt: %.0f frames (%.2f s at 60 a second)\n", across,
                across / 60);
    std::printf("%d pixels at full tilt from the first frame (no thumb, no stopping): %d frames\n",
                distance, FullTilt(distance));
    std::printf("%d pixels with the modelled thumb (a quarter of the travel a frame):\n", distance);
    std::printf("  look-ahead  tolerance  frames  seconds  overshoot\n");
    for (double lookahead : {4.0, 6.0, 8.0}) {
        for (int tolerance : {2, 8}) {
            int over = 0;
            const int frames = Aim(distance, lookahead, tolerance, &over);
            std::printf("  %4.0f frames  %3d px     %5d   %6.2f   %3d px\n", lookahead, tolerance,
                        frames, frames / 60.0, over);
        }
    }
    return 0;
}
