// Atlas pages, the streamed quad batch and the one shader that draws it all.
#include "renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace platform::sdl {
namespace {

using gl::f;

constexpr int kUnusable = -2; // gpuPage of a picture that can never be uploaded

// Pixels to clip space, and the cell rectangle passed on untouched.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
layout(location = 2) in uvec4 aRect;
layout(location = 3) in vec4 aColor;
layout(location = 4) in uint aMode;
uniform vec2 uToClip;
out vec2 vTex;
flat out uvec4 vRect;
flat out vec4 vColor;
flat out uint vMode;
void main() {
    gl_Position = vec4(aPos.x * uToClip.x - 1.0, 1.0 - aPos.y * uToClip.y, 0.0, 1.0);
    vTex = aTex;
    vRect = aRect;
    vColor = aColor;
    vMode = aMode;
}
)";

// Nearest pictures fetch their texel directly; filtered ones use the
// texture unit's bilinear filter with the coordinate held half a texel inside
// the cell, so no tap ever reaches a neighbouring cell of the strip or a
// neighbour on the atlas page. Both kinds thus share one texture.
constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D uAtlas;
in vec2 vTex;
flat in uvec4 vRect;
flat in vec4 vColor;
flat in uint vMode;
out vec4 fragColor;
void main() {
    vec4 texel;
    if (vMode == 2u) {
        texel = vec4(1.0);
    } else if (vMode == 0u) {
        ivec2 p = clamp(ivec2(floor(vTex)), ivec2(vRect.xy), ivec2(vRect.zw) - 1);
        texel = texelFetch(uAtlas, p, 0);
    } else {
        vec2 t = clamp(vTex, vec2(vRect.xy) + 0.5, vec2(vRect.zw) - 0.5);
        texel = texture(uAtlas, t / vec2(textureSize(uAtlas, 0)));
    }
    if (texel.a < 0.5) discard;
    fragColor = vec4(texel.rgb * vColor.rgb, 1.0);
}
)";

GLuint Compile(GLenum kind, const char* source, std::string& error) {
    GLuint shader = f.CreateShader(kind);
    f.ShaderSource(shader, 1, &source, nullptr);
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

} // namespace

bool ShelfPacker::Place(int w, int h, int& x, int& y) {
    if (w <= 0 || h <= 0 || w > side_ || h > side_) return false;
    Shelf* best = nullptr;
    for (Shelf& s : shelves_) {
        if (s.h < h || s.x + w > side_) continue;
        if (!best || s.h < best->h) best = &s;
    }
    if (!best) {
        if (top_ + h > side_) return false;
        shelves_.push_back({top_, h, 0});
        top_ += h;
        best = &shelves_.back();
    }
    x = best->x;
    y = best->y;
    best->x += w;
    return true;
}

bool Renderer::Init(int width, int height, std::string& error) {
    width_ = width;
    height_ = height;
    f.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    pageSide_ = std::min(kPageSide, maxTextureSize_);

    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (!vs) return false;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (!fs) {
        f.DeleteShader(vs);
        return false;
    }
    program_ = f.CreateProgram();
    f.AttachShader(program_, vs);
    f.AttachShader(program_, fs);
    f.LinkProgram(program_);
    f.DeleteShader(vs);
    f.DeleteShader(fs);
    GLint linked = 0;
    f.GetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        f.GetProgramInfoLog(program_, sizeof log, nullptr, log);
        error = std::string("shader program does not link: ") + log;
        return false;
    }
    f.UseProgram(program_);
    f.Uniform1i(f.GetUniformLocation(program_, "uAtlas"), 0);
    f.Uniform2f(f.GetUniformLocation(program_, "uToClip"), 2.0f / width, 2.0f / height);

    f.GenVertexArrays(1, &vao_);
    f.BindVertexArray(vao_);
    f.GenBuffers(1, &vbo_);
    f.GenBuffers(1, &ibo_);
    f.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    constexpr GLsizei stride = sizeof(Vertex);
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    f.EnableVertexAttribArray(0);
    f.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, x)));
    f.EnableVertexAttribArray(1);
    f.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, u)));
    f.EnableVertexAttribArray(2);
    f.VertexAttribIPointer(2, 4, GL_UNSIGNED_SHORT, stride, at(offsetof(Vertex, rect)));
    f.EnableVertexAttribArray(3);
    f.VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, color)));
    f.EnableVertexAttribArray(4);
    f.VertexAttribIPointer(4, 1, GL_UNSIGNED_BYTE, stride, at(offsetof(Vertex, mode)));

    // Opaque texels only: the alpha test is the discard in the shader.
    f.Disable(GL_BLEND);
    f.Disable(GL_DEPTH_TEST);
    f.Disable(GL_CULL_FACE); // a negative width or height turns the quad over
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);
    f.ClearColor(0, 0, 0, 1);

    if (GLenum e = f.GetError(); e != GL_NO_ERROR) {
        char text[64];
        std::snprintf(text, sizeof text, "GL error 0x%04x while setting up", e);
        error = text;
        return false;
    }
    return true;
}

