// The OpenGL 3.3 core functions the renderer uses, as a table of pointers
// fetched from the driver through SDL once the context exists. Nothing links
// against a GL library, so the Windows build needs no loader DLL of its own.
// In the browser the same calls are OpenGL ES 3.0 (WebGL 2), linked directly.
#pragma once

// SDL_opengl.h includes windows.h; system.h includes it first with its macros undone.
#include "system.h"

#include <SDL.h>

#include <string>
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <SDL_opengl.h>
#endif

namespace platform::gl {

// GL 1.0/1.1 entry points have no PFNGL...PROC typedefs in SDL's headers; their
// prototypes are declared there, so decltype gives the same pointer type
// (calling convention included) without referring to the symbol at link time.
#define VK_GL_LEGACY_FUNCTIONS(X)                                                                  \
    X(BindTexture)                                                                                 \
    X(BlendFunc)                                                                                   \
    X(Clear)                                                                                       \
    X(ClearColor)                                                                                  \
    X(DeleteTextures)                                                                              \
    X(Disable)                                                                                     \
    X(DrawArrays)                                                                                  \
    X(DrawElements)                                                                                \
    X(Enable)                                                                                      \
    X(Finish)                                                                                      \
    X(Flush)                                                                                       \
    X(GenTextures)                                                                                 \
    X(GetError)                                                                                    \
    X(GetIntegerv)                                                                                 \
    X(GetString)                                                                                   \
    X(PixelStorei)                                                                                 \
    X(ReadPixels)                                                                                  \
    X(Scissor)                                                                                     \
    X(TexImage2D)                                                                                  \
    X(TexParameteri)                                                                               \
    X(TexSubImage2D)                                                                               \
    X(Viewport)

#define VK_GL_FUNCTIONS(X)                                                                         \
    X(ActiveTexture, ACTIVETEXTURE)                                                                \
    X(AttachShader, ATTACHSHADER)                                                                  \
    X(BindBuffer, BINDBUFFER)                                                                      \
    X(BindFramebuffer, BINDFRAMEBUFFER)                                                            \
    X(BindSampler, BINDSAMPLER)                                                                    \
    X(BindVertexArray, BINDVERTEXARRAY)                                                            \
    X(BlitFramebuffer, BLITFRAMEBUFFER)                                                            \
    X(BufferData, BUFFERDATA)                                                                      \
    X(BufferSubData, BUFFERSUBDATA)                                                                \
    X(CheckFramebufferStatus, CHECKFRAMEBUFFERSTATUS)                                              \
    X(CompileShader, COMPILESHADER)                                                                \
    X(CreateProgram, CREATEPROGRAM)                                                                \
    X(CreateShader, CREATESHADER)                                                                  \
    X(DeleteBuffers, DELETEBUFFERS)                                                                \
    X(DeleteFramebuffers, DELETEFRAMEBUFFERS)                                                      \
    X(DeleteProgram, DELETEPROGRAM)                                                                \
    X(DeleteSamplers, DELETESAMPLERS)                                                              \
    X(DeleteShader, DELETESHADER)                                                                  \
    X(DeleteVertexArrays, DELETEVERTEXARRAYS)                                                      \
    X(EnableVertexAttribArray, ENABLEVERTEXATTRIBARRAY)                                            \
    X(FramebufferTexture2D, FRAMEBUFFERTEXTURE2D)                                                  \
    X(GenBuffers, GENBUFFERS)                                                                      \
    X(GenFramebuffers, GENFRAMEBUFFERS)                                                            \
    X(GenSamplers, GENSAMPLERS)                                                                    \
    X(GenVertexArrays, GENVERTEXARRAYS)                                                            \
    X(GetProgramInfoLog, GETPROGRAMINFOLOG)                                                        \
    X(GetProgramiv, GETPROGRAMIV)                                                                  \
    X(GetShaderInfoLog, GETSHADERINFOLOG)                                                          \
    X(GetShaderiv, GETSHADERIV)                                                                    \
    X(GetUniformLocation, GETUNIFORMLOCATION)                                                      \
    X(LinkProgram, LINKPROGRAM)                                                                    \
    X(SamplerParameteri, SAMPLERPARAMETERI)                                                        \
    X(ShaderSource, SHADERSOURCE)                                                                  \
    X(Uniform1f, UNIFORM1F)                                                                        \
    X(Uniform1i, UNIFORM1I)                                                                        \
    X(Uniform2f, UNIFORM2F)                                                                        \
    X(Uniform4f, UNIFORM4F)                                                                        \
    X(UseProgram, USEPROGRAM)                                                                      \
    X(VertexAttribIPointer, VERTEXATTRIBIPOINTER)                                                  \
    X(VertexAttribPointer, VERTEXATTRIBPOINTER)

struct Functions {
#define VK_GL_LEGACY_MEMBER(name) decltype(&::gl##name) name = nullptr;
#ifdef __EMSCRIPTEN__
#define VK_GL_MEMBER(name, upper) decltype(&::gl##name) name = nullptr;
#else
#define VK_GL_MEMBER(name, upper) PFNGL##upper##PROC name = nullptr;
#endif
    VK_GL_LEGACY_FUNCTIONS(VK_GL_LEGACY_MEMBER)
    VK_GL_FUNCTIONS(VK_GL_MEMBER)
#undef VK_GL_LEGACY_MEMBER
#undef VK_GL_MEMBER
};

// The table, filled by Load.
extern Functions f;

// Fetches every entry point for the current context. Returns the name of the
// first one the driver lacks, or null when all are there.
const char* Load();

// Whether the window's rows lie top first in memory, the other way up from an
// offscreen framebuffer's, as Mesa keeps them: a copy between the two is then
// a plain memory copy only when it turns the picture over. A page's canvas is
// an offscreen framebuffer itself.
#ifdef __EMSCRIPTEN__
constexpr bool kWindowRowsTopFirst = false;
#else
constexpr bool kWindowRowsTopFirst = true;
#endif

// What the shaders start with: GLSL 3.30 core, or GLSL ES 3.00 with the
// precision the atlas coordinates need (texel numbers up to 2048).
#ifdef __EMSCRIPTEN__
constexpr const char* kShaderHeader = "#version 300 es\n"
                                      "precision highp float;\n"
                                      "precision highp int;\n";
#else
constexpr const char* kShaderHeader = "#version 330 core\n";
#endif

// A shader from `source` after kShaderHeader, and a program of two; 0, with
// the driver's log in `error`, when it does not compile or link.
GLuint CompileShader(GLenum kind, const char* source, std::string& error);
GLuint LinkProgram(GLuint vertex, GLuint fragment, std::string& error);

// Whether the window's picture is cleared on the browser's terms after each
// frame: a page's canvas is, before the first draw or clear that comes after
// its frame was shown, so that a copy into it must come after a clear of its
// own, or be wiped by the draw that follows.
#ifdef __EMSCRIPTEN__
constexpr bool kWindowClearedBeforeFirstDraw = true;
#else
constexpr bool kWindowClearedBeforeFirstDraw = false;
#endif

// The order of the bytes that textures are given in. In the window's own B, G,
// R, A order with an unsized internal format, Mesa stores a texture as
// B8G8R8A8: copying one into the window is then a plain memory copy rather
// than a shader pass that swaps channels, and llvmpipe's fast path for
// rectangles samples only textures stored so. Other drivers choose as they
// like. WebGL 2 knows no BGRA, and a texture it cannot make would be lost
// silently.
#ifdef __EMSCRIPTEN__
constexpr bool kTexturesBgra = false;
constexpr GLenum kTextureOrder = GL_RGBA;
#else
constexpr bool kTexturesBgra = true;
constexpr GLenum kTextureOrder = GL_BGRA;
#endif

// A framebuffer drawn into instead of the window: an 8-bit RGBA colour texture
// of w x h, stored in kTextureOrder, and no depth buffer (nothing is drawn
// with one, and llvmpipe's fast path for rectangles wants none).
struct Offscreen {
    GLuint fbo = 0, colour = 0;
};
// Makes one and binds `rebind` again; false, with nothing left made, when the
// driver cannot.
bool MakeOffscreen(int w, int h, GLuint rebind, Offscreen& out);
void DeleteOffscreen(Offscreen& o);

} // namespace platform::gl
