// Reads the text sources: palette entries by name, and pixel grids with one character per colour.
//
// A grid file holds, in any order:
//   key / <char> <colour> | <char> <light> <mid> <dark> / end
//       One colour is drawn as it is; three make a ramp that is shaded from the shape itself:
//       edges facing the top-left light take the light tone, edges facing away the dark one.
//   outline <colour> | outline none      dark rim added around each sprite cell
//   image <file> <w> <h> [opaque] [wrap] [bleed]   followed by h rows
//   strip <file>                         a creature strip of 12 cells of 24x32
//   cell <facing> <n> [like <facing> <m> from <row>]   followed by 32 rows, or by the rows from
//       <row> down when the cell repeats another above that row (walk cells change the legs).
// Facings are up, right and down; the left cells are the right ones mirrored before shading, so
// the light stays at the top-left.
#include "art.h"

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

namespace art {

namespace {

// For a plain colour ReadKey copies the one tone into all three slots, but Render decides by the
// ramp flag and then keeps to tones[1].
struct KeyEntry {
    bool ramp = false;
    std::array<Rgba, 3> tones{}; // light, mid, dark; tones[1] for a plain colour
};

using CharGrid = std::vector<std::string>;

constexpr int kCellW = 24;
constexpr int kCellH = 32;

// The parse state of one grid file, handed from reader to reader. Key and outline stay in force
// from the line that sets them until changed, so they apply to the images and strips further down.
// The palette is held by reference and must outlive the parse.
struct Source {
    const Palette& palette;
    std::string path;
    std::vector<std::string> lines;
    // Index of the first unread line. Once a line has been taken with next++, this is also that
    // line's number counted from 1, which is what Fail prints.
    size_t next = 0;
    // A second key block adds to this map or replaces characters in it; nothing clears it between
    // blocks.
    std::map<char, KeyEntry> key;
    bool outline = false;
    Rgba outlineColour{};

