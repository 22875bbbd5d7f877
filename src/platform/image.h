// Decoded pictures, their cell layout and the shared-image cache. Internal to
// the platform: both the real renderer and the headless twin read ImageData.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace platform {

// A picture reduced to RGBA8 with its cells. Immutable once loaded, apart from
// the renderer's own bookkeeping (where the pixels live on the GPU).
struct ImageData {
    std::string file;          // as resolved on disk, for messages and records
    int width = 0, height = 0; // whole picture in pixels
    int cellW = 0, cellH = 0;  // one cell
    int firstCell = 0;         // picture cell of frame 0
    int cellCount = 1;         // frames available
    bool filtered = false;     // bilinear sampling
    // width * height * 4, rows top to bottom. Alpha is the file's own; a masked
    // picture without alpha gets 0 on exact black and 255 elsewhere.
    std::vector<uint8_t> rgba;

    // Top-left corner, in picture pixels, of frame `frame` (0-based, already in range).
    int CellX(int frame) const;
    int CellY(int frame) const;

    // Renderer bookkeeping: the texture holding the picture and the picture's
    // top-left there. gpuPage is -1 until the first draw uploads the pixels,
    // -2 when they can never be uploaded (the renderer has said why).
    mutable int gpuPage = -1;
    mutable int gpuX = 0, gpuY = 0;
    // Which of the renderer's contexts gpuPage belongs to: after a lost GL
    // context has come back, every picture is uploaded anew at its next draw.
    mutable uint32_t gpuContext = 0;
    // Its alphas, as the upload found them: every one passes the alpha test;
    // every one is 0 or 255, so that blending draws what the alpha test does.
    mutable bool gpuOpaque = false, gpuBinary = false;
    // Per cell, the box of its texels with any alpha, relative to the cell: x0,
    // y0, x1, y1 (exclusive); x0 == x1 for a cell with none.
    mutable std::vector<uint16_t> gpuLit;
};

// What the game can use: its pictures are a few hundred pixels a side, so
// anything beyond these is damage or a trap. Both are checked on the declared
// size, before any pixel is allocated.
constexpr int kMaxImageSide = 4096;                     // pixels
constexpr size_t kMaxImageRgbaBytes = size_t{16} << 20; // decoded RGBA8 per picture
// Files are read whole into memory before decoding. The largest honest file
// under the limits above stores 16-bit RGBA without compression: twice the
// decoded bytes, plus room for chunk and deflate framing.
constexpr uintmax_t kMaxImageFileBytes = 2 * uintmax_t{kMaxImageRgbaBytes} + (uintmax_t{1} << 20);

// A picture as libpng gives it after reduction to 8 bits per channel.
struct DecodedPng {
    int width = 0, height = 0;
    int channels = 0; // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    std::vector<uint8_t> pixels;
};

// Decodes a PNG file: 16-bit channels stripped to their high byte, palette and
// low-bit grey expanded, a tRNS chunk turned into alpha, no gamma or colour
// management. On failure returns false and says why in `error`.
bool DecodePngFile(const std::filesystem::path& file, DecodedPng& out, std::string& error);
bool DecodePngMemory(const uint8_t* bytes, size_t size, DecodedPng& out, std::string& error);

// The cells asked of a picture: the whole picture as one cell, or a strip of
// cellCount cells of cellW x cellH from picture cell firstCell on.
struct CellLayout {
    bool whole = true;
    int cellW = 0, cellH = 0, firstCell = 0, cellCount = 1;
};
// Why a strip layout can never be cut from any picture; empty when it can.
std::string LayoutProblem(const CellLayout& layout);
// Cuts a decoded picture into its cells and converts it to RGBA8, masking as
// `flags` ask. Returns null with the reason when the picture holds too few cells.
std::shared_ptr<ImageData> MakeImageData(DecodedPng png, const CellLayout& layout, int flags,
                                         std::string& reason);

// Where the game's paths are looked up; the program's directory by default.
void SetBaseDirectory(const std::filesystem::path& dir);
const std::filesystem::path& BaseDirectory();

// Turns a game path ("gfx\\player.png", "GFX\\skeletton.png") into a file on
// disk: '\\' as separator, directory parts matched without regard to case,
// the file name as written (an exact-case directory wins over other spellings).
// Absolute paths and ".." parts are refused. Returns an empty path when nothing
// matches, with the reason in `reason` when given: the system's own cause when
// there was one (a symlink loop, a directory we may not search), else a miss.
std::filesystem::path ResolveGamePath(const std::string& gamePath, std::string* reason = nullptr);

// Forgets every cached picture and every reported failure (tests only).
void ClearImageCache();

} // namespace platform
