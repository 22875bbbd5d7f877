// artgen: writes every image of gfx/ from the sources in tools/art.
//
//   artgen [--art DIR] OUTDIR            write all images into OUTDIR
//   artgen [--art DIR] --check GFX TMP   write them into TMP and compare pixel by pixel with GFX
//   artgen --geometry GFX                check sizes, cells and alpha of the files in GFX
//   artgen [--art DIR] --preview DIR     write mock arenas for looking at the art
//   artgen [--art DIR] --icons DIR       write the program's icons (hicolor tree and .ico)
//   artgen [--art DIR] --check-icons ICONS TMP   write them into TMP and compare with ICONS
#include "art.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace art {

namespace {

// Selects the rules in CheckGeometry. Tiles must have no alpha channel and no pure black;
// missiles, effects and stains need a clear border in each cell; creatures and controls may fill
// their cells to the edge.
enum class Kind { Tile, Creature, Missile, Effect, Stain, Control };

struct Expected {
    const char* name;
    int w, h;
    Kind kind;
    // Must divide `w` and `h` exactly, because CheckGeometry walks whole cells: 288 / 24 gives a
    // creature 12 cells, 960 / 96 gives an explosion 10.
    int cellW, cellH;
};

// What the game and the platform load: file names, sizes and cell layouts.
const Expected kFiles[] = {
    {"0.png", 32, 32, Kind::Tile, 32, 32},
    {"1.png", 64, 96, Kind::Tile, 64, 96},
    {"2.png", 32, 32, Kind::Tile, 32, 32},
    {"3.png", 32, 32, Kind::Tile, 32, 32},
    {"4.png", 32, 32, Kind::Tile, 32, 32},
    {"player.png", 288, 32, Kind::Creature, 24, 32},
    {"skeletton.png", 288, 32, Kind::Creature, 24, 32},
    {"Zombie.png", 288, 32, Kind::Creature, 24, 32},
    {"Troll.png", 288, 32, Kind::Creature, 24, 32},
    {"Daemon.png", 288, 32, Kind::Creature, 24, 32},
    {"iceball.png", 16, 16, Kind::Missile, 16, 16},
    {"fire.png", 16, 16, Kind::Missile, 16, 16},
    {"explo.png", 960, 96, Kind::Effect, 96, 96},
    {"heal.png", 960, 96, Kind::Effect, 96, 96},
    {"summon.png", 1536, 96, Kind::Effect, 96, 96},
    {"blood.png", 24, 16, Kind::Stain, 24, 16},
    // Not the game's: the touch screen's controls, which the platform draws.
    {"touch.png", 176, 16, Kind::Control, 16, 16},
};

// Used both on freshly generated pictures and on files read from disk. It stops at the first
// fault, and the order matters: the cell walk relies on the size check, and its opaque count on
// the alpha check.
bool CheckGeometry(const std::string& name, const Picture& pic, std::string& error) {
    const Expected* e = nullptr;
    for (const Expected& f : kFiles) {
        if (name == f.name) e = &f;
    }
    if (!e) {
        error = name + ": not a file the game loads";
        return false;
    }
    if (pic.w != e->w || pic.h != e->h) {
        error = name + ": " + std::to_string(pic.w) + "x" + std::to_string(pic.h) + ", not " +
                std::to_string(e->w) + "x" + std::to_string(e->h);
        return false;
    }
    const bool tile = e->kind == Kind::Tile;
    // Equal flags are the two wrong cases: a tile with alpha (both true), or anything else without
    // it (both false).
    if (pic.alpha == tile) {
        error = name + (tile ? ": tiles carry no alpha channel" : ": needs an alpha channel");
        return false;
    }
    for (int y = 0; y < pic.h; ++y) {
        for (int x = 0; x < pic.w; ++x) {
            const Rgba& c = pic.At(x, y);
            if (c.a != 0 && c.a != 255) {
                error = name + ": alpha " + std::to_string(c.a) + " at " + std::to_string(x) + "," +
                        std::to_string(y) + "; the game draws texels opaque or not at all";
                return false;
            }
            // Only exact 0,0,0 is refused; 1,0,0 passes.
            if (tile && c.r == 0 && c.g == 0 && c.b == 0) {
                error = name + ": pure black at " + std::to_string(x) + "," + std::to_string(y) +
                        " would be masked out";
                return false;
            }
        }
    }
    // Every cell shows something. Filtered pictures keep a clear border in every cell, so
    // bilinear sampling never reaches into a neighbouring cell or atlas entry.
    const bool filtered =
        e->kind != Kind::Tile && e->kind != Kind::Creature && e->kind != Kind::Control;
    // The size already matches the table, so each cell read here lies wholly inside the picture.
    for (int cy = 0; cy < pic.h; cy += e->cellH) {
        for (int cx = 0; cx < pic.w; cx += e->cellW) {
            int opaque = 0;
            for (int y = 0; y < e->cellH; ++y) {
                for (int x = 0; x < e->cellW; ++x) {
                    // Alpha is known to be 0 or 255 by now, so this skips exactly the clear
                    // texels.
                    if (pic.At(cx + x, cy + y).a != 255) continue;
                    ++opaque;
                    // In a 96x96 cell this refuses an opaque texel with x or y at 0 or 95.
                    if (filtered && (x == 0 || y == 0 || x == e->cellW - 1 || y == e->cellH - 1)) {
                        error = name + ": opaque texel on the border of its cell at " +
                                std::to_string(cx + x) + "," + std::to_string(cy + y);
                        return false;
                    }
                }
            }
            if (opaque == 0) {
                // The column alone identifies the cell, since every layout in the table is a
                // single row.
                error = name + ": cell at " + std::to_string(cx) + " is empty";
                return false;
            }
        }
    }
    return true;
}

// The message calls `a` committed and `b` generated, so callers must pass them in that order.
// Sizes are compared first because the loop indexes both pictures with the bounds of `a`.
bool Diff(const std::string& name, const Picture& a, const Picture& b, std::string& error) {
    if (a.w != b.w || a.h != b.h || a.alpha != b.alpha) {
        error = name + ": size or channels differ";
        return false;
    }
    for (int y = 0; y < a.h; ++y) {
        for (int x = 0; x < a.w; ++x) {
            const Rgba p = a.At(x, y), q = b.At(x, y);
            // Transparent texels still carry colour (it shows at filtered edges): compare all.
            if (!(p == q)) {
                // snprintf cuts a message that would not fit and still terminates it.
                char buf[200];
                std::snprintf(buf, sizeof buf,
                              "%s: first difference at %d,%d: committed %d,%d,%d,%d, generated "
                              "%d,%d,%d,%d",
                              name.c_str(), x, y, p.r, p.g, p.b, p.a, q.r, q.g, q.b, q.a);
                error = buf;
                return false;
            }
        }
    }
    return true;
}

// Stops at the first failure and leaves the files written so far in place.
bool WriteAll(const Outputs& out, const std::string& dir, std::string& error) {
    std::error_code ec;
    // The error_code form does not throw. If the directory cannot be made, WritePng reports it by
    // failing to open its file.
    fs::create_directories(dir, ec);
    for (const auto& [name, pic] : out) {
        if (!WritePng(dir + "/" + name, pic, error)) return false;
    }
    return true;
}

// Looks at the directory itself, not below it, and matches the extension by exact case. A
// directory that cannot be opened gives an empty set, which callers notice as missing files.
std::set<std::string> PngsIn(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
    }
    return names;
}

