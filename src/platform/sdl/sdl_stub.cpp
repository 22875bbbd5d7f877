// Placeholder until the SDL/OpenGL layer lands.
#include <cstdio>
#include <cstdlib>

#include "../platform.h"

namespace platform {
// Prints a message to stderr and exits with status 1 when a window is asked for; the drawing calls
// do nothing and the clock stays at 0.
void OpenWindow(int, int) {
    std::fprintf(stderr, "vorrantekalmire: no window layer yet\n");
    std::exit(1);
}
void ClearFrame() {}
void Present() {}
void EndProgram() { std::exit(0); }
void DrawImage(const ImagePtr&, float, float, int) {}
void DrawRect(float, float, float, float) {}
void DrawText(const std::string&, float, float) {}
int32_t Millisecs() { return 0; }
} // namespace platform
