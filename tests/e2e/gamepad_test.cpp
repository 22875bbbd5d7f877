// The game played on a game controller: the game itself with SDL's virtual pad
// inside it (pad_game), plugged in and driven through its standard input after
// the window opened, and what the screen and the system's pointer show read
// back. One session of play from the title to the Back button's end.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

class PadPlay : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(s.WaitForWindow()); }
    // One command a frame, so a press and its release are never in the same one.
    void Pad(const std::string& command) {
        ASSERT_TRUE(s.Game().Send(command)) << command << ": " << s.Report();
        Hold(0.05);
    }
    double Level() { return WallLevel(title, s.Capture()); }

    static ChildOptions Commands() {
        ChildOptions o;
        o.commands = true;
        return o;
    }
    Session s{VK_PAD_GAME_PATH, Commands()};
    Shot title;
};

TEST_F(PadPlay, TheWholeGameOnAPadPluggedInAndOutWhileItRuns) {
    title = s.Capture();
    ASSERT_TRUE(title.Valid());

    // Plugged in on the title screen; Start leaves it.
    Pad("plug");
    Pad("button start 1");
    Pad("button start 0");
    std::vector<HealthBar> bars;
    ASSERT_TRUE(WaitUntil(5,
                          [&] {
                              bars = s.Bars();
                              return NearestBar(bars, 400, 300, 2) && NearestBar(bars, 460, 300, 2);
                          }))
        << "Start did not start the match; seen " << Describe(bars) << "; " << s.Report();
    std::optional<HealthBar> wizard;

    // The mouse puts the pointer left of him; the right stick takes it right,
    // and the system's arrow follows to the frame's edge.
    s.PointAt(300, 300);
    Hold(0.1);
    Pad("axis rightx 1");
    int px = 0, py = 0;
    EXPECT_TRUE(WaitUntil(3, [&] { return s.Pointer(px, py) && px >= 799; }))
        << "the arrow is at " << px << ", " << py;
    Pad("axis rightx 0");
    ASSERT_TRUE(s.Pointer(px, py));
    EXPECT_EQ(px, 799) << "clamped to the frame";
    EXPECT_EQ(py, 300);

    // The right trigger channels: the floor takes the mana's tint.
    Pad("axis righttrigger 1");
    ASSERT_TRUE(WaitUntil(
        4, [&] { return Level() >= 12; }, 0.05))
        << "no tint while the trigger is held: level " << Level();

    // A: an ice bolt toward the pointer, through the skeleton (50 of its 100 hit points).
    Pad("button a 1");
    Pad("button a 0");
    std::optional<HealthBar> skeleton;
    EXPECT_TRUE(WaitUntil(2,
                          [&] {
                              skeleton = NearestBar(s.Bars(), 460, 300, 3);
                              return skeleton && skeleton->fill < 20;
                          }))
        << "the bolt did not hit the skeleton: " << Describe(s.Bars());
    if (skeleton) {
        EXPECT_NEAR(skeleton->fill, 14, 1);
    }
    Pad("axis righttrigger 0");

    // The left stick walks him up, at a pixel a frame.
    Pad("axis lefty -1");
    Hold(0.5);
    Pad("axis lefty 0");
    wizard = WizardAtRest(s, {400, 300});
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->x, 400);
    EXPECT_LT(wizard->y, 280) << "the stick did not walk him up";

    // Unplugged while channelling and walking: both end at once.
    Pad("axis righttrigger 1");
    Pad("axis leftx -1");
    ASSERT_TRUE(WaitUntil(2, [&] {
        auto w = NearestBar(s.Bars(), wizard->x, wizard->y, 40);
        return w && w->x < wizard->x - 4;
    })) << "he does not walk left";
    const double levelBefore = Level();
    Pad("unplug");
    const auto unplugged = Clock::now();
    std::optional<HealthBar> seen = NearestBar(s.Bars(), wizard->x, wizard->y, 40);
    ASSERT_TRUE(seen);
    std::optional<HealthBar> rest = WizardAtRest(s, *seen);
    ASSERT_TRUE(rest);
    const double stopped = Seconds(unplugged);
    Hold(1.5);
    const double levelAfter = Level();
    std::printf("unplugged: he stopped within %.2f s; tint step %.1f -> %.1f\n", stopped,
                levelBefore, levelAfter);
    EXPECT_TRUE(WizardNear(s, rest->x, rest->y, 1)) << "he walks on after the unplug";
    EXPECT_LT(levelAfter, levelBefore + 2) << "he channels on after the unplug";
    EXPECT_GT(rest->x, 50) << "he should have stopped before the wall";

    // Plugged in again, the pad walks him down.
    Pad("plug");
    Pad("axis lefty 1");
    EXPECT_TRUE(WaitUntil(2, [&] {
        auto w = NearestBar(s.Bars(), rest->x, rest->y, 40);
        return w && w->y > rest->y + 4;
    })) << "the second plug-in does not walk him";
    Pad("axis lefty 0");

    // Back: a tap does nothing; held for a second it ends the program.
    Pad("button back 1");
    Pad("button back 0");
    EXPECT_FALSE(WaitUntil(1.5, [&] { return !s.Game().Running(); })) << s.Report();
    Pad("button back 1");
    const auto held = Clock::now();
    std::optional<int> status = s.Game().WaitExit(5);
    const double took = Seconds(held);
    ASSERT_TRUE(status) << "still running 5 s into Back";
    EXPECT_EQ(*status, 0) << s.Report();
    std::printf("Back held: the program ended after %.2f s\n", took);
    EXPECT_GE(took, 0.9);
}

} // namespace
} // namespace e2e
