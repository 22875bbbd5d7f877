// Game controllers onto the polled input state, through the headless twin's
// pad events: the layout, the sticks, the pointer's speed, the Back hold, and
// what a pad holds against the keyboard, the mouse and the other pads.
#include "gamepad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "creature.h"
#include "game_fixture.h"
#include "headless.h"
#include "input.h"
#include "platform.h"

namespace {

namespace hl = platform::headless;
namespace gp = platform::gamepad;
using platform::KeyDown;
using platform::KeyHit;
using platform::MouseDown;
using platform::MouseX;
using platform::MouseY;

constexpr int kPad = 7, kOther = 12; // the devices' own ids
constexpr int kFrameW = 800, kFrameH = 600;

class PadTest : public testing::Test {
protected:
    void SetUp() override {
        hl::Reset();
        ASSERT_TRUE(hl::PadPlugEvent(kPad));
    }
    void TearDown() override { hl::Reset(); }
    static void Frames(int n) {
        for (int i = 0; i < n; i++) platform::Present();
    }
    static void Stick(int id, gp::Axis x, double vx, double vy) {
        hl::PadAxisEvent(id, x, vx);
        hl::PadAxisEvent(id, static_cast<gp::Axis>(x + 1), vy);
    }
};

TEST(PadMapping, LeftStickWalksInTheKeysEightDirectionsOutsideAQuarterOfItsTravel) {
    struct Case {
        double x, y;
        const char* keys; // of W A S D, in that order
    };
    constexpr double kDegree = std::numbers::pi / 180;
    const double kCos20 = std::cos(20 * kDegree), kSin20 = std::sin(20 * kDegree);
    const double kCos25 = std::cos(25 * kDegree), kSin25 = std::sin(25 * kDegree);
    const Case cases[] = {
        {0, 0, ""},
        {0.25, 0, ""},            // the dead zone's edge
        {0.17, -0.17, ""},        // a diagonal inside it (0.24 from the centre)
        {0, 0.24, ""},            //
        {0.26, 0, "D"},           // just past it
        {-0.5, 0, "A"},           //
        {0, -1, "W"},             // up is negative
        {0, 1, "S"},              //
        {0.7, -0.7, "WD"},        //
        {-0.7, -0.7, "WA"},       //
        {-0.7, 0.7, "AS"},        //
        {1, 1, "SD"},             // a square gate's corner, past 1
        {kCos20, -kSin20, "D"},   // 20 degrees above right: still right alone
        {kCos25, -kSin25, "WD"},  // 25 degrees: the diagonal's sector (22.5 to 67.5)
        {-kSin20, -kCos20, "W"},  // 20 degrees left of up
        {-kSin25, -kCos25, "WA"}, // 25 degrees left of up
    };
    for (const Case& c : cases) {
        const gp::Walk w = gp::StickWalk(c.x, c.y);
        std::string keys;
        if (w.up) keys += 'W';
        if (w.left) keys += 'A';
        if (w.down) keys += 'S';
        if (w.right) keys += 'D';
        EXPECT_EQ(keys, c.keys) << "stick at " << c.x << ", " << c.y;
    }
}

TEST(PadMapping, PointerSpeedGrowsWithTheSquareOfTheDeflectionPastTheDeadZone) {
    struct Case {
        double deflection;
        double speed; // pixels per frame
    };
    const Case cases[] = {
        {0, 0},          {0.25, 0},  // inside the dead zone
        {0.2501, 0.25},              // just past it: a quarter pixel a frame
        {0.5, 3.0},                  // half a tilt: (1/3)^2 of the span above the slowest
        {0.625, 6.4375},             //
        {1, 25},         {1.41, 25}, // full tilt, and a square gate's corner
    };
    for (const Case& c : cases)
        EXPECT_NEAR(gp::PointerSpeed(c.deflection), c.speed, 0.001) << c.deflection;
    double last = 0;
    for (double d = 0.26; d <= 1; d += 0.01) {
        EXPECT_GT(gp::PointerSpeed(d), last) << d;
        last = gp::PointerSpeed(d);
    }
    // Across the 800-pixel frame at full tilt in well under a second (60 frames).
    EXPECT_LE(std::ceil(kFrameW / gp::PointerSpeed(1)), 40);
}

TEST_F(PadTest, ButtonsAndTriggersAreTheKeysAndTheButtonTheyStandFor) {
    struct Case {
        bool trigger; // an axis pulled from 0 to 1, else a button
        int control;
        int key; // 0: the right mouse button
    };
    const Case cases[] = {
        {false, gp::kA, '1'},
        {false, gp::kX, '2'},
        {false, gp::kY, '3'},
        {false, gp::kLeftShoulder, '4'},
        {false, gp::kB, '5'},
        {true, gp::kLeftTrigger, '6'},
        {false, gp::kStart, platform::kKeySpace},
        {false, gp::kDpadUp, 'W'},
        {false, gp::kDpadLeft, 'A'},
        {false, gp::kDpadDown, 'S'},
        {false, gp::kDpadRight, 'D'},
        {true, gp::kRightTrigger, 0},
        {false, gp::kRightShoulder, 0},
    };
    const int keys[] = {'1', '2', '3', '4', '5', '6', platform::kKeySpace, 'W', 'A', 'S', 'D'};
    auto set = [](const Case& c, bool on) {
        if (c.trigger)
            hl::PadAxisEvent(kPad, static_cast<gp::Axis>(c.control), on ? 1.0 : 0.0);
        else
            hl::PadButtonEvent(kPad, static_cast<gp::Button>(c.control), on);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.trigger ? "axis " : "button ") << c.control);
        set(c, true);
        for (int k : keys) {
            EXPECT_EQ(KeyDown(k), k == c.key) << "key " << k;
            EXPECT_EQ(KeyHit(k), k == c.key ? 1 : 0) << "key " << k;
        }
        EXPECT_EQ(MouseDown(platform::kMouseRight), c.key == 0);
        EXPECT_FALSE(MouseDown(platform::kMouseLeft));
        Frames(3);
        EXPECT_TRUE(c.key ? KeyDown(c.key) : MouseDown(platform::kMouseRight)) << "held while held";
        set(c, false);
        for (int k : keys) EXPECT_FALSE(KeyDown(k)) << "key " << k;
        EXPECT_FALSE(MouseDown(platform::kMouseRight));
        EXPECT_EQ(KeyHit(c.key), 0) << "a release is no hit";
    }
}

