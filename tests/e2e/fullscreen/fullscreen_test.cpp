// Fullscreen as a player uses it: F11 fills the screen with the frame
// letterboxed, spells land where the pointer is, and F11 again gives back the
// window at its place; Alt+Enter does the same. Under a window manager, and on
// a bare X server, where the game covers the screen itself.
#include <cmath>

#include "../harness.h"

namespace e2e {
namespace {

constexpr unsigned kRightButton = 3; // X numbering
constexpr Rgb kBlack{0, 0, 0};

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

Geometry Where(Session& s) {
    Geometry g;
    s.Relocate(&g.w, &g.h);
    g.x = s.OriginX();
    g.y = s.OriginY();
    return g;
}

// Until the window has the size asked for and a frame of that size shows.
bool WaitForSize(Session& s, int w, int h, Geometry* g) {
    return WaitUntil(5, [&] {
        *g = Where(s);
        return g->w == w && g->h == h;
    });
}

// 1024x768 holds the frame once: bars of 112 and 84 pixels around it.
constexpr int kBarX = 112, kBarY = 84;

// After F11: the window covers the 1024x768 screen and shows the whole frame
// letterboxed in it, the arena as the window showed it. The bars seen then.
void ExpectWholeFrameOnTheScreen(Session& s, const Shot& windowed, std::vector<HealthBar>* bars) {
    Geometry full;
    ASSERT_TRUE(WaitForSize(s, 1024, 768, &full)) << full.w << "x" << full.h << s.Report();
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    Shot shot;
    ASSERT_TRUE(WaitUntil(3,
                          [&] {
                              shot = s.Capture();
                              *bars = FindHealthBars(shot);
                              return shot.Width() == 1024 &&
                                     NearestBar(*bars, kBarX + 400, kBarY + 300, 3).has_value();
                          }))
        << "the wizard is not at the letterboxed centre: " << Describe(*bars) << s.Report();
    for (Rect bar :
         {Rect{0, 0, kBarX, 768}, Rect{1024 - kBarX, 0, 1024, 768},
          Rect{kBarX, 0, 1024 - kBarX, kBarY}, Rect{kBarX, 768 - kBarY, 1024 - kBarX, 768}})
        EXPECT_EQ(shot.Fraction(kBlack, bar, 0), 1.0) << bar.x0 << "," << bar.y0;
    // The arena between them: the walls are lit, and its edge pixels too.
    EXPECT_LT(shot.Fraction(kBlack, {kBarX, kBarY, kBarX + 32, 768 - kBarY}, 0), 0.5);
    EXPECT_LT(shot.Fraction(kBlack, {1024 - kBarX - 32, kBarY, 1024 - kBarX, 768 - kBarY}, 0), 0.5);
    // The torchlit top wall, where nobody walks, as the window showed it from
    // the frame's first row: the arena is kept as a copy that must come out
    // the right way up offscreen too, and no row may be lost off the window.
    int moved = 0;
    for (int y = 0; y < 80; y++)
        for (int x = 40; x < 360; x++)
            moved += !windowed.Near(x, y, shot.At(x + kBarX, y + kBarY), 0);
    EXPECT_EQ(moved, 0) << "pixels of the top rows differ from the window's";
    // The wave counter on it, at the top of the frame.
    EXPECT_GT(shot.Find(kDarkRed, {kBarX + 376, kBarY + 6, kBarX + 440, kBarY + 30}).count, 20)
        << "no wave counter at the frame's top";
}

// F11 again: the window back at its size and place, the frame unscaled.
void ExpectTheWindowBack(Session& s, const Geometry& window) {
    Geometry back;
    ASSERT_TRUE(WaitForSize(s, 800, 600, &back)) << back.w << "x" << back.h;
    EXPECT_EQ(back.x, window.x);
    EXPECT_EQ(back.y, window.y);
    EXPECT_TRUE(WaitUntil(2, [&] { return NearestBar(s.Bars(), 400, 300, 3).has_value(); }))
        << "the window shows the frame unscaled again: " << Describe(s.Bars());
}

// A match in the 800x600 window, and what the window showed then.
void StartInTheWindow(Session& s, Geometry* window, Shot* windowed) {
    ASSERT_TRUE(s.WaitForWindow());
    ASSERT_TRUE(s.StartMatch());
    *window = Where(s);
    ASSERT_EQ(window->w, 800);
    ASSERT_EQ(window->h, 600);
    *windowed = s.Capture();
}

TEST(Fullscreen, F11LetterboxesTheFrameAimsExactlyAndGivesTheWindowBack) {
    Session s;
    Geometry window;
    Shot windowed;
    ASSERT_NO_FATAL_FAILURE(StartInTheWindow(s, &window, &windowed));

    s.Tap("F11");
    std::vector<HealthBar> bars;
    ASSERT_NO_FATAL_FAILURE(ExpectWholeFrameOnTheScreen(s, windowed, &bars));

    // The skeleton stands 60 pixels right of the wizard: aim at where the
    // screen shows it, channel and cast until its bar shows the bolt's damage.
    auto skeleton = NearestBar(bars, kBarX + 460, kBarY + 300, 3);
    ASSERT_TRUE(skeleton) << Describe(bars);
    ASSERT_EQ(skeleton->fill, 28);
    s.PointAt(skeleton->x, skeleton->y);
    s.Button(kRightButton, true);
    // Once the first wave comes it walks: aim anew at where it is each time.
    bool hit = WaitUntil(
        4,
        [&] {
            s.PointAt(skeleton->x, skeleton->y);
            s.Tap("1");
            Hold(0.3);
            auto b = NearestBar(FindHealthBars(s.Capture()), skeleton->x, skeleton->y, 12);
            if (b) skeleton = b;
            return b && b->fill < 20;
        },
        0);
    s.Button(kRightButton, false);
    EXPECT_TRUE(hit) << "the bolt aimed at the skeleton on screen missed it" << s.Report();

    s.Tap("F11");
    ASSERT_NO_FATAL_FAILURE(ExpectTheWindowBack(s, window));

    // Alt+Enter switches as F11 does.
    s.Key("Alt_L", true);
    s.Tap("Return");
    s.Key("Alt_L", false);
    Geometry full, back;
    EXPECT_TRUE(WaitForSize(s, 1024, 768, &full));
    Hold(0.5); // a player's second press comes after the picture has settled
    s.Key("Alt_L", true);
    s.Tap("Return");
    s.Key("Alt_L", false);
    EXPECT_TRUE(WaitForSize(s, 800, 600, &back));
    EXPECT_TRUE(s.QuitWithEscape());
}

// With no window manager nothing makes the window fullscreen; SDL believes
// it done all the same, and the frame was drawn for a screen the window does
// not cover. The game covers the screen itself and gives the place back.
TEST(FullscreenBareX, F11CoversTheScreenWithTheWholeFrameAndGivesTheWindowBack) {
    Session s;
    Geometry window;
    Shot windowed;
    ASSERT_NO_FATAL_FAILURE(StartInTheWindow(s, &window, &windowed));
    ASSERT_FALSE(s.WindowManagerRuns()) << "this test wants an X server without one";
    EXPECT_EQ(window.x, 32);
    EXPECT_EQ(window.y, 32);

    s.Tap("F11");
    std::vector<HealthBar> bars;
    ASSERT_NO_FATAL_FAILURE(ExpectWholeFrameOnTheScreen(s, windowed, &bars));
    s.PointerInside(); // the keyboard follows the pointer here
    s.Tap("F11");
    ASSERT_NO_FATAL_FAILURE(ExpectTheWindowBack(s, window));
    EXPECT_TRUE(s.QuitWithEscape());
}

} // namespace
} // namespace e2e
