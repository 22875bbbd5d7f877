// A touch screen onto the polled input state, through the headless twin's
// finger events: the layout on phones and tablets, the floating stick, the
// right thumb's channelling, aiming and casting, Escape, the title's tap, and
// fingers lifted, cancelled or lost.
#include "touch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "headless.h"
#include "input.h"
#include "platform.h"

namespace {

namespace hl = platform::headless;
namespace tc = platform::touch;
using platform::KeyDown;
using platform::KeyHit;
using platform::MouseDown;
using platform::MouseX;
using platform::MouseY;

constexpr int kFrameW = 800, kFrameH = 600;

bool Overlap(const tc::Rect& a, const tc::Rect& b, int apart = 0) {
    return a.x < b.x + b.w + apart && b.x < a.x + a.w + apart && a.y < b.y + b.h + apart &&
           b.y < a.y + a.h + apart;
}

tc::Rect FrameRect(const platform::Letterbox& b) { return {b.x, b.y, b.w, b.h}; }

std::string Keys() {
    std::string s;
    for (char k : std::string("WASD"))
        if (KeyDown(k)) s += k;
    return s;
}

// Phones and tablets as the browser reports them: CSS pixels and density.
struct Screen {
    int w, h;
    double density;
};
constexpr Screen kScreens[] = {{667, 375, 2}, {844, 390, 3},  {1180, 820, 2}, {390, 844, 3},
                               {375, 667, 2}, {1024, 768, 1}, {568, 320, 2}};

TEST(TouchLayout, TheWholeFrameAndEveryButtonOnScreenLargeEnoughApartAndOffTheFrame) {
    for (const Screen& s : kScreens) {
        const int w = static_cast<int>(s.w * s.density), h = static_cast<int>(s.h * s.density);
        const tc::Layout l = tc::MakeLayout(w, h, s.density, kFrameW, kFrameH);
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const tc::Rect frame = FrameRect(l.frame);
        EXPECT_TRUE(frame.x >= 0 && frame.y >= 0 && frame.x + frame.w <= w &&
                    frame.y + frame.h <= h);
        // The frame keeps its shape, and fills at least half of the screen's short side.
        EXPECT_NEAR(static_cast<double>(frame.w) / frame.h, 4.0 / 3, 0.01);
        EXPECT_GE(std::min(frame.w * 2, frame.h * 2), std::min(w, h));
        EXPECT_EQ(l.portrait, s.w < s.h * 4 / 3);
        if (l.portrait) {
            EXPECT_EQ(frame.y, 0);
        } else {
            EXPECT_EQ(frame.x, (w - frame.w) / 2);
        }
        for (int i = 0; i < tc::kControlCount; i++) {
            const tc::Rect& b = l.buttons[i];
            SCOPED_TRACE("button " + std::to_string(i));
            EXPECT_GE(b.w, tc::kTarget * s.density);
            EXPECT_GE(b.h, tc::kTarget * s.density);
            EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= w && b.y + b.h <= h);
            EXPECT_FALSE(Overlap(b, frame));
            EXPECT_FALSE(Overlap(b, l.waveCounter));
            for (int j = i + 1; j < tc::kControlCount; j++)
                EXPECT_FALSE(Overlap(b, l.buttons[j], static_cast<int>(tc::kGap * s.density) - 1))
                    << "with button " << j;
        }
        // The spells are the right thumb's, Escape in the left corner.
        for (int i = 0; i < tc::kEscape; i++) EXPECT_GE(l.buttons[i].x, l.zone.x + l.zone.w);
        EXPECT_LT(l.buttons[tc::kEscape].x, w / 2);
    }
}