TEST_F(PadTest, ATriggerWaveringAtItsPointIsOneHit) {
    for (double v : {0.25, 0.31, 0.25, 0.21, 0.35, 0.2, 0.19}) {
        hl::PadAxisEvent(kPad, gp::kLeftTrigger, v);
        hl::PadAxisEvent(kPad, gp::kRightTrigger, v);
    }
    EXPECT_EQ(KeyHit('6'), 1); // pulled past 0.3, let go only below 0.2
    EXPECT_FALSE(KeyDown('6'));
    EXPECT_FALSE(MouseDown(platform::kMouseRight));
    hl::PadAxisEvent(kPad, gp::kRightTrigger, 0.3);
    EXPECT_FALSE(MouseDown(platform::kMouseRight)) << "0.3 itself is not yet pulled";
}

TEST_F(PadTest, StickAndPadHoldTheWalkingKeysTogether) {
    Stick(kPad, gp::kLeftX, 0.7, -0.7);
    EXPECT_TRUE(KeyDown('W') && KeyDown('D'));
    hl::PadButtonEvent(kPad, gp::kDpadUp, true);
    Stick(kPad, gp::kLeftX, 1, 0); // the stick lets go of W, the pad's d-pad still holds it
    EXPECT_TRUE(KeyDown('W') && KeyDown('D'));
    hl::PadButtonEvent(kPad, gp::kDpadUp, false);
    EXPECT_FALSE(KeyDown('W'));
    Stick(kPad, gp::kLeftX, 0.1, 0.1); // back in the dead zone
    for (int k : {'W', 'A', 'S', 'D'}) EXPECT_FALSE(KeyDown(k)) << static_cast<char>(k);
}

