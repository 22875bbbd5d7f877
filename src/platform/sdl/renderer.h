// The batched 2D renderer over OpenGL 3.3 core. Every draw of a frame becomes a
// quad in one streamed vertex buffer, drawn in the order of drawing; pictures
// live in shared atlas pages, so a frame costs one GL draw call per run of
// quads of one page and program, a handful in all. Built for software
// rasterisers, where every pixel's shader counts: most quads take the plain
// program, which llvmpipe fills as rectangles on its fast path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../draw_state.h"
#include "../image.h"
#include "gl.h"

namespace platform::sdl {

struct Rgb {
    uint8_t r = 255, g = 255, b = 255;
    bool White() const { return r == 255 && g == 255 && b == 255; }
    uint32_t Packed() const { return static_cast<uint32_t>(r) << 16 | g << 8 | b; }
};

// Where a quad's corner lies against the pixel centres, as llvmpipe rounds it
// (see kHalfStep in renderer.cpp).
enum class Snap {
    kBeyondDoubt, // off the middle: the first centre past it shows the first texel
    kOnCentre,    // snapped onto the centre just past the middle
    kInDoubt,     // the rasteriser's rounding decides: only the programs of the alpha test draw it
};

// What a frame's pixels hold, block by block: for each block a hash of all that
// was drawn over it since it was last cleared, so that a block whose hash is
// unchanged holds the very same pixels. Fullscreen scales again only what changed.
struct FrameContent {
    static constexpr int kBlock = 8; // frame pixels, side of a block
    int cols = 0, rows = 0;
    std::vector<uint64_t> hashes; // row by row, the frame's top row first
};

// Places rectangles on an area shelf by shelf, each shelf as tall as the first
// picture that opened it.
class ShelfPacker {
public:
    explicit ShelfPacker(int side) : ShelfPacker(side, side) {}
    ShelfPacker(int w, int h) : w_(w), h_(h) {}
    bool Place(int w, int h, int& x, int& y);
    // Gives up the area's last `rows` rows, if no shelf reaches into them yet.
    bool GiveUpBottom(int rows);
    int Height() const { return h_; } // rows not given up

private:
    struct Shelf {
        int y, h, x; // x is the first free column
    };
    int w_, h_;
    int top_ = 0; // first row below the last shelf
    std::vector<Shelf> shelves_;
};

class Renderer {
public:
    static constexpr int kPageSide = 2048; // pixels, atlas pages are square

    // Needs a current context with the GL table loaded. Returns false with the
    // cause in `error` when the shaders or buffers cannot be made.
    bool Init(int width, int height, std::string& error);
    void Shutdown();
    // After the context was lost and a new one took its place (a page's WebGL
    // context given back): forgets the old objects, which died with it, and
    // makes the shaders, buffers and state again. The pictures follow at their
    // next draw, uploaded anew from the decoded pixels the image cache keeps.
    bool Recreate(std::string& error);

    // Drops what is pending (it would be cleared) and clears to black at the
    // flush, unless the frame's first quads cover every pixel opaquely.
    void Clear();
    // Frame `frame` of the picture, its cell corners mapped onto `quad`. The
    // picture must live until the flush: a run of small quads may be drawn
    // from its texels then (see Part).
    void DrawCell(const ImageData& image, int frame, const Quad& quad, Rgb color);
    void DrawFlat(const Quad& quad, Rgb color);
    // A line of the built-in font, upright and unscaled, from its top-left at
    // (x, y) as one quad from a cache of the lines drawn so far, with exactly
    // the pixels of its glyphs drawn one by one. False where it cannot be (the
    // caller then draws the glyphs).
    bool DrawLine(const std::string& text, float x, float y, Rgb color);
    void Flush(); // the pending batch into the frame's framebuffer
    // The frame's framebuffer: the window's back buffer (0), or the offscreen
    // picture that fullscreen scales onto the screen. `w` x `h` is the size of
    // the window's drawable.
    void SetTarget(GLuint framebuffer, int w, int h);

    std::vector<uint8_t> ReadPixels(); // flushes, then the frame as RGBA, top row first
    // The frame's content as of the last flush.
    const FrameContent& Content() const { return content_; }

