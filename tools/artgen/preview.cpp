// Mock arenas for looking at the art: the tiles laid out as the game lays them, under the tints
// the game uses, with creatures, missiles, stains and effect cells drawn the way the renderer
// draws them (colour multiply, alpha test at one half, nearest or bilinear sampling).
#include "art.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace art {

namespace {

struct Sprite {
    const Picture* pic;
    int cellW, cellH;
    bool filtered;
};

struct DrawState {
    Rgba tint{255, 255, 255, 255};
    double rotation = 0; // degrees, clockwise on screen
    double scale = 1;
    bool centred = true;
};

Rgba Sample(const Sprite& s, int cell, double u, double v) {
    const int cols = s.pic->w / s.cellW;
    const int x0 = (cell % cols) * s.cellW, y0 = (cell / cols) * s.cellH;
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, s.cellW - 1);
        y = std::clamp(y, 0, s.cellH - 1);
        return s.pic->At(x0 + x, y0 + y);
    };
    if (!s.filtered) return texel(int(std::floor(u)), int(std::floor(v)));
    const double fu = u - 0.5, fv = v - 0.5;
    const int iu = int(std::floor(fu)), iv = int(std::floor(fv));
    const double au = fu - iu, av = fv - iv;
    const Rgba a = texel(iu, iv), b = texel(iu + 1, iv), c = texel(iu, iv + 1),
               d = texel(iu + 1, iv + 1);
    auto mix = [&](uint8_t pa, uint8_t pb, uint8_t pc, uint8_t pd) {
        const double top = pa + (pb - pa) * au, bottom = pc + (pd - pc) * au;
        return uint8_t(std::lround(top + (bottom - top) * av));
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
            mix(a.a, b.a, c.a, d.a)};
}

void Draw(Picture& dst, const Sprite& s, int cell, double x, double y, const DrawState& st) {
    const double hx = st.centred ? s.cellW / 2 : 0, hy = st.centred ? s.cellH / 2 : 0;
    const double rad = st.rotation * 3.14159265358979323846 / 180.0;
    const double cs = std::cos(rad), sn = std::sin(rad);
    const double reach = (s.cellW + s.cellH) * st.scale;
    const int x0 = int(std::floor(x - reach)), x1 = int(std::ceil(x + reach));
    const int y0 = int(std::floor(y - reach)), y1 = int(std::ceil(y + reach));
    for (int py = std::max(0, y0); py < std::min(dst.h, y1); ++py) {
        for (int px = std::max(0, x0); px < std::min(dst.w, x1); ++px) {
            const double dx = (px + 0.5 - x) / st.scale, dy = (py + 0.5 - y) / st.scale;
            const double u = cs * dx + sn * dy + hx, v = -sn * dx + cs * dy + hy;
            if (u < 0 || v < 0 || u >= s.cellW || v >= s.cellH) continue;
            const Rgba c = Sample(s, cell, u, v);
            if (c.a < 128) continue;
            dst.At(px, py) = {uint8_t(c.r * st.tint.r / 255), uint8_t(c.g * st.tint.g / 255),
                              uint8_t(c.b * st.tint.b / 255), 255};
        }
    }
}

struct Scene {
    const Outputs& img;
    Sprite Get(const std::string& name, int cw, int ch, bool filtered) const {
        const Picture& p = img.at(name);
        return {&p, cw ? cw : p.w, ch ? ch : p.h, filtered};
    }
};

// The arena exactly as the game lays it out, scaled by `zoom` about the origin.
void Arena(Picture& dst, const Scene& sc, Rgba tint, double zoom = 1) {
    DrawState st;
    st.tint = tint;
    st.centred = false;
    st.scale = zoom;
    const Sprite floor = sc.Get("4.png", 0, 0, true), wall = sc.Get("0.png", 0, 0, true);
    const Sprite top = sc.Get("1.png", 0, 0, true);
    for (int x = 32; x <= 768; x += 32) {
        for (int y = 96; y <= 568; y += 32) Draw(dst, floor, 0, x * zoom, y * zoom, st);
    }
    for (int y = 0; y <= 568; y += 32) Draw(dst, wall, 0, 0, y * zoom, st);
    for (int x = 32; x <= 736; x += 64) Draw(dst, top, 0, x * zoom, 0, st);
    for (int y = 0; y <= 568; y += 32) Draw(dst, wall, 0, 768 * zoom, y * zoom, st);
    for (int x = 0; x <= 768; x += 32) Draw(dst, wall, 0, x * zoom, 568 * zoom, st);
}