TEST_F(PadTest, RightStickMovesThePointerFromWhereTheMouseLeftItClampedToTheFrame) {
    hl::MouseMoveEvent(400, 300);
    Stick(kPad, gp::kRightX, 1, 0);
    Frames(1);
    EXPECT_EQ(MouseX(), 425);
    EXPECT_EQ(MouseY(), 300);
    Frames(20);
    EXPECT_EQ(MouseX(), kFrameW - 1) << "clamped to the frame's last pixel";
    // The mouse takes over the moment it moves, and the stick goes on from there.
    hl::MouseMoveEvent(100, 50);
    Frames(1);
    EXPECT_EQ(MouseX(), 125);
    EXPECT_EQ(MouseY(), 50);
    // A square gate's corner: full speed along the diagonal, 25 / sqrt 2 each way.
    Stick(kPad, gp::kRightX, -1, -1);
    Frames(1);
    EXPECT_EQ(MouseX(), 125 - 18); // 107.3 truncated down: the pad keeps the fraction
    EXPECT_EQ(MouseY(), 50 - 18);
    Frames(10);
    EXPECT_EQ(MouseX(), 0);
    EXPECT_EQ(MouseY(), 0);
    // A pointer captured far outside by a held mouse button comes back to the frame.
    hl::MouseMoveEvent(-4000, 9000);
    Stick(kPad, gp::kRightX, 0.3, 0);
    Frames(1);
    EXPECT_EQ(MouseX(), 0);
    EXPECT_EQ(MouseY(), kFrameH - 1);
    // Slow near the centre: 0.36 pixels a frame at 0.3, each pixel reached in turn.
    hl::MouseMoveEvent(200, 200);
    int moved = 0;
    for (int i = 0; i < 30; i++) {
        const int before = MouseX();
        Frames(1);
        EXPECT_LE(MouseX() - before, 1);
        moved = MouseX() - 200;
    }
    EXPECT_NEAR(moved, 30 * gp::PointerSpeed(0.3), 1);
    // At rest the pointer stays wherever the mouse puts it.
    Stick(kPad, gp::kRightX, 0.2, -0.1);
    hl::MouseMoveEvent(-30, 700);
    Frames(5);
    EXPECT_EQ(MouseX(), -30);
    EXPECT_EQ(MouseY(), 700);
}

TEST_F(PadTest, BackHeldOneSecondIsEscapeAndATapIsNothing) {
    auto holdBack = [](int32_t ms) {
        hl::PadButtonEvent(kPad, gp::kBack, true);
        const int32_t from = platform::Millisecs();
        int escapes = 0;
        while (platform::ClockDiff(platform::Millisecs(), from) < ms) {
            Frames(1);
            escapes += KeyHit(platform::kKeyEscape);
        }
        return escapes;
    };
    EXPECT_EQ(holdBack(900), 0);
    hl::PadButtonEvent(kPad, gp::kBack, false);
    Frames(1);
    // The hold starts again from a new press; it fires once, after a second.
    hl::PadButtonEvent(kPad, gp::kBack, true);
    const int32_t from = platform::Millisecs();
    Frames(1); // the first frame that sees it starts the count
    int32_t firedAfter = -1;
    while (firedAfter < 0 && platform::ClockDiff(platform::Millisecs(), from) < 2000) {
        Frames(1);
        if (KeyHit(platform::kKeyEscape))
            firedAfter = platform::ClockDiff(platform::Millisecs(), from);
    }
    EXPECT_GE(firedAfter, 1000);
    EXPECT_LE(firedAfter, 1000 + 2 * 17) << "one second and a frame";
    EXPECT_TRUE(KeyDown(platform::kKeyEscape));
    EXPECT_EQ(holdBack(1500), 0) << "one hit per hold";
    hl::PadButtonEvent(kPad, gp::kBack, false);
    EXPECT_FALSE(KeyDown(platform::kKeyEscape));
    // Held through a change of focus, it needs a fresh press.
    hl::PadButtonEvent(kPad, gp::kBack, true);
    Frames(30);
    hl::FocusEvent();
    EXPECT_EQ(holdBack(1500), 0);
}