TEST(TouchLayout, WholeMultiplesWhereTheyKeepThreeQuartersOfTheLargestFit) {
    struct Case {
        Screen s;
        bool whole;
        int frameW;
    };
    const Case cases[] = {
        {{1180, 820, 2}, true, 1600}, // 2x beside bars of one column
        {{1024, 768, 1}, true, 800},
        {{844, 390, 3}, false, 1560}, // 1.95x: the largest fit, filtered
        {{390, 844, 3}, false, 1170},
    };
    for (const Case& c : cases) {
        const tc::Layout l =
            tc::MakeLayout(static_cast<int>(c.s.w * c.s.density),
                           static_cast<int>(c.s.h * c.s.density), c.s.density, kFrameW, kFrameH);
        EXPECT_EQ(l.frame.whole, c.whole) << c.s.w << "x" << c.s.h;
        EXPECT_EQ(l.frame.w, c.frameW) << c.s.w << "x" << c.s.h;
    }
}

class TouchTest : public testing::Test {
protected:
    // A phone in landscape at 1x, so CSS pixels are the screen's.
    static constexpr int kW = 844, kH = 390;
    void SetUp() override {
        hl::Reset();
        hl::TouchScreen(kW, kH, 1);
    }
    void TearDown() override { hl::Reset(); }
    static const tc::Layout& L() { return tc::CurrentLayout(); }
    static void Frames(int n) {
        for (int i = 0; i < n; i++) platform::Present();
    }
    static void Centre(tc::Control c, double& x, double& y) {
        const tc::Rect& b = L().buttons[c];
        x = b.x + b.w / 2.0;
        y = b.y + b.h / 2.0;
    }
    // Where frame pixel (fx, fy) lies on the screen, at its centre.
    static void OnScreen(int fx, int fy, double& x, double& y) {
        const platform::Letterbox& b = L().frame;
        x = b.x + (fx + 0.5) * b.w / b.frameW;
        y = b.y + (fy + 0.5) * b.h / b.frameH;
    }
};

TEST_F(TouchTest, TheStickWalksThePadsEightDirectionsOutsideItsDeadZone) {
    struct Case {
        double dx, dy; // of the stick's radius
        const char* keys;
    };
    const Case cases[] = {
        {0, 0, ""},        {0.2, 0, ""},     {0, -0.24, ""}, {1, 0, "D"},       {0.3, 0, "D"},
        {-1, 0, "A"},      {0, -1, "W"},     {0, 1, "S"},    {0.7, -0.7, "WD"}, {-0.7, -0.7, "WA"},
        {-0.7, 0.7, "AS"}, {0.7, 0.7, "SD"}, {1, -0.3, "D"}, {0.3, -1, "W"},
    };
    const double r = L().stickRadius;
    for (const Case& c : cases) {
        hl::FingerDown(1, 100, 200);
        hl::FingerMove(1, 100 + c.dx * r, 200 + c.dy * r);
        EXPECT_EQ(Keys(), c.keys) << c.dx << ", " << c.dy;
        hl::FingerUp(1);
        EXPECT_EQ(Keys(), "");
    }
}

TEST_F(TouchTest, TheStickStaysActiveOutsideItsZoneAndDraggingPastTheRadiusDragsTheBase) {
    const double r = L().stickRadius;
    hl::FingerDown(1, 100, 200);
    // Far to the right, past the zone's edge: the base follows to a radius behind.
    hl::FingerMove(1, 500, 200);
    EXPECT_EQ(Keys(), "D");
    tc::Stick s = tc::CurrentStick();
    EXPECT_NEAR(s.knobX - s.baseX, r, 1e-6);
    EXPECT_NEAR(s.baseX, L().zone.x + L().zone.w, 1e-6); // and stays in the zone
    // Back a little: the base came along, so the way back turns at once.
    hl::FingerMove(1, s.baseX - r, 200);
    EXPECT_EQ(Keys(), "A");
    // The pointer never follows the walking thumb.
    EXPECT_EQ(MouseX(), 0);
    EXPECT_EQ(MouseY(), 0);
}