const char* const kCreatures[] = {"player.png", "skeletton.png", "Zombie.png", "Troll.png",
                                  "Daemon.png"};

// One frame of play: stains, creatures, missiles and effects over the arena.
Picture Play(const Scene& sc, Rgba floorTint, int mana) {
    Picture dst(800, 600);
    dst.alpha = false;
    Arena(dst, sc, floorTint);
    DrawState st;
    const Sprite blood = sc.Get("blood.png", 0, 0, true);
    const int stains[][2] = {{120, 180}, {610, 470}, {300, 500}, {690, 170}, {232, 388}};
    for (const auto& s : stains) Draw(dst, blood, 0, s[0], s[1], st);
    // Every monster as the game shows it (cell 0), and the skeleton too.
    for (int i = 1; i < 5; ++i) {
        const Sprite cr = sc.Get(kCreatures[i], 24, 32, false);
        for (int j = 0; j < 3; ++j) Draw(dst, cr, 0, 90 + i * 44 + j * 190, 140 + j * 36, st);
    }
    // The wizard in all twelve cells, tinted by his mana.
    const Sprite wiz = sc.Get("player.png", 24, 32, false);
    DrawState ws;
    ws.tint = {uint8_t(255 - mana), uint8_t(255 - mana), 255, 255};
    for (int c = 0; c < 12; ++c) Draw(dst, wiz, c, 120 + c * 34, 300, ws);
    // The other creatures' twelve cells, untinted, for the facings.
    for (int i = 1; i < 5; ++i) {
        const Sprite cr = sc.Get(kCreatures[i], 24, 32, false);
        for (int c = 0; c < 12; ++c) Draw(dst, cr, c, 120 + c * 34, 300 + i * 40, st);
    }
    // Missiles at several headings (rotation 90 - heading), ice above fire.
    const Sprite ice = sc.Get("iceball.png", 0, 0, true), fire = sc.Get("fire.png", 0, 0, true);
    for (int i = 0; i < 8; ++i) {
        DrawState ms;
        ms.rotation = 90 - i * 45;
        Draw(dst, ice, 0, 560 + i * 26, 320, ms);
        Draw(dst, fire, 0, 560 + i * 26, 350, ms);
    }
    const Sprite explo = sc.Get("explo.png", 96, 96, true), heal = sc.Get("heal.png", 96, 96, true);
    const Sprite summon = sc.Get("summon.png", 96, 96, true);
    Draw(dst, wiz, 6, 620, 440, ws);
    Draw(dst, heal, 4, 620, 440, st);
    Draw(dst, explo, 2, 720, 430, st);
    Draw(dst, explo, 6, 720, 520, st);
    Draw(dst, summon, 9, 520, 440, st);
    Draw(dst, summon, 13, 420, 520, st);
    return dst;
}

// All creature cells at 4x and 1x, over the floor at the given tint.
Picture CreatureSheet(const Scene& sc, Rgba floorTint, int mana) {
    const int rowH = 136;
    Picture dst(24 * 4 * 12 + 24 + 12 * 28, rowH * 5);
    dst.alpha = false;
    DrawState fs;
    fs.tint = floorTint;
    fs.centred = false;
    fs.scale = 4;
    const Sprite floor = sc.Get("4.png", 0, 0, true);
    for (int y = 0; y < dst.h; y += 128) {
        for (int x = 0; x < 1152; x += 128) Draw(dst, floor, 0, x, y, fs);
    }
    fs.scale = 1;
    for (int y = 0; y < dst.h; y += 32) {
        for (int x = 1152; x < dst.w; x += 32) Draw(dst, floor, 0, x, y, fs);
    }
    for (int i = 0; i < 5; ++i) {
        const Sprite cr = sc.Get(kCreatures[i], 24, 32, false);
        DrawState st;
        if (i == 0) st.tint = {uint8_t(255 - mana), uint8_t(255 - mana), 255, 255};
        for (int c = 0; c < 12; ++c) {
            st.scale = 4;
            Draw(dst, cr, c, c * 96 + 48, i * rowH + 68, st);
            st.scale = 1;
            Draw(dst, cr, c, 1152 + 24 + c * 28, i * rowH + 68, st);
        }
    }
    return dst;
}