TEST_F(PadTest, UnpluggingLetsGoOfEverythingThePadHeldAtOnce) {
    Stick(kPad, gp::kLeftX, -1, 0);               // walking left
    hl::PadAxisEvent(kPad, gp::kRightTrigger, 1); // channelling
    hl::PadButtonEvent(kPad, gp::kX, true);       // the fire stream
    hl::PadButtonEvent(kPad, gp::kBack, true);    // and Back long enough for Escape
    Frames(70);
    ASSERT_TRUE(KeyDown('A') && KeyDown('2') && KeyDown(platform::kKeyEscape));
    ASSERT_TRUE(MouseDown(platform::kMouseRight));
    hl::PadUnplugEvent(kPad);
    EXPECT_FALSE(KeyDown('A'));
    EXPECT_FALSE(KeyDown('2'));
    EXPECT_FALSE(KeyDown(platform::kKeyEscape));
    EXPECT_FALSE(MouseDown(platform::kMouseRight));
    // Events of a pad that is gone change nothing; plugged again, it starts afresh.
    hl::PadButtonEvent(kPad, gp::kA, true);
    EXPECT_FALSE(KeyDown('1'));
    ASSERT_TRUE(hl::PadPlugEvent(kPad));
    hl::PadButtonEvent(kPad, gp::kA, true);
    EXPECT_TRUE(KeyDown('1'));
}

