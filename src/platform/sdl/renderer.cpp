// Atlas pages, the streamed quad batch, its programs, and the copy of the
// arena that stands in for it while it does not change.
#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "../font.h"

namespace platform::sdl {
namespace {

using gl::f;

constexpr int kUnusable = -2; // gpuPage of a picture that can never be uploaded

// Where a quad's corner lies against the pixel centres, as llvmpipe draws it:
// it snaps every corner to the nearest 256th of a pixel, so a corner within
// half a 256th of the middle between two pixel centres lands on a centre, and
// the fill rule then takes the centre in on a quad's left and bottom edges and
// leaves it out on its right and top ones. Farther off the middle, every pixel
// centre lies beyond doubt inside one texel, and the same texel whichever
// program draws it. The margins hold the rounding of the corner on its way to
// the grid, and of the texture coordinate at a centre (seen at 6 and
// 12 100000ths of a pixel), with room to spare: within them, only the
// programs of the alpha test draw the picture.
constexpr double kHalfStep = 1.0 / 512;     // pixels: half the grid's step
constexpr double kSnapMargin = 1.0 / 4096;  // pixels, either side of kHalfStep
constexpr double kTexelMargin = 1.0 / 2048; // pixels, either side of the middle

// Pixels to clip space, and the cell rectangle passed on untouched. Each
// source follows the header of the GL it runs on (gl.h).
constexpr const char* kVertexShader = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
layout(location = 2) in uvec4 aRect;
layout(location = 3) in vec4 aColor;
uniform vec2 uToClip;
uniform float uFlipY; // -1 into the arena's copy, which lies the window's way up
uniform vec2 uInvPage; // the plain program's: one over the page's size in texels
out vec2 vTex;
out vec2 vPage;
flat out uvec4 vRect;
flat out vec4 vColor;
void main() {
    gl_Position = vec4(aPos.x * uToClip.x - 1.0, uFlipY * (1.0 - aPos.y * uToClip.y), 0.0, 1.0);
    vTex = aTex;
    vPage = aTex * uInvPage;
    vRect = aRect;
    vColor = aColor;
}
)";

// The plain program is what llvmpipe copies onto the frame as rectangles on
// its fastest path, a span at a time: the texel under the pixel from a nearest
// sampler, blended rather than discarded, and nothing more (that path gets a
// texel times a colour wrong, so colours are baked into the texels: see
// DrawFlat and DrawLine). Its pictures' alphas are 0 or 1 only, so the blend
// keeps the pixel below or puts down the texel, as the alpha test would; and
// it takes only quads whose pixel centres lie beyond doubt inside one texel
// (see DrawCell), where its choice of texel is the nearest program's.
constexpr const char* kPlainShader = R"(uniform sampler2D uAtlas;
in vec2 vPage;
out vec4 fragColor;
void main() { fragColor = texture(uAtlas, vPage); }
)";

// A program for each other kind of quad, so that no pixel pays for what it
// does not use (a software rasteriser runs both sides of a branch). Those that
// sample end alike: texels with alpha below one half are dropped, the rest
// drawn opaque under the colour (alpha 1, which the blend puts down as it is).
//
// The nearest program fetches the texel under the pixel, held inside the cell.
constexpr const char* kNearestShader = R"(uniform sampler2D uAtlas;
in vec2 vTex;
flat in uvec4 vRect;
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    ivec2 p = ivec2(clamp(floor(vTex), vec2(vRect.xy), vec2(vRect.zw) - 1.0));
    vec4 texel = texelFetch(uAtlas, p, 0);
    if (texel.a < 0.5) discard;
    fragColor = vec4(texel.rgb * vColor.rgb, 1.0);
}
)";

// A run of equal cells merged into one quad (the floor, the walls) repeats
// the cell.
constexpr const char* kTiledShader = R"(uniform sampler2D uAtlas;
in vec2 vTex;
flat in uvec4 vRect;
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    vec2 lo = vec2(vRect.xy), size = vec2(vRect.zw) - lo;
    vec2 c = floor(vTex);
    vec4 texel = texelFetch(uAtlas, ivec2(c - size * floor((c - lo) / size)), 0);
    if (texel.a < 0.5) discard;
    fragColor = vec4(texel.rgb * vColor.rgb, 1.0);
}
)";

// A rectangle of one colour samples nothing and drops nothing.
constexpr const char* kFlatShader = R"(flat in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, 1.0); }
)";

// The filtered program uses the texture unit's bilinear filter with the
// coordinate held half a texel inside the cell, so no tap ever reaches a
// neighbouring cell of the strip or a neighbour on the atlas page.
constexpr const char* kFilteredShader = R"(uniform sampler2D uAtlas;
uniform vec2 uPageSize; // texels
in vec2 vTex;
flat in uvec4 vRect;
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    vec2 t = clamp(vTex, vec2(vRect.xy) + 0.5, vec2(vRect.zw) - 0.5);
    vec4 texel = texture(uAtlas, t / uPageSize);
    if (texel.a < 0.5) discard;
    fragColor = vec4(texel.rgb * vColor.rgb, 1.0);
}
)";

// A corner's place against the pixel centres (see kHalfStep).
Snap SnapOf(float v) {
    const double d = std::abs(v - std::floor(v) - 0.5);
    if (d >= kHalfStep + kSnapMargin) return Snap::kBeyondDoubt;
    if (d > kHalfStep - kSnapMargin || d < kTexelMargin) return Snap::kInDoubt;
    return Snap::kOnCentre;
}

// Whether a quad's corner at `v` puts every pixel centre beyond doubt inside
// one texel (see kHalfStep).
bool BeyondDoubt(float v) { return SnapOf(v) == Snap::kBeyondDoubt; }

// Whether a quad's pixels can be counted in ints, far beyond any frame.
bool OnPixelGrid(const Quad& q) {
    constexpr float kFar = 1 << 20; // pixels
    for (int i = 0; i < 4; i++)
        if (!(std::abs(q.x[i]) < kFar && std::abs(q.y[i]) < kFar)) return false;
    return true;
}

// The pixel whose centre is the first past an edge at `v` that lies beyond
// doubt (see BeyondDoubt): the one the edge rounds to.
int RoundToPixel(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

constexpr int kReservedRows = 1; // a page's last row: its palette (see DrawFlat)

// Folds `v` into `h`, in order: the same values in another order give another hash.
uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
    return h * 0xbf58476d1ce4e5b9u;
}

