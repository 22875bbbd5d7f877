// Fetches the GL entry points for the current context.
#include "gl.h"

namespace platform::gl {

// Keeps one table of GL entry points, through which the helpers below build shaders, programs and
// offscreen framebuffers. Load must have returned null before they run, since they call through
// the table without testing a pointer. A compile, link or framebuffer that fails is deleted before
// the helper returns, so the caller has nothing to free then.
Functions f;

const char* Load() {
#ifdef __EMSCRIPTEN__
    // WebGL 2 has every one of them; the table keeps one way of calling.
#define VK_GL_LOAD(name, ...) f.name = &::gl##name;
#else
// The return leaves Load itself at the first missing name, so the entries after it are not
// fetched.
#define VK_GL_LOAD(name, ...)                                                                      \
    f.name = reinterpret_cast<decltype(f.name)>(SDL_GL_GetProcAddress("gl" #name));                \
    if (!f.name) return "gl" #name;
#endif
    VK_GL_LEGACY_FUNCTIONS(VK_GL_LOAD)
    VK_GL_FUNCTIONS(VK_GL_LOAD)
#undef VK_GL_LOAD
    return nullptr;
}

GLuint CompileShader(GLenum kind, const char* source, std::string& error) {
    GLuint shader = f.CreateShader(kind);
    // GL joins the strings in order; the header goes first because a #version line must come
    // before any other code.
    const char* parts[2] = {kShaderHeader, source};
    f.ShaderSource(shader, 2, parts, nullptr);
    f.CompileShader(shader);
    GLint ok = 0;
    f.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        f.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        f.DeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram(GLuint vertex, GLuint fragment, std::string& error) {
    GLuint program = f.CreateProgram();
    f.AttachShader(program, vertex);
    f.AttachShader(program, fragment);
    f.LinkProgram(program);
    GLint linked = 0;
    f.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        f.GetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("shader program does not link: ") + log;
        f.DeleteProgram(program);
        return 0;
    }
    // The two shaders stay attached and are not deleted here; they remain the caller's.
    return program;
}

bool MakeOffscreen(int w, int h, GLuint rebind, Offscreen& out) {
    // A texture rather than a renderbuffer, which Mesa would store as R8G8B8A8.
    f.GenTextures(1, &out.colour);
    f.BindTexture(GL_TEXTURE_2D, out.colour);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, kTextureOrder, GL_UNSIGNED_BYTE, nullptr);
    // Leaves the active unit with no 2D texture; an earlier binding there is not brought back.
    f.BindTexture(GL_TEXTURE_2D, 0);
    f.GenFramebuffers(1, &out.fbo);
    f.BindFramebuffer(GL_FRAMEBUFFER, out.fbo);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out.colour, 0);
    const bool ok = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    f.BindFramebuffer(GL_FRAMEBUFFER, rebind);
    // Comes after the rebind, since deleting a framebuffer that is still bound would drop the
    // binding to 0.
    if (!ok) DeleteOffscreen(out);
    return ok;
}

void DeleteOffscreen(Offscreen& o) {
    if (o.fbo) f.DeleteFramebuffers(1, &o.fbo);
    if (o.colour) f.DeleteTextures(1, &o.colour);
    // Zeroed names make a second call do nothing.
    o = Offscreen{};
}

} // namespace platform::gl
