// The frame scaled onto a window of another size, as fullscreen scales it onto
// a screen: after each frame only the tiles whose frame pixels changed are
// scaled again, and the picture is always the one a whole scale gives.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "draw_state.h"
#include "sdl/testing.h"
#include "window_fixture.h"

namespace {

using namespace platform;
namespace testing = platform::sdl::testing;

class ScaledFrame : public wt::WindowTest {
protected:
    void SetUp() override {
        wt::WindowTest::SetUp();
        // 1000x700: the frame fills it at 7/6, filtered, with bars left and right.
        SDL_SetWindowSize(testing::Window(), 1000, 700);
        for (int i = 0; i < 50 && !Scaled(); i++) {
            SDL_Delay(10);
            Present();
        }
        ASSERT_TRUE(Scaled()) << "the window never took the size asked for";
        for (int i = 0; i < 2; i++) Present(); // a frame begun at the new size, and shown
        testing::ForgetScaledFrame();
    }
    void TearDown() override { SDL_SetWindowSize(testing::Window(), 800, 600); }
    static bool Scaled() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(testing::Window(), &w, &h);
        return w == 1000 && h == 700;
    }
};

// Pixels of `a` and `b` that differ by more than `levels` in a colour.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int levels) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        bool off = false;
        for (size_t c = i; c < i + 3; c++) off = off || std::abs(a[c] - b[c]) > levels;
        n += off;
    }
    return n;
}

TEST_F(ScaledFrame, OnlyChangedTilesAreScaledAgainAndThePictureIsAWholeScales) {
    // A ground of fine detail, where any tile scaled from the wrong texels shows.
    auto ground = wt::MakeImage(800, 600, [](int x, int y) {
        return wt::Texel{static_cast<uint8_t>(x * 7 + y * 3), static_cast<uint8_t>(x ^ y),
                         static_cast<uint8_t>(y * 5)};
    });
    auto sprite = wt::MakeImage(24, 24, [](int x, int y) {
        return wt::Texel{
            255, static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 10),
            static_cast<uint8_t>((x - 12) * (x - 12) + (y - 12) * (y - 12) < 120 ? 255 : 0)};
    });
    // Each step's frame, drawn twice: once scaled tile by tile where it
    // changed, once with the picture taken as unknown, scaled whole.
    struct Step {
        const char* what;
        std::function<void()> draw;
        int tilesAtMost; // -1: the whole frame
    };
    auto scene = [&](float sx, float sy, const std::string& text) {
        ClearFrame();
        DrawImage(ground, 0, 0, 0);
        DrawImage(sprite, sx, sy, 0);
        SetColor(255, 255, 0);
        DrawText(text, 300.5f, 40.5f);
        SetColor(255, 255, 255);
    };
    std::vector<Step> steps = {
        {"the first frame at this size", [&] { scene(100, 100, "wave 3"); }, -1},
        {"the same frame", [&] { scene(100, 100, "wave 3"); }, 0},
        {"the sprite a quarter pixel on", [&] { scene(100.25f, 100, "wave 3"); }, 4},
        {"the text changed", [&] { scene(100.25f, 100, "wave 4"); }, 6},
        {"pixels at the frame's four edges",
         [&] {
             scene(100.25f, 100, "wave 4");
             DrawRect(0, 0, 1, 1);
             DrawRect(799, 599, 1, 1);
             DrawRect(0, 599, 1, 1);
             DrawRect(799, 0, 1, 1);
         },
         8},
        {"drawn over the frame before, with no clear",
         [&] {
             SetRotation(30);
             DrawImage(sprite, 400.5f, 300.5f, 0);
             SetRotation(0);
         },
         4},
        {"two sprites over each other",
         [&] {
             scene(100.25f, 100, "wave 4");
             DrawImage(sprite, 600, 500, 0);
             SetColor(0, 0, 255);
             DrawImage(sprite, 610, 505, 0);
             SetColor(255, 255, 255);
         },
         16}, // and the four edges' pixels and the turned sprite gone
        {"the same two in the other order",
         [&] {
             scene(100.25f, 100, "wave 4");
             SetColor(0, 0, 255);
             DrawImage(sprite, 610, 505, 0);
             SetColor(255, 255, 255);
             DrawImage(sprite, 600, 500, 0);
         },
         4},
    };
    // One pixel walking across the borders of tiles, where a tile's texels
    // end and its neighbour's begin (at 7/6: frame columns 81.4, rows 109.7).
    for (int i = 0; i < 14; i++)
        steps.push_back({"a pixel walking right",
                         [&, i] {
                             scene(100, 100, "wave 4");
                             DrawRect(static_cast<float>(75 + i), 50, 1, 1);
                         },
                         8});
    for (int i = 0; i < 14; i++)
        steps.push_back({"a pixel walking down",
                         [&, i] {
                             scene(100, 100, "wave 4");
                             DrawRect(50, static_cast<float>(103 + i), 1, 1);
                         },
                         8});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.draw();
        Present();
        const int tiles = testing::TilesScaledLastFrame();
        const std::vector<uint8_t> scaled = testing::ReadScreenPicture();
        ASSERT_EQ(scaled.size(), 1000u * 700 * 4) << "no picture of the window's size";
        if (step.tilesAtMost < 0) {
            EXPECT_EQ(tiles, -1);
        } else {
            EXPECT_GE(tiles, step.tilesAtMost > 0 ? 1 : 0);
            EXPECT_LE(tiles, step.tilesAtMost);
        }
        testing::ForgetScaledFrame();
        step.draw();
        Present();
        ASSERT_EQ(testing::TilesScaledLastFrame(), -1);
        EXPECT_EQ(Differing(scaled, testing::ReadScreenPicture(), 0), 0);
    }
}

} // namespace
