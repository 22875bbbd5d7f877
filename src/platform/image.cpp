// Image loading: game paths to files, decoded pictures to RGBA cells, and the
// cache that lets a stream of missiles share one decoded picture. Failures are
// remembered too, so a missing file asked for every frame is read and reported
// only once.
#include "image.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>
#include <tuple>

#include "std_streams.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// One request: a path and its layout (a whole picture is one cell of its own size).
struct LoadKey {
    // In Cache::requests this is the game's spelling, in Cache::images the resolved file; Build
    // makes the second key from a copy of the first.
    std::string path;
    bool whole = true;
    int cellW = 0, cellH = 0, firstCell = 0, cellCount = 1;
    int flags = 0;
    // Spelt out: not every standard library can default <=> over a string yet.
    bool operator<(const LoadKey& o) const {
        // Every field has to appear in both ties, in the same order: a field left out would let
        // two different requests share one cache entry.
        return std::tie(path, whole, cellW, cellH, firstCell, cellCount, flags) <
               std::tie(o.path, o.whole, o.cellW, o.cellH, o.firstCell, o.cellCount, o.flags);
    }
};

struct Cache {
    // By the path as the game wrote it; null remembers a failure.
    std::map<LoadKey, std::shared_ptr<const ImageData>> requests;
    // By the resolved file, so different spellings of one file share its pixels.
    std::map<LoadKey, std::shared_ptr<const ImageData>> images;
    // Whole message lines, so two requests that fail with the same text, say one file under two
    // layouts, are reported once.
    std::set<std::string> reported;
};

Cache cache;

// Folds ASCII letters only and ignores the locale; other bytes compare as they are.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // The size test comes first because std::equal gets no end for b and would read past a shorter
    // one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldCase(x) == FoldCase(y);
           });
}

// Errors that only say "there is nothing by that name"; any other is the cause.
bool NotFound(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// The subdirectory of `dir` called `name` in any letter case, exact case first.
// On a miss, `why` holds the system's cause when there was one (a symlink loop,
// a directory we may not search) rather than a plain absence.
fs::path FindDirectory(const fs::path& dir, const std::string& name, std::error_code& why) {
    why.clear();
    std::error_code ec;
    fs::path exact = dir / name;
    if (fs::is_directory(exact, ec)) return exact;
    if (ec && !NotFound(ec)) why = ec;
    std::string best;
    // A directory that cannot be opened sets ec, which skips the loop and leaves the result empty.
    fs::directory_iterator it(dir, ec), end;
    if (ec && !NotFound(ec)) why = ec;
    for (; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (!SameIgnoringCase(candidate, name)) continue;
        std::error_code typeError;
        if (!it->is_directory(typeError)) {
            if (typeError && !NotFound(typeError) && !why) why = typeError;
            continue;
        }
        if (best.empty() || candidate < best) best = candidate; // the same pick on every run
    }
    // `why` may be set even when a match is returned, so it means something to the caller only
    // when the path is empty.
    return best.empty() ? fs::path() : dir / best;
}

// Works out the picture for a request missing from Cache::requests. `name` starts as the game's
// path and becomes the resolved file once that is known, so a failure message names the most exact
// thing available. Failures return null with `reason` filled and are not put in Cache::images;
// Load remembers them.
std::shared_ptr<const ImageData> Build(const LoadKey& key, std::string& name, std::string& reason) {
    name = key.path;
    const CellLayout layout{key.whole, key.cellW, key.cellH, key.firstCell, key.cellCount};
    if (reason = LayoutProblem(layout); !reason.empty()) return nullptr; // no file read
    fs::path file = ResolveGamePath(key.path, &reason);
    if (file.empty()) return nullptr;
    name = file.string();

    LoadKey fileKey = key;
    fileKey.path = name;
    // The key still carries layout and flags, so one file asked for with other cells or other
    // masking is decoded again.
    if (auto it = cache.images.find(fileKey); it != cache.images.end()) return it->second;

    DecodedPng png;
    if (!DecodePngFile(file, png, reason)) return nullptr;
    std::shared_ptr<ImageData> data = MakeImageData(std::move(png), layout, key.flags, reason);
    if (!data) return nullptr;
    data->file = name;
    cache.images.emplace(fileKey, data);
    return data;
}

ImagePtr Load(LoadKey key) {
    // The default is compared before the mask below, which could change the value passed in. After
    // both lines, equivalent flags give equal keys.
    if (key.flags == kImageDefault) key.flags = kImageMasked | kImageFiltered;
    key.flags &= kImageMasked | kImageFiltered;

    auto it = cache.requests.find(key);
    if (it == cache.requests.end()) {
        std::string name, reason;
        auto data = Build(key, name, reason);
        // A null result is stored as well: later calls find it and return null without touching
        // the disk, until ClearImageCache, even if the file has appeared meanwhile.
        it = cache.requests.emplace(key, data).first;
        if (!data) {
            std::string line = "image " + name + ": " + reason;
            if (cache.reported.insert(line).second) ReportLine(line);
        }
    }
    if (!it->second) return nullptr;
    // Each call gets an Image of its own over the shared pixels, so MidHandle on one leaves the
    // handles of the others alone.
    auto image = std::make_shared<Image>();
    image->data = it->second;
    return image;
}

} // namespace

