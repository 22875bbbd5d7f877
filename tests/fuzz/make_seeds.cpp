// Writes the seed corpus of the PNG fuzz target: every colour type at every
// depth, interlaced or not, with and without tRNS; the committed gfx/ with the
// layout the game asks of each file; and the hostile files the loader has been
// hardened against. Each seed is a layout selector (layout.h) and a PNG.
//   make_seeds GFX_DIR OUT_DIR
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layout.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One picture to encode, with depth in bits per sample. The flags default to false, so a call
// names them only up to the last one it needs.
struct Shape {
    int width, height, colorType, depth;
    bool interlaced = false;
    bool trns = false;
    bool black = false; // all zero, so that a huge picture stays a small file
};

// The write callback of libpng: the pointer Encode registers is the output vector, so the file
// grows in memory in the order libpng emits it.
void Append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A pattern with exact black in it (for the mask) at any depth. No object with
// a destructor lives in this frame, so libpng's longjmp is safe.
bool Encode(const Shape* s, Bytes* out, png_bytep row, size_t rowBytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back to this point and returns false. The row buffer belongs to
    // Picture, which frees it either way.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, Append, nullptr);
    png_set_IHDR(png, info, s->width, s->height, s->depth, s->colorType,
                 s->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    png_byte alpha[256];
    for (int i = 0; i < 256; i++) {
        // The casts wrap at 256: entry 40 has red 280 - 256 = 24. Entry 0 is pure green, so a zero
        // index is not black in a palette picture.
        palette[i] = {png_byte(i * 7), png_byte(255 - i), png_byte(i & 0xf0)};
        alpha[i] = png_byte(i * 31);
    }
    if (s->colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 1 << std::min(s->depth, 8));
    if (s->trns) {
        // A palette picture takes its transparency from the alpha table, grey and RGB ones from
        // this key. The value 1 is the largest sample at depth 1, so one key fits every depth.
        png_color_16 key{};
        key.gray = key.red = key.green = key.blue = 1;
        png_set_tRNS(png, info, alpha, s->colorType == PNG_COLOR_TYPE_PALETTE ? 1 << s->depth : 0,
                     &key);
    }
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // Seven passes for Adam7, otherwise one. Each pass must be given all rows in full, as libpng
    // picks out the pixels it needs; so a row's bytes depend only on i and y.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; pass++) {
        for (int y = 0; y < s->height; y++) {
            // Every third row, from row 0, is all zero. Elsewhere, byte 2 of row 1 is 74 + 11 =
            // 85. The pattern fills bytes, not samples, so at low depths one byte holds several
            // pixels.
            for (size_t i = 0; i < rowBytes; i++)
                row[i] = s->black ? 0 : png_byte((i * 37 + y * 11) % 251 * (y % 3 != 0));
            png_write_row(png, row);
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

Bytes Picture(const Shape& s) {
    const int samples = s.colorType == PNG_COLOR_TYPE_RGB          ? 3
                        : s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                        : s.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                   : 1;
    // Rounded up to whole bytes: 4097 pixels of one bit need 513.
    const size_t rowBytes = (size_t(s.width) * samples * s.depth + 7) / 8;
    std::vector<png_byte> row(rowBytes);
    Bytes out;
    if (!Encode(&s, &out, row.data(), rowBytes))
        std::fprintf(stderr, "make_seeds: cannot encode\n");
    return out;
}

// Big-endian, as PNG stores its numbers; p needs room for four bytes.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Recomputes the IHDR checksum after an edit. The signature takes bytes 0 to 7 and the length 8 to
// 11; the CRC covers the 17 bytes of type and data from 12 and sits at 29. Shorter input comes
// back unchanged.
Bytes WithHeaderCrc(Bytes b) {
    if (b.size() >= 33) Put32(&b[29], static_cast<uint32_t>(crc32(0, &b[12], 17)));
    return b;
}

// Inserts a tEXt chunk right after IHDR, at offset 33, so b must be at least that long. Its length
// field claims 2^31 - 1 bytes, but only eight follow the type.
Bytes HugeChunk(Bytes b) {
    Bytes chunk(20);
    Put32(&chunk[0], 0x7fffffff);
    std::copy_n("tEXtkey\0valu", 12, chunk.begin() + 4);
    Put32(&chunk[16], static_cast<uint32_t>(crc32(0, &chunk[4], 12)));
    b.insert(b.begin() + 33, chunk.begin(), chunk.end());
    return b;
}

// A file that cannot be opened gives an empty vector, which main's size test relies on.
Bytes Read(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int written = 0;

// The order must match the fuzz target, which reads the selector from byte 0, the shape from byte
// 1 and the picture from byte 2 on.
void Seed(const fs::path& dir, const std::string& name, uint8_t selector, uint8_t shape,
          const Bytes& png) {
    std::ofstream out(dir / (name + ".seed"), std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(selector)).put(static_cast<char>(shape));
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    written++;
}

// Names must match exactly, case included; any other file counts as a whole picture.
fuzz::Kind GameLayout(const std::string& file) {
    for (const char* strip : {"player", "skeletton", "Zombie", "Troll", "Daemon"})
        if (file == std::string(strip) + ".png") return fuzz::kCreature;
    if (file == "explo.png" || file == "heal.png") return fuzz::kEffect10;
    if (file == "summon.png") return fuzz::kEffect16;
    return fuzz::kWhole;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds GFX_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path gfx = argv[1], out = argv[2];
    fs::create_directories(out);

    // Only the depths PNG allows for each colour type; the types with an alpha channel cannot have
    // tRNS.
    const struct {
        int colorType;
        std::vector<int> depths;
        bool trns; // the type can carry tRNS
    } kinds[] = {
        {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, true}, {PNG_COLOR_TYPE_RGB, {8, 16}, true},
        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, true},  {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false},
        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, false},
    };
    int n = 0;
    for (const auto& k : kinds)
        for (int depth : k.depths)
            for (bool interlaced : {false, true})
                for (bool trns : {false, true}) {
                    if (trns && !k.trns) continue;
                    const Shape s{48, 64, k.colorType, depth, interlaced, trns};
                    const std::string name = "type" + std::to_string(k.colorType) + "-depth" +
                                             std::to_string(depth) + (interlaced ? "-adam7" : "") +
                                             (trns ? "-trns" : "");
                    // Creature cells fit 2 x 2 here; small cells of every shape, masked or not.
                    Seed(out, name, fuzz::Selector(fuzz::kCreature, n % 4), 0, Picture(s));
                    // n varies flags, count and shape together: n = 7 gives flags 3, eight cells
                    // and shape 259 - 256 = 3, so cells 4 wide and 1 high. These always fit in 48
                    // x 64, while the creature layout asks for twelve cells where four fit.
                    Seed(out, name + "-small", fuzz::Selector(fuzz::kSmall, n % 4, 1 + n % 8),
                         static_cast<uint8_t>(n * 37), Picture(s));
                    n++;
                }

    // With the error code, a folder that cannot be opened yields no entries instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(gfx, ec)) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".png") continue;
        const int flags = GameLayout(file) == fuzz::kCreature ? 1 : 3; // as the game loads it
        Seed(out, "gfx-" + entry.path().stem().string(), fuzz::Selector(GameLayout(file), flags), 0,
             Read(entry.path()));
    }

    // The hostile files, each once.
    const Bytes zombie = Read(gfx / "Zombie.png");
    const uint8_t creature = fuzz::Selector(fuzz::kCreature, 1);
    // The edits below touch bytes up to 29 and insert at 33.
    if (zombie.size() > 33) {
        Seed(out, "hostile-chunk-2GiB", creature, 0, HugeChunk(zombie));
        Bytes cut(zombie.begin(), zombie.begin() + zombie.size() / 2);
        Seed(out, "hostile-truncated", creature, 0, cut);
        Bytes grey = zombie;
        // Byte 25 is the colour type, and 0 means grey. The CRC is then renewed so that the header
        // check does not reject the file first.
        grey[25] = 0;
        Seed(out, "hostile-wrong-colour-type", creature, 0, WithHeaderCrc(grey));
        Bytes badCrc = zombie;
        badCrc[29] ^= 1;
        Seed(out, "hostile-bad-crc", creature, 0, badCrc);
    }
    Seed(out, "hostile-empty", fuzz::Selector(fuzz::kWhole, 3), 0, {});
    // One-bit rows keep this at 32 MiB before compression, but as RGBA it would take 1 GiB.
    Seed(out, "hostile-16384-a-side", fuzz::Selector(fuzz::kWhole, 3), 0,
         Picture({16384, 16384, PNG_COLOR_TYPE_GRAY, 1, false, false, true}));
    // Only 16388 bytes as RGBA, so the width alone is extreme.
    Seed(out, "hostile-4097-wide", fuzz::Selector(fuzz::kWhole, 3), 0,
         Picture({4097, 1, PNG_COLOR_TYPE_GRAY, 1}));
    // 2048 x 2048 is exactly 16 MiB as RGBA; the extra row adds 8192 bytes.
    Seed(out, "hostile-over-16MiB", fuzz::Selector(fuzz::kWhole, 3), 0,
         Picture({2048, 2049, PNG_COLOR_TYPE_GRAY, 1}));
    std::printf("make_seeds: %d seeds in %s\n", written, out.string().c_str());
    return 0;
}
