// The fullscreen fit of the 800x600 frame and the pointer mapped back into it.
#include "letterbox.h"

#include <gtest/gtest.h>

namespace {

using platform::FitFrame;
using platform::MapPointer;
using platform::WindowPoint;

TEST(Letterbox, FitsTheFrameByWholeMultiplesWhereTheScreenAllows) {
    struct Case {
        int drawW, drawH;
        int x, y, w, h;
        bool whole;
    };
    const Case cases[] = {
        {800, 600, 0, 0, 800, 600, true},         // the window itself
        {1024, 768, 112, 84, 800, 600, true},     // 1.28 fits, 1 keeps 78% of it
        {1600, 1200, 0, 0, 1600, 1200, true},     // exactly twice
        {2560, 1440, 480, 120, 1600, 1200, true}, // 1440p: 2 of 2.4
        {3840, 2160, 720, 180, 2400, 1800, true}, // 4K: 3 of 3.6
        {1920, 1080, 240, 0, 1440, 1080, false},  // 1080p: 1 of 1.8 would waste too much
        {1280, 1024, 0, 32, 1280, 960, false},    // 5:4, bars above and below
        {640, 480, 0, 0, 640, 480, false},        // a screen smaller than the frame
        {600, 800, 0, 175, 600, 450, false},      // portrait
    };
    for (const Case& c : cases) {
        const auto box = FitFrame(c.drawW, c.drawH, 800, 600);
        SCOPED_TRACE(testing::Message() << c.drawW << "x" << c.drawH);
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.w, c.w);
        EXPECT_EQ(box.h, c.h);
        EXPECT_EQ(box.whole, c.whole);
    }
}

TEST(Letterbox, InAPageCanvasOfTheScreensPixelsTheFrameFillsIt) {
    struct Case {
        int drawW, drawH; // the canvas at a device pixel ratio
        int w, h;
        bool whole;
    };
    const Case cases[] = {
        {800, 600, 800, 600, true},     // 1
        {1000, 750, 1000, 750, false},  // 1.25: filled, not 1x in bars
        {1200, 900, 1200, 900, false},  // 1.5
        {1600, 1200, 1600, 1200, true}, // 2: crisp
        {2400, 1800, 2400, 1800, true}, // 3
    };
    for (const Case& c : cases) {
        const auto box = FitFrame(c.drawW, c.drawH, 800, 600, 1.0);
        SCOPED_TRACE(testing::Message() << c.drawW << "x" << c.drawH);
        EXPECT_EQ(box.x, 0);
        EXPECT_EQ(box.y, 0);
        EXPECT_EQ(box.w, c.w);
        EXPECT_EQ(box.h, c.h);
        EXPECT_EQ(box.whole, c.whole);
    }
}

TEST(Letterbox, MapsThePointerIntoTheFrameIncludingBarsAndBeyondTheEdges) {
    struct Case {
        int winW, winH, drawW, drawH; // window units and drawable pixels differ on high density
        int px, py;
        int x, y;
    };
    const Case cases[] = {
        {800, 600, 800, 600, 0, 0, 0, 0},
        {800, 600, 800, 600, -40, 650, -40, 650},     // captured, past the window's edges
        {1024, 768, 1024, 768, 112, 84, 0, 0},        // the frame's first pixel
        {1024, 768, 1024, 768, 111, 83, -1, -1},      // the bar just before it
        {1024, 768, 1024, 768, 911, 683, 799, 599},   // its last pixel
        {1024, 768, 1024, 768, 1023, 0, 911, -84},    // the bars' far corner
        {1024, 768, 1024, 768, 1100, -20, 988, -104}, // beyond the screen, a button held
        {2560, 1440, 2560, 1440, 481, 121, 0, 0},     // twice: two screen pixels a frame pixel
        {2560, 1440, 2560, 1440, 482, 122, 1, 1},
        {2560, 1440, 2560, 1440, 479, 119, -1, -1},
        {1920, 1080, 1920, 1080, 240, 0, 0, 0}, // fitted at 1.8
        {1920, 1080, 1920, 1080, 959, 539, 399, 299},
        {1920, 1080, 1920, 1080, 1679, 1079, 799, 599},
        {1920, 1080, 1920, 1080, 1680, 1080, 800, 600},
        {1280, 720, 2560, 1440, 240, 60, 0, 0}, // high density: window units are 2 pixels
        {1280, 720, 2560, 1440, 640, 360, 400, 300},
    };
    for (const Case& c : cases) {
        const auto box = FitFrame(c.drawW, c.drawH, 800, 600);
        const auto p = MapPointer(box, c.winW, c.winH, c.drawW, c.drawH, c.px, c.py);
        SCOPED_TRACE(testing::Message()
                     << c.drawW << "x" << c.drawH << " at " << c.px << "," << c.py);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(Letterbox, PutsAFramePixelWhereThePointerMapsBackToIt) {
    struct Case {
        int winW, winH, drawW, drawH;
        int fx, fy;
        int x, y; // window coordinates
    };
    const Case cases[] = {
        {800, 600, 800, 600, 0, 0, 0, 0},
        {800, 600, 800, 600, 799, 599, 799, 599},
        {1024, 768, 1024, 768, 0, 0, 112, 84},
        {2560, 1440, 2560, 1440, 0, 0, 481, 121}, // the middle of its 2x2 screen pixels
        {1920, 1080, 1920, 1080, 799, 599, 1679, 1079},
        {1280, 720, 2560, 1440, 400, 300, 640, 360}, // high density
    };
    for (const Case& c : cases) {
        const auto box = FitFrame(c.drawW, c.drawH, 800, 600);
        SCOPED_TRACE(testing::Message()
                     << c.drawW << "x" << c.drawH << " from " << c.fx << "," << c.fy);
        const auto w = WindowPoint(box, c.winW, c.winH, c.drawW, c.drawH, c.fx, c.fy);
        EXPECT_EQ(w.x, c.x);
        EXPECT_EQ(w.y, c.y);
        // And back, for every frame pixel of a row and a column.
        for (int f = 0; f < 800; f++) {
            const int fy = f * 599 / 799;
            const auto p = WindowPoint(box, c.winW, c.winH, c.drawW, c.drawH, f, fy);
            const auto back = MapPointer(box, c.winW, c.winH, c.drawW, c.drawH, p.x, p.y);
            ASSERT_EQ(back.x, f);
            ASSERT_EQ(back.y, fy);
        }
    }
}

} // namespace
