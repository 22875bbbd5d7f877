// What the scene benchmark needs from the renderer it is linked with, besides
// platform.h: the frame read back, the pacing switch and a name for the table.
// One implementation per renderer (hooks_gl.cpp, sdl_renderer_platform.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

const char* RendererName();
std::vector<uint8_t> ReadFrame(); // 800x600 RGBA, top row first, of what is drawn so far
int DrawCallsLastFrame();         // GL draw calls of the last presented frame, -1 if unknown
void SetPaced(bool paced);        // false: Present skips the pacing sleep
bool Fullscreen();                // what F11 does; false where the renderer has no such mode
// Where touch controls are drawn: their drawing's time so far, and the frames that drew them.
double TouchControlsMs();
int TouchControlsFrames();

} // namespace bench