constexpr uint64_t kClearedBlock = 0x436c656172656421u; // a block just cleared to black

// The rounded product of a texel's component and a colour's, as the shaders
// of the alpha test draw it.
uint8_t Tint(uint8_t t, uint8_t c) { return static_cast<uint8_t>((2 * t * c + 255) / 510); }

} // namespace

bool ShelfPacker::Place(int w, int h, int& x, int& y) {
    if (w <= 0 || h <= 0 || w > w_ || h > h_) return false;
    Shelf* best = nullptr;
    for (Shelf& s : shelves_) {
        if (s.h < h || s.x + w > w_) continue;
        if (!best || s.h < best->h) best = &s;
    }
    if (!best) {
        if (top_ + h > h_) return false;
        shelves_.push_back({top_, h, 0});
        top_ += h;
        best = &shelves_.back();
    }
    x = best->x;
    y = best->y;
    best->x += w;
    return true;
}

bool ShelfPacker::GiveUpBottom(int rows) {
    if (rows > h_ - top_) return false;
    h_ -= rows;
    return true;
}

GLuint Renderer::Link(GLuint vs, const char* fragment, std::string& error) {
    GLuint fs = gl::CompileShader(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) return 0;
    GLuint program = gl::LinkProgram(vs, fs, error);
    f.DeleteShader(fs);
    if (!program) return 0;
    f.UseProgram(program);
    f.Uniform1i(f.GetUniformLocation(program, "uAtlas"), 0);
    f.Uniform2f(f.GetUniformLocation(program, "uToClip"), 2.0f / width_, 2.0f / height_);
    return program;
}

