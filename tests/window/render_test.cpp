// What the renderer puts into the frame: alpha test, colour, geometry, text,
// sampling, atlas and batching, read back from a real window.
#include <cmath>
#include <functional>
#include <iomanip>
#include <string>
#include <vector>

#include "draw_state.h"
#include "font.h"
#include "sdl/testing.h"
#include "window_fixture.h"

namespace {

using namespace platform;
using wt::Box;
using wt::Rgb;
using wt::Shot;
using wt::Solid;
using wt::Texel;
namespace testing = platform::sdl::testing;

class Render : public wt::WindowTest {};

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kYellow{255, 255, 0}, kWhite{255, 255, 255};

TEST_F(Render, AlphaBelowHalfIsNotDrawnAndTheRestIsOpaque) {
    // Alpha 0, 127, 128, 255 over a blue ground: no blending, only the test.
    for (bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "nearest");
        ClearFrame();
        const uint8_t alpha[4] = {0, 127, 128, 255};
        auto image = wt::MakeImage(
            4, 1,
            [&](int x, int) {
                return Texel{255, 255, 0, alpha[x]};
            },
            filtered);
        SetColor(0, 0, 255);
        DrawRect(0, 0, 40, 40);
        SetColor(255, 255, 255);
        DrawImage(image, 10, 10, 0);
        Shot shot;
        EXPECT_EQ(shot.At(10, 10), kBlue);
        EXPECT_EQ(shot.At(11, 10), kBlue);
        EXPECT_EQ(shot.At(12, 10), kYellow);
        EXPECT_EQ(shot.At(13, 10), kYellow);
    }
}