// Every cell of the three effect strips over the floor, each over a creature as in play.
Picture EffectSheet(const Scene& sc, Rgba floorTint) {
    Picture dst(96 * 16, 96 * 4);
    dst.alpha = false;
    DrawState fs;
    fs.tint = floorTint;
    fs.centred = false;
    const Sprite floor = sc.Get("4.png", 0, 0, true);
    for (int y = 0; y < dst.h; y += 32) {
        for (int x = 0; x < dst.w; x += 32) Draw(dst, floor, 0, x, y, fs);
    }
    DrawState st;
    const Sprite explo = sc.Get("explo.png", 96, 96, true), heal = sc.Get("heal.png", 96, 96, true);
    const Sprite summon = sc.Get("summon.png", 96, 96, true);
    const Sprite wiz = sc.Get("player.png", 24, 32, false), blood = sc.Get("blood.png", 0, 0, true);
    const Sprite skel = sc.Get("skeletton.png", 24, 32, false);
    for (int k = 0; k < 16; ++k) {
        const double cx = k * 96 + 48;
        if (k < 10) {
            Draw(dst, wiz, 6, cx, 48, st);
            Draw(dst, explo, k, cx, 48, st);
            Draw(dst, wiz, 6, cx, 144, st);
            Draw(dst, heal, k, cx, 144, st);
        }
        Draw(dst, blood, 0, cx, 240, st);
        Draw(dst, summon, k, cx, 240, st);
    }
    // The raised skeleton where the circle was, and the missiles at 4x.
    Draw(dst, skel, 0, 10 * 96 + 48, 144, st);
    for (int i = 0; i < 4; ++i) {
        DrawState ms;
        ms.scale = 4;
        ms.rotation = 90 - i * 30;
        Draw(dst, sc.Get("iceball.png", 0, 0, true), 0, 40 + i * 90, 336, ms);
        Draw(dst, sc.Get("fire.png", 0, 0, true), 0, 420 + i * 90, 336, ms);
        ms.scale = 1;
        ms.rotation = 90 - i * 60;
        Draw(dst, sc.Get("iceball.png", 0, 0, true), 0, 800 + i * 24, 320, ms);
        Draw(dst, sc.Get("fire.png", 0, 0, true), 0, 800 + i * 24, 350, ms);
    }
    DrawState bs;
    bs.scale = 4;
    Draw(dst, blood, 0, 1100, 336, bs);
    return dst;
}

} // namespace

bool WritePreviews(const Outputs& images, const std::string& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const Scene sc{images};
    const Rgba half{128, 128, 128, 255}, dark{65, 65, 128, 255}, white{255, 255, 255, 255};
    // Mana falls below zero while the wizard does not channel; from -508 on the floor is
    // drawn at (255, 255, 128).
    const Rgba spent{255, 255, 128, 255};
    const std::pair<std::string, Picture> pictures[] = {
        {"play-128.png", Play(sc, half, 0)},
        {"play-dark.png", Play(sc, dark, 255)},
        {"play-untinted.png", Play(sc, white, 0)},
        {"play-spent.png", Play(sc, spent, 0)},
        {"creatures-128.png", CreatureSheet(sc, half, 0)},
        {"creatures-dark.png", CreatureSheet(sc, dark, 255)},
        {"creatures-untinted.png", CreatureSheet(sc, white, 128)},
        {"effects-128.png", EffectSheet(sc, half)},
        {"effects-dark.png", EffectSheet(sc, dark)},
    };
    for (const auto& [name, pic] : pictures) {
        if (!WritePng(dir + "/" + name, pic, error)) return false;
    }
    return true;
}

} // namespace art