// Cells are counted row by row across the whole picture. With a width of 100 and 32x32 cells there
// are 3 columns; firstCell 1 and frame 4 give cell 5, at x 64, y 32. MakeImageData refuses a cell
// wider than the picture, which keeps the column count above zero.
int ImageData::CellX(int frame) const {
    int cols = cellW > 0 ? width / cellW : 1;
    return ((firstCell + frame) % cols) * cellW;
}
int ImageData::CellY(int frame) const {
    int cols = cellW > 0 ? width / cellW : 1;
    return ((firstCell + frame) / cols) * cellH;
}

// Judges the numbers alone; whether a given picture holds that many cells is checked in
// MakeImageData.
std::string LayoutProblem(const CellLayout& layout) {
    if (layout.whole ||
        (layout.cellW > 0 && layout.cellH > 0 && layout.cellCount > 0 && layout.firstCell >= 0))
        return {};
    return "nonsensical cell layout (cell " + std::to_string(layout.cellW) + "x" +
           std::to_string(layout.cellH) + ", first " + std::to_string(layout.firstCell) +
           ", count " + std::to_string(layout.cellCount) + ")";
}

std::shared_ptr<ImageData> MakeImageData(DecodedPng png, const CellLayout& layout, int flags,
                                         std::string& reason) {
    // The conversion loop below trusts this size match: it reads channels bytes per pixel without
    // further bounds checks.
    if (png.width <= 0 || png.height <= 0 || png.channels < 1 || png.channels > 4 ||
        png.pixels.size() != size_t(png.width) * size_t(png.height) * size_t(png.channels)) {
        reason = "inconsistent decoded picture";
        return nullptr;
    }
    // Also guarantees the positive cell sizes that the divisions below need.
    if (reason = LayoutProblem(layout); !reason.empty()) return nullptr;
    const bool whole = layout.whole;
    auto data = std::make_shared<ImageData>();
    data->width = png.width;
    data->height = png.height;
    data->cellW = whole ? png.width : layout.cellW;
    data->cellH = whole ? png.height : layout.cellH;
    data->firstCell = whole ? 0 : layout.firstCell;
    data->cellCount = whole ? 1 : layout.cellCount;
    data->filtered = (flags & kImageFiltered) != 0;

    // Only complete cells count: 100x70 pixels with 32x32 cells hold 3 * 2 = 6, so first 4 with
    // count 3 needs 7 and is refused. The sum is done in 64 bits because two large ints could
    // overflow.
    int64_t available = int64_t{png.width / data->cellW} * (png.height / data->cellH);
    if (int64_t{data->firstCell} + data->cellCount > available) {
        reason = "holds " + std::to_string(available) + " cells of " + std::to_string(data->cellW) +
                 "x" + std::to_string(data->cellH) + ", fewer than the " +
                 std::to_string(int64_t{data->firstCell} + data->cellCount) + " asked for";
        return nullptr;
    }

    size_t pixels = size_t(png.width) * size_t(png.height);
    if (png.channels == 4) {
        data->rgba = std::move(png.pixels);
    } else {
        data->rgba.resize(pixels * 4);
        const uint8_t* src = png.pixels.data();
        uint8_t* dst = data->rgba.data();
        for (size_t i = 0; i < pixels; i++, dst += 4) {
            switch (png.channels) {
            case 1:
                dst[0] = dst[1] = dst[2] = src[0], dst[3] = 255, src += 1;
                break;
            case 2:
                dst[0] = dst[1] = dst[2] = src[0], dst[3] = src[1], src += 2;
                break;
            default:
                dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255, src += 3;
            }
        }
    }
    // Only a picture without alpha of its own is masked.
    if ((flags & kImageMasked) && (png.channels == 1 || png.channels == 3)) {
        for (size_t i = 0; i < data->rgba.size(); i += 4) {
            uint8_t* p = &data->rgba[i];
            // Exact black only: a pixel of 1, 0, 0 stays opaque.
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) p[3] = 0;
        }
    }
    reason.clear();
    return data;
}