void Renderer::Shutdown() {
    for (Texture& t : textures_) f.DeleteTextures(1, &t.id);
    textures_.clear();
    if (vbo_) f.DeleteBuffers(1, &vbo_);
    if (ibo_) f.DeleteBuffers(1, &ibo_);
    if (vao_) f.DeleteVertexArrays(1, &vao_);
    if (program_) f.DeleteProgram(program_);
    vbo_ = ibo_ = vao_ = program_ = 0;
    vertices_.clear();
    commands_.clear();
}

int Renderer::PageCount() const {
    return static_cast<int>(
        std::count_if(textures_.begin(), textures_.end(), [](const Texture& t) { return t.page; }));
}

int Renderer::NewTexture(int w, int h, bool page) {
    Texture t;
    t.w = w;
    t.h = h;
    t.page = page;
    t.packer = ShelfPacker(page ? w : 0);
    f.GenTextures(1, &t.id);
    f.BindTexture(GL_TEXTURE_2D, t.id);
    // Bilinear for filtered pictures; nearest ones fetch texels and ignore it.
    // No mipmaps: a single level keeps the texture complete.
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    textures_.push_back(t);
    return static_cast<int>(textures_.size()) - 1;
}

// Lazily, at the first draw: pictures may be loaded before the window opens.
bool Renderer::Upload(const ImageData& image) {
    if (image.gpuPage >= 0) return true;
    if (image.gpuPage == kUnusable) return false;
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0 || image.rgba.size() < static_cast<size_t>(w) * h * 4) {
        image.gpuPage = kUnusable;
        return false;
    }
    if (w > maxTextureSize_ || h > maxTextureSize_) {
        std::fprintf(stderr, "image %s: %dx%d is larger than the GPU's largest texture (%d)\n",
                     image.file.c_str(), w, h, maxTextureSize_);
        image.gpuPage = kUnusable;
        return false;
    }
    int index = -1, x = 0, y = 0;
    if (w > pageSide_ || h > pageSide_) {
        index = NewTexture(w, h, false);
    } else {
        for (size_t i = 0; i < textures_.size() && index < 0; i++)
            if (textures_[i].page && textures_[i].packer.Place(w, h, x, y))
                index = static_cast<int>(i);
        if (index < 0) {
            index = NewTexture(pageSide_, pageSide_, true);
            textures_[index].packer.Place(w, h, x, y);
        }
    }
    // Quads already batched for this page keep their texels: only new space is written.
    f.BindTexture(GL_TEXTURE_2D, textures_[index].id);
    f.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    image.gpuPage = index;
    image.gpuX = x;
    image.gpuY = y;
    return true;
}

void Renderer::Clear() {
    vertices_.clear();
    commands_.clear();
    f.Clear(GL_COLOR_BUFFER_BIT);
}

