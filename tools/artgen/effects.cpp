// The drawn images: the blast, the healing glow and the summoning circle.
//
// Everything is built from a few fields (distance, value noise, ordered dither) and painted in
// palette colours with alpha 0 or 255 only; fading is done by breaking a shape up, never by
// translucency, since the game draws every texel either opaque or not at all.
#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace art {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFxCell = 96;

// splitmix64: our own generator, so the pictures do not depend on the standard library.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint64_t Next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double Unit() { return double(Next() >> 11) / double(1ull << 53); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
};

uint32_t Hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double Lattice(int x, int y, uint32_t seed) { return double(Hash(x, y, seed) & 0xffff) / 65535.0; }

// Smooth value noise in 0..1, features about `scale` pixels wide.
double Noise(double x, double y, double scale, uint32_t seed) {
    x /= scale;
    y /= scale;
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    double fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const double a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    const double c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

double Fractal(double x, double y, double scale, uint32_t seed) {
    return 0.6 * Noise(x, y, scale, seed) + 0.3 * Noise(x, y, scale / 2, seed + 1) +
           0.1 * Noise(x, y, scale / 4, seed + 2);
}

// Noise around a circle, periodic in the angle.
double AngularNoise(double angle, int lobes, uint32_t seed) {
    const double u = angle / (2 * kPi) * lobes;
    const int i = int(std::floor(u));
    double f = u - i;
    f = f * f * (3 - 2 * f);
    const double a = Lattice((i % lobes + lobes) % lobes, 0, seed);
    const double b = Lattice(((i + 1) % lobes + lobes) % lobes, 0, seed);
    return a + (b - a) * f;
}

// 4x4 ordered dither threshold in (0, 1).
double Bayer(int x, int y) {
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// Picks the band of `v` among descending thresholds, dithering across each boundary.
int Band(double v, const std::vector<double>& limits, int x, int y, double soft = 0.06) {
    for (size_t i = 0; i < limits.size(); ++i) {
        if (v + (Bayer(x, y) - 0.5) * 2 * soft >= limits[i]) return int(i);
    }
    return int(limits.size());
}

struct Painter {
    const Palette& pal;
    Picture& pic;
    int ox = 0, oy = 0; // cell origin
    void Put(int x, int y, const char* colour) {
        if (x >= 0 && y >= 0 && x < kFxCell && y < kFxCell)
            pic.Set(ox + x, oy + y, Pal(pal, colour));
    }
    bool Has(int x, int y) const { return pic.Opaque(ox + x, oy + y); }
};

// ---- the blast -----------------------------------------------------------------------------

void BlastCell(Painter& p, int k) {
    // Per cell: how far the front has got, how hot the cloud still is, how much of its middle
    // has burnt out, and how far the smoke has broken up.
    static const double kRadius[] = {13, 24, 33, 39, 43, 44, 45, 45, 46, 46};
    static const double kHeat[] = {1.7, 1.45, 1.3, 1.15, 1.0, 0.82, 0.62, 0.46, 0.34, 0.26};
    static const double kHollow[] = {0, 0, 0, 0.1, 0.3, 0.45, 0.55, 0.62, 0.68, 0.72};
    static const double kErode[] = {0, 0, 0, 0, 0.04, 0.1, 0.2, 0.32, 0.44, 0.56};
    const double rise = k > 4 ? (k - 4) * 1.5 : 0; // smoke drifts up as it cools
    for (int y = 0; y < kFxCell; ++y) {
        for (int x = 0; x < kFxCell; ++x) {
            const double dx = x + 0.5 - 48, dy = y + 0.5 - 48 + rise;
            const double d = std::hypot(dx, dy);
            const double ang = std::atan2(dy, dx);
            const double edge = kRadius[k] * (0.86 + 0.16 * AngularNoise(ang, 11, 31));
            if (d >= edge || std::hypot(x + 0.5 - 48, y + 0.5 - 48) > 46.5) continue;
            const double r = d / edge;
            const double puff = Fractal(x + 40, y + rise * 2, 8.0, 33);
            if (r < kHollow[k] && puff + (kHollow[k] - r) * 2.0 > 0.85) continue;
            if (puff < kErode[k] + 0.25 * kErode[k] * r) continue;
            const double heat = kHeat[k] - 0.6 * r * r + (Fractal(x, y, 7.0, 35) - 0.5) * 0.8;
            if (heat > 0.35) {
                const int b = Band(heat, {1.25, 0.95, 0.7, 0.5}, x, y, 0.06);
                static const char* kFire[] = {"white", "yellow", "orange", "red", "umber"};
                p.Put(x, y, kFire[b]);
            } else {
                // Smoke puffs, lit on the flank that faces the top-left.
                const double sx = x + 40, sy = y + rise * 2;
                const double facing =
                    Fractal(sx + 2, sy + 2, 8.0, 33) - Fractal(sx - 2, sy - 2, 8.0, 33);
                const double v = 0.5 + facing * 5.0 + (puff - 0.5) * 0.4;
                const int b = Band(v, {0.64, 0.4}, x, y, 0.07);
                static const char* kSmoke[] = {"grey", "ash", "plum"};
                p.Put(x, y, kSmoke[b]);
            }
        }
    }
    if (k == 0) {
        // The first flash throws short rays out past the ball.
        for (int i = 0; i < 8; ++i) {
            const double a = i * kPi / 4 + 0.3;
            for (int j = 12; j < 20 - (i % 2) * 3; ++j) {
                p.Put(int(48 + std::cos(a) * j), int(48 + std::sin(a) * j),
                      j < 16 ? "white" : "yellow");
            }
        }
    }
    // Embers flung outward.
    Rng rng(77);
    for (int i = 0; i < 26; ++i) {
        const double a = rng.Range(0, 2 * kPi), speed = rng.Range(5.0, 8.5);
        const double life = rng.Range(5.0, 9.5);
        if (k < 2 || k > life) continue;
        const double dist = 8 + speed * k * (1.0 - k / 22.0);
        const int ex = int(48 + std::cos(a) * dist), ey = int(48 + std::sin(a) * dist);
        if (std::hypot(ex - 48.0, ey - 48.0) > 46) continue;
        p.Put(ex, ey, k < 6 ? "yellow" : "orange");
        if (k < 5)
            p.Put(ex - int(std::round(std::cos(a))), ey - int(std::round(std::sin(a))), "orange");
    }
}

// ---- the healing glow ------------------------------------------------------------------------

void Sparkle(Painter& p, int x, int y, int size, const char* core, const char* arm) {
    for (int i = 1; i <= size; ++i) {
        p.Put(x - i, y, arm);
        p.Put(x + i, y, arm);
        p.Put(x, y - i, arm);
        p.Put(x, y + i, arm);
    }
    p.Put(x, y, core);
}

void HealCell(Painter& p, int k) {
    const double t = k / 9.0;
    // A ring of light on the ground around the feet; brightest early, then breaking up.
    const double ringR = 12.0 + 9.0 * std::min(1.0, k / 3.0);
    for (int y = 0; y < kFxCell; ++y) {
        for (int x = 0; x < kFxCell; ++x) {
            const double dx = (x + 0.5 - 48) / ringR, dy = (y + 0.5 - 64) / (ringR * 0.38);
            const double e = std::hypot(dx, dy);
            if (std::abs(e - 1.0) > 0.16) continue;
            const double fade = t * 1.15 - 0.15;
            if (Noise(x, y, 2.0, 41) < fade) continue;
            const bool front = y + 0.5 > 64; // the near half of the ring is the brighter
            p.Put(x, y, std::abs(e - 1.0) < 0.07 ? (front ? "white" : "lime") : "green");
        }
    }
    // Streaks of light rising beside the body, leaving the creature itself visible.
    Rng rng(43);
    for (int i = 0; i < 9; ++i) {
        const bool left = i % 2 == 0;
        const int sx = left ? int(rng.Range(28, 37)) : int(rng.Range(59, 68));
        const double start = rng.Range(-1.5, 3.0), speed = rng.Range(5.5, 8.0);
        const int len = int(rng.Range(5, 11));
        const double age = k - start;
        if (age < 0 || age > 6.5) continue;
        const int top = int(66 - age * speed);
        for (int j = 0; j < len; ++j) {
            const int yy = top + j;
            if (yy < 4 || yy > 70) continue;
            p.Put(sx, yy, j == 0 ? "white" : (j < len / 2 ? "lime" : "green"));
        }
    }
    // Sparkles drifting up over the head.
    Rng spark(47);
    for (int i = 0; i < 20; ++i) {
        const double x0 = spark.Range(24, 72), start = spark.Range(-1, 5.5);
        const double speed = spark.Range(4.0, 7.0), sway = spark.Range(0, 2 * kPi);
        const bool gold = spark.Unit() < 0.3;
        const double age = k - start;
        if (age < 0 || age > 4.5) continue;
        const int sx = int(x0 + std::sin(sway + age) * 2.5);
        const int sy = int(62 - age * speed * 1.6);
        if (sy < 4) continue;
        const int size = age < 1.5 ? 1 : (age < 3.5 ? 2 : 1);
        Sparkle(p, sx, sy, size, "white", gold ? "yellow" : "lime");
    }
    // A cross of light rising over the head: the sign that reads as healing at a glance.
    if (k >= 2 && k <= 8) {
        static const char* kCross[] = {"..GGG..", "..GLG..", "GGGLGGG", "GLLWLLG",
                                       "GGGLGGG", "..GLG..", "..GGG.."};
        const int top = 27 - (k - 2) * 3;
        for (int j = 0; j < 7; ++j) {
            for (int i = 0; i < 7; ++i) {
                const char c = kCross[j][i];
                if (c == '.') continue;
                p.Put(45 + i, top + j, c == 'G' ? "lime" : "white");
            }
        }
    }
}

// ---- the summoning circle --------------------------------------------------------------------

constexpr double kCircleX = 48, kCircleY = 56; // the circle lies on the floor under the stain
constexpr double kRingR = 40, kRingSquash = 0.6;

void Ellipse(Painter& p, double rx, double ry, double from, double to, const char* colour,
             const char* tip) {
    const int steps = int(rx * 8);
    int lastX = -1, lastY = -1;
    for (int i = 0; i <= steps; ++i) {
        const double a = from + (to - from) * i / steps;
        const int x = int(std::floor(kCircleX + std::cos(a) * rx));
        const int y = int(std::floor(kCircleY + std::sin(a) * ry));
        p.Put(x, y, colour);
        lastX = x;
        lastY = y;
    }
    if (tip && lastX >= 0) Sparkle(p, lastX, lastY, 1, "white", tip);
}

void Line(Painter& p, double x0, double y0, double x1, double y1, double part, const char* colour,
          const char* tip) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, int(len * 2 * part));
    int lastX = int(std::floor(x0)), lastY = int(std::floor(y0));
    for (int i = 0; i <= steps; ++i) {
        const double f = part * i / steps;
        lastX = int(std::floor(x0 + (x1 - x0) * f));
        lastY = int(std::floor(y0 + (y1 - y0) * f));
        p.Put(lastX, lastY, colour);
    }
    if (tip) Sparkle(p, lastX, lastY, 1, "white", tip);
}