    int DrawCallsLastFlush() const { return lastDrawCalls_; }
    int QuadsLastFlush() const { return lastQuads_; }
    int TextureCount() const { return static_cast<int>(textures_.size()); }
    int PageCount() const;
    int MaxTextureSize() const { return maxTextureSize_; }
    // Tests only: every picture and line by the programs of the alpha test,
    // which the plain program must match pixel for pixel.
    void SetPlainProgramUsed(bool used) { plainUsed_ = used; }

private:
    struct Vertex {
        float x, y;        // pixels
        float u, v;        // texels of the bound texture
        uint16_t rect[4];  // the cell's texels: x0, y0, x1, y1 (exclusive); taps stay inside
        uint8_t color[4];  // multiplies the texel
        uint8_t unused[4]; // keeps the vertex at 32 bytes
    };
    // The texel under the pixel, blended (see kPlainShader); and with the
    // alpha test: nearest texels, a run of equal cells (merged quads), one
    // colour, bilinear.
    enum Program : uint8_t {
        kPlainProgram = 0,
        kNearestProgram = 1,
        kTiledProgram = 2,
        kFlatProgram = 3,
        kFilteredProgram = 4,
        kPrograms = 5
    };
    // Quads in one draw at most: llvmpipe cuts a draw into pieces of 1024
    // indices and finds rectangles only in pieces of whole quads (6 indices).
    static constexpr int kRunQuads = 170;
    static constexpr int kBlock = 8; // pixels, side of a block of the coverage grid
    struct Texture {
        GLuint id = 0;
        int w = 0, h = 0;
        bool page = false; // shared atlas page, else one picture's own
        ShelfPacker packer{0};
        std::unordered_map<uint32_t, int> palette; // a page's: colour (0xRRGGBB) to its texel
                                                   // in the last row (see DrawFlat)
        // A page's rows for the pictures of runs (see DrawComposite): the first,
        // -1 before any, -2 with no room.
        int compositeTop = -1;
        ShelfPacker compositePacker{0};
    };
    struct Key {
        GLuint texture; // 0 for a flat quad
        Program program;
        bool operator==(const Key&) const = default;
    };
    struct Group {
        Key key;
        int first, count; // indices
    };

    bool Upload(const ImageData& image);
    bool UploadLine(const ImageData& line);
    void Store(const ImageData& image, int texture, int x, int y);
    void ForgetLines();
    // A small quad of the plain program, upright and unscaled with its pixels
    // beyond doubt, that waits in the run of such quads drawn one after another.
    // A software rasteriser pays for each quad more than for its few pixels: a
    // run drawn before (a creature's name and bars) is drawn as one picture of
    // them all, made for it, with the very pixels of its quads in turn.
    struct Part {
        const uint8_t* texels = nullptr;    // its first texel in its picture's RGBA; null: flat
        int stride = 0;                     // texels from a row of its picture to the next
        uint32_t colour = 0;                // a flat one's, 0xRRGGBB
        int page = 0;                       // the texture its texels are on
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the frame pixels it covers
        // The quad itself, as it is drawn alone; a picture's rect starts at
        // its first texel on the page.
        Quad quad;
        float qu[4], qv[4];
        uint16_t rect[4];
        bool aligned;
        Rgb tint; // a picture's: multiplies its texels (the plain program draws it only baked in)
    };
    // `lit`: the cell's box of texels with any alpha (ImageData::gpuLit); `sx`
    // and `sy`: where its corner lies against the pixel centres (SnapOf).
    void DrawPlainPart(const ImageData& image, int frame, const uint16_t* lit, const Quad& quad,
                       bool aligned, Rgb tint, Snap sx, Snap sy);
    void AddPart(const Part& part);
    void StartRun(const Part& part); // a run of it alone, after the one before has closed
    void PushPart(const Part& part); // as a quad of its own
    void CloseRun();
    bool DrawComposite();    // the run as one picture, if it has one
    void ForgetComposites(); // their pictures
    void ForgetRuns();       // and the runs met
    void ReleaseAll();       // every GL name forgotten, none deleted
    int NewTexture(int w, int h, bool page);
    void Push(GLuint texture, const Quad& quad, const float (&u)[4], const float (&v)[4],
              const uint16_t (&rect)[4], Rgb color, Program program, bool aligned);
    bool Merge(GLuint texture, const Quad& quad, const uint16_t (&rect)[4], Rgb color);
    GLuint Link(GLuint vertexShader, const char* fragment, std::string& error);
    static bool CoversCell(const Quad& quad, int w, int h);
    void Cover(const Quad& quad); // marks the coverage blocks an opaque quad fills
    void ResetCoverage();
    bool EnsureCache();
    bool PrefixIsCached() const;
    int DrawPrefixIntoCache(); // returns the draw calls made
    void CopyCacheToTarget();
    bool CacheFlipped() const { return target_ == 0 && gl::kWindowRowsTopFirst; }
    void SetPass(float flipY);
    int PalettePage();                        // the page whose palette a flat quad takes; -1: none
    int DrawGroups(int fromQuad, int toQuad); // returns the draw calls made
    void ForgetContent(); // the target's pixels are unknown: every block's hash a new one
    void HashContent(int quads);
    int CoverageW() const { return (width_ + kBlock - 1) / kBlock; }
    int CoverageH() const { return (height_ + kBlock - 1) / kBlock; }

