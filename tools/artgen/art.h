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

// The program's icon at every size, by path in the hicolor layout, from art/icon/.
bool MakeIcons(const std::string& artDir, Outputs& icons, std::string& error);
// Writes the hicolor tree and vorrantekalmire.ico (the same PNGs) into dir.
bool WriteIcons(const Outputs& icons, const std::string& dir, std::string& error);
// Writes them into tmp and compares the committed tree and .ico with them, pixel by pixel.
bool CheckIcons(const Outputs& icons, const std::string& committed, const std::string& tmp,
                std::string& error);

// Colour of palette entry `name`; the name must exist.
Rgba Pal(const Palette& palette, const std::string& name);

} // namespace art