TEST_F(TouchTest, ASpellPressedDraggedAndReleasedCastsThereWhileTheStickWalks) {
    for (int spell = 0; spell < tc::kEscape; spell++) {
        if (spell == tc::kFireStream) continue;
        SCOPED_TRACE(spell);
        hl::FingerDown(1, 100, 200);
        hl::FingerMove(1, 100, 200 - L().stickRadius);
        double bx, by, tx, ty;
        Centre(static_cast<tc::Control>(spell), bx, by);
        hl::FingerDown(2, bx, by);
        Frames(1);
        EXPECT_TRUE(MouseDown(platform::kMouseRight)); // it channels while held
        OnScreen(120 + spell * 10, 450, tx, ty);
        hl::FingerMove(2, (bx + tx) / 2, (by + ty) / 2);
        hl::FingerMove(2, tx, ty);
        EXPECT_EQ(KeyHit('1' + spell), 0);
        hl::FingerUp(2);
        EXPECT_EQ(MouseX(), 120 + spell * 10);
        EXPECT_EQ(MouseY(), 450);
        // The channel outlives the release by the frame that casts.
        Frames(1);
        EXPECT_TRUE(MouseDown(platform::kMouseRight));
        EXPECT_EQ(KeyHit('1' + spell), 1);
        Frames(1);
        EXPECT_FALSE(MouseDown(platform::kMouseRight));
        EXPECT_EQ(Keys(), "W");
        hl::FingerUp(1);
    }
}

TEST_F(TouchTest, ATapCastsAtTheLastAimAndABareTouchChannelsAndAims) {
    double x, y, bx, by;
    OnScreen(700, 100, x, y);
    hl::FingerDown(3, x, y);
    EXPECT_TRUE(MouseDown(platform::kMouseRight));
    EXPECT_EQ(MouseX(), 700);
    hl::FingerUp(3);
    EXPECT_FALSE(MouseDown(platform::kMouseRight));
    Centre(tc::kHeal, bx, by);
    hl::FingerDown(3, bx, by);
    hl::FingerMove(3, bx + 3, by - 3); // a wobble on the button aims nowhere
    hl::FingerUp(3);
    Frames(1);
    EXPECT_EQ(KeyHit('5'), 1);
    EXPECT_EQ(MouseX(), 700);
    EXPECT_EQ(MouseY(), 100);
}

TEST_F(TouchTest, TheFireStreamBurnsWhileHeldAndFollowsTheThumb) {
    double bx, by, x, y;
    Centre(tc::kFireStream, bx, by);
    hl::FingerDown(2, bx, by);
    EXPECT_TRUE(KeyDown('2'));
    EXPECT_TRUE(MouseDown(platform::kMouseRight));
    for (int fx : {600, 500, 400}) {
        OnScreen(fx, 300, x, y);
        hl::FingerMove(2, x, y);
        Frames(1);
        EXPECT_TRUE(KeyDown('2'));
        EXPECT_EQ(MouseX(), fx);
    }
    hl::FingerUp(2);
    EXPECT_FALSE(KeyDown('2'));
    EXPECT_EQ(KeyHit('2'), 1); // one press for the whole stream
}