    int width_ = 0, height_ = 0;
    GLuint target_ = 0;
    int maxTextureSize_ = 0;
    int pageSide_ = kPageSide;
    GLuint programs_[kPrograms] = {};
    GLint pageSizeAt_ = -1;        // the filtered program's uPageSize
    GLint invPageAt_ = -1;         // the plain program's uInvPage
    GLint flipAt_[kPrograms] = {}; // each program's uFlipY
    GLuint nearest_ = 0;           // the plain program's sampler
    int drawableW_ = 0, drawableH_ = 0;
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    size_t vboBytes_ = 0;
    std::vector<Texture> textures_;
    std::vector<Vertex> vertices_;
    std::vector<Key> keys_; // per pending quad
    std::vector<Group> groups_;
    std::vector<GLuint> indices_;
    std::vector<bool> mergeable_; // per pending quad: upright, on whole pixels, in the nearest run
    int lastDrawCalls_ = 0;
    int lastQuads_ = 0;
    // The lines drawn as one quad, each a picture of its glyphs side by side in
    // its colour (keyed by both): the names over the creatures and the wave
    // counter, drawn anew every frame.
    // They have rows of their own at the bottom of the font's page, where the
    // pictures' shelves never reach, so that every picture keeps the place it
    // had without them (a filtered picture's texels depend on it, if only in
    // their last bit).
    static constexpr size_t kMaxLines = 128;     // pictures kept; later lines go glyph by glyph
    static constexpr size_t kMaxLineGlyphs = 48; // longer lines go glyph by glyph
    static constexpr int kLineRows = 128;        // pixels, above the palette's row
    struct Line {
        std::unique_ptr<ImageData> picture; // the glyphs' lit texels and no more; null: none
        int left = 0, top = 0;              // its place in the line, pixels
    };
    std::unordered_map<std::string, Line> lines_;
    int linePage_ = -1; // texture of their rows, -1 before the first line, -2 with no room
    int lineTop_ = 0;   // their first row there
    ShelfPacker linePacker_{0};
    bool linesFull_ = false;
    // The runs of small quads drawn as one picture: the pictures on rows of
    // their own at the bottom of their pages, keyed by the parts' places,
    // sizes and texels (or colours). Texels on a page never change in a
    // context, so equal keys draw equal pixels. A run becomes a picture when
    // it comes again; when their rows are full, they are all forgotten after
    // the frame and made anew as they come.
    static constexpr int kCompositeRows = 128; // pixels
    static constexpr int kMaxPartsPerRun = 16;
    static constexpr int kMaxPartArea = 512;  // pixels
    static constexpr int kMaxRunSide = 64;    // pixels
    static constexpr int kRunSpareArea = 512; // pixels beyond its parts' that a picture may blend
    static constexpr size_t kMaxComposites = 1024;
    static constexpr size_t kMaxSeenRuns = 4096;
    struct Composite {
        int page, x, y; // the texture's index, and the place there
    };
    std::vector<Part> run_;
    int runX0_ = 0, runY0_ = 0, runX1_ = 0, runY1_ = 0, runArea_ = 0;
    std::vector<Part> closing_;
    std::string runKey_;
    std::unordered_map<std::string, Composite> composites_;
    std::unordered_set<uint64_t> seenRuns_; // hashes of the keys of the runs met once
    bool compositesFull_ = false;
    uint64_t compositeGeneration_ = 0; // counts the times they were forgotten
    ImageData compositeScratch_;
    bool clearPending_ = false;
    std::vector<uint8_t> coverage_; // per block: an opaque quad of the frame fills it
    int coveredBlocks_ = 0;
    int prefixQuads_ = -1; // pending quads that cover the frame opaquely, -1 until they do
    gl::Offscreen cache_;  // the picture of the last such prefix
    bool cacheBroken_ = false;
    bool cacheValid_ = false;
    std::vector<Vertex> cachedPrefix_;
    std::vector<Key> cachedKeys_;
    FrameContent content_;
    uint64_t unknown_ = 0;         // hashes handed out for pixels nobody knows
    std::vector<uint8_t> scratch_; // a picture's texels in the textures' byte order
    uint32_t context_ = 1;         // the pictures' gpuContext that is this context's
    bool plainUsed_ = true;
};

} // namespace platform::sdl