bool Renderer::Init(int width, int height, std::string& error) {
    width_ = width;
    height_ = height;
    f.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    pageSide_ = std::min(kPageSide, maxTextureSize_);
    coverage_.assign(static_cast<size_t>(CoverageW() * CoverageH()), 0);
    content_.cols = (width + FrameContent::kBlock - 1) / FrameContent::kBlock;
    content_.rows = (height + FrameContent::kBlock - 1) / FrameContent::kBlock;
    ForgetContent();

    GLuint vs = gl::CompileShader(GL_VERTEX_SHADER, kVertexShader, error);
    if (!vs) return false;
    const char* fragments[kPrograms] = {kPlainShader, kNearestShader, kTiledShader, kFlatShader,
                                        kFilteredShader};
    bool linked = true;
    for (int p = 0; p < kPrograms && linked; p++)
        linked = (programs_[p] = Link(vs, fragments[p], error)) != 0;
    f.DeleteShader(vs);
    if (!linked) return false;
    pageSizeAt_ = f.GetUniformLocation(programs_[kFilteredProgram], "uPageSize");
    invPageAt_ = f.GetUniformLocation(programs_[kPlainProgram], "uInvPage");
    for (int p = 0; p < kPrograms; p++) flipAt_[p] = f.GetUniformLocation(programs_[p], "uFlipY");
    SetPass(1.0f);

    // The pages filter bilinearly for the filtered program; the plain one
    // samples them through this.
    f.GenSamplers(1, &nearest_);
    f.SamplerParameteri(nearest_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.SamplerParameteri(nearest_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.SamplerParameteri(nearest_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.SamplerParameteri(nearest_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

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

    // Enabled while the batch is drawn (Flush): every program puts down opaque
    // pixels or none, as the blend does with alphas of 0 and 1.
    f.Disable(GL_BLEND);
    f.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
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
    if (nearest_) f.DeleteSamplers(1, &nearest_);
    nearest_ = 0;
    gl::DeleteOffscreen(cache_);
    cacheValid_ = false;
    for (GLuint& p : programs_) {
        if (p) f.DeleteProgram(p);
        p = 0;
    }
    vbo_ = ibo_ = vao_ = 0;
    vertices_.clear();
    keys_.clear();
    mergeable_.clear();
    ForgetLines(); // their places on the pages are gone with the pages
    ForgetRuns();
}

void Renderer::ReleaseAll() {
    textures_.clear();
    nearest_ = 0;
    context_++; // every picture's place on the GPU is now out of date
    cache_ = gl::Offscreen{};
    cacheValid_ = cacheBroken_ = false;
    for (GLuint& p : programs_) p = 0;
    vao_ = vbo_ = ibo_ = 0;
    vboBytes_ = 0;
    vertices_.clear();
    keys_.clear();
    mergeable_.clear();
    ResetCoverage();
    ForgetLines();
    ForgetRuns();
    ForgetContent(); // textures' names may come back with other pictures
}

bool Renderer::Recreate(std::string& error) {
    ReleaseAll();
    return Init(width_, height_, error);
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
    if (page) t.packer.GiveUpBottom(kReservedRows);
    f.GenTextures(1, &t.id);
    f.BindTexture(GL_TEXTURE_2D, t.id);
    // Bilinear for filtered pictures; nearest ones fetch texels and ignore it.
    // No mipmaps: a single level keeps the texture complete.
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, gl::kTextureOrder, GL_UNSIGNED_BYTE, nullptr);
    textures_.push_back(t);
    return static_cast<int>(textures_.size()) - 1;
}

// Lazily, at the first draw: pictures may be loaded before the window opens.
bool Renderer::Upload(const ImageData& image) {
    if (image.gpuPage >= 0 && image.gpuContext == context_) return true;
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
    Store(image, index, x, y);
    return true;
}

void Renderer::Store(const ImageData& image, int index, int x, int y) {
    // Quads already batched for this page keep their texels: only new space is written.
    const size_t bytes = static_cast<size_t>(image.width) * image.height * 4;
    const uint8_t* texels = image.rgba.data();
    if (gl::kTexturesBgra) {
        scratch_.assign(texels, texels + bytes);
        for (size_t i = 0; i < bytes; i += 4) std::swap(scratch_[i], scratch_[i + 2]);
        texels = scratch_.data();
    }
    f.BindTexture(GL_TEXTURE_2D, textures_[index].id);
    f.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, image.width, image.height, gl::kTextureOrder,
                    GL_UNSIGNED_BYTE, texels);
    image.gpuPage = index;
    image.gpuContext = context_;
    image.gpuX = x;
    image.gpuY = y;
    image.gpuOpaque = image.gpuBinary = true;
    for (size_t i = 3; i < bytes; i += 4) {
        const uint8_t a = image.rgba[i];
        image.gpuOpaque = image.gpuOpaque && a >= 128;
        image.gpuBinary = image.gpuBinary && (a == 0 || a == 255);
    }
    image.gpuLit.assign(static_cast<size_t>(std::max(image.cellCount, 0)) * 4, 0);
    for (int cell = 0; cell < image.cellCount; cell++) {
        const int cx = image.CellX(cell), cy = image.CellY(cell);
        if (cx < 0 || cy < 0 || cx + image.cellW > image.width || cy + image.cellH > image.height)
            continue; // never drawn (see DrawCell)
        int x0 = image.cellW, y0 = image.cellH, x1 = 0, y1 = 0;
        for (int ly = 0; ly < image.cellH; ly++) {
            const uint8_t* row = &image.rgba[(static_cast<size_t>(cy + ly) * image.width + cx) * 4];
            for (int lx = 0; lx < image.cellW; lx++)
                if (row[lx * 4 + 3] != 0) {
                    x0 = std::min(x0, lx);
                    x1 = std::max(x1, lx + 1);
                    y0 = std::min(y0, ly);
                    y1 = std::max(y1, ly + 1);
                }
        }
        if (x0 >= x1) continue;
        uint16_t* lit = &image.gpuLit[static_cast<size_t>(cell) * 4];
        lit[0] = static_cast<uint16_t>(x0);
        lit[1] = static_cast<uint16_t>(y0);
        lit[2] = static_cast<uint16_t>(x1);
        lit[3] = static_cast<uint16_t>(y1);
    }
}

bool Renderer::UploadLine(const ImageData& line) {
    if (line.gpuPage >= 0 && line.gpuContext == context_) return true;
    if (linePage_ == -1) {
        // The font goes where it went without lines, and the rows below its
        // page's shelves become the lines'.
        linePage_ = -2;
        const ImageData& font = *font::FontImage();
        if (Upload(font) && textures_[font.gpuPage].page &&
            textures_[font.gpuPage].packer.GiveUpBottom(kLineRows)) {
            linePage_ = font.gpuPage;
            Texture& page = textures_[static_cast<size_t>(linePage_)];
            lineTop_ = page.packer.Height(); // the rows just given up
            linePacker_ = ShelfPacker(page.w, kLineRows);
        }
    }
    int x = 0, y = 0;
    if (linePage_ < 0 || !linePacker_.Place(line.width, line.height, x, y)) return false;
    Store(line, linePage_, x, lineTop_ + y);
    return true;
}

void Renderer::ForgetLines() {
    lines_.clear();
    linePage_ = -1;
    linePacker_ = ShelfPacker(0);
    linesFull_ = false;
}

void Renderer::SetTarget(GLuint framebuffer, int w, int h) {
    if (framebuffer != target_ || w != drawableW_ || h != drawableH_) {
        // The arena's copy lies the other way up for the window (see CopyCacheToTarget).
        cacheValid_ = false;
        ForgetContent();
    }
    target_ = framebuffer;
    drawableW_ = w;
    drawableH_ = h;
}

void Renderer::Clear() {
    run_.clear();
    vertices_.clear();
    mergeable_.clear();
    keys_.clear();
    // Done at the flush, and only if the frame's first quads leave a pixel open.
    clearPending_ = true;
    ResetCoverage();
}

void Renderer::ResetCoverage() {
    std::fill(coverage_.begin(), coverage_.end(), 0);
    coveredBlocks_ = 0;
    prefixQuads_ = -1;
}

void Renderer::Cover(const Quad& quad) {
    const int x0 = static_cast<int>(quad.x[0]), y0 = static_cast<int>(quad.y[0]);
    const int x1 = static_cast<int>(quad.x[2]), y1 = static_cast<int>(quad.y[2]);
    // Blocks wholly inside the quad and the target.
    const int bx0 = std::max(0, (x0 + kBlock - 1) / kBlock),
              by0 = std::max(0, (y0 + kBlock - 1) / kBlock);
    const int bx1 = std::min(CoverageW(), x1 / kBlock), by1 = std::min(CoverageH(), y1 / kBlock);
    for (int by = by0; by < by1; by++)
        for (int bx = bx0; bx < bx1; bx++) {
            uint8_t& c = coverage_[static_cast<size_t>(by * CoverageW() + bx)];
            coveredBlocks_ += c == 0;
            c = 1;
        }
    // The quads up to here make a frame of their own, whatever lay below.
    if (prefixQuads_ < 0 && coveredBlocks_ == CoverageW() * CoverageH())
        prefixQuads_ = static_cast<int>(vertices_.size() / 4);
}

bool Renderer::CoversCell(const Quad& q, int w, int h) {
    // Upright, unscaled, unmirrored, with its corner on a whole pixel.
    return q.x[0] == std::floor(q.x[0]) && q.y[0] == std::floor(q.y[0]) && q.x[1] == q.x[0] + w &&
           q.x[2] == q.x[1] && q.x[3] == q.x[0] && q.y[1] == q.y[0] && q.y[2] == q.y[0] + h &&
           q.y[3] == q.y[2];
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
    // On whole pixels, unscaled and upright, every pixel centre meets a texel
    // centre, where the bilinear filter gives exactly the nearest texel: such
    // quads (the floor, most of every frame) take a nearest program.
    const bool aligned = CoversCell(quad, image.cellW, image.cellH);
    Program program = image.filtered && !aligned ? kFilteredProgram : kNearestProgram;
    // Shifted by a fraction of a pixel, unscaled and upright, with the texel
    // under every pixel centre known (the creatures and their names).
    Snap sx = Snap::kBeyondDoubt, sy = Snap::kBeyondDoubt; // on whole pixels, when aligned
    bool shifted = false;
    if (!aligned && !image.filtered && quad.x[1] == quad.x[0] + image.cellW &&
        quad.x[2] == quad.x[1] && quad.x[3] == quad.x[0] && quad.y[1] == quad.y[0] &&
        quad.y[2] == quad.y[0] + image.cellH && quad.y[3] == quad.y[2]) {
        sx = SnapOf(quad.x[0]);
        sy = SnapOf(quad.y[0]);
        // On a centre, the picture is drawn as the pieces of it that the
        // rasteriser puts on whole pixels, which an opaque one is not cut into.
        const bool onCentre = sx == Snap::kOnCentre || sy == Snap::kOnCentre;
        shifted = sx != Snap::kInDoubt && sy != Snap::kInDoubt &&
                  (!onCentre || (OnPixelGrid(quad) && !image.gpuOpaque));
    }
    // A colour is baked into the texels of a picture of its own (see
    // DrawComposite); an opaque picture keeps the program that multiplies.
    if ((aligned || shifted) && image.gpuBinary && plainUsed_ &&
        (color.White() || !image.gpuOpaque)) {
        program = kPlainProgram;
        const uint16_t* lit = &image.gpuLit[static_cast<size_t>(frame) * 4];
        if (lit[0] == lit[2]) return;
        // Opaque pictures are whole, and the arena's, which covers the frame (see Cover).
        if (!image.gpuOpaque) {
            DrawPlainPart(image, frame, lit, quad, aligned, color, sx, sy);
            return;
        }
    }
    Push(t.id, quad, u, v, rect, color, program, aligned);
    if (aligned && prefixQuads_ < 0 && image.gpuOpaque) Cover(quad);
}

namespace {

// Along one axis of a cell: its texels [from, to) on the pixels from `pixel`
// on; `snapped`: the quad's edges on whole pixels, else at the corner's own
// fraction.
struct Span {
    int from, to, pixel;
    bool snapped;
};

// The spans that a corner at `v`, in the place `snap` (not in doubt), gives a cell of
// `n` texels along x, or along y (`down`), cut to its lit texels [lo, hi).
// Snapped onto a centre, the fill rule takes that pixel in at a left edge and
// leaves it out at a top one, and the texel under each centre lies a hair to
// one side of a texel's edge. On one side of the middle the picture then lies
// as it would a 256th farther off; on the other the alpha test's programs,
// which hold each pixel to the cell, draw its first texels twice and leave its
// last ones out (x), or leave its first ones out and draw its last ones twice (y).
int SpansOf(float v, Snap snap, bool down, int n, int lo, int hi, Span (&out)[2]) {
    if (snap == Snap::kBeyondDoubt) {
        out[0] = {lo, hi, RoundToPixel(v + static_cast<float>(lo)), false};
        return 1;
    }
    const int k = static_cast<int>(std::floor(v));
    const bool pastMiddle = v - static_cast<float>(k) > 0.5f;
    Span whole[2];
    int count = 1;
    if (!down) {
        whole[0] = {0, n, k, true};
        if (pastMiddle) {
            whole[0] = {0, 1, k, true};
            whole[1] = {0, n - 1, k + 1, true};
            count = 2;
        }
    } else {
        whole[0] = {0, n, k + 1, true};
        if (!pastMiddle) {
            whole[0] = {1, n, k + 1, true};
            whole[1] = {n - 1, n, k + n, true};
            count = 2;
        }
    }
    int spans = 0;
    for (int i = 0; i < count; i++) {
        const int from = std::max(whole[i].from, lo), to = std::min(whole[i].to, hi);
        if (from < to) out[spans++] = {from, to, whole[i].pixel + from - whole[i].from, true};
    }
    return spans;
}

} // namespace

void Renderer::DrawPlainPart(const ImageData& image, int frame, const uint16_t* lit,
                             const Quad& quad, bool aligned, Rgb tint, Snap sx, Snap sy) {
    // Upright and unscaled, texels fall on pixels one for one, and the blend
    // keeps every pixel under a transparent texel as it was: the quad shrinks
    // to the cell's lit texels, by whole texels, which leaves its corners'
    // fractions and so every pixel's texel as they were. A software rasteriser
    // blends only what is left.
    const int cx = image.CellX(frame), cy = image.CellY(frame);
    Part part;
    part.aligned = aligned;
    part.page = image.gpuPage;
    part.tint = tint;
    part.stride = image.width;
    auto texelsAt = [&](int tx, int ty, int w, int h) {
        const float u0 = static_cast<float>(image.gpuX + cx + tx),
                    v0 = static_cast<float>(image.gpuY + cy + ty);
        const float u[4] = {u0, u0 + w, u0 + w, u0}, v[4] = {v0, v0, v0 + h, v0 + h};
        std::copy(std::begin(u), std::end(u), part.qu);
        std::copy(std::begin(v), std::end(v), part.qv);
        part.rect[0] = static_cast<uint16_t>(u0);
        part.rect[1] = static_cast<uint16_t>(v0);
        part.rect[2] = static_cast<uint16_t>(u0 + w);
        part.rect[3] = static_cast<uint16_t>(v0 + h);
        part.texels = &image.rgba[(static_cast<size_t>(cy + ty) * image.width + cx + tx) * 4];
    };
    if (!OnPixelGrid(quad)) {
        const float l = lit[0], t = lit[1], r = lit[2], b = lit[3];
        part.quad = {{quad.x[0] + l, quad.x[0] + r, quad.x[0] + r, quad.x[0] + l},
                     {quad.y[0] + t, quad.y[0] + t, quad.y[0] + b, quad.y[0] + b}};
        texelsAt(lit[0], lit[1], lit[2] - lit[0], lit[3] - lit[1]);
        PushPart(part);
        return;
    }
    Span xs[2], ys[2];
    const int nx = SpansOf(quad.x[0], sx, false, image.cellW, lit[0], lit[2], xs);
    const int ny = SpansOf(quad.y[0], sy, true, image.cellH, lit[1], lit[3], ys);
    auto edge = [](const Span& s, float corner, int texel) {
        return s.snapped ? static_cast<float>(s.pixel + texel - s.from)
                         : corner + static_cast<float>(texel);
    };
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            const Span &sx = xs[i], &sy = ys[j];
            const float l = edge(sx, quad.x[0], sx.from), r = edge(sx, quad.x[0], sx.to);
            const float t = edge(sy, quad.y[0], sy.from), b = edge(sy, quad.y[0], sy.to);
            part.quad = {{l, r, r, l}, {t, t, b, b}};
            texelsAt(sx.from, sy.from, sx.to - sx.from, sy.to - sy.from);
            part.x0 = sx.pixel;
            part.y0 = sy.pixel;
            part.x1 = part.x0 + sx.to - sx.from;
            part.y1 = part.y0 + sy.to - sy.from;
            AddPart(part);
        }
}

int Renderer::PalettePage() {
    // The page of the quad before, so that the run goes on; else the first.
    if (!keys_.empty())
        for (size_t i = 0; i < textures_.size(); i++)
            if (textures_[i].page && textures_[i].id == keys_.back().texture)
                return static_cast<int>(i);
    for (size_t i = 0; i < textures_.size(); i++)
        if (textures_[i].page) return static_cast<int>(i);
    if (pageSide_ < 1) return -1;
    return NewTexture(pageSide_, pageSide_, true); // where the first picture will go
}

void Renderer::DrawFlat(const Quad& quad, Rgb color) {
    // One colour is a texel of that colour in a page's palette, its last row,
    // with the plain program: in the run of the pictures drawn around it.
    if (const int page = PalettePage(); page >= 0) {
        Texture& t = textures_[static_cast<size_t>(page)];
        const uint32_t key = color.Packed();
        auto it = t.palette.find(key);
        if (it == t.palette.end() && static_cast<int>(t.palette.size()) < t.w) {
            const int x = static_cast<int>(t.palette.size());
            // Quads already batched keep their texels: only a new one is written.
            const uint8_t rgba[4] = {color.r, color.g, color.b, 255};
            const uint8_t bgra[4] = {color.b, color.g, color.r, 255};
            f.BindTexture(GL_TEXTURE_2D, t.id);
            f.TexSubImage2D(GL_TEXTURE_2D, 0, x, t.h - 1, 1, 1, gl::kTextureOrder, GL_UNSIGNED_BYTE,
                            gl::kTexturesBgra ? bgra : rgba);
            it = t.palette.emplace(key, x).first;
        }
        if (it != t.palette.end()) {
            const float cu = static_cast<float>(it->second) + 0.5f,
                        cv = static_cast<float>(t.h) - 0.5f;
            const float u[4] = {cu, cu, cu, cu}, v[4] = {cv, cv, cv, cv};
            const uint16_t rect[4] = {
                static_cast<uint16_t>(it->second), static_cast<uint16_t>(t.h - 1),
                static_cast<uint16_t>(it->second + 1), static_cast<uint16_t>(t.h)};
            // An upright rectangle with its edges beyond doubt covers the pixels
            // its edges round to (see DrawCell).
            const bool upright = quad.x[0] == quad.x[3] && quad.x[1] == quad.x[2] &&
                                 quad.y[0] == quad.y[1] && quad.y[2] == quad.y[3] &&
                                 quad.x[0] < quad.x[1] && quad.y[0] < quad.y[2];
            if (upright && OnPixelGrid(quad) && BeyondDoubt(quad.x[0]) && BeyondDoubt(quad.x[1]) &&
                BeyondDoubt(quad.y[0]) && BeyondDoubt(quad.y[2])) {
                Part part;
                part.colour = key;
                part.quad = quad;
                std::copy(std::begin(u), std::end(u), part.qu);
                std::copy(std::begin(v), std::end(v), part.qv);
                std::copy(std::begin(rect), std::end(rect), part.rect);
                part.aligned = false;
                part.page = page;
                part.x0 = RoundToPixel(quad.x[0]);
                part.y0 = RoundToPixel(quad.y[0]);
                part.x1 = RoundToPixel(quad.x[1]);
                part.y1 = RoundToPixel(quad.y[2]);
                if (part.x0 < part.x1 && part.y0 < part.y1) AddPart(part);
                return;
            }
            Push(t.id, quad, u, v, rect, Rgb{}, kPlainProgram, false);
            return;
        }
    }
    const float zero[4] = {};
    const uint16_t rect[4] = {};
    Push(0, quad, zero, zero, rect, color, kFlatProgram, false);
}

bool Renderer::DrawLine(const std::string& text, float x, float y, Rgb color) {
    // Each pixel centre then lies well inside one texel of one glyph, where
    // the glyph's quad and the line's pick the same texel and cover the same
    // pixels whatever their rounding.
    if (!plainUsed_ || !BeyondDoubt(x) || !BeyondDoubt(y)) return false;
    std::string glyphs;
    for (char c : text)
        if (font::HasGlyph(static_cast<unsigned char>(c))) glyphs += c;
    if (glyphs.empty()) return true;
    if (glyphs.size() > kMaxLineGlyphs) return false;
    // The colour is in the line's texels, so that it draws with the plain program.
    const std::string key = glyphs + '\0' + static_cast<char>(color.r) +
                            static_cast<char>(color.g) + static_cast<char>(color.b);
    auto it = lines_.find(key);
    if (it == lines_.end()) {
        if (lines_.size() >= kMaxLines || linesFull_) return false;
        // The font is uploaded when its glyphs would have been, whatever comes of
        // the line, so that every picture after it goes where it went without lines.
        const ImageData& font = *font::FontImage();
        if (!Upload(font)) return false;
        // The font's own texels, cell after cell, cut to the rows and columns
        // that any glyph lights: the rest would only be discarded, pixel by pixel.
        const int w = static_cast<int>(glyphs.size()) * font::kCellW, h = font::kCellH;
        auto texel = [&](int lx, int ly) {
            const int cell =
                static_cast<unsigned char>(glyphs[static_cast<size_t>(lx / font::kCellW)]) -
                font::kFirst;
            return &font.rgba[(static_cast<size_t>(font.CellY(cell) + ly) * font.width +
                               font.CellX(cell) + lx % font::kCellW) *
                              4];
        };
        int x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (int ly = 0; ly < h; ly++)
            for (int lx = 0; lx < w; lx++)
                if (texel(lx, ly)[3] != 0) {
                    x0 = std::min(x0, lx);
                    y0 = std::min(y0, ly);
                    x1 = std::max(x1, lx + 1);
                    y1 = std::max(y1, ly + 1);
                }
        Line line;
        if (x0 < x1) {
            line.left = x0;
            line.top = y0;
            auto& p = line.picture = std::make_unique<ImageData>();
            p->file = "<line of the built-in font>";
            p->width = p->cellW = x1 - x0;
            p->height = p->cellH = y1 - y0;
            p->rgba.resize(static_cast<size_t>(p->width) * p->height * 4);
            for (int ly = y0; ly < y1; ly++)
                for (int lx = x0; lx < x1; lx++) {
                    const uint8_t* from = texel(lx, ly);
                    uint8_t* to = &p->rgba[(static_cast<size_t>(ly - y0) * p->width + lx - x0) * 4];
                    to[0] = Tint(from[0], color.r);
                    to[1] = Tint(from[1], color.g);
                    to[2] = Tint(from[2], color.b);
                    to[3] = from[3];
                }
            if (!UploadLine(*p)) {
                linesFull_ = true;
                return false;
            }
        }
        it = lines_.emplace(key, std::move(line)).first;
    }
    // Uploaded in this context: a new one forgets the lines.
    const Line& line = it->second;
    if (line.picture)
        DrawCell(*line.picture, 0,
                 TransformRect(x, y, static_cast<float>(line.left), static_cast<float>(line.top),
                               static_cast<float>(line.picture->width),
                               static_cast<float>(line.picture->height), DrawState{}),
                 Rgb{});
    return true;
}

void Renderer::AddPart(const Part& part) {
    const bool tinted = !part.tint.White();
    // A larger quad costs more for its pixels than for itself (a creature's picture).
    if (part.x1 - part.x0 > kMaxRunSide || part.y1 - part.y0 > kMaxRunSide ||
        (!tinted && (part.x1 - part.x0) * (part.y1 - part.y0) > kMaxPartArea)) {
        PushPart(part);
        return;
    }
    // A tinted picture is a run of its own, which has a picture of its texels
    // in the tint (the wizard in his mana's): any size pays for that.
    if (tinted) {
        CloseRun();
        StartRun(part);
        CloseRun();
        return;
    }
    if (!run_.empty()) {
        const int x0 = std::min(runX0_, part.x0), y0 = std::min(runY0_, part.y0);
        const int x1 = std::max(runX1_, part.x1), y1 = std::max(runY1_, part.y1);
        const int area = (part.x1 - part.x0) * (part.y1 - part.y0);
        // Far apart, the picture would blend more pixels than a quad costs.
        if (run_.size() >= kMaxPartsPerRun || x1 - x0 > kMaxRunSide || y1 - y0 > kMaxRunSide ||
            (x1 - x0) * (y1 - y0) > runArea_ + area + kRunSpareArea) {
            CloseRun();
        } else {
            runX0_ = x0;
            runY0_ = y0;
            runX1_ = x1;
            runY1_ = y1;
            runArea_ += area;
            run_.push_back(part);
            return;
        }
    }
    StartRun(part);
}

void Renderer::StartRun(const Part& part) {
    runX0_ = part.x0;
    runY0_ = part.y0;
    runX1_ = part.x1;
    runY1_ = part.y1;
    runArea_ = (part.x1 - part.x0) * (part.y1 - part.y0);
    run_.push_back(part);
}

void Renderer::PushPart(const Part& p) {
    // A tint is only baked into a run's picture: alone, the nearest program multiplies.
    Push(textures_[static_cast<size_t>(p.page)].id, p.quad, p.qu, p.qv, p.rect, p.tint,
         p.tint.White() ? kPlainProgram : kNearestProgram, p.aligned);
}

void Renderer::CloseRun() {
    if (run_.empty()) return;
    closing_.swap(run_); // run_ is empty now, for the quads pushed below
    if ((closing_.size() < 2 && closing_.front().tint.White()) || !DrawComposite())
        for (const Part& p : closing_) PushPart(p);
    closing_.clear();
}

bool Renderer::DrawComposite() {
    // The key: each part's place in the picture, its size, and its texels'
    // place on their page or its colour.
    runKey_.clear();
    auto put = [&](int v) {
        const int32_t w = v;
        runKey_.append(reinterpret_cast<const char*>(&w), sizeof w);
    };
    for (const Part& p : closing_) {
        put(p.x0 - runX0_);
        put(p.y0 - runY0_);
        put(p.x1 - p.x0);
        put(p.y1 - p.y0);
        if (p.texels) {
            put(p.page);
            put(p.rect[0]);
            put(p.rect[1]);
            put(static_cast<int>(p.tint.Packed()));
        } else {
            put(-1);
            put(static_cast<int>(p.colour));
        }
    }
    const int w = runX1_ - runX0_, h = runY1_ - runY0_;
    auto it = composites_.find(runKey_);
    if (it == composites_.end()) {
        // Made only for a run that comes again: a missile's neighbours differ
        // from frame to frame.
        if (compositesFull_) return false;
        const uint64_t hash = std::hash<std::string>{}(runKey_);
        if (seenRuns_.insert(hash).second) {
            if (seenRuns_.size() > kMaxSeenRuns) seenRuns_.clear();
            return false;
        }
        // On the page of the run's first part, where the run goes on.
        const int index = closing_.front().page;
        Texture& page = textures_[static_cast<size_t>(index)];
        if (!page.page) return false;
        if (page.compositeTop == -1) {
            // Rows of their own at the page's bottom, where the pictures' shelves
            // never reach (see the lines').
            page.compositeTop = -2;
            if (page.packer.GiveUpBottom(kCompositeRows)) {
                page.compositeTop = page.packer.Height();
                page.compositePacker = ShelfPacker(page.w, kCompositeRows);
            }
        }
        int x = 0, y = 0;
        if (page.compositeTop < 0) return false;
        if (composites_.size() >= kMaxComposites || !page.compositePacker.Place(w, h, x, y)) {
            compositesFull_ = true; // made anew after this frame
            return false;
        }
        y += page.compositeTop;
        // The parts in turn, each texel put down where its alpha is one, as
        // the blend would.
        ImageData& c = compositeScratch_;
        c.width = c.cellW = w;
        c.height = c.cellH = h;
        c.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        for (const Part& p : closing_)
            for (int py = p.y0; py < p.y1; py++) {
                uint8_t* to = &c.rgba[(static_cast<size_t>(py - runY0_) * w + p.x0 - runX0_) * 4];
                if (!p.texels) {
                    for (int px = p.x0; px < p.x1; px++, to += 4) {
                        to[0] = static_cast<uint8_t>(p.colour >> 16);
                        to[1] = static_cast<uint8_t>(p.colour >> 8);
                        to[2] = static_cast<uint8_t>(p.colour);
                        to[3] = 255;
                    }
                    continue;
                }
                const uint8_t* from = p.texels + static_cast<size_t>(py - p.y0) * p.stride * 4;
                for (int px = p.x0; px < p.x1; px++, to += 4, from += 4) {
                    if (from[3] == 0) continue;
                    to[0] = Tint(from[0], p.tint.r);
                    to[1] = Tint(from[1], p.tint.g);
                    to[2] = Tint(from[2], p.tint.b);
                    to[3] = from[3];
                }
            }
        Store(c, index, x, y);
        it = composites_.emplace(runKey_, Composite{index, x, y}).first;
    }
    const float fx0 = static_cast<float>(runX0_), fy0 = static_cast<float>(runY0_);
    const float fx1 = static_cast<float>(runX1_), fy1 = static_cast<float>(runY1_);
    const float cu0 = static_cast<float>(it->second.x), cv0 = static_cast<float>(it->second.y);
    const float cu1 = cu0 + static_cast<float>(w), cv1 = cv0 + static_cast<float>(h);
    const Quad quad{{fx0, fx1, fx1, fx0}, {fy0, fy0, fy1, fy1}};
    const float u[4] = {cu0, cu1, cu1, cu0}, v[4] = {cv0, cv0, cv1, cv1};
    const uint16_t rect[4] = {static_cast<uint16_t>(cu0), static_cast<uint16_t>(cv0),
                              static_cast<uint16_t>(cu1), static_cast<uint16_t>(cv1)};
    Push(textures_[static_cast<size_t>(it->second.page)].id, quad, u, v, rect, Rgb{}, kPlainProgram,
         false);
    return true;
}

void Renderer::ForgetRuns() {
    ForgetComposites();
    seenRuns_.clear();
}

void Renderer::ForgetComposites() {
    run_.clear();
    composites_.clear();
    compositeGeneration_++;
    for (Texture& t : textures_)
        if (t.compositeTop >= 0) t.compositePacker = ShelfPacker(t.w, kCompositeRows);
    compositesFull_ = false;
}

void Renderer::Push(GLuint texture, const Quad& quad, const float (&u)[4], const float (&v)[4],
                    const uint16_t (&rect)[4], Rgb color, Program program, bool aligned) {
    CloseRun(); // what was drawn before comes first
    if (aligned && Merge(texture, quad, rect, color)) return;
    keys_.push_back({texture, program});
    mergeable_.push_back(aligned);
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
        vertices_.push_back(vx);
    }
}

