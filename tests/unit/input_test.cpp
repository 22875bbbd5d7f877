// Polled input as the game sees it, fed through the headless twin's events.
#include <gtest/gtest.h>

#include "headless.h"
#include "platform.h"

namespace {

namespace hl = platform::headless;
// Keys are named by character code, so the uppercase letter stands for its key whatever the shift
// state; both codes fall below 256, the first code tested as out of range.
constexpr int kKeyW = 'W';
constexpr int kKey1 = '1';

class InputTest : public testing::Test {
protected:
    // Input state lives in the platform namespace and not in the fixture, so it would carry over
    // between tests. The last test, for one, expects the pointer at 0,0 before any move.
    void SetUp() override { hl::Reset(); }
};

TEST_F(InputTest, KeyHitCountsPressesSinceItsLastQuery) {
    hl::PressKey(kKeyW);
    hl::PressKey(kKeyW);
    hl::PressKey(kKey1);
    EXPECT_EQ(platform::KeyHit(kKeyW), 2);
    // Asking is what clears the count: the two presses were handed over by the query above, so a
    // second one finds none.
    EXPECT_EQ(platform::KeyHit(kKeyW), 0);
    EXPECT_EQ(platform::KeyHit(kKey1), 1);  // each key keeps its own count
    EXPECT_FALSE(platform::KeyDown(kKeyW)); // pressed and released
    EXPECT_EQ(platform::KeyHit(-1), 0);     // codes outside the table are never hit
    EXPECT_EQ(platform::KeyHit(256), 0);
    EXPECT_FALSE(platform::KeyDown(256));
}

TEST_F(InputTest, AutoRepeatNeitherCountsNorChangesHeld) {
    hl::KeyDownEvent(kKeyW);
    // The second argument marks the event as a repeat. One real press and five repeats must still
    // give a hit count of 1.
    for (int i = 0; i < 5; i++) hl::KeyDownEvent(kKeyW, true);
    EXPECT_TRUE(platform::KeyDown(kKeyW));
    EXPECT_EQ(platform::KeyHit(kKeyW), 1);
    hl::KeyUpEvent(kKeyW);
    EXPECT_FALSE(platform::KeyDown(kKeyW));
}

TEST_F(InputTest, FlushForgetsHitsAndHeldKeysUntilPressedAgain) {
    hl::PressKey(platform::kKeySpace);
    hl::KeyDownEvent(kKeyW);
    platform::FlushKeys();
    EXPECT_EQ(platform::KeyHit(platform::kKeySpace), 0);
    EXPECT_EQ(platform::KeyHit(kKeyW), 0);
    EXPECT_FALSE(platform::KeyDown(kKeyW)); // still physically held
    hl::KeyDownEvent(kKeyW, true);          // a repeat does not revive it
    EXPECT_FALSE(platform::KeyDown(kKeyW));
    EXPECT_EQ(platform::KeyHit(kKeyW), 0);
    // A release followed by a down event without the repeat flag is a new press, so both the held
    // state and the hit count come back.
    hl::KeyUpEvent(kKeyW);
    hl::KeyDownEvent(kKeyW);
    EXPECT_TRUE(platform::KeyDown(kKeyW));
    EXPECT_EQ(platform::KeyHit(kKeyW), 1);
}

TEST_F(InputTest, FocusChangeForgetsKeysAndButtons) {
    hl::KeyDownEvent(kKeyW);
    hl::PressKey(kKey1);
    hl::ButtonDownEvent(platform::kMouseRight);
    hl::MouseMoveEvent(10, 20);
    // Three kinds of state are pending here: a held key, an uncollected hit and a held button. All
    // must go, while the position stays.
    hl::FocusEvent();
    EXPECT_FALSE(platform::KeyDown(kKeyW));
    EXPECT_EQ(platform::KeyHit(kKey1), 0);
    EXPECT_FALSE(platform::MouseDown(platform::kMouseRight));
    EXPECT_EQ(platform::MouseX(), 10); // the pointer position is not a key
    EXPECT_EQ(platform::MouseY(), 20);
}

TEST_F(InputTest, ButtonsAreNumberedLeftRightMiddle) {
    const int buttons[] = {platform::kMouseLeft, platform::kMouseRight, platform::kMouseMiddle};
    EXPECT_EQ(platform::kMouseLeft, 1);
    EXPECT_EQ(platform::kMouseRight, 2);
    EXPECT_EQ(platform::kMouseMiddle, 3);
    for (int pressed : buttons) {
        SCOPED_TRACE(pressed);
        hl::ButtonDownEvent(pressed);
        // Exactly one button may read as down. This relies on the release at the end of each
        // round, or the previous button would still be held.
        for (int b : buttons) EXPECT_EQ(platform::MouseDown(b), b == pressed);
        // 0 and 4 lie just outside the valid numbers 1 to 3 and must read as up even while a real
        // button is held.
        EXPECT_FALSE(platform::MouseDown(0));
        EXPECT_FALSE(platform::MouseDown(4));
        hl::ButtonUpEvent(pressed);
        EXPECT_FALSE(platform::MouseDown(pressed));
    }
}

TEST_F(InputTest, MouseReportsTheLastPositionEvenOutsideTheWindow) {
    EXPECT_EQ(platform::MouseX(), 0);
    EXPECT_EQ(platform::MouseY(), 0);
    // The second move has a negative x and a y past the 600 rows of the frame, so any clamping
    // would show up here.
    const struct { int x, y; } moves[] = {{123, 456}, {-15, 700}, {799, 599}};
    for (const auto& m : moves) {
        hl::MouseMoveEvent(m.x, m.y);
        EXPECT_EQ(platform::MouseX(), m.x);
        EXPECT_EQ(platform::MouseY(), m.y);
    }
}

} // namespace