TEST_F(PadTest, KeysHeldByAnotherDeviceStayHeldWhenOneLetsGo) {
    ASSERT_TRUE(hl::PadPlugEvent(kOther));
    struct Case {
        const char* what;
        std::function<void(bool)> first, second; // hold (true) or let go
    };
    auto keyboardW = [](bool on) { on ? hl::KeyDownEvent('W') : hl::KeyUpEvent('W'); };
    auto padW = [](int id) { return [id](bool on) { hl::PadButtonEvent(id, gp::kDpadUp, on); }; };
    const Case cases[] = {
        {"keyboard, then pad", keyboardW, padW(kPad)},
        {"pad, then keyboard", padW(kPad), keyboardW},
        {"one pad, then another", padW(kPad), padW(kOther)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.first(true);
        c.second(true);
        EXPECT_EQ(KeyHit('W'), 2) << "each press a hit";
        c.first(false);
        EXPECT_TRUE(KeyDown('W'));
        c.second(false);
        EXPECT_FALSE(KeyDown('W'));
    }
    // The mouse's right button and a pad's trigger, and an unplug among them.
    hl::ButtonDownEvent(platform::kMouseRight);
    hl::PadAxisEvent(kPad, gp::kRightTrigger, 1);
    hl::ButtonUpEvent(platform::kMouseRight);
    EXPECT_TRUE(MouseDown(platform::kMouseRight));
    EXPECT_FALSE(platform::input::AnyButtonDown()) << "a pad's button does not capture the mouse";
    hl::ButtonDownEvent(platform::kMouseRight);
    hl::PadUnplugEvent(kPad);
    EXPECT_TRUE(MouseDown(platform::kMouseRight)) << "the mouse still holds it";
    hl::KeyDownEvent('D');
    hl::PadButtonEvent(kOther, gp::kDpadRight, true);
    hl::PadUnplugEvent(kOther);
    EXPECT_TRUE(KeyDown('D')) << "the keyboard still holds it";
}

TEST_F(PadTest, AFlushOrAFocusChangeForgetsWhatThePadHoldsUntilItIsPressedAgain) {
    Stick(kPad, gp::kLeftX, 0, -1);
    hl::PadAxisEvent(kPad, gp::kRightTrigger, 1);
    platform::FlushKeys();
    EXPECT_FALSE(KeyDown('W')) << "held through the flush, read as up";
    EXPECT_TRUE(MouseDown(platform::kMouseRight)) << "a flush forgets keys, not buttons";
    hl::FocusEvent();
    EXPECT_FALSE(MouseDown(platform::kMouseRight));
    hl::PadAxisEvent(kPad, gp::kRightTrigger, 0.9); // still pulled: nothing new
    EXPECT_FALSE(MouseDown(platform::kMouseRight));
    Stick(kPad, gp::kLeftX, 0, 0);
    Stick(kPad, gp::kLeftX, 0, -1);
    hl::PadAxisEvent(kPad, gp::kRightTrigger, 0);
    hl::PadAxisEvent(kPad, gp::kRightTrigger, 1);
    EXPECT_TRUE(KeyDown('W'));
    EXPECT_TRUE(MouseDown(platform::kMouseRight));
}

TEST_F(PadTest, SeveralPadsMoveThePointerTogetherAndEightAreTaken) {
    ASSERT_TRUE(hl::PadPlugEvent(kOther));
    hl::MouseMoveEvent(400, 300);
    Stick(kPad, gp::kRightX, 1, 0);
    Stick(kOther, gp::kRightX, 0, 1);
    Frames(1);
    EXPECT_EQ(MouseX(), 425);
    EXPECT_EQ(MouseY(), 325);
    for (int id = 100; gp::Plugged() < gp::kMaxPads; id++) ASSERT_TRUE(hl::PadPlugEvent(id));
    EXPECT_FALSE(hl::PadPlugEvent(999));
    EXPECT_TRUE(hl::PadPlugEvent(kOther)) << "a pad that is in already stays in";
    hl::PadUnplugEvent(100);
    EXPECT_TRUE(hl::PadPlugEvent(999));
}

// The whole game on a pad: Start leaves the title, the stick walks, the
// trigger channels and A casts toward where the right stick aimed.
using PadGame = GameTest;

TEST_F(PadGame, StartWalkChannelAimAndCastOnAPad) {
    float startY = 0, walkedY = 0;
    int bolts = 0;
    int status = RunProgram(
        [&](int presented) {
            switch (presented) {
            case 5:
                hl::PadPlugEvent(kPad); // after the window opened, on the title screen
                hl::PadButtonEvent(kPad, gp::kStart, true);
                break;
            case 6:
                hl::PadButtonEvent(kPad, gp::kStart, false);
                break;
            case 10:
                startY = player->y;
                hl::PadAxisEvent(kPad, gp::kLeftY, -1);
                break;
            case 40:
                walkedY = player->y;
                hl::PadAxisEvent(kPad, gp::kLeftY, 0);
                hl::MouseMoveEvent(player->x, player->y);
                hl::PadAxisEvent(kPad, gp::kRightX, 1);
                hl::PadAxisEvent(kPad, gp::kRightTrigger, 1);
                break;
            case 45:
                hl::PadAxisEvent(kPad, gp::kRightX, 0);
                break;
            case 90: // 50 frames of channelling: 50 mana
                hl::PadButtonEvent(kPad, gp::kA, true);
                break;
            case 91:
                bolts = static_cast<int>(projectiles.Count());
                hl::PadButtonEvent(kPad, gp::kA, false);
                hl::PadButtonEvent(kPad, gp::kBack, true);
                break;
            default:
                break;
            }
        },
        400);
    EXPECT_EQ(status, 0) << "Back held ends the program";
    EXPECT_FLOAT_EQ(startY, 300);
    EXPECT_FLOAT_EQ(walkedY, 300 - 30) << "30 frames up at a pixel a frame";
    EXPECT_EQ(bolts, 1);
    EXPECT_EQ(MouseX(), 400 + 5 * 25);
    EXPECT_EQ(MouseY(), 270);
}

} // namespace
