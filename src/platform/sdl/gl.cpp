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

namespace {

GLuint Storage(GLenum format, int w, int h) {
    GLuint rb = 0;
    f.GenRenderbuffers(1, &rb);
    f.BindRenderbuffer(GL_RENDERBUFFER, rb);
    f.RenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    return rb;
}

} // namespace

bool MakeOffscreen(int w, int h, bool withDepth, GLuint rebind, Offscreen& out) {
    out.colour = Storage(GL_RGBA8, w, h);
    if (withDepth) out.depth = Storage(GL_DEPTH_COMPONENT24, w, h);
    f.GenFramebuffers(1, &out.fbo);
    f.BindFramebuffer(GL_FRAMEBUFFER, out.fbo);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, out.colour);
    if (withDepth)
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, out.depth);
    const bool ok = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    f.BindFramebuffer(GL_FRAMEBUFFER, rebind);
    if (!ok) DeleteOffscreen(out);
    return ok;
}

void DeleteOffscreen(Offscreen& o) {
    if (o.fbo) f.DeleteFramebuffers(1, &o.fbo);
    if (o.colour) f.DeleteRenderbuffers(1, &o.colour);
    if (o.depth) f.DeleteRenderbuffers(1, &o.depth);
    o = Offscreen{};
}

} // namespace platform::gl