TEST_F(TouchTest, FingersLetGoInAnyOrderAndACancelOrALostFingerCastsNothing) {
    struct Case {
        const char* name;
        void (*end)(int64_t);
    };
    const Case cases[] = {
        {"cancel", [](int64_t id) { hl::FingerCancel(id); }},
        {"off the screen", [](int64_t id) { hl::FingerMove(id, kW + 5, 100); }},
        {"focus lost", [](int64_t) { hl::FocusEvent(); }},
        {"rotated", [](int64_t) { hl::TouchScreen(kH, kW, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hl::TouchScreen(kW, kH, 1);
        double bx, by, fx, fy;
        hl::FingerDown(1, 100, 200);
        hl::FingerMove(1, 160, 200);
        Centre(tc::kIceBolt, bx, by);
        hl::FingerDown(2, bx, by);
        Centre(tc::kFireStream, fx, fy);
        hl::FingerDown(3, fx, fy);
        hl::FingerDown(4, 600, 100); // a fourth finger is ignored
        EXPECT_EQ(Keys(), "D");
        EXPECT_TRUE(KeyDown('2'));
        c.end(3);
        if (std::string(c.name) == "cancel" || std::string(c.name) == "off the screen") {
            EXPECT_FALSE(KeyDown('2'));
            EXPECT_TRUE(MouseDown(platform::kMouseRight)); // the bolt's finger still channels
            c.end(2);
            c.end(1);
        }
        Frames(1);
        EXPECT_EQ(Keys(), "");
        EXPECT_FALSE(KeyDown('2'));
        EXPECT_FALSE(MouseDown(platform::kMouseRight));
        EXPECT_EQ(KeyHit('1'), 0);
        // The fingers' later lifts find nothing to let go of.
        for (int64_t id = 1; id <= 4; id++) hl::FingerUp(id);
        Frames(1);
        EXPECT_EQ(KeyHit('1'), 0);
        EXPECT_FALSE(MouseDown(platform::kMouseRight));
    }
}

TEST_F(TouchTest, ReleaseOrderOfThreeFingersLeavesNothingHeld) {
    const int orders[][3] = {{1, 2, 3}, {3, 2, 1}, {2, 3, 1}};
    for (const auto& order : orders) {
        double bx, by;
        hl::FingerDown(1, 100, 200);
        hl::FingerMove(1, 100, 260);
        Centre(tc::kFireStream, bx, by);
        hl::FingerDown(2, bx, by);
        hl::FingerDown(3, 700, 200);
        EXPECT_EQ(Keys(), "S");
        for (int id : order) hl::FingerUp(id);
        Frames(3);
        EXPECT_EQ(Keys(), "");
        EXPECT_FALSE(KeyDown('2'));
        EXPECT_FALSE(MouseDown(platform::kMouseRight));
    }
}

TEST_F(TouchTest, EscapeIsTheButtonHeldForASecond) {
    double x, y;
    Centre(tc::kEscape, x, y);
    hl::FingerDown(5, x, y);
    Frames(1);
    hl::AdvanceClock(tc::kEscapeHold - 20);
    Frames(1);
    EXPECT_FALSE(KeyDown(platform::kKeyEscape));
    hl::AdvanceClock(40);
    Frames(1);
    EXPECT_TRUE(KeyDown(platform::kKeyEscape));
    EXPECT_EQ(KeyHit(platform::kKeyEscape), 1);
    hl::FingerUp(5);
    EXPECT_FALSE(KeyDown(platform::kKeyEscape));
    // Held briefly, it does nothing; neither does it walk or channel.
    hl::FingerDown(5, x, y);
    Frames(3);
    hl::FingerUp(5);
    EXPECT_EQ(KeyHit(platform::kKeyEscape), 0);
    EXPECT_EQ(Keys(), "");
    EXPECT_FALSE(MouseDown(platform::kMouseRight));
}

TEST_F(TouchTest, OnTheTitleScreenAnyTouchIsSpaceAndInAMatchNone) {
    const double where[][2] = {{100, 200}, {600, 200}, {kW - 30, kH - 30}};
    for (const auto& p : where) {
        SCOPED_TRACE(p[0]);
        KeyHit(platform::kKeySpace); // the title screen's poll, before its Present
        Frames(1);
        hl::FingerDown(1, p[0], p[1]);
        EXPECT_TRUE(KeyDown(platform::kKeySpace));
        EXPECT_FALSE(MouseDown(platform::kMouseRight));
        hl::FingerUp(1);
        EXPECT_EQ(KeyHit(platform::kKeySpace), 1);
        Frames(2); // the match polls space no more
        hl::FingerDown(1, p[0], p[1]);
        EXPECT_FALSE(KeyDown(platform::kKeySpace));
        hl::FingerUp(1);
        Frames(3);
    }
}

TEST_F(TouchTest, ShownFromTheFirstTouchUntilAnotherDeviceIsUsed) {
    EXPECT_FALSE(tc::Shown());
    hl::FingerDown(1, 100, 100);
    EXPECT_TRUE(tc::Shown());
    tc::OtherDeviceUsed();
    EXPECT_FALSE(tc::Shown());
    hl::FingerUp(1);
    EXPECT_FALSE(tc::Shown());
}

} // namespace