// Returns main's exit status, so a caller can write `return Fail(...)`. Wrong usage exits with 2
// instead.
int Fail(const std::string& error) {
    std::fprintf(stderr, "artgen: %s\n", error.c_str());
    return 1;
}

} // namespace

// Loads the palette first because both the grid files and the effects take it, then checks the
// finished set against the table. `out` should come in empty: entries already there would count as
// extra files at the end.
bool GenerateAll(const std::string& artDir, Outputs& out, std::string& error) {
    Palette palette;
    if (!LoadPalette(artDir + "/palette.txt", palette, error)) return false;
    std::vector<fs::path> sources;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(artDir, ec)) {
        const fs::path& p = entry.path();
        // The palette shares the .txt extension but was loaded above, so it must not be read as a
        // grid.
        if (p.extension() == ".txt" && p.filename() != "palette.txt") sources.push_back(p);
    }
    // Directory order is unspecified; sorting makes the load order, and so the first error
    // reported, the same everywhere.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& p : sources) {
        if (!LoadGridFile(p.string(), palette, out, error)) return false;
    }
    DrawEffects(palette, out);
    // Walks the table rather than `out`, so a picture that no source makes is noticed too.
    for (const Expected& f : kFiles) {
        auto it = out.find(f.name);
        if (it == out.end()) {
            error = std::string("no source makes ") + f.name;
            return false;
        }
        if (!CheckGeometry(f.name, it->second, error)) return false;
    }
    // Every name in the table has been found by now, so a different count can only mean extras,
    // such as 18 pictures against 17 entries.
    if (out.size() != std::size(kFiles)) {
        error = "the sources make files the game does not load";
        return false;
    }
    return true;
}

} // namespace art

