// The scene benchmark's hooks for the game's own renderer.
#include "bench_hooks.h"
#include "testing.h"

namespace bench {

const char* RendererName() { return "game"; }
// SavePng in late_wave.cpp writes only a buffer of exactly 800 * 600 * 4 = 1920000 bytes.
std::vector<uint8_t> ReadFrame() { return platform::sdl::testing::ReadFramePixels(); }
int DrawCallsLastFrame() { return platform::sdl::testing::DrawCallsLastFlush(); }
void SetPaced(bool paced) { platform::sdl::testing::SetPaced(paced); }
double TouchControlsMs() { return platform::sdl::testing::TouchControlsMs(); }
int TouchControlsFrames() { return platform::sdl::testing::TouchControlsFrames(); }
// True says only that this renderer has the mode; on false, late_wave.cpp stops with exit code 2.
bool Fullscreen() {
    platform::sdl::testing::ToggleFullscreen();
    return true;
}

} // namespace bench