TEST_F(Render, ColourMultipliesTexelsAndIsClamped) {
    struct Case {
        int r, g, b; // as passed to SetColor
        Texel texel; // ignored for the rectangle
        Rgb image, rect;
    };
    const Case cases[] = {
        {300, -5, 128, {200, 100, 50}, {200, 0, 25}, {255, 0, 128}},
        {255, 255, 255, {200, 100, 50}, {200, 100, 50}, kWhite},
        {128, 64, 0, {255, 255, 255}, {128, 64, 0}, {128, 64, 0}},
        {-40, 999, 10, {10, 20, 255}, {0, 20, 10}, {0, 255, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r << "," << c.g << "," << c.b);
        ClearFrame();
        SetColor(c.r, c.g, c.b);
        DrawImage(Solid(2, 2, c.texel), 10, 10, 0);
        DrawRect(20, 10, 2, 2);
        Shot shot;
        EXPECT_PRED3(wt::Near, shot.At(10, 10), c.image, 1) << shot.At(10, 10);
        EXPECT_PRED3(wt::Near, shot.At(20, 10), c.rect, 1) << shot.At(20, 10);
    }
}

TEST_F(Render, GeometryFollowsHandleScaleAndRotation) {
    auto bar = Solid(4, 1, {255, 255, 255});    // one row, handle top-left
    auto square = Solid(4, 4, {255, 255, 255}); // handle set per case
    auto wide = Solid(6, 4, {255, 255, 255});
    struct Case {
        const char* name;
        std::function<void()> draw;
        Box lit;
    };
    const Case cases[] = {
        {"bar turned +90 hangs down from the point",
         [&] {
             SetRotation(90);
             DrawImage(bar, 100, 100, 0);
         },
         {99, 100, 99, 103}},
        {"bar turned -90 stands up",
         [&] {
             SetRotation(-90);
             DrawImage(bar, 100, 100, 0);
         },
         {100, 96, 100, 99}},
        {"bar turned 180 points left",
         [&] {
             SetRotation(180);
             DrawImage(bar, 100, 100, 0);
         },
         {96, 99, 99, 99}},
        {"scale 2 about a handle at (2, 2)",
         [&] {
             square->handleX = square->handleY = 2;
             SetScale(2, 2);
             DrawImage(square, 100, 100, 0);
         },
         {96, 96, 103, 103}},
        {"scale (3, 1) from the top-left",
         [&] {
             SetScale(3, 1);
             DrawImage(square, 100, 100, 0);
         },
         {100, 100, 111, 103}},
        {"centred handle",
         [&] {
             MidHandle(wide);
             DrawImage(wide, 50, 50, 0);
         },
         {47, 48, 52, 51}},
        {"centred handle turned +90",
         [&] {
             MidHandle(wide);
             SetRotation(90);
             DrawImage(wide, 200, 200, 0);
         },
         {198, 197, 201, 202}},
        {"rectangle", [] { DrawRect(100, 100, 10, 5); }, {100, 100, 109, 104}},
        {"rectangle, negative width", [] { DrawRect(100, 100, -10, 5); }, {90, 100, 99, 104}},
        {"rectangle, negative height", [] { DrawRect(100, 100, 10, -5); }, {100, 95, 109, 99}},
        {"rectangle, both negative", [] { DrawRect(100, 100, -10, -5); }, {90, 95, 99, 99}},
        {"rectangle scaled (2, 3)",
         [] {
             SetScale(2, 3);
             DrawRect(10, 10, 4, 3);
         },
         {10, 10, 17, 18}},
        {"rectangle turned +90",
         [] {
             SetRotation(90);
             DrawRect(100, 100, 10, 2);
         },
         {98, 100, 99, 109}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDrawState();
        square->handleX = square->handleY = 0;
        ClearFrame();
        c.draw();
        EXPECT_EQ(Shot().LitBox(), c.lit);
    }
}

TEST_F(Render, PositiveRotationTurnsPlusXOntoPlusY) {
    // Red first texel, then green: after +90 the red end is on top.
    auto bar = wt::MakeImage(4, 1, [](int x, int) {
        return x == 0 ? Texel{255, 0, 0} : Texel{0, 255, 0};
    });
    SetRotation(90);
    DrawImage(bar, 100, 100, 0);
    Shot shot;
    EXPECT_EQ(shot.At(99, 100), kRed);
    EXPECT_EQ(shot.At(99, 103), kGreen);
}

// Pixels a glyph texel covers under scale and a rotation that is a multiple of
// 90 degrees, so that each texel lands on whole pixels.
std::vector<bool> ExpectedText(const std::string& text, float x, float y, const DrawState& s) {
    std::vector<bool> lit(Shot::kW * Shot::kH, false);
    float pen = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (!font::HasGlyph(c)) continue;
        for (int gy = 0; gy < font::kCellH; gy++)
            for (int gx = 0; gx < font::kCellW; gx++) {
                if (!font::GlyphPixel(c, gx, gy)) continue;
                Quad q = TransformRect(x, y, pen + gx, static_cast<float>(gy), 1, 1, s);
                int x0 = static_cast<int>(std::lround(std::min({q.x[0], q.x[1], q.x[2], q.x[3]})));
                int x1 = static_cast<int>(std::lround(std::max({q.x[0], q.x[1], q.x[2], q.x[3]})));
                int y0 = static_cast<int>(std::lround(std::min({q.y[0], q.y[1], q.y[2], q.y[3]})));
                int y1 = static_cast<int>(std::lround(std::max({q.y[0], q.y[1], q.y[2], q.y[3]})));
                for (int py = y0; py < y1; py++)
                    for (int px = x0; px < x1; px++) lit[py * Shot::kW + px] = true;
            }
        pen += font::kAdvance;
    }
    return lit;
}

TEST_F(Render, TextAdvancesEightAndSkipsCharactersOutsideTheFont) {
    struct Case {
        const char* name;
        std::string text;
        float sx, sy, rotation;
    };
    const Case cases[] = {
        {"control character skipped",
         "A\x01"
         "B",
         1, 1, 0},
        {"high character skipped",
         "A\xc3"
         "B|",
         1, 1, 0},
        {"code 127 has a glyph",
         "A\x7f"
         "B",
         1, 1, 0},
        {"scaled 2 by 3", "AB", 2, 3, 0},
        {"turned +90 runs down the screen", "AB\x01g", 1, 1, 90},
        {"scaled and turned 180", "Wq", 2, 2, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDrawState();
        ClearFrame();
        SetColor(255, 255, 255);
        SetScale(c.sx, c.sy);
        SetRotation(c.rotation);
        DrawText(c.text, 300, 300);
        Shot shot;
        const auto expected = ExpectedText(c.text, 300, 300, CurrentDrawState());
        int wrong = 0, lit = 0;
        for (int y = 0; y < Shot::kH; y++)
            for (int x = 0; x < Shot::kW; x++) {
                lit += expected[y * Shot::kW + x];
                if (shot.Lit(x, y) != expected[y * Shot::kW + x]) wrong++;
            }
        EXPECT_GT(lit, 0);
        EXPECT_EQ(wrong, 0) << "pixels that differ from the font's glyphs";
    }
}

TEST_F(Render, ALineIsOneQuadWithItsGlyphsPixelsWhereTheyAreBeyondDoubt) {
    // Upright and unscaled, off whole pixels as the names over the creatures
    // are; where the rasteriser's rounding decides the pixels, a hair off the
    // middle between two pixel centres, the glyphs are drawn one by one, as
    // they are when scaled or turned.
    struct Case {
        float x, y, scale, rotation;
        int quads;
    };
    const Case cases[] = {
        {300, 300, 1, 0, 1},         {300.3f, 300.7f, 1, 0, 1},   {300.52f, 300.48f, 1, 0, 1},
        {300.505f, 300.2f, 1, 0, 1}, {300.502f, 300.2f, 1, 0, 6}, {300.1f, 299.498f, 1, 0, 6},
        {300, 300, 2, 0, 6},         {300, 300, 1, 90, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.x << "," << c.y << " scale " << c.scale << " turned " << c.rotation);
        for (int frame = 0; frame < 2; frame++) { // a new line, then one from the cache
            ResetDrawState();
            ClearFrame();
            SetScale(c.scale, c.scale);
            SetRotation(c.rotation);
            DrawText("Da\x01"
                     "emon",
                     c.x, c.y);
            Shot shot;
            EXPECT_EQ(testing::QuadsLastFlush(), c.quads);
            const auto expected = ExpectedText("Daemon", c.x, c.y, CurrentDrawState());
            int wrong = 0;
            for (int y = 0; y < Shot::kH; y++)
                for (int x = 0; x < Shot::kW; x++)
                    wrong += shot.Lit(x, y) != expected[y * Shot::kW + x];
            EXPECT_EQ(wrong, 0) << "pixels that differ from the font's glyphs";
        }
    }
}

TEST_F(Render, TextTakesTheColour) {
    SetColor(300, 40, -1);
    DrawText("H", 10, 10);
    Shot shot;
    // 'H' has its left stem in column 0 from the cap line down.
    EXPECT_EQ(shot.At(10, 10 + 8), (Rgb{255, 40, 0}));
}

TEST_F(Render, FilteredSamplingBlendsNeighboursNearestDoesNot) {
    // Two texels, red and blue, stretched to 16 pixels.
    struct Case {
        bool filtered;
        Rgb at100, at107, at108, at115;
    };
    // Pixel 107's centre is 7/16 of a texel short of the middle: 9/16 red, 7/16 blue.
    const Case cases[] = {
        {false, kRed, kRed, kBlue, kBlue},
        {true, kRed, {143, 0, 112}, {112, 0, 143}, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filtered ? "filtered" : "nearest");
        ClearFrame();
        auto image = wt::MakeImage(
            2, 1,
            [](int x, int) {
                return x == 0 ? Texel{255, 0, 0} : Texel{0, 0, 255};
            },
            c.filtered);
        SetScale(8, 8);
        DrawImage(image, 100, 100, 0);
        Shot shot;
        EXPECT_PRED3(wt::Near, shot.At(100, 104), c.at100, 2) << shot.At(100, 104);
        EXPECT_PRED3(wt::Near, shot.At(107, 104), c.at107, 2) << shot.At(107, 104);
        EXPECT_PRED3(wt::Near, shot.At(108, 104), c.at108, 2) << shot.At(108, 104);
        EXPECT_PRED3(wt::Near, shot.At(115, 104), c.at115, 2) << shot.At(115, 104);
    }
}

TEST_F(Render, FilteringNeverBleedsBetweenCellsOrAtlasNeighbours) {
    // A 2x2 grid of 2x3 cells in four colours, and a yellow picture that the
    // packer puts right beside it on the page.
    const Rgb colours[4] = {kRed, kGreen, kBlue, kWhite};
    auto strip = wt::MakeImage(
        4, 6,
        [&](int x, int y) {
            Rgb c = colours[(y / 3) * 2 + x / 2];
            return Texel{static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                         static_cast<uint8_t>(c.b)};
        },
        true, 2, 3, 4);
    auto neighbour = Solid(2, 6, {255, 255, 0}, true);
    MidHandle(strip);
    // Odd scale, fractional points and a turn put taps on every cell edge.
    SetScale(7.5f, 7.5f);
    SetRotation(30);
    for (int frame = 0; frame < 4; frame++) DrawImage(strip, 60.3f + frame * 100, 100.7f, frame);
    DrawImage(neighbour, 500.5f, 100.5f, 0);
    Shot shot;
    ASSERT_EQ(neighbour->data->gpuPage, strip->data->gpuPage);
    ASSERT_EQ(neighbour->data->gpuY, strip->data->gpuY);
    ASSERT_EQ(neighbour->data->gpuX, strip->data->gpuX + 4) << "the test wants them side by side";
    for (int frame = 0; frame < 4; frame++) {
        SCOPED_TRACE(frame);
        int lit = 0, other = 0;
        for (int y = 50; y < 150; y++)
            for (int x = 10 + frame * 100; x < 110 + frame * 100; x++) {
                if (!shot.Lit(x, y)) continue;
                lit++;
                if (!wt::Near(shot.At(x, y), colours[frame], 1)) other++;
            }
        EXPECT_GT(lit, 200);
        EXPECT_EQ(other, 0) << "pixels with colour from outside the cell";
    }
}

TEST_F(Render, OneAtlasPageMeansADrawCallPerRunOfQuadsInTheOrderOfDrawing) {
    // 2000 sprites of five pictures, on whole pixels and off them, with
    // rectangles and text in between: all on one page, all of the plain
    // program, so the draws are as few as the quads allow (170 a draw).
    std::vector<ImagePtr> images;
    for (int i = 0; i < 5; i++)
        images.push_back(Solid(24 + i, 32, {static_cast<uint8_t>(50 * i), 200, 100}));
    for (int i = 0; i < 2000; i++) {
        const float off = i % 2 ? 0.25f : 0.0f;
        DrawImage(images[i % 5], static_cast<float>(i % 780) + off, static_cast<float>(i % 580), 0);
        if (i % 100 == 0) DrawRect(static_cast<float>(i % 700), 10, 5, 5);
        if (i % 250 == 0) DrawText("Wave: 3", 10, static_cast<float>(i % 500));
    }
    Shot shot;
    EXPECT_EQ(testing::QuadsLastFlush(), 2000 + 20 + 8);
    EXPECT_EQ(testing::DrawCallsLastFlush(), (2028 + 169) / 170);
    EXPECT_EQ(testing::AtlasPageCount(), 1);
}

TEST_F(Render, OnlyAnotherTextureOrProgramOpensAnotherDrawCall) {
    auto small = Solid(8, 8, {255, 0, 0});
    auto big = Solid(2100, 2, {0, 255, 0}); // wider than a page: its own texture
    struct Case {
        const char* name;
        std::function<void()> draw;
        int calls;
    };
    const Case cases[] = {
        {"rectangles alone",
         [] {
             DrawRect(0, 0, 4, 4);
             DrawRect(10, 0, 4, 4);
         },
         1},
        {"rectangles around a sprite: they take texels of the sprite's page",
         [&] {
             DrawRect(0, 0, 4, 4);
             DrawImage(small, 10, 10, 0);
             DrawRect(0, 0, 4, 4);
         },
         1},
        {"page, own texture, page: one call for each run of a texture",
         [&] {
             DrawImage(small, 10, 10, 0);
             DrawImage(big, 0, 50, 0);
             DrawText("x", 10, 10);
         },
         3},
        {"own texture, then a rectangle",
         [&] {
             DrawImage(big, 0, 50, 0);
             DrawRect(0, 0, 4, 4);
         },
         2},
        {"a tinted sprite among plain ones takes a program of its own",
         [&] {
             DrawImage(small, 10, 10, 0);
             SetColor(200, 100, 50);
             DrawImage(small, 20, 10, 0);
             SetColor(255, 255, 255);
             DrawImage(small, 30, 10, 0);
         },
         3},
        {"and so does a turned one",
         [&] {
             DrawImage(small, 10, 10, 0);
             SetRotation(30);
             DrawImage(small, 20, 10, 0);
             SetRotation(0);
             DrawImage(small, 30, 10, 0);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDrawState();
        ClearFrame();
        c.draw();
        Shot shot;
        EXPECT_EQ(testing::DrawCallsLastFlush(), c.calls);
    }
}

// A 5x3 picture whose every texel differs, for comparisons pixel by pixel.
Texel Pattern(int x, int y) {
    return Texel{static_cast<uint8_t>(40 * x + 10), static_cast<uint8_t>(60 * y + 5),
                 static_cast<uint8_t>(200 - 30 * x)};
}

TEST_F(Render, FilteredPicturesOnWholePixelsLookAsTheFilterWouldDrawThem) {
    // Upright, unscaled and on whole pixels, a filtered picture is drawn by
    // the nearest program; mirrored it still sits on whole pixels but takes
    // the filter. The bytes must not tell which.
    auto tile = wt::MakeImage(5, 3, Pattern, true);
    SetColor(200, 150, 255);
    DrawImage(tile, 100, 100, 0);
    SetScale(-1, 1);
    DrawImage(tile, 205, 100, 0); // covers 200..204, texel 4 first
    Shot shot;
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            const Texel t = Pattern(x, y);
            EXPECT_EQ(shot.At(100 + x, 100 + y), shot.At(204 - x, 100 + y));
            EXPECT_PRED3(wt::Near, shot.At(100 + x, 100 + y),
                         (Rgb{t.r * 200 / 255, t.g * 150 / 255, t.b}), 1);
        }
}

TEST_F(Render, PicturesOffWholePixelsShowTheTexelUnderEachPixelCentre) {
    // Shifted by fractions of a pixel, as the creatures are: each pixel whose
    // centre lies in the picture shows the texel under that centre, a clear
    // one over the ground. Near the middle between two pixel centres the
    // rasteriser's rounding decides, and another test sweeps across it.
    // Its first column and last row are clear, which the quad leaves out.
    auto clear = [](int x, int y) { return (x == 2 && y == 1) || x == 0 || y == 2; };
    auto tile = wt::MakeImage(5, 3, [&](int x, int y) {
        Texel t = Pattern(x, y);
        if (clear(x, y)) t.a = 0;
        return t;
    });
    const float fractions[] = {0, 0.1f, 0.25f, 0.49f, 0.495f, 0.505f, 0.51f, 0.75f, 0.99f};
    for (float fx : fractions)
        for (float fy : fractions) {
            SCOPED_TRACE(::testing::Message() << fx << "," << fy);
            ClearFrame();
            SetColor(0, 0, 255);
            DrawRect(0, 0, 40, 40);
            SetColor(255, 255, 255);
            const float x0 = 10 + fx, y0 = 20 + fy;
            DrawImage(tile, x0, y0, 0);
            Shot shot;
            int wrong = 0;
            for (int py = 15; py < 30; py++)
                for (int px = 5; px < 20; px++) {
                    const float u = px + 0.5f - x0, v = py + 0.5f - y0;
                    Rgb want = kBlue;
                    if (u >= 0 && u < 5 && v >= 0 && v < 3) {
                        const int tx = static_cast<int>(u), ty = static_cast<int>(v);
                        const Texel t = Pattern(tx, ty);
                        if (!clear(tx, ty)) want = Rgb{t.r, t.g, t.b};
                    }
                    wrong += shot.At(px, py) != want;
                }
            EXPECT_EQ(wrong, 0);
        }
}

TEST_F(Render, PicturesNearAPixelsMiddleDrawWhatTheAlphaTestDraws) {
    // A corner within a 256th of a pixel of the middle between two pixel
    // centres may be snapped onto a centre, and the texel under a centre is
    // then a hair to one side of a texel's edge: wherever the plain
    // program draws such a picture, plain or tinted, alone or with its line of
    // text, made anew or from the run's picture, it puts down the very pixels
    // of the programs with the alpha test. Swept across the middle at both
    // ends of the frame, along each axis and along both.
    auto clear = [](int x, int y) { return (x == 2 && y == 1) || x == 6 || (x == 0 && y == 4); };
    auto picture = wt::MakeImage(7, 5, [&](int x, int y) {
        Texel t{static_cast<uint8_t>(30 * x + 10), static_cast<uint8_t>(45 * y + 5),
                static_cast<uint8_t>(200 - 25 * x)};
        if (clear(x, y)) t.a = 0;
        return t;
    });
    std::vector<float> offsets; // from the middle, pixels
    for (int i = -40; i <= 40; i++) offsets.push_back(i / 8192.0f);
    for (float special : {1 / 512.0f, 1 / 512.0f + 1 / 8192.0f, 1 / 512.0f - 1 / 8192.0f,
                          1 / 2048.0f, 1 / 256.0f, 1e-6f})
        for (float sign : {-1.0f, 1.0f}) offsets.push_back(sign * special);
    auto draw = [&](float x, float y) {
        ClearFrame();
        SetColor(0, 0, 255);
        DrawRect(x - 20, y - 20, 60, 60);
        SetColor(255, 255, 255);
        DrawImage(picture, x, y, 0);
        SetColor(120, 200, 255);
        DrawImage(picture, x + 9, y, 0);
        SetColor(200, 0, 0);
        DrawText("Da", x - 4, y + 7);
        SetColor(255, 255, 255);
    };
    struct Place {
        float x, y;
    };
    std::vector<Place> places;
    for (float base : {20.5f, 770.5f})
        for (float d : offsets) {
            places.push_back({base + d, 300.25f});
            places.push_back({300.75f, base * 0.75f + 0.125f + d});
        }
    for (float dx : {-1 / 1024.0f, 1 / 1024.0f, 1 / 300.0f})
        for (float dy : {-1 / 1024.0f, 1 / 1024.0f, -1 / 300.0f})
            places.push_back({400.5f + dx, 200.5f + dy});
    int wrongPlaces = 0;
    for (const Place& p : places) {
        testing::UsePlainProgram(false);
        draw(p.x, p.y);
        const Shot want;
        testing::UsePlainProgram(true);
        for (int time = 0; time < 2; time++) { // the second time, as a run's picture
            draw(p.x, p.y);
            const Shot got;
            int wrong = 0;
            for (int y = static_cast<int>(p.y) - 25; y < static_cast<int>(p.y) + 45; y++)
                for (int x = static_cast<int>(p.x) - 25; x < static_cast<int>(p.x) + 45; x++)
                    if (x >= 0 && x < Shot::kW && y >= 0 && y < Shot::kH)
                        wrong += got.At(x, y) != want.At(x, y);
            if (wrong != 0 && ++wrongPlaces <= 5)
                ADD_FAILURE() << wrong << " pixels differ at " << std::setprecision(9) << p.x << ","
                              << p.y << " (time " << time << ")";
        }
    }
    EXPECT_EQ(wrongPlaces, 0) << "of " << places.size();
}

TEST_F(Render, LaterDrawsCoverEarlierOnesWhateverTheirProgramOrTexture) {
    // Grouped by program and texture, the quads still land in the order drawn.
    auto filtered = Solid(20, 20, {255, 0, 0}, true);
    auto nearest = Solid(20, 20, {0, 255, 0});
    auto big = Solid(2100, 20, {255, 255, 0}); // its own texture
    auto holed = wt::MakeImage(20, 20, [](int x, int) {
        return Texel{0, 0, 255, static_cast<uint8_t>(x < 10 ? 0 : 255)};
    });
    DrawImage(nearest, 100.5f, 100.5f, 0);  // pixels 100..119
    DrawImage(filtered, 110.5f, 100.5f, 0); // 110..129, over the green
    DrawRect(125, 100, 10, 30);             // white 125..134, over the red
    DrawImage(nearest, 128.5f, 100.5f, 0);  // green again from 128, over the white
    DrawImage(big, -1990, 110, 0);          // yellow below 110, rows 110..129
    DrawImage(holed, 100.5f, 100.5f, 0);    // blue from 110 on, clear before
    Shot shot;
    struct Probe {
        int x, y;
        Rgb want;
    };
    const Probe probes[] = {
        {105, 105, kGreen}, {108, 115, kYellow}, {115, 105, kBlue},  {121, 105, kRed},
        {126, 105, kWhite}, {132, 105, kGreen},  {126, 125, kWhite}, {140, 105, kGreen},
    };
    for (const Probe& p : probes) EXPECT_EQ(shot.At(p.x, p.y), p.want) << p.x << "," << p.y;
}

TEST_F(Render, AFrameLikeTheGamesCostsADrawCallPerRunOfOneProgram) {
    // The arena's tiles, then creatures (off whole pixels, as the game draws
    // them) each with its name and bars, missiles turned (filtered), and
    // nearest pictures among them.
    // Green runs down each floor cell, so a copy of the arena that lay the
    // wrong way up would show.
    auto floor = wt::MakeImage(
        32, 32,
        [](int, int y) {
            return Texel{80, static_cast<uint8_t>(40 + 4 * y), 120, 255};
        },
        true);
    auto creature = Solid(24, 32, {200, 50, 50});
    auto missile = Solid(8, 8, {250, 200, 0}, true);
    auto nearest = Solid(6, 6, {0, 200, 0});
    auto frame = [&](int tint) {
        ClearFrame();
        SetColor(tint, tint, 128);
        for (int x = 0; x < 800; x += 32)
            for (int y = 0; y < 600; y += 32)
                DrawImage(floor, static_cast<float>(x), static_cast<float>(y), 0);
        SetColor(255, 255, 255);
        DrawText("Wave: 23", 380, 10);
        for (int i = 0; i < 50; i++) {
            const float x = 50.37f + i * 13.1f, y = 120.6f + i * 7.25f;
            DrawImage(creature, x, y, 0);
            DrawText("Daemon", x - 24, y - 30);
            DrawRect(x - 15, y - 17, 30, 5);
            DrawImage(nearest, x, y + 20, 0);
            SetRotation(static_cast<float>(i * 7));
            DrawImage(missile, x + 10, y, 0);
            SetRotation(0);
        }
        return Shot();
    };
    const Shot first = frame(128);
    EXPECT_EQ(testing::AtlasPageCount(), 1);
    // A changed arena is drawn on its own once, so that its picture can stand
    // in for it while it stays the same: its tinted cells as runs of the tiled
    // program, the wave counter's line after them.
    const int arena = testing::DrawCallsLastFlush() - 100;
    EXPECT_GE(arena, 1);
    const Shot again = frame(128);
    EXPECT_EQ(testing::DrawCallsLastFlush(), 100)
        << "a run of the plain program for each creature with its name, bar and nearest "
           "picture, and one of the filtered program for its turned missile";
    int differ = 0;
    for (int y = 0; y < Shot::kH; y++)
        for (int x = 0; x < Shot::kW; x++) differ += first.At(x, y) != again.At(x, y);
    EXPECT_EQ(differ, 0) << "the arena's copy must be the arena";
    frame(127);
    EXPECT_EQ(testing::DrawCallsLastFlush(), 100 + arena) << "another tint is another arena";
    EXPECT_PRED3(wt::Near, Shot().At(1, 590), (Rgb{40, (40 + 4 * (590 % 32)) * 127 / 255, 60}), 1);
}

TEST_F(Render, EqualCellsSideBySideDrawTheirOwnPixels) {
    // Rows and columns of one picture are drawn as merged quads that repeat
    // the cell; a changed colour or a gap must break the run.
    for (bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "nearest");
        ClearFrame();
        auto tile = wt::MakeImage(5, 3, Pattern, filtered);
        for (int x = 0; x < 6; x++)
            for (int y = 0; y < 4; y++) {
                SetColor(255, 255, x == 3 && y == 2 ? 128 : 255);
                DrawImage(tile, 10.0f + 5 * x, 20.0f + 3 * y, 0);
            }
        SetColor(255, 255, 255);
        for (int x = 0; x < 5; x++) DrawImage(tile, 10.0f + 5 * x + (x >= 3 ? 1 : 0), 60, 0);
        Shot shot;
        int wrong = 0;
        for (int y = 20; y < 32; y++)
            for (int x = 10; x < 40; x++) {
                const Texel t = Pattern((x - 10) % 5, (y - 20) % 3);
                const bool dim = (x - 10) / 5 == 3 && (y - 20) / 3 == 2;
                wrong += !wt::Near(shot.At(x, y), Rgb{t.r, t.g, dim ? t.b * 128 / 255 : t.b}, 1);
            }
        for (int x = 10; x < 36; x++) {
            const int local = x - 10 - (x >= 25 ? 1 : 0);
            const Texel t = Pattern(local % 5, 0);
            const Rgb want = x == 25 ? kBlack : Rgb{t.r, t.g, t.b};
            wrong += !wt::Near(shot.At(x, 60), want, 1);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Render, TheClearIsLeftOutOnlyWhenOpaquePicturesCoverTheFrame) {
    auto opaque = Solid(32, 32, {0, 0, 200});
    auto holed = wt::MakeImage(32, 32, [](int x, int y) {
        return Texel{0, 200, 0, static_cast<uint8_t>(x == 5 && y == 5 ? 0 : 255)};
    });
    auto cover = [](const ImagePtr& image, int skipX, int skipY) {
        for (int x = 0; x < 800; x += 32)
            for (int y = 0; y < 600; y += 32)
                if (x != skipX || y != skipY)
                    DrawImage(image, static_cast<float>(x), static_cast<float>(y), 0);
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        int x, y;   // a pixel to look at
        Rgb colour; // what it must show
    };
    const Case cases[] = {
        {"a tile left out", [&] { cover(opaque, 64, 96); }, 70, 100, kBlack},
        {"a clear texel", [&] { cover(holed, -1, -1); }, 5, 5, kBlack},
        {"everything covered", [&] { cover(opaque, -1, -1); }, 70, 100, Rgb{0, 0, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetColor(255, 0, 0);
        DrawRect(0, 0, 800, 600);
        Shot before; // the back buffer now holds red everywhere
        SetColor(255, 255, 255);
        ClearFrame();
        c.draw();
        EXPECT_EQ(Shot().At(c.x, c.y), c.colour);
    }
}

TEST_F(Render, ImageLoadedBeforeTheWindowDrawsOnceItIsOpen) {
    EXPECT_EQ(wt::PreWindowGpuPage(), -1) << "nothing was uploaded before the window opened";
    DrawImage(wt::PreWindowImage(), 10, 10, 0);
    Shot shot;
    EXPECT_EQ(shot.At(10, 10), kRed);
    EXPECT_EQ(shot.At(11, 11), kGreen);
    EXPECT_EQ(shot.At(12, 10), kBlue);
    EXPECT_GE(wt::PreWindowImage()->data->gpuPage, 0);
}

TEST_F(Render, PicturesLargerThanAPageGetTheirOwnTexture) {
    auto big = wt::MakeImage(2100, 3, [](int x, int) {
        return Texel{static_cast<uint8_t>(x % 256), static_cast<uint8_t>(x / 256), 7};
    });
    const int pages = testing::AtlasPageCount(), textures = testing::TextureCount();
    DrawImage(big, -2000, 100, 0); // pixel 99 shows texel 2099
    Shot shot;
    EXPECT_EQ(shot.At(99, 101), (Rgb{2099 % 256, 2099 / 256, 7}));
    EXPECT_EQ(shot.At(0, 100), (Rgb{2000 % 256, 2000 / 256, 7}));
    EXPECT_EQ(testing::AtlasPageCount(), pages);
    EXPECT_EQ(testing::TextureCount(), textures + 1);
}

TEST_F(Render, PictureBeyondTheGpuLimitDrawsNothingAndSaysSoOnce) {
    auto huge = Solid(testing::MaxTextureSize() + 1, 1, {255, 255, 255});
    ::testing::internal::CaptureStderr();
    DrawImage(huge, 0, 0, 0);
    DrawImage(huge, 0, 10, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Shot().LitCount(), 0);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("larger than the GPU's largest texture"), std::string::npos) << err;
}

TEST_F(Render, NullImagesAndFramesOutOfRangeDrawNothing) {
    auto strip = wt::MakeImage(
        4, 2,
        [](int, int) {
            return Texel{255, 255, 255};
        },
        false, 2, 2, 2);
    auto empty = std::make_shared<Image>();
    DrawImage(nullptr, 10, 10, 0);
    DrawImage(empty, 10, 10, 0);
    DrawImage(strip, 10, 10, -1);
    DrawImage(strip, 10, 10, 2);
    EXPECT_EQ(Shot().LitCount(), 0);
    DrawImage(strip, 10, 10, 1); // the last frame is still drawn
    EXPECT_EQ(Shot().LitCount(), 4);
}

TEST_F(Render, ANewContextDrawsTheSameFrameFromThePicturesKeptInMemory) {
    // What a frame of the game holds: an opaque floor over the whole frame (its
    // copy stands in for it), pictures on an atlas page, filtered and turned,
    // masked, one too large for a page, text and flat rectangles.
    auto floor = wt::MakeImage(32, 32, [](int x, int y) {
        return Texel{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), 90};
    });
    auto sprite = wt::MakeImage(
        16, 16,
        [](int x, int y) {
            return Texel{200, static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16),
                         static_cast<uint8_t>((x + y) % 5 ? 255 : 0)};
        },
        true);
    auto big = wt::MakeImage(2100, 2, [](int x, int) {
        return Texel{static_cast<uint8_t>(x % 256), 40, static_cast<uint8_t>(x / 256)};
    });
    auto scene = [&] {
        ClearFrame();
        for (int y = 0; y < 600; y += 32)
            for (int x = 0; x < 800; x += 32) DrawImage(floor, x, y, 0);
        DrawImage(big, -1000, 300, 0);
        SetRotation(30);
        SetScale(2.5f, 1.5f);
        DrawImage(sprite, 400, 200, 0);
        ResetDrawState();
        SetColor(255, 255, 0);
        DrawText("Wave 7", 360, 12);
        DrawText("Troll", 300.4f, 400.3f); // with its bar, one picture once drawn before
        DrawRect(300.4f, 410.3f, 30, 5);
        DrawRect(100, 500, 60, 8);
        SetColor(255, 255, 255);
    };
    auto differences = [](const Shot& a, const Shot& b) {
        int n = 0;
        for (int y = 0; y < Shot::kH; y++)
            for (int x = 0; x < Shot::kW; x++) n += a.At(x, y) != b.At(x, y);
        return n;
    };
    scene();
    const Shot first;
    scene();
    const Shot before;
    EXPECT_EQ(differences(first, before), 0);
    EXPECT_GT(before.LitCount(), 400 * 600);
    testing::ReplaceContext();
    scene();
    EXPECT_EQ(differences(Shot(), before), 0) << "the first frame in the new context";
    scene(); // the floor from its copy now, made anew too
    EXPECT_EQ(differences(Shot(), before), 0) << "the next frame";
}

TEST_F(Render, ManyMoreQuadsThanOneDrawHoldKeepTheOrderOfDrawing) {
    // Far more than one GL draw holds, pictures and rectangles alternating on
    // one spot: the last of them is what shows, in every frame.
    for (int frame = 0; frame < 2; frame++) {
        ClearFrame();
        for (int i = 0; i < 999; i++) {
            SetColor(static_cast<uint8_t>(i), 0, 0);
            DrawRect(100, 100, 50, 50);
        }
        SetColor(0, 255, 0);
        DrawRect(110, 110, 10, 10);
        Shot shot;
        EXPECT_EQ(shot.At(105, 105), (Rgb{230, 0, 0})) << "the 999th rectangle, 998 % 256";
        EXPECT_EQ(shot.At(115, 115), kGreen);
    }
}

TEST_F(Render, ClearingDropsWhatWasDrawnBefore) {
    DrawRect(0, 0, 100, 100);
    ClearFrame();
    DrawRect(200, 200, 2, 2);
    Shot shot;
    EXPECT_EQ(shot.LitBox(), (Box{200, 200, 201, 201}));
}

TEST_F(Render, CellsWithoutATexelToShowDrawNoQuad) {
    auto strip = wt::MakeImage(
        8, 4,
        [](int x, int) {
            return Texel{255, 255, 255, static_cast<uint8_t>(x < 4 ? 0 : 255)};
        },
        false, 4, 4, 2);
    DrawImage(strip, 10.3f, 10.6f, 0);
    Shot empty;
    EXPECT_EQ(testing::QuadsLastFlush(), 0);
    EXPECT_EQ(empty.LitCount(), 0);
    DrawImage(strip, 10.3f, 10.6f, 1);
    Shot shown;
    EXPECT_EQ(testing::QuadsLastFlush(), 1);
    EXPECT_EQ(shown.LitBox(), (Box{10, 11, 13, 14}));
}

// Draws `frame` twice and expects the second the first's very pixels, in fewer quads.
void ExpectSamePixelsInFewerQuads(const std::function<void()>& frame, int fewer) {
    ClearFrame();
    frame();
    const Shot first;
    const int quads = testing::QuadsLastFlush();
    ClearFrame();
    frame();
    const Shot again;
    EXPECT_EQ(testing::QuadsLastFlush(), quads - fewer);
    int differ = 0;
    for (int y = 0; y < Shot::kH; y++)
        for (int x = 0; x < Shot::kW; x++) differ += first.At(x, y) != again.At(x, y);
    EXPECT_EQ(differ, 0);
}

TEST_F(Render, ARunOfSmallQuadsDrawnAgainIsOnePictureWithTheirPixels) {
    // A creature's name and bars, as the game draws them, off whole pixels and
    // over the frame's edges: drawn first quad by quad, then as one picture.
    // Where the rasteriser's rounding decides the pixels, a hair off the
    // middle between two pixel centres, a quad is drawn on its own, and closes
    // the run before it.
    struct Case {
        float x, y, hp; // hp: the red bar's width
        int fewer;
    };
    const Case cases[] = {
        {300, 300, 28, 3},
        {300.3f, 300.7f, 17.3f, 3},
        {300.99f, 300.01f, 5, 3},
        {4.2f, 20.9f, 12, 3},
        {790.6f, 597.3f, 28, 3},
        {300.52f, 300.48f, 0.4f, 2}, // the red bar covers no pixel centre: no quad
        {300.2f, 300.2f, 10.3f, 1},  // the red bar ends on the middle: the run stops before it
        {300.502f, 300.2f, 9, 0},    // every quad on its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " hp " << c.hp);
        // New pictures for each case, so that its run is new.
        auto name = wt::MakeImage(40, 7, [](int x, int y) {
            Texel t = Pattern(x, y);
            if ((x + y) % 3 == 0) t.a = 0;
            return t;
        });
        auto mark = wt::MakeImage(6, 6, [](int x, int y) {
            return Texel{255, 255, 0, static_cast<uint8_t>(x == y ? 255 : 0)};
        });
        ExpectSamePixelsInFewerQuads(
            [&] {
                SetColor(0, 0, 255);
                DrawRect(0, 0, 800, 600); // too large to join
                SetColor(255, 255, 255);
                DrawImage(name, c.x - 20, c.y - 30, 0);
                SetColor(64, 64, 64);
                DrawRect(c.x - 15, c.y - 17, 30, 5);
                SetColor(200, 0, 0);
                DrawRect(c.x - 14, c.y - 16, c.hp, 3);
                SetColor(255, 255, 255);
                DrawImage(mark, c.x - 3, c.y - 19, 0); // over the bars
                DrawImage(mark, c.x + 40, c.y, 0);     // too far to join
            },
            c.fewer);
    }
}

TEST_F(Render, RunsBeyondTheRoomOfTheirPicturesStillDrawTheirPixels) {
    // More runs than their pictures' rows hold: those without room are drawn
    // quad by quad, and once the rows are full every picture is made anew.
    auto mark = wt::MakeImage(32, 16, [](int x, int y) {
        return Texel{static_cast<uint8_t>(8 * x), 255, static_cast<uint8_t>(16 * y),
                     static_cast<uint8_t>((x + y) % 4 == 0 ? 0 : 255)};
    });
    auto frame = [&] {
        ClearFrame();
        for (int i = 0; i < 100; i++) { // each run 64x64 pixels, in a colour of its own
            const float x = 0.25f + static_cast<float>(i % 12 * 66),
                        y = 0.75f + static_cast<float>(i / 12 * 66);
            for (int k = 0; k < 8; k++) {
                const float px = x + static_cast<float>(k % 2 * 32),
                            py = y + static_cast<float>(k / 2 * 16);
                if (k % 2 == 0) {
                    DrawImage(mark, px, py, 0);
                    continue;
                }
                SetColor(2 * i, 30 * k, 255 - i);
                DrawRect(px, py, 32, 16);
                SetColor(255, 255, 255);
            }
        }
        return Shot();
    };
    const Shot first = frame();
    EXPECT_EQ(testing::QuadsLastFlush(), 800);
    for (int f = 0; f < 3; f++) {
        SCOPED_TRACE(f);
        const Shot again = frame();
        EXPECT_LT(testing::QuadsLastFlush(), 800);
        EXPECT_GT(testing::QuadsLastFlush(), 100) << "more pictures than their rows hold";
        int differ = 0;
        for (int y = 0; y < Shot::kH; y++)
            for (int x = 0; x < Shot::kW; x++) differ += first.At(x, y) != again.At(x, y);
        EXPECT_EQ(differ, 0);
    }
}

} // namespace