void SummonCell(Painter& p, int k) {
    // k 0..4: the outer ring is drawn; 3..6 the inner ring; 5..9 the star; 8..11 glow;
    // 12..15 a pillar of light flares up and scatters.
    const double outer = std::clamp((k + 1) / 5.0, 0.0, 1.0);
    const double inner = std::clamp((k - 2) / 4.0, 0.0, 1.0);
    const double star = std::clamp((k - 4) / 5.0, 0.0, 1.0);
    const bool glow = k >= 8, flare = k >= 12;
    const char* ring = flare ? "frost" : (glow ? (k % 2 ? "pink" : "rose") : "violet");
    const char* hot = flare ? "white" : (glow ? "pink" : "pink");
    const double start = -kPi / 2; // pens start at the far side
    if (outer > 0) {
        Ellipse(p, kRingR, kRingR * kRingSquash, start, start + 2 * kPi * outer, ring,
                outer < 1 ? "pink" : nullptr);
        Ellipse(p, kRingR - 1, kRingR * kRingSquash - 1, start, start + 2 * kPi * outer, hot,
                nullptr);
    }
    const double innerR = kRingR - 7;
    if (inner > 0) {
        Ellipse(p, innerR, innerR * kRingSquash, start + kPi, start + kPi + 2 * kPi * inner, ring,
                inner < 1 ? "pink" : nullptr);
    }
    if (star > 0) {
        // A five-pointed star, one stroke after the other.
        double px[5], py[5];
        for (int i = 0; i < 5; ++i) {
            const double a = start + i * 4 * kPi / 5;
            px[i] = kCircleX + std::cos(a) * innerR;
            py[i] = kCircleY + std::sin(a) * innerR * kRingSquash;
        }
        const double strokes = star * 5;
        for (int i = 0; i < 5; ++i) {
            const double part = std::clamp(strokes - i, 0.0, 1.0);
            if (part <= 0) break;
            Line(p, px[i], py[i], px[(i + 1) % 5], py[(i + 1) % 5], part, ring,
                 part < 1 ? "pink" : nullptr);
        }
    }
    if (k >= 7) {
        // Runes between the rings: small marks that light up one by one.
        const int shown = std::min(12, (k - 6) * 3);
        for (int i = 0; i < shown; ++i) {
            const double a = start + i * 2 * kPi / 12 + 0.2;
            const double r = kRingR - 3.5;
            const int x = int(kCircleX + std::cos(a) * r),
                      y = int(kCircleY + std::sin(a) * r * kRingSquash);
            const char* c = glow ? "white" : "pink";
            p.Put(x, y, c);
            p.Put(x, y - 1, hot);
            if (i % 3 == 0) p.Put(x + 1, y, hot);
        }
    }
    if (glow && !flare) {
        // Motes rising from the ring while it charges.
        Rng rng(53);
        for (int i = 0; i < 16; ++i) {
            const double a = rng.Range(0, 2 * kPi), start2 = rng.Range(7.0, 10.0);
            const double age = k - start2;
            if (age < 0) continue;
            const int x = int(kCircleX + std::cos(a) * kRingR * 0.9);
            const int y = int(kCircleY + std::sin(a) * kRingR * kRingSquash * 0.9 - age * 6);
            p.Put(x, y, i % 3 ? "pink" : "white");
        }
    }
    if (flare) {
        // The pillar: widest in the middle of the flare, breaking into sparks as it goes.
        const int f = k - 12;
        static const double kHalf[] = {5, 13, 17, 12};
        static const double kBreak[] = {0.0, 0.0, 0.15, 0.55};
        const double half = kHalf[f];
        for (int y = 2; y < int(kCircleY + 20); ++y) {
            for (int x = 0; x < kFxCell; ++x) {
                const double dx = std::abs(x + 0.5 - kCircleX);
                const double base = y > kCircleY ? (y - kCircleY) / 20.0 : 0.0;
                const double w = half * (1.0 - base * base) * (0.75 + 0.25 * (y / kCircleY));
                if (dx > w) continue;
                const double n = Noise(x, y + f * 9.0, 3.0, 57);
                if (n < kBreak[f]) continue;
                const double v = 1.0 - dx / std::max(1.0, w) + (n - 0.5) * 0.3;
                const int b = Band(v, {0.72, 0.45, 0.2}, x, y, 0.07);
                static const char* kBeam[] = {"white", "frost", "pink", "violet"};
                p.Put(x, y, kBeam[b]);
            }
        }
        Rng rng(59 + uint64_t(f));
        for (int i = 0; i < 10 + f * 6; ++i) {
            const int x = int(rng.Range(kCircleX - 30, kCircleX + 30));
            const int y = int(rng.Range(6, kCircleY + 10));
            Sparkle(p, x, y, f >= 2 ? 1 : 0, "white", "pink");
        }
    }
}

Picture Strip(const Palette& pal, int cells, void (*cell)(Painter&, int)) {
    Picture pic(kFxCell * cells, kFxCell);
    for (int k = 0; k < cells; ++k) {
        Painter p{pal, pic, k * kFxCell, 0};
        cell(p, k);
        BleedColours(pic, k * kFxCell, 0, kFxCell, kFxCell);
    }
    return pic;
}

} // namespace

void DrawEffects(const Palette& palette, Outputs& out) {
    out["explo.png"] = Strip(palette, 10, BlastCell);
    out["heal.png"] = Strip(palette, 10, HealCell);
    out["summon.png"] = Strip(palette, 16, SummonCell);
}

} // namespace art