bool Renderer::Merge(GLuint texture, const Quad& quad, const uint16_t (&rect)[4], Rgb color) {
    // Equal cells side by side (the floor, the walls) become one quad that
    // repeats its cell: the same pixels, drawn as a few large quads instead
    // of hundreds of small ones, which a software rasteriser fills far faster.
    auto same = [&](const Vertex* q) {
        return std::equal(std::begin(rect), std::end(rect), q[0].rect) &&
               q[0].color[0] == color.r && q[0].color[1] == color.g && q[0].color[2] == color.b;
    };
    // Extends `q` by the quad from x0,y0 to x1,y1 if that continues it
    // across a whole edge; its texels follow on, a cell further.
    auto extend = [&](int quad, float x0, float y0, float x1, float y1) {
        Vertex* q = &vertices_[static_cast<size_t>(quad) * 4];
        if (q[0].y == y0 && q[2].y == y1 && q[1].x == x0) {
            q[1].u = q[2].u = q[1].u + (x1 - x0);
            q[1].x = q[2].x = x1;
        } else if (q[0].x == x0 && q[1].x == x1 && q[2].y == y0) {
            q[2].v = q[3].v = q[2].v + (y1 - y0);
            q[2].y = q[3].y = y1;
        } else {
            return false;
        }
        keys_[static_cast<size_t>(quad)].program = kTiledProgram;
        return true;
    };
    const int quads = static_cast<int>(vertices_.size() / 4);
    // Never into the quads that already cover the frame: they are its cached part.
    auto open = [&](int q) {
        return q >= 0 && mergeable_[static_cast<size_t>(q)] &&
               keys_[static_cast<size_t>(q)].texture == texture &&
               (prefixQuads_ < 0 || q >= prefixQuads_);
    };
    if (!open(quads - 1)) return false;
    Vertex* last = &vertices_[vertices_.size() - 4];
    if (!same(last) || !extend(quads - 1, quad.x[0], quad.y[0], quad.x[2], quad.y[2])) return false;
    // A finished column may now continue the one before it.
    if (open(quads - 2)) {
        const Vertex* before = last - 4;
        if (same(before) && extend(quads - 2, last[0].x, last[0].y, last[2].x, last[2].y)) {
            vertices_.resize(vertices_.size() - 4);
            mergeable_.pop_back();
            keys_.pop_back();
        }
    }
    return true;
}

