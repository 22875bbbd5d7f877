// The built-in 8x16 fixed font: one glyph cell per character code 32..127.
#pragma once

#include <memory>

#include "image.h"

namespace platform::font {

constexpr int kCellW = 8;   // pixels
constexpr int kCellH = 16;  // pixels
constexpr int kAdvance = 8; // pixels from one character to the next
constexpr int kFirst = 32;  // first character code with a glyph
constexpr int kLast = 127;  // last character code with a glyph

inline bool HasGlyph(unsigned char c) { return c >= kFirst && c <= kLast; }

// Whether the glyph of `c` covers pixel (x, y) of its cell; false outside the
// cell or for characters without a glyph.
bool GlyphPixel(unsigned char c, int x, int y);

// All glyphs as one unfiltered image strip, white where a glyph covers its cell
// and transparent elsewhere; frame `c - kFirst` is character `c`.
const std::shared_ptr<const ImageData>& FontImage();

} // namespace platform::font