fs::path ResolveGamePath(const std::string& gamePath, std::string* reason) {
    auto fail = [reason](std::string why) {
        if (reason) *reason = std::move(why);
        return fs::path();
    };
    if (gamePath.empty()) return fail("empty path");
    if (gamePath.find('\0') != std::string::npos) return fail("path holds a NUL character");
    // Tested before splitting, which drops empty parts and would turn a leading separator into a
    // relative path.
    if (gamePath[0] == '\\' || gamePath[0] == '/')
        return fail("absolute paths are refused: game paths are relative to the program");
    if (gamePath.find(':') != std::string::npos)
        return fail("drive letters and ':' are refused: game paths are relative to the program");

    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end with a made-up separator, so the last part is stored too. Empty
    // and "." parts vanish: "gfx\\.\\player.png" gives "gfx" and "player.png".
    for (size_t i = 0; i <= gamePath.size(); i++) {
        char c = i < gamePath.size() ? gamePath[i] : '/';
        if (c != '\\' && c != '/') {
            part += c;
            continue;
        }
        if (part == "..") return fail("'..' is refused: game paths stay inside the program's tree");
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    }
    if (parts.empty()) return fail("no file name");

    fs::path dir = BaseDirectory();
    for (size_t i = 0; i + 1 < parts.size(); i++) {
        std::error_code why;
        fs::path next = FindDirectory(dir, parts[i], why);
        if (next.empty() && why)
            return fail("cannot use directory '" + parts[i] + "' in " + dir.string() + ": " +
                        why.message());
        if (next.empty())
            return fail("no directory '" + parts[i] + "' in " + dir.string() +
                        " (in any letter case)");
        dir = next;
    }
    fs::path file = dir / parts.back();
    std::error_code ec;
    fs::file_status st = fs::status(file, ec);
    // A plain absence may also set ec; it is let through to the simpler message below.
    if (ec && !NotFound(ec))
        return fail("cannot reach it in " + dir.string() + ": " + ec.message());
    if (!fs::exists(st)) return fail("not found in " + dir.string());
    return file;
}

// Images already handed out keep their pixels through their own shared pointers.
void ClearImageCache() { cache = Cache{}; }

ImagePtr LoadImage(const std::string& path, int flags) {
    return Load(LoadKey{path, true, 0, 0, 0, 1, flags});
}

ImagePtr LoadImageStrip(const std::string& path, int cellW, int cellH, int firstCell, int cellCount,
                        int flags) {
    return Load(LoadKey{path, false, cellW, cellH, firstCell, cellCount, flags});
}

void MidHandle(const ImagePtr& image) {
    if (!image || !image->data) return;
    // The centre of one cell, not of the picture; an odd size gives a half, 33 pixels giving 16.5.
    image->handleX = image->data->cellW / 2.0f;
    image->handleY = image->data->cellH / 2.0f;
}
int ImageWidth(const ImagePtr& image) { return image && image->data ? image->data->cellW : 0; }
int ImageHeight(const ImagePtr& image) { return image && image->data ? image->data->cellH : 0; }

} // namespace platform