bool Renderer::PrefixIsCached() const {
    const size_t n = static_cast<size_t>(prefixQuads_);
    return cacheValid_ && cachedKeys_.size() == n &&
           std::equal(keys_.begin(), keys_.begin() + prefixQuads_, cachedKeys_.begin()) &&
           std::memcmp(cachedPrefix_.data(), vertices_.data(), n * 4 * sizeof(Vertex)) == 0;
}

void Renderer::CopyCacheToTarget() {
    if (target_ == 0 && gl::kWindowClearedBeforeFirstDraw) f.Clear(GL_COLOR_BUFFER_BIT);
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, cache_.fbo);
    f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target_);
    // Mesa keeps the window's rows top first and a framebuffer's bottom first:
    // drawn upside down for the window, the copy holds its rows in the
    // window's order, and copying it in needs no shader. It is never sampled,
    // so which way up it lies matters to nobody else.
    const bool flip = CacheFlipped();
    f.BlitFramebuffer(0, 0, width_, height_, 0, flip ? height_ : 0, width_, flip ? 0 : height_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    f.BindFramebuffer(GL_FRAMEBUFFER, target_);
}

int Renderer::DrawPrefixIntoCache() {
    f.BindFramebuffer(GL_FRAMEBUFFER, cache_.fbo);
    // Its quads cover every pixel: it needs no clear.
    SetPass(CacheFlipped() ? -1.0f : 1.0f);
    const int calls = DrawGroups(0, prefixQuads_);
    f.BindFramebuffer(GL_FRAMEBUFFER, target_);
    return calls;
}

