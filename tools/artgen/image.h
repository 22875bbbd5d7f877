// RGBA pictures in memory, PNG files in and out, and the small pixel operations the art needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

struct Picture {
    int w = 0, h = 0;
    bool alpha = true; // written as RGBA; otherwise RGB and every pixel must be opaque
    std::vector<Rgba> px;

    Picture() = default;
    Picture(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    Rgba& At(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    const Rgba& At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    bool Opaque(int x, int y) const { return Inside(x, y) && At(x, y).a >= 128; }
    void Set(int x, int y, Rgba c) {
        if (Inside(x, y)) At(x, y) = c;
    }
};

// Fixed libpng settings and no time or text chunks, so the same pixels give the same bytes.
bool WritePng(const std::string& path, const Picture& pic, std::string& error);
// Decodes to 8-bit RGBA whatever the file holds; `alpha` tells whether the file had any.
bool ReadPng(const std::string& path, Picture& pic, std::string& error);

// Copies `src` onto `dst` at (x, y), opaque texels only.
void Blit(Picture& dst, const Picture& src, int x, int y);
Picture Crop(const Picture& src, int x, int y, int w, int h);
Picture MirrorX(const Picture& src);

// Gives every transparent texel of the rectangle the colour of its nearest opaque texel inside
// the same rectangle, so bilinear sampling does not pull black into the edges.
void BleedColours(Picture& pic, int x0, int y0, int w, int h);

} // namespace art
