// PNG input and output through libpng, and the pixel helpers of image.h.
#include "image.h"

#include <png.h>

#include <cstdio>
#include <deque>
#include <memory>

namespace art {

namespace {

// Runs on every return path, including the one libpng errors take, so no branch has to close the
// file itself.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

} // namespace

// Packs the pixels into bytes first and only then enters the libpng calls that can fail by a jump.
// The file is opened with "wb" before that, so a failed write leaves a truncated file behind.
bool WritePng(const std::string& path, const Picture& pic, std::string& error) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    // With no error callbacks given, libpng reports a failure by longjmp to the setjmp point
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // `png` may itself be null here, which the destroy call accepts.
        png_destroy_write_struct(&png, nullptr);
        error = "libpng failed to start";
        return false;
    }
    const int channels = pic.alpha ? 4 : 3;
    std::vector<uint8_t> rows(size_t(pic.w) * size_t(pic.h) * size_t(channels));
    for (int y = 0; y < pic.h; ++y) {
        for (int x = 0; x < pic.w; ++x) {
            const Rgba& c = pic.At(x, y);
            // In an RGB picture 32 wide, pixel (5, 2) starts at byte (2 * 32 + 5) * 3 = 207.
            uint8_t* o = &rows[(size_t(y) * size_t(pic.w) + size_t(x)) * size_t(channels)];
            o[0] = c.r;
            o[1] = c.g;
            o[2] = c.b;
            if (pic.alpha) o[3] = c.a;
        }
    }
    std::vector<png_bytep> rowPointers(size_t(pic.h));
    for (int y = 0; y < pic.h; ++y) {
        rowPointers[size_t(y)] = &rows[size_t(y) * size_t(pic.w) * size_t(channels)];
    }
    // Returns 0 at first and nonzero when libpng jumps back. The vectors are built above it
    // because a jump past an object created later would skip its destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(pic.w), png_uint_32(pic.h), 8,
                 pic.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    // libpng picks among these three filters row by row. A change here or in the level alters the
    // file's bytes but not its decoded pixels.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// `pic` is assigned only after the whole file has decoded, so a failure leaves the caller's
// picture as it was.
bool ReadPng(const std::string& path, Picture& pic, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "libpng failed to start";
        return false;
    }
    // Declared before the setjmp, though sized after it, so that an error jump does not leave
    // their scope.
    std::vector<uint8_t> rows;
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "cannot decode " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    // Must be asked before the transforms, which give every file an alpha channel. Palette, grey
    // and RGB files can carry transparency in tRNS without the alpha bit in their colour type.
    const bool hasAlpha =
        (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Together these turn any input into four bytes per pixel: 16-bit samples are cut to 8, packed
    // and palette pixels expanded, grey tripled, and alpha 255 added where there is none.
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Applies the transforms to the row layout; the buffer below counts on rows of w * 4 bytes.
    png_read_update_info(png, info);
    const int w = int(png_get_image_width(png, info));
    const int h = int(png_get_image_height(png, info));
    rows.resize(size_t(w) * size_t(h) * 4);
    rowPointers.resize(size_t(h));
    for (int y = 0; y < h; ++y) rowPointers[size_t(y)] = &rows[size_t(y) * size_t(w) * 4];
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    pic = Picture(w, h);
    // A new Picture starts with `alpha` true, so this has to follow the assignment.
    pic.alpha = hasAlpha;
    for (size_t i = 0; i < pic.px.size(); ++i) {
        pic.px[i] = {rows[i * 4], rows[i * 4 + 1], rows[i * 4 + 2], rows[i * 4 + 3]};
    }
    return true;
}

// There is no blending: a texel of alpha 128 or more replaces the target, alpha included. Set
// drops what falls outside, so with x = -3 source column 3 lands in column 0.
void Blit(Picture& dst, const Picture& src, int x, int y) {
    for (int sy = 0; sy < src.h; ++sy) {
        for (int sx = 0; sx < src.w; ++sx) {
            if (src.Opaque(sx, sy)) dst.Set(x + sx, y + sy, src.At(sx, sy));
        }
    }
}

// Parts of the rectangle outside `src` stay transparent black. `w` and `h` must not be negative,
// as they become unsigned sizes.
Picture Crop(const Picture& src, int x, int y, int w, int h) {
    Picture out(w, h);
    out.alpha = src.alpha;
    for (int yy = 0; yy < h; ++yy) {
        for (int xx = 0; xx < w; ++xx) {
            if (src.Inside(x + xx, y + yy)) out.At(xx, yy) = src.At(x + xx, y + yy);
        }
    }
    return out;
}

Picture MirrorX(const Picture& src) {
    Picture out = src;
    for (int y = 0; y < src.h; ++y) {
        // Reads from `src`, not `out`, whose left half is already overwritten when the right half
        // needs it. At width 24, column 0 takes column 23.
        for (int x = 0; x < src.w; ++x) out.At(x, y) = src.At(src.w - 1 - x, y);
    }
    return out;
}

// The rectangle must lie inside the picture, since At checks no bounds. One without opaque texels
// ends up all zero.
void BleedColours(Picture& pic, int x0, int y0, int w, int h) {
    // Breadth-first from all opaque texels at once; the first to reach a texel gives its colour.
    std::vector<uint8_t> done(size_t(w) * size_t(h), 0);
    // Positions are relative to the rectangle, like the indices of `done`.
    std::deque<std::pair<int, int>> queue;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba& c = pic.At(x0 + x, y0 + y);
            if (c.a >= 128) {
                done[size_t(y) * size_t(w) + size_t(x)] = 1;
                queue.emplace_back(x, y);
            } else {
                c = {0, 0, 0, 0};
            }
        }
    }
    // A diagonal counts as one step, so a texel 3 across and 2 down is 3 steps away. The fixed
    // order here and the row-by-row seeding settle ties the same way on every run.
    static const int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                     {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const Rgba from = pic.At(x0 + x, y0 + y);
        for (const auto& s : kSteps) {
            const int nx = x + s[0], ny = y + s[1];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            uint8_t& d = done[size_t(ny) * size_t(w) + size_t(nx)];
            if (d) continue;
            // Marked when queued, not when taken out, so a texel enters the queue once and a later
            // neighbour cannot recolour it.
            d = 1;
            pic.At(x0 + nx, y0 + ny) = {from.r, from.g, from.b, 0};
            queue.emplace_back(nx, ny);
        }
    }
}

} // namespace art