void Renderer::SetPass(float flipY) {
    for (int p = 0; p < kPrograms; p++) {
        f.UseProgram(programs_[p]);
        f.Uniform1f(flipAt_[p], flipY);
    }
}

bool Renderer::EnsureCache() {
    if (cache_.fbo) return true;
    if (cacheBroken_) return false;
    // Without one, drawing goes on as before, only without the copy.
    cacheBroken_ = !gl::MakeOffscreen(width_, height_, target_, cache_);
    return !cacheBroken_;
}

int Renderer::DrawGroups(int from, int to) {
    // In the order of drawing: one draw per run of quads of one program and
    // texture, of kRunQuads at most.
    groups_.clear();
    indices_.clear();
    for (int q = from; q < to; q++) {
        const Key k = keys_[static_cast<size_t>(q)];
        if (groups_.empty() || !(groups_.back().key == k) || groups_.back().count == kRunQuads * 6)
            groups_.push_back({k, static_cast<int>(indices_.size()), 0});
        const GLuint b = static_cast<GLuint>(q) * 4;
        const GLuint quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        indices_.insert(indices_.end(), quad, quad + 6);
        groups_.back().count += 6;
    }
    f.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(GLuint)),
                 indices_.data(), GL_STREAM_DRAW);
    int calls = 0;
    const Group* last = nullptr;
    for (const Group& g : groups_) {
        if (!last || last->key.program != g.key.program) {
            f.UseProgram(programs_[g.key.program]);
            f.BindSampler(0, g.key.program == kPlainProgram ? nearest_ : 0);
        }
        if (!last || !(last->key == g.key)) {
            f.BindTexture(GL_TEXTURE_2D, g.key.texture);
            float w = 1, h = 1;
            for (const Texture& t : textures_)
                if (t.id == g.key.texture) {
                    w = static_cast<float>(t.w);
                    h = static_cast<float>(t.h);
                }
            if (g.key.program == kFilteredProgram) f.Uniform2f(pageSizeAt_, w, h);
            if (g.key.program == kPlainProgram) f.Uniform2f(invPageAt_, 1.0f / w, 1.0f / h);
        }
        last = &g;
        const size_t offset = static_cast<size_t>(g.first) * sizeof(GLuint);
        f.DrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(offset));
        calls++;
    }
    return calls;
}

