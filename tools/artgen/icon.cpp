// The program's icon: the wizard's head drawn close up in his own key
// (art/icon/head.txt), scaled by whole pixels to every size the desktops and Windows ask for,
// written into the hicolor theme layout and as one .ico holding the same PNGs.
#include "art.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace art {

namespace {

constexpr int kHeadSide = 16; // pixels; every icon size is a multiple

// The order matters: WriteIcons collects the PNGs in it, IcoOf takes entry i's side from
// kSizes[i], and CheckIcons expects the same sequence in the .ico.
const int kSizes[] = {16, 32, 48, 64, 128, 256}; // pixels

// Serves both as the key in Outputs and as the path below the icon folder, so writing and checking
// cannot disagree on where a size lives.
std::string PngName(int size) {
    const std::string n = std::to_string(size);
    return "hicolor/" + n + "x" + n + "/apps/vorrantekalmire.png";
}

// Binary mode matters on Windows, where text mode would alter line-end bytes inside a PNG.
bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// Reads a little-endian number of up to four bytes, highest byte first so that each shift makes
// room for the next: the bytes 00 01 give 256. The caller must make sure that they lie inside b.
uint32_t Get(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
    return v;
}

// The counterpart of Get, low byte first: 256 in two bytes is written as 00 01.
void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// An .ico of PNG entries: a 6-byte header, a 16-byte entry per picture, then the files.
std::vector<uint8_t> IcoOf(const std::vector<std::vector<uint8_t>>& pngs) {
    std::vector<uint8_t> ico;
    Put(ico, 0, 2);
    Put(ico, 1, 2); // an icon, not a cursor
    Put(ico, uint32_t(pngs.size()), 2);
    // The first file starts right after the directory: with six pictures at 6 + 16 * 6 = 102. Each
    // later one starts where the one before it ends.
    uint32_t offset = uint32_t(6 + 16 * pngs.size());
    for (size_t i = 0; i < pngs.size(); ++i) {
        const int side = kSizes[i];
        Put(ico, side >= 256 ? 0 : uint32_t(side), 1); // 0 stands for 256
        Put(ico, side >= 256 ? 0 : uint32_t(side), 1);
        Put(ico, 0, 1);  // no palette
        Put(ico, 0, 1);  // reserved
        Put(ico, 1, 2);  // planes
        Put(ico, 32, 2); // bits per pixel
        Put(ico, uint32_t(pngs[i].size()), 4);
        Put(ico, offset, 4);
        offset += uint32_t(pngs[i].size());
    }
    for (const auto& png : pngs) ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

bool SameIcon(const std::string& name, const Picture& a, const Picture& b, std::string& error) {
    if (a.w != b.w || a.h != b.h) {
        error = name + ": " + std::to_string(a.w) + "x" + std::to_string(a.h) + ", not " +
                std::to_string(b.w) + "x" + std::to_string(b.h);
        return false;
    }
    // Scans row by row, so the difference reported is the leftmost one in the topmost row that
    // differs.
    for (int y = 0; y < a.h; ++y) {
        for (int x = 0; x < a.w; ++x) {
            const Rgba p = a.At(x, y), q = b.At(x, y);
            // Transparent texels may carry any colour; only what shows must match.
            if (p.a != q.a || (p.a != 0 && !(p == q))) {
                error =
                    name + ": first difference at " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool MakeIcons(const std::string& artDir, Outputs& icons, std::string& error) {
    Palette palette;
    if (!LoadPalette(artDir + "/palette.txt", palette, error)) return false;
    // The grid file draws into its own map, so any other picture in it does not end up among the
    // icons.
    Outputs drawn;
    if (!LoadGridFile(artDir + "/icon/head.txt", palette, drawn, error)) return false;
    auto it = drawn.find("head.png");
    if (it == drawn.end() || it->second.w != kHeadSide || it->second.h != kHeadSide) {
        error = "art/icon/head.txt must draw head.png at 16x16";
        return false;
    }
    const Picture& head = it->second;
    for (const int side : kSizes) {
        // For side 48, k is 3 and columns 0 to 47 map to head columns 0 to 15, each repeated three
        // times. A size that is not a multiple of 16 would make x / k run past the head's edge.
        const int k = side / kHeadSide;
        Picture pic(side, side);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const Rgba c = head.At(x / k, y / k);
                // Alpha is forced to 0 or 255, and hidden texels are cleared to zero.
                pic.At(x, y) = c.a >= 128 ? Rgba{c.r, c.g, c.b, 255} : Rgba{0, 0, 0, 0};
            }
        }
        icons[PngName(side)] = pic;
    }
    return true;
}

// The PNGs are written first and read back, so the .ico carries the very bytes of the files beside
// it. Every size in kSizes must be in icons, since at() throws on a missing one.
bool WriteIcons(const Outputs& icons, const std::string& dir, std::string& error) {
    std::vector<std::vector<uint8_t>> pngs;
    for (const int side : kSizes) {
        const fs::path file = fs::path(dir) / PngName(side);
        std::error_code ec;
        // With an error_code this call does not throw, and a folder that already exists is no
        // error.
        fs::create_directories(file.parent_path(), ec);
        if (!WritePng(file.string(), icons.at(PngName(side)), error)) return false;
        pngs.emplace_back();
        if (!ReadBytes(file.string(), pngs.back(), error)) return false;
    }
    const std::vector<uint8_t> ico = IcoOf(pngs);
    const std::string icoPath = dir + "/vorrantekalmire.ico";
    std::ofstream out(icoPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    // Writing to a stream that failed to open fails too, so this one test also covers the opening.
    if (!out) {
        error = "cannot write " + icoPath;
        return false;
    }
    return true;
}

// Compares decoded pixels, not file bytes, so a PNG that was compressed differently still passes.
// Writing the fresh set first also creates tmp, where the .ico entries are unpacked further down.
bool CheckIcons(const Outputs& icons, const std::string& committed, const std::string& tmp,
                std::string& error) {
    if (!WriteIcons(icons, tmp, error)) return false;
    const std::string hint = " (run the regenerate-gfx target and commit packaging/icons/)";
    for (const int side : kSizes) {
        Picture pic;
        if (!ReadPng(committed + "/" + PngName(side), pic, error)) return false;
        if (!SameIcon(PngName(side), pic, icons.at(PngName(side)), error)) {
            error += hint;
            return false;
        }
    }
    // The .ico: one PNG entry per size, each inside the file and showing the same pixels.
    const std::string icoPath = committed + "/vorrantekalmire.ico";
    std::vector<uint8_t> ico;
    if (!ReadBytes(icoPath, ico, error)) return false;
    const size_t count = std::size(kSizes);
    // The length test comes first, so the header reads here and the directory reads in the loop
    // stay within the file: at least 102 bytes for six sizes.
    if (ico.size() < 6 + 16 * count || Get(ico, 0, 2) != 0 || Get(ico, 2, 2) != 1 ||
        Get(ico, 4, 2) != count) {
        error = icoPath + ": not an icon file with " + std::to_string(count) + " entries" + hint;
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t e = 6 + 16 * i;
        const uint32_t side = ico[e] == 0 ? 256 : ico[e], size = Get(ico, e + 8, 4),
                       offset = Get(ico, e + 12, 4);
        const std::string name = "vorrantekalmire.ico entry " + std::to_string(i);
        // The order of these tests matters: the range and the minimum size are settled before
        // ico[offset + 1] is read. The sum is done in 64 bits because two large 32-bit values
        // could wrap round and seem to fit. 'P' is the second byte of the PNG signature.
        if (side != uint32_t(kSizes[i]) || ico[e + 1] != ico[e] || Get(ico, e + 6, 2) != 32 ||
            uint64_t(offset) + size > ico.size() || size < 8 || ico[offset + 1] != 'P') {
            error = name + ": a bad directory entry" + hint;
            return false;
        }
        const std::string part = tmp + "/ico-entry-" + std::to_string(i) + ".png";
        // ReadPng takes a path, so the entry goes through a file. The unnamed stream closes at the
        // end of this statement, which puts the data on disk before it is read back.
        std::ofstream(part, std::ios::binary)
            .write(reinterpret_cast<const char*>(&ico[offset]), std::streamsize(size));
        Picture pic;
        if (!ReadPng(part, pic, error)) return false;
        if (!SameIcon(name, pic, icons.at(PngName(kSizes[i])), error)) {
            error += hint;
            return false;
        }
    }
    return true;
}

} // namespace art