void Renderer::DrawCell(const ImageData& image, int frame, const Quad& quad, Rgb color) {
    if (frame < 0 || frame >= image.cellCount || image.cellW <= 0 || image.cellH <= 0) return;
    const int cx = image.CellX(frame), cy = image.CellY(frame);
    if (cx < 0 || cy < 0 || cx + image.cellW > image.width || cy + image.cellH > image.height)
        return;
    if (!Upload(image)) return;
    const Texture& t = textures_[image.gpuPage];
    const float x0 = static_cast<float>(image.gpuX + cx), y0 = static_cast<float>(image.gpuY + cy);
    const float x1 = x0 + image.cellW, y1 = y0 + image.cellH;
    const float u[4] = {x0, x1, x1, x0};
    const float v[4] = {y0, y0, y1, y1};
    const uint16_t rect[4] = {static_cast<uint16_t>(x0), static_cast<uint16_t>(y0),
                              static_cast<uint16_t>(x1), static_cast<uint16_t>(y1)};
    Push(t.id, quad, u, v, rect, color, image.filtered ? kBilinear : kNearest);
}

void Renderer::DrawFlat(const Quad& quad, Rgb color) {
    const float zero[4] = {};
    const uint16_t rect[4] = {};
    Push(0, quad, zero, zero, rect, color, kFlat);
}

void Renderer::Push(GLuint texture, const Quad& quad, const float (&u)[4], const float (&v)[4],
                    const uint16_t (&rect)[4], Rgb color, Mode mode) {
    // A flat quad fits any command; a textured one opens a new command only
    // when the texture differs from the one already in use.
    const int quads = static_cast<int>(vertices_.size() / 4);
    if (commands_.empty() ||
        (texture != 0 && commands_.back().texture != 0 && commands_.back().texture != texture))
        commands_.push_back({texture, quads, 0});
    else if (texture != 0)
        commands_.back().texture = texture;
    commands_.back().quadCount++;
    for (int i = 0; i < 4; i++) {
        Vertex vx{};
        vx.x = quad.x[i];
        vx.y = quad.y[i];
        vx.u = u[i];
        vx.v = v[i];
        std::copy(std::begin(rect), std::end(rect), vx.rect);
        vx.color[0] = color.r;
        vx.color[1] = color.g;
        vx.color[2] = color.b;
        vx.color[3] = 255;
        vx.mode = mode;
        vertices_.push_back(vx);
    }
}

void Renderer::EnsureIndices(int quads) {
    if (quads <= indexQuads_) return;
    int n = std::max(indexQuads_ * 2, 1024);
    while (n < quads) n *= 2;
    std::vector<GLuint> indices(static_cast<size_t>(n) * 6);
    for (int q = 0; q < n; q++) {
        const GLuint b = static_cast<GLuint>(q) * 4;
        const GLuint quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        std::copy(quad, quad + 6, indices.begin() + static_cast<ptrdiff_t>(q) * 6);
    }
    f.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
    indexQuads_ = n;
}

void Renderer::Flush() {
    if (commands_.empty()) return;
    f.UseProgram(program_);
    f.BindVertexArray(vao_);
    f.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    const size_t bytes = vertices_.size() * sizeof(Vertex);
    if (bytes > vboBytes_) vboBytes_ = std::max(bytes, vboBytes_ * 2);
    // Orphaning: the driver gives fresh storage instead of waiting for the GPU
    // to finish reading the previous frame's vertices.
    f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboBytes_), nullptr, GL_STREAM_DRAW);
    f.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
    EnsureIndices(static_cast<int>(vertices_.size() / 4));
    f.ActiveTexture(GL_TEXTURE0);
    int calls = 0;
    for (const Command& c : commands_) {
        f.BindTexture(GL_TEXTURE_2D, c.texture);
        const size_t offset = static_cast<size_t>(c.firstQuad) * 6 * sizeof(GLuint);
        f.DrawElements(GL_TRIANGLES, c.quadCount * 6, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(offset));
        calls++;
    }
    lastDrawCalls_ = calls;
    vertices_.clear();
    commands_.clear();
}

std::vector<uint8_t> Renderer::ReadPixels() {
    Flush();
    const size_t row = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> bottomUp(row * height_), topDown(row * height_);
    f.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < height_; y++)
        std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(row * (height_ - 1 - y)), row,
                    topDown.begin() + static_cast<ptrdiff_t>(row * y));
    return topDown;
}

} // namespace platform::sdl