    // Returns false so that a reader can set the message and give up in one return statement.
    bool Fail(std::string& error, const std::string& what) const {
        error = path + ":" + std::to_string(next) + ": " + what;
        return false;
    }
};

// Takes exactly six hex digits, which fit the low 24 bits of v. For "ff8000" v ends as 0xff8000,
// giving r 255, g 128, b 0. Alpha is set to 255, so palette colours are opaque. On failure c is
// left alone.
bool ParseHex(const std::string& s, Rgba& c) {
    if (s.size() != 6) return false;
    unsigned v = 0;
    for (char ch : s) {
        v <<= 4;
        if (ch >= '0' && ch <= '9')
            v |= unsigned(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            v |= unsigned(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            v |= unsigned(ch - 'A' + 10);
        else
            return false;
    }
    c = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    return true;
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // getline drops only the newline. A carriage return left by a Windows line ending would
        // make a 24-wide row 25 wide, and ReadRows would refuse it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// Splits on any whitespace. A blank line gives an empty list, and a word is never empty, so
// callers test w.empty() first and may then read w[0][0].
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Names are resolved while parsing, so a misspelt colour is reported with its line rather than
// found when the picture is drawn.
bool LookUp(Source& src, const std::string& name, Rgba& c, std::string& error) {
    auto it = src.palette.find(name);
    if (it == src.palette.end()) return src.Fail(error, "no palette colour '" + name + "'");
    c = it->second;
    return true;
}

// Starts on the line after "key" and leaves next just past "end". Running out of lines first is an
// error.
bool ReadKey(Source& src, std::string& error) {
    while (src.next < src.lines.size()) {
        const std::vector<std::string> w = Words(src.lines[src.next++]);
        // Because '#' opens a comment here, it cannot serve as a key character: "# red" is
        // skipped, not stored.
        if (w.empty() || w[0][0] == '#') continue;
        // Must come before the one-character test below, which would reject "end" as a malformed
        // key line.
        if (w[0] == "end") return true;
        if (w[0].size() != 1 || (w.size() != 2 && w.size() != 4)) {
            return src.Fail(error, "key lines are '<char> <colour>' or '<char> <l> <m> <d>'");
        }
        KeyEntry e;
        if (w.size() == 2) {
            if (!LookUp(src, w[1], e.tones[1], error)) return false;
            e.tones[0] = e.tones[2] = e.tones[1];
        } else {
            e.ramp = true;
            for (int i = 0; i < 3; ++i) {
                if (!LookUp(src, w[size_t(i) + 1], e.tones[size_t(i)], error)) return false;
            }
        }
        src.key[w[0][0]] = e;
    }
    return src.Fail(error, "key without end");
}

// Takes the next count lines raw, so blank lines and '#' comments are not skipped inside a grid,
// and a trailing space counts towards the width. Every character must be '.' or in the key read so
// far, which lets Render look characters up without a check of its own.
bool ReadRows(Source& src, int w, int count, CharGrid& rows, std::string& error) {
    for (int i = 0; i < count; ++i) {
        if (src.next >= src.lines.size()) return src.Fail(error, "grid cut short");
        const std::string& row = src.lines[src.next++];
        if (int(row.size()) != w) {
            return src.Fail(error, "row is " + std::to_string(row.size()) + " wide, not " +
                                       std::to_string(w));
        }
        for (char ch : row) {
            if (ch != '.' && !src.key.count(ch)) {
                return src.Fail(error, std::string("character '") + ch + "' is not in the key");
            }
        }
        rows.push_back(row);
    }
    return true;
}

// Shades ramps from the grid's own shapes and adds the outline.
Picture Render(const Source& src, const CharGrid& g, bool wrap, bool outline) {
    const int h = int(g.size()), w = int(g[0].size());
    auto at = [&](int x, int y) -> char {
        if (wrap) {
            // The remainder of a negative number is negative or zero in C++, hence the added w:
            // with w 16, x -1 becomes 15.
            x = (x % w + w) % w;
            y = (y % h + h) % h;
        } else if (x < 0 || y < 0 || x >= w || y >= h) {
            return '.';
        }
        return g[size_t(y)][size_t(x)];
    };
    Picture pic(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const char ch = at(x, y);
            if (ch == '.') continue;
            const KeyEntry& e = src.key.at(ch);
            int tone = 1;
            if (e.ramp) {
                // Neighbours are compared by character, not colour, so two ramps that touch each
                // shade their common border. In a lone 3x3 block the top-left corner, top middle
                // and left middle turn light, the right middle, bottom middle and bottom-right
                // turn dark, and the centre stays mid. The other two corners are both lit and
                // shaded, so they stay mid as well, as does a line one texel wide.
                const bool lit = at(x, y - 1) != ch || at(x - 1, y) != ch;
                const bool shaded = at(x, y + 1) != ch || at(x + 1, y) != ch;
                if (lit && !shaded) tone = 0;
                if (shaded && !lit) tone = 2;
            }
            pic.At(x, y) = e.tones[size_t(tone)];
        }
    }
    if (outline) {
        // The rim goes into a copy while the tests read the unrimmed picture. Writing into pic
        // itself would make each new rim texel count as shape and spread the rim across the blank
        // area.
        Picture out = pic;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (pic.Opaque(x, y)) continue;
                // Only the four direct neighbours count, so the rim leaves diagonal corners open.
                // It also stays inside the picture: a shape that touches the border gets no rim on
                // that side.
                if (pic.Opaque(x - 1, y) || pic.Opaque(x + 1, y) || pic.Opaque(x, y - 1) ||
                    pic.Opaque(x, y + 1)) {
                    out.At(x, y) = src.outlineColour;
                }
            }
        }
        pic = out;
    }
    return pic;
}

// The image line has already been consumed and arrives split in w; the rows begin at src.next. The
// picture is stored under its file name only once everything has passed, replacing an earlier one
// of the same name.
bool ReadImage(Source& src, const std::vector<std::string>& w, Outputs& out, std::string& error) {
    if (w.size() < 4) return src.Fail(error, "image <file> <w> <h> [opaque] [wrap] [bleed]");
    const int width = std::stoi(w[2]), height = std::stoi(w[3]);
    bool opaque = false, wrap = false, bleed = false;
    for (size_t i = 4; i < w.size(); ++i) {
        if (w[i] == "opaque")
            opaque = true;
        else if (w[i] == "wrap")
            wrap = true;
        else if (w[i] == "bleed")
            bleed = true;
        else
            return src.Fail(error, "unknown image option '" + w[i] + "'");
    }
    CharGrid rows;
    if (!ReadRows(src, width, height, rows, error)) return false;
    Picture pic = Render(src, rows, wrap, src.outline && !opaque);
    if (opaque) {
        pic.alpha = false;
        for (const Rgba& c : pic.px) {
            // Without alpha the game masks exact black, so an opaque picture must not hold it.
            if (c.a != 255 || (c.r == 0 && c.g == 0 && c.b == 0)) {
                return src.Fail(error, w[1] + " must be opaque and free of pure black");
            }
        }
    }
    if (bleed) BleedColours(pic, 0, 0, pic.w, pic.h);
    out[w[1]] = pic;
    return true;
}

// These numbers are also the order of the facings in the strip. "left" gives -1 and is refused, as
// those cells are derived.
int FacingIndex(const std::string& name) {
    if (name == "up") return 0;
    if (name == "right") return 1;
    if (name == "down") return 2;
    return -1;
}

bool ReadStrip(Source& src, const std::string& file, Outputs& out, std::string& error) {
    // cells[facing][n]; facing 3 (left) is made from facing 1.
    std::array<std::array<CharGrid, 3>, 4> cells;
    while (src.next < src.lines.size()) {
        // Only peeks: a line that is not a cell ends the strip and must stay unread for
        // LoadGridFile to handle.
        const std::vector<std::string> w = Words(src.lines[src.next]);
        if (w.empty() || w[0][0] == '#') {
            ++src.next;
            continue;
        }
        if (w[0] != "cell") break;
        ++src.next;
        // Too few words give -1 for both values, so the single test below covers a short line as
        // well as a bad facing or number.
        const int f = w.size() >= 3 ? FacingIndex(w[1]) : -1;
        const int n = w.size() >= 3 ? std::stoi(w[2]) : -1;
        if (f < 0 || n < 0 || n > 2) return src.Fail(error, "cell <up|right|down> <0..2>");
        CharGrid& cell = cells[size_t(f)][size_t(n)];
        if (w.size() == 3) {
            if (!ReadRows(src, kCellW, kCellH, cell, error)) return false;
        } else if (w.size() == 8 && w[3] == "like" && w[6] == "from") {
            const int bf = FacingIndex(w[4]), bn = std::stoi(w[5]), row = std::stoi(w[7]);
            if (bf < 0 || bn < 0 || bn > 2 || cells[size_t(bf)][size_t(bn)].empty() || row < 0 ||
                row >= kCellH) {
                return src.Fail(error, "'like' names a cell not given before, or a bad row");
            }
            CharGrid tail;
            if (!ReadRows(src, kCellW, kCellH - row, tail, error)) return false;
            // The base cell is copied whole, then its lower part is overwritten. With "from 24"
            // eight rows were read: rows 0 to 23 come from the base, and tail[0] lands on row 24.
            cell = cells[size_t(bf)][size_t(bn)];
            for (int r = row; r < kCellH; ++r) cell[size_t(r)] = tail[size_t(r - row)];
        } else {
            return src.Fail(error, "cell <facing> <n> [like <facing> <m> from <row>]");
        }
    }
    for (int f = 0; f < 3; ++f) {
        for (int n = 0; n < 3; ++n) {
            if (cells[size_t(f)][size_t(n)].empty()) {
                // The number is the cell's place in the strip, counted from 0: facing down, n 1 is
                // 2 * 3 + 1 = 7.
                return src.Fail(error, file + " lacks a cell " + std::to_string(f * 3 + n));
            }
        }
    }
    // Has to follow the completeness check, since it copies the right-facing cells.
    for (int n = 0; n < 3; ++n) {
        CharGrid mirrored = cells[1][size_t(n)];
        for (std::string& row : mirrored) row = std::string(row.rbegin(), row.rend());
        cells[3][size_t(n)] = mirrored;
    }
    Picture strip(kCellW * 12, kCellH);
    for (int f = 0; f < 4; ++f) {
        for (int n = 0; n < 3; ++n) {
            // Each cell is rendered alone and without wrapping, so its neighbours in the strip
            // affect neither shading nor rim. The last one, facing 3 with n 2, starts at 11 * 24 =
            // 264 in a strip 288 wide.
            Blit(strip, Render(src, cells[size_t(f)][size_t(n)], false, src.outline),
                 (f * 3 + n) * kCellW, 0);
        }
    }
    out[file] = strip;
    return true;
}

} // namespace

// Unlike LookUp, this has no error text to fill: at() throws on an unknown name.
Rgba Pal(const Palette& palette, const std::string& name) { return palette.at(name); }

// Entries go in as they are read, so a later line with the same name wins, and a failure leaves
// the earlier ones in place.
bool LoadPalette(const std::string& path, Palette& palette, std::string& error) {
    std::vector<std::string> lines;
    if (!ReadLines(path, lines, error)) return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> w = Words(lines[i]);
        if (w.empty() || w[0][0] == '#') continue;
        Rgba c;
        if (w.size() != 2 || !ParseHex(w[1], c)) {
            error = path + ":" + std::to_string(i + 1) + ": lines are '<name> <rrggbb>'";
            return false;
        }
        palette[w[0]] = c;
    }
    return true;
}

// Dispatches on the first word of each line, while the readers move src.next past whatever they
// use. Pictures finished before an error remain in out.
bool LoadGridFile(const std::string& path, const Palette& palette, Outputs& out,
                  std::string& error) {
    Source src{palette, path, {}, 0, {}, false, {}};
    if (!ReadLines(path, src.lines, error)) return false;
    while (src.next < src.lines.size()) {
        const std::vector<std::string> w = Words(src.lines[src.next++]);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "key") {
            if (!ReadKey(src, error)) return false;
        } else if (w[0] == "outline" && w.size() == 2) {
            // "none" only clears the flag; the old colour stays behind but is not used until a new
            // outline line sets it again.
            src.outline = w[1] != "none";
            if (src.outline && !LookUp(src, w[1], src.outlineColour, error)) return false;
        } else if (w[0] == "image") {
            if (!ReadImage(src, w, out, error)) return false;
        } else if (w[0] == "strip" && w.size() == 2) {
            if (!ReadStrip(src, w[1], out, error)) return false;
        } else {
            return src.Fail(error, "unknown line '" + src.lines[src.next - 1] + "'");
        }
    }
    return true;
}

} // namespace art