void Renderer::ForgetContent() {
    content_.hashes.resize(static_cast<size_t>(content_.cols) * content_.rows);
    for (uint64_t& h : content_.hashes) h = Mix(kClearedBlock, ++unknown_);
}

void Renderer::HashContent(int quads) {
    // Each quad's whole description: its vertices, texture and program. A
    // texel, once written, never changes in this context (pictures, lines and
    // palette colours only ever take new space), so equal descriptions draw
    // equal pixels.
    const int cols = content_.cols, rows = content_.rows;
    for (int q = 0; q < quads; q++) {
        const Vertex* v = &vertices_[static_cast<size_t>(q) * 4];
        // The runs' pictures take other texels in each generation.
        uint64_t h = Mix(Mix(compositeGeneration_, keys_[static_cast<size_t>(q)].texture),
                         keys_[static_cast<size_t>(q)].program);
        static_assert(sizeof(Vertex) % 8 == 0);
        uint64_t words[4 * sizeof(Vertex) / 8];
        std::memcpy(words, v, sizeof words);
        for (uint64_t w : words) h = Mix(h, w);
        // The blocks its pixels may reach, a pixel to spare on each side.
        float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
        bool finite = true;
        for (int i = 0; i < 4; i++) {
            finite = finite && std::isfinite(v[i].x) && std::isfinite(v[i].y);
            x0 = std::min(x0, v[i].x);
            x1 = std::max(x1, v[i].x);
            y0 = std::min(y0, v[i].y);
            y1 = std::max(y1, v[i].y);
        }
        auto block = [](float p, int last) {
            const float b = std::floor(p / FrameContent::kBlock);
            return b < 0 ? 0 : b > static_cast<float>(last) ? last : static_cast<int>(b);
        };
        const int bx0 = finite ? block(x0 - 1, cols - 1) : 0,
                  bx1 = finite ? block(x1 + 1, cols - 1) : cols - 1;
        const int by0 = finite ? block(y0 - 1, rows - 1) : 0,
                  by1 = finite ? block(y1 + 1, rows - 1) : rows - 1;
        for (int by = by0; by <= by1; by++)
            for (int bx = bx0; bx <= bx1; bx++) {
                uint64_t& c = content_.hashes[static_cast<size_t>(by * cols + bx)];
                c = Mix(c, h);
            }
    }
}