int main(int argc, char** argv) {
    using namespace art;
    std::vector<std::string> args(argv + 1, argv + argc);
    // The built-in default holds unless --art replaces it.
    std::string artDir = ARTGEN_ART_DIR;
    // Recognised only in first place and then removed, so the modes below find their arguments at
    // fixed positions: `--art D --check G T` leaves G in args[1] and T in args[2].
    if (args.size() >= 2 && args[0] == "--art") {
        artDir = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    std::string error;
    // Handled before anything is generated, because it reads only the PNG files and needs no art
    // sources.
    if (args.size() == 2 && args[0] == "--geometry") {
        const std::set<std::string> present = PngsIn(args[1]);
        for (const Expected& f : kFiles) {
            Picture pic;
            if (!ReadPng(args[1] + "/" + f.name, pic, error)) return Fail(error);
            if (!CheckGeometry(f.name, pic, error)) return Fail(error);
        }
        // The loop has read every file in the table, so a larger count means PNG files the table
        // does not name.
        if (present.size() != std::size(kFiles)) return Fail(args[1] + " holds extra PNG files");
        std::printf("artgen: %zu files have the expected geometry\n", present.size());
        return 0;
    }
    Outputs out;
    // A lone argument starting with '-' is taken for a mistyped option and gets the usage text
    // instead of becoming a directory name.
    const bool write = args.size() == 1 && !args[0].empty() && args[0][0] != '-';
    const bool preview = args.size() == 2 && args[0] == "--preview";
    const bool check = args.size() == 3 && args[0] == "--check";
    const bool icons = args.size() == 2 && args[0] == "--icons";
    const bool checkIcons = args.size() == 3 && args[0] == "--check-icons";
    // At most one of the five flags is true, as they differ in argument count or in the option
    // word. An option with the wrong number of arguments sets none and ends here.
    if (!write && !preview && !check && !icons && !checkIcons) {
        std::fprintf(stderr, "usage: artgen [--art DIR] OUTDIR | --check GFX TMP | --geometry "
                             "GFX | --preview DIR | --icons DIR | --check-icons ICONS TMP\n");
        return 2;
    }
    // Every remaining mode generates and checks the full set first, icons and previews included,
    // so faulty art stops the run before any output is written.
    if (!GenerateAll(artDir, out, error)) return Fail(error);
    if (icons || checkIcons) {
        // Icons go into a set of their own, apart from the pictures in `out`.
        Outputs set;
        if (!MakeIcons(artDir, set, error)) return Fail(error);
        if (icons) {
            if (!WriteIcons(set, args[1], error)) return Fail(error);
            std::printf("artgen: wrote %zu icons and the .ico to %s\n", set.size(),
                        args[1].c_str());
            return 0;
        }
        std::error_code ec;
        fs::create_directories(args[2], ec);
        if (!CheckIcons(set, args[1], args[2], error)) return Fail(error);
        std::printf("artgen: %zu icons and the .ico match the sources\n", set.size());
        return 0;
    }
    if (write) {
        if (!WriteAll(out, args[0], error)) return Fail(error);
        std::printf("artgen: wrote %zu files to %s\n", out.size(), args[0].c_str());
        return 0;
    }
    if (preview) {
        if (!WritePreviews(out, args[1], error)) return Fail(error);
        std::printf("artgen: previews in %s\n", args[1].c_str());
        return 0;
    }
    {
        // Round-trip through files, so the check covers the encoder as well as the drawing.
        if (!WriteAll(out, args[2], error)) return Fail(error);
        // The committed directory is only read; the fresh files go to args[2]. Other files already
        // in args[2] do no harm, since only names from `out` are read back.
        const std::set<std::string> committed = PngsIn(args[1]);
        for (const auto& [name, pic] : out) {
            // Tested before reading, so a missing file is named as such and not reported as one
            // that cannot be opened.
            if (!committed.count(name)) return Fail(name + " is missing from " + args[1]);
            Picture a, b;
            if (!ReadPng(args[1] + "/" + name, a, error)) return Fail(error);
            // Reads the fresh file back instead of using `pic`, so both sides have passed through
            // the same decoder.
            if (!ReadPng(args[2] + "/" + name, b, error)) return Fail(error);
            if (!Diff(name, a, b, error)) {
                return Fail(error + " (run the regenerate-gfx target and commit gfx/)");
            }
        }
        // Each generated name was found above, so unequal counts mean leftovers in the committed
        // directory, such as a picture whose source was removed.
        if (committed.size() != out.size())
            return Fail(args[1] + " holds PNG files no source makes");
        std::printf("artgen: %zu files match the sources\n", out.size());
        return 0;
    }
}
