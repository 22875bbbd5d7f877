// The generator's parts: the palette, the text sources, the drawn effects and the previews.
#pragma once

#include "image.h"

#include <map>
#include <string>

namespace art {

// Colours by name, read from art/palette.txt.
using Palette = std::map<std::string, Rgba>;
bool LoadPalette(const std::string& path, Palette& palette, std::string& error);

// Everything gfx/ holds, by file name.
using Outputs = std::map<std::string, Picture>;

// The pixel-grid sources: creature strips, tiles, missiles and the blood stain.
bool LoadGridFile(const std::string& path, const Palette& palette, Outputs& out,
                  std::string& error);
// The drawn images: blast, heal glow, summoning circle.
void DrawEffects(const Palette& palette, Outputs& out);

// All of gfx/ from the sources in artDir.
bool GenerateAll(const std::string& artDir, Outputs& out, std::string& error);

// Mock arenas built from the generated images, written as PNGs into dir.
bool WritePreviews(const Outputs& images, const std::string& dir, std::string& error);

// Colour of palette entry `name`; the name must exist.
Rgba Pal(const Palette& palette, const std::string& name);

} // namespace art