void Renderer::Flush() {
    CloseRun();
    const int quads = static_cast<int>(vertices_.size() / 4);
    if (clearPending_ && prefixQuads_ < 0) f.Clear(GL_COLOR_BUFFER_BIT);
    // Only an offscreen frame is ever scaled, and only it keeps its pixels.
    if (target_ != 0) {
        // Cleared, or wholly covered by the frame's first quads: what lay below is gone either way.
        if (clearPending_) std::fill(content_.hashes.begin(), content_.hashes.end(), kClearedBlock);
        HashContent(quads);
    }
    clearPending_ = false;
    if (quads == 0) {
        lastDrawCalls_ = lastQuads_ = 0;
        ResetCoverage();
        return;
    }
    f.BindVertexArray(vao_);
    f.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    const size_t bytes = vertices_.size() * sizeof(Vertex);
    if (bytes > vboBytes_) vboBytes_ = std::max(bytes, vboBytes_ * 2);
    // Orphaning: the driver gives fresh storage instead of waiting for the GPU
    // to finish reading the previous frame's vertices.
    f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboBytes_), nullptr, GL_STREAM_DRAW);
    f.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
    f.ActiveTexture(GL_TEXTURE0);
    f.Enable(GL_BLEND);
    int calls = 0, from = 0;
    // Quads that cover the whole frame opaquely (the arena) draw the same
    // picture whatever came before. They are drawn into a copy of their own,
    // which stands in for them while they stay the very same quads.
    if (prefixQuads_ > 0 && EnsureCache()) {
        if (!PrefixIsCached()) {
            calls += DrawPrefixIntoCache();
            cachedPrefix_.assign(vertices_.begin(), vertices_.begin() + prefixQuads_ * 4);
            cachedKeys_.assign(keys_.begin(), keys_.begin() + prefixQuads_);
            cacheValid_ = true;
        }
        CopyCacheToTarget();
        from = prefixQuads_;
    }
    SetPass(1.0f);
    calls += DrawGroups(from, quads);
    // The state that the fullscreen scaling and the touch controls draw with.
    f.Disable(GL_BLEND);
    f.BindSampler(0, 0);
    lastDrawCalls_ = calls;
    lastQuads_ = quads;
    vertices_.clear();
    mergeable_.clear();
    keys_.clear();
    ResetCoverage();
    if (compositesFull_) {
        // Their texels will be others: nothing drawn from them may stand for them any more.
        ForgetComposites();
        cacheValid_ = false;
        ForgetContent();
    }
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
