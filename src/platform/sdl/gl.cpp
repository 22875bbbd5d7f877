// Fetches the GL entry points for the current context.
#include "gl.h"

namespace platform::gl {

Functions f;

const char* Load() {
#define VK_GL_LOAD(name, ...)                                                                      \
    f.name = reinterpret_cast<decltype(f.name)>(SDL_GL_GetProcAddress("gl" #name));                \
    if (!f.name) return "gl" #name;
    VK_GL_LEGACY_FUNCTIONS(VK_GL_LOAD)
    VK_GL_FUNCTIONS(VK_GL_LOAD)
#undef VK_GL_LOAD
    return nullptr;
}

} // namespace platform::gl
