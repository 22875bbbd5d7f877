// The built game played as a player plays it: a real window under X, keys and
// mouse through XTest, and what the screen shows read back. Each test is one
// session of play; positions come from the health bars seen on screen.
#include "harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace e2e {
namespace {

constexpr unsigned kRightButton = 3; // X numbering

class Play : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(s.WaitForWindow()); }
    Session s;
};

// How far a creature may have gone in `seconds`: at most 1.5 pixels a frame,
// and a busy machine may take a while between two looks at the screen.
double Reach(double seconds) { return 6 + 90 * seconds; }

double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The floor's colour against the title screen's, where the wizard has no mana
// and the tint is neutral: the median over the floor of now / then, so that
// creatures and texts in front of it do not count.
struct Tint {
    double rg = NAN, b = NAN; // NAN where the art has no such colour to compare
    double Level() const { return 128 * (1 - rg); } // the tint's step: mana / 4
};

Tint FloorTint(const Shot& title, const Shot& now) {
    auto inTitleText = [](int x, int y) {
        return (x >= 150 && x < 650 && y >= 95 && y < 180) ||
               (x >= 320 && x < 512 && y >= 445 && y < 470);
    };
    std::vector<double> rg, b;
    for (int y = 100; y < 560; y += 3) {
        for (int x = 40; x < 760; x += 3) {
            if (inTitleText(x, y)) continue;
            Rgb p = title.At(x, y), q = now.At(x, y);
            if (p.r + p.g >= 30) rg.push_back(static_cast<double>(q.r + q.g) / (p.r + p.g));
            if (p.b >= 15) b.push_back(static_cast<double>(q.b) / p.b);
        }
    }
    Tint t;
    if (rg.size() > 1000) t.rg = Median(rg);
    if (b.size() > 1000) t.b = Median(b);
    return t;
}

// ---------------------------------------------------------------------------

// A line of scale-1 text found on screen: it starts at (left, top) or right of
// it, ends by rightMost and bottomMost, and is at least minWidth wide.
void ExpectTextBox(const Box& b, int left, int rightMost, int minWidth, int top, int bottomMost) {
    EXPECT_GE(b.x0, left) << b;
    EXPECT_LE(b.x1, rightMost) << b;
    EXPECT_GE(b.Width(), minWidth) << b;
    EXPECT_GE(b.y0, top) << b;
    EXPECT_LE(b.y1, bottomMost) << b;
}

TEST_F(Play, WindowStaysOpenAtItsPlaceWhenAskedToClose) {
    Display* dpy = s.Dpy();
    const Window w = s.GameWindow();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, w, &a));
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);
    EXPECT_EQ(s.OriginX(), 32);
    EXPECT_EQ(s.OriginY(), 32);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy, w, &hints, &supplied)) << "no WM_NORMAL_HINTS";
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "flags " << hints.flags;
    EXPECT_EQ(hints.min_width, 800);
    EXPECT_EQ(hints.max_width, 800);
    EXPECT_EQ(hints.min_height, 600);
    EXPECT_EQ(hints.max_height, 600);

    char* name = nullptr;
    std::string caption;
    if (XFetchName(dpy, w, &name) && name) {
        caption = name;
        XFree(name);
    }
    EXPECT_EQ(caption, "Vorrantekalmire");

    Atom* protocols = nullptr;
    int count = 0;
    const Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    bool asksDelete = false;
    if (XGetWMProtocols(dpy, w, &protocols, &count)) {
        asksDelete = std::find(protocols, protocols + count, del) != protocols + count;
        XFree(protocols);
    }
    EXPECT_TRUE(asksDelete) << "the window does not take part in WM_DELETE_WINDOW";

    // Asked to close on the title screen and during play, it stays and goes on.
    s.RequestClose();
    EXPECT_FALSE(WaitUntil(0.5, [&] { return !s.Game().Running(); })) << s.Report();
    ASSERT_TRUE(XGetWindowAttributes(dpy, w, &a));
    EXPECT_EQ(a.map_state, IsViewable);
    ASSERT_TRUE(s.StartMatch());

    s.RequestClose();
    EXPECT_FALSE(WaitUntil(0.5, [&] { return !s.Game().Running(); })) << s.Report();
    s.Key("s", true);
    Hold(0.3);
    s.Key("s", false);
    std::optional<HealthBar> wizard = WizardAtRest(s, {400, 300});
    ASSERT_TRUE(wizard);
    EXPECT_GT(wizard->y, 308) << "the wizard should still walk after the close request";
    EXPECT_TRUE(s.QuitWithEscape());
}

TEST_F(Play, TitleScreenShowsItsTextsIgnoresEscapeAndSpaceStartsTheMatch) {
    Shot title = s.Capture();
    ASSERT_TRUE(title.Valid());

    // The title at scale 4: 15 cells of 32x64 from (160, 100).
    Box big = title.Find(kRed, {100, 60, 700, 155}, 0);
    EXPECT_GE(big.x0, 160) << big;
    EXPECT_LE(big.x0, 176) << big;
    EXPECT_LE(big.x1, 639) << big;
    EXPECT_GE(big.x1, 610) << big;
    EXPECT_GE(big.y0, 100) << big;
    EXPECT_LE(big.y0, 116) << big;
    EXPECT_GE(big.y1, 135) << "too short for scale 4: " << big;
    EXPECT_TRUE(title.Find(kRed, {0, 100, 160, 164}, 0).Empty());
    EXPECT_TRUE(title.Find(kRed, {640, 100, 800, 164}, 0).Empty());

    // The prompt and the signature at scale 1, in cells of 8x16.
    Box prompt = title.Find(kRed, {250, 420, 600, 500}, 0);
    ExpectTextBox(prompt, 328, 503, 150, 450, 465);
    Box by = title.Find(kRed, {680, 0, 800, 80}, 0);
    ExpectTextBox(by, 730, 777, 35, 20, 35);

    // The wave counter, "Wave: 0", in dark red.
    Box wave = title.Find(kDarkRed, {330, 0, 480, 60});
    ExpectTextBox(wave, 380, 435, 45, 10, 25);

    // The floor and walls at the neutral tint (128, 128, 128): present, and no
    // channel above half of the art's.
    const Rect floor{40, 180, 760, 440};
    Mean m = title.Average(floor);
    EXPECT_GT(m.r + m.g + m.b, 30) << "the floor is black";
    int bright = 0;
    for (Rect r : {floor, Rect{0, 0, 32, 568}, Rect{768, 40, 800, 568}}) {
        for (int y = r.y0; y < r.y1; y++) {
            for (int x = r.x0; x < r.x1; x++) {
                Rgb p = title.At(x, y);
                bright += p.r > 130 || p.g > 130 || p.b > 130;
            }
        }
    }
    EXPECT_EQ(bright, 0) << "pixels brighter than the tint allows";
    EXPECT_TRUE(FindHealthBars(title).empty()) << "no creature is drawn on the title screen";

    // Escape means nothing here, and its press is not carried into play.
    s.Tap("Escape");
    EXPECT_FALSE(WaitUntil(0.5, [&] { return !s.Game().Running(); })) << s.Report();
    EXPECT_GT(s.Capture().Find(kRed, {160, 100, 640, 150}, 0).count, 200);

    std::vector<HealthBar> bars;
    ASSERT_TRUE(s.StartMatch(&bars));
    EXPECT_FALSE(WaitUntil(0.5, [&] { return !s.Game().Running(); })) << s.Report();
    Shot play = s.Capture();
    bars = FindHealthBars(play);
    ASSERT_EQ(bars.size(), 2u) << Describe(bars);
    std::optional<HealthBar> wizard = NearestBar(bars, 400, 300, 1);
    std::optional<HealthBar> skeleton = NearestBar(bars, 460, 300, 1);
    ASSERT_TRUE(wizard && skeleton) << Describe(bars);
    EXPECT_NEAR(wizard->fill, 28, 1);
    EXPECT_NEAR(skeleton->fill, 28, 1);

    // Names centred 30 pixels above them: "Player" at x 376..423, "Skeletton" at 424..495.
    Box player = play.Find(kDarkRed, {350, 260, 424, 283});
    EXPECT_GE(player.x0, 376) << player;
    EXPECT_GE(player.Width(), 36) << player;
    EXPECT_GE(player.y0, 270) << player;
    Box skel = play.Find(kDarkRed, {424, 260, 530, 283});
    EXPECT_LE(skel.x1, 495) << skel;
    EXPECT_GE(skel.Width(), 54) << skel;
    EXPECT_GE(skel.y0, 270) << skel;
    EXPECT_TRUE(s.QuitWithEscape());
}

TEST_F(Play, WizardWalksSlowerWhileChannellingAndStopsAtTheBound) {
    // W and D together walk him diagonally up and right, away from the skeleton,
    // then W alone takes him to the top bound (y 100), all before the first
    // monster comes at 5 s: 200 pixels of W at 1 and 0.4 pixels per frame.
    // Frames are counted on screen, not assumed: the tint's step moves every 4
    // frames while he channels (mana +1 a frame) and every 40 frames after (-0.1).
    const Shot title = s.Capture();
    ASSERT_TRUE(s.StartMatch());
    struct Sample {
        double t;
        HealthBar bar;
        int level;
    };
    std::vector<Sample> samples;
    HealthBar last{400, 300, 28};
    const auto start = Clock::now();
    double lastSeen = 0;
    auto sampleFor = [&](double seconds) {
        const auto from = Clock::now();
        while (Seconds(from) < seconds) {
            Shot shot = s.Capture();
            const double t = Seconds(start);
            if (auto b = NearestBar(FindHealthBars(shot), last.x, last.y, Reach(t - lastSeen))) {
                last = *b;
                lastSeen = t;
                samples.push_back({t, *b, static_cast<int>(std::lround(WallLevel(title, shot)))});
            }
        }
    };
    auto inWindow = [&](double from, double to) {
        std::vector<const Sample*> in;
        for (const Sample& smp : samples)
            if (smp.t >= from && smp.t <= to) in.push_back(&smp);
        return in;
    };
    // Pixels per second between the first and the last sample of a window.
    auto perSecond = [&](double from, double to, bool alongX) -> double {
        auto in = inWindow(from, to);
        if (in.size() < 2 || in.back()->t - in.front()->t < 0.4) return NAN;
        const Sample &a = *in.front(), &b = *in.back();
        return (alongX ? b.bar.x - a.bar.x : a.bar.y - b.bar.y) / (b.t - a.t);
    };
    // Pixels per frame between the first and the last change of the tint's
    // step in a window, `framesPerStep` frames apart each.
    auto perFrame = [&](double from, double to, bool alongX, int framesPerStep) -> double {
        auto in = inWindow(from, to);
        const Sample *a = nullptr, *b = nullptr;
        for (size_t i = 1; i < in.size(); i++) {
            if (in[i]->level == in[i - 1]->level) continue;
            if (!a) a = in[i];
            b = in[i];
        }
        if (!a || a == b) return NAN;
        const double d = alongX ? b->bar.x - a->bar.x : a->bar.y - b->bar.y;
        return d / (std::abs(b->level - a->level) * framesPerStep);
    };

    s.Key("w", true);
    s.Key("d", true);
    sampleFor(1.0);
    s.Button(kRightButton, true);
    const double channelFrom = Seconds(start);
    sampleFor(1.5);
    s.Button(kRightButton, false);
    s.Key("d", false);
    const double channelTo = Seconds(start);
    sampleFor(0.2);
    const double xAfterD = last.x;

    // On to the top bound with W alone.
    bool reached = WaitUntil(6, [&] {
        sampleFor(0.05);
        return last.y <= 100;
    });
    ASSERT_TRUE(reached) << "last seen at " << last << "; " << s.Report();
    const double boundAt = Seconds(start);

    const double walkX = perSecond(0.1, channelFrom, true),
                 walkY = perSecond(0.1, channelFrom, false);
    // The first steps of the tint near mana 0 are uneven (truncation toward zero).
    const double chanX = perFrame(channelFrom + 0.3, channelTo, true, 4);
    const double chanY = perFrame(channelFrom + 0.3, channelTo, false, 4);
    const double stepY = perFrame(channelTo + 0.1, boundAt - 0.05, false, 40);
    std::printf("walking %.1f / %.1f px/s (x / y); per frame: channelling %.3f / %.3f px, "
                "walking %.3f px\n",
                walkX, walkY, chanX, chanY, stepY);
    // One pixel per frame at 60 frames a second, generous for a busy machine;
    // per frame as counted, 1 and 0.4.
    EXPECT_GE(walkX, 40);
    EXPECT_LE(walkX, 66);
    EXPECT_NEAR(walkY, walkX, 3) << "W and D move him alike";
    EXPECT_NEAR(chanX, 0.4, 0.05);
    EXPECT_NEAR(chanY, 0.4, 0.05);
    EXPECT_NEAR(stepY, 1.0, 0.1);

    // With W still held he stops on y 100 and stays there.
    const HealthBar atBound = last;
    const size_t before = samples.size();
    sampleFor(0.4);
    s.Key("w", false);
    EXPECT_GT(samples.size(), before);
    for (size_t i = before; i < samples.size(); i++) {
        EXPECT_EQ(samples[i].bar.y, 100) << samples[i].bar << " at " << samples[i].t << " s";
        EXPECT_EQ(samples[i].bar.x, atBound.x) << samples[i].bar << " at " << samples[i].t << " s";
    }
    EXPECT_NEAR(atBound.x, xAfterD, 1) << "x changed after D was let go";
    EXPECT_TRUE(s.QuitWithEscape());
}

TEST_F(Play, ChannellingTintsTheFloorTowardsBlueAndItRecovers) {
    const Shot title = s.Capture();
    ASSERT_TRUE(s.StartMatch());
    Tint t0 = FloorTint(title, s.Capture());
    ASSERT_FALSE(std::isnan(t0.rg)) << "the floor art has no red or green to compare";
    EXPECT_NEAR(t0.rg, 1, 0.03) << "the floor should start near the neutral tint";

    // Hold the right button: mana rises by 1 a frame, the tint's step by one in four.
    s.Button(kRightButton, true);
    const auto pressed = Clock::now();
    Tint dark;
    ASSERT_TRUE(WaitUntil(
        6, [&] { return (dark = FloorTint(title, s.Capture())).rg <= 0.80; }, 0.05))
        << "the floor got no darker than " << dark.rg << " of the title's";
    const double darkening = (dark.Level() - t0.Level()) / Seconds(pressed);
    if (!std::isnan(dark.b)) {
        EXPECT_NEAR(dark.b, 1, 0.03) << "blue should stay";
    }
    s.Button(kRightButton, false);

    // Let go: mana falls by 0.1 a frame, so the floor brightens slowly.
    const auto released = Clock::now();
    const Tint atRelease = FloorTint(title, s.Capture());
    Tint light;
    ASSERT_TRUE(WaitUntil(
        8, [&] { return (light = FloorTint(title, s.Capture())).rg >= atRelease.rg + 0.03; }, 0.1))
        << "the floor did not brighten again: " << atRelease.rg << " -> " << light.rg;
    const double recovery = (atRelease.Level() - light.Level()) / Seconds(released);
    if (!std::isnan(light.b)) {
        EXPECT_NEAR(light.b, 1, 0.03) << "blue should stay";
    }
    std::printf("tint step: %.1f per second channelling, %.2f per second after\n", darkening,
                recovery);
    // 15 steps a second up and 1.5 down at 60 frames a second; the ratio of the
    // two holds at any frame rate: mana +1 a frame against -0.1.
    EXPECT_GT(darkening / recovery, 4);
    EXPECT_LT(darkening / recovery, 25);
    EXPECT_TRUE(s.QuitWithEscape());
}

TEST_F(Play, FirstWaveComesAfterFiveSecondsAndAnIceBoltTakesFiftyHitPoints) {
    ASSERT_TRUE(s.StartMatch());
    const Rect counterText{378, 8, 426, 28}, counterDigit{426, 8, 442, 28};
    const Shot before = s.Capture();

    // Channel from the start, and first clear the skeleton out of the way with two
    // bolts (100 hit points), so that the monster walks straight at the wizard.
    s.PointAt(460, 300);
    s.Button(kRightButton, true);
    // A bolt needs 40 mana and about 11 frames to fly the 40 pixels; until the
    // mana is there a hit on the key is used up for nothing, so keep hitting it
    // until the skeleton's bar is missing from three frames in a row.
    int fillAfterOne = -1, unseen = 0;
    bool gone = WaitUntil(
        8,
        [&] {
            s.Tap("1");
            const auto tapped = Clock::now();
            while (Seconds(tapped) < 0.35 && unseen < 3) {
                std::optional<HealthBar> b = NearestBar(s.Bars(), 460, 300, 3);
                unseen = b ? 0 : unseen + 1;
                if (b && b->fill < 20 && fillAfterOne < 0) fillAfterOne = b->fill;
            }
            return unseen >= 3;
        },
        0);
    ASSERT_TRUE(gone) << "the skeleton still stands: " << Describe(s.Bars()) << s.Report();
    EXPECT_NEAR(fillAfterOne, 14, 1) << "the first bolt should take 50 of its 100 hit points";

    // The first wave: one Zombie, 5000 ms after the start-up.
    std::optional<HealthBar> zombie;
    std::vector<HealthBar> bars;
    ASSERT_TRUE(WaitUntil(
        12 - Seconds(s.WindowSeen()),
        [&] {
            bars = s.Bars();
            for (const HealthBar& b : bars)
                if (std::hypot(b.x - 400, b.y - 300) > 2) zombie = b;
            return zombie.has_value();
        },
        0.005))
        << "no monster appeared; " << Describe(bars);
    const double sinceStart = Seconds(s.Game().Started());
    const double sinceWindow = Seconds(s.WindowSeen());
    std::printf("first wave seen %.3f s after the program started, %.3f s after its window\n",
                sinceStart, sinceWindow);
    EXPECT_GE(sinceStart, 4.95);
    EXPECT_LE(sinceWindow, 6.5);
    EXPECT_NEAR(zombie->fill, 28, 1);
    // The counter is drawn before the wave's check in a frame, so it reads 1 from the next.
    Shot after;
    EXPECT_TRUE(WaitUntil(0.5, [&] {
        after = s.Capture();
        return after.Differences(before, kDarkRed, counterDigit) > 5;
    })) << "the counter should read 1 now";
    EXPECT_EQ(after.Differences(before, kDarkRed, counterText), 0) << "\"Wave: \" should stay";

    // It walks at the wizard. Within the bolt's reach (200 pixels), aim and cast.
    const double wx = 400, wy = 300;
    auto distance = [&](const HealthBar& b) { return std::hypot(b.x - wx, b.y - wy); };
    auto seen = Clock::now();
    auto track = [&]() {
        auto found = NearestBar(s.Bars(), zombie->x, zombie->y, Reach(Seconds(seen)) + 10);
        if (found && std::hypot(found->x - wx, found->y - wy) > 2) {
            zombie = found;
            seen = Clock::now();
        }
        return found.has_value();
    };
    ASSERT_TRUE(WaitUntil(10, [&] { return track() && distance(*zombie) <= 180; }))
        << "the monster did not come near: " << *zombie;
    if (distance(*zombie) < 15) {
        // Spawned on top of him: step away so the bolt's start, 20 pixels out, is short of it.
        const char* away = zombie->x > wx ? "a" : "d";
        s.Key(away, true);
        Hold(0.4);
        s.Key(away, false);
    }
    track();
    const int fillBefore = zombie->fill;
    const double castAt = distance(*zombie);
    s.PointAt(zombie->x, zombie->y);
    s.Tap("1");
    ASSERT_TRUE(WaitUntil(1.5, [&] { return track() && zombie->fill < 20; }))
        << "the bolt missed: " << *zombie << ", cast at " << castAt << " px";
    Hold(0.1);
    track();
    const int fillAfter = zombie->fill;
    std::printf("zombie's bar %d -> %d pixels (cast at %.0f px)\n", fillBefore, fillAfter, castAt);
    // 30 of 80 hit points left: 28 * 30 / 80 = 10.5 pixels.
    EXPECT_EQ(fillBefore, 28);
    EXPECT_GE(fillAfter, 9);
    EXPECT_LE(fillAfter, 12);
    EXPECT_TRUE(s.QuitWithEscape());
}

TEST_F(Play, LosingFocusLetsGoOfHeldKeysAndButtonsAndEscapeEndsAtOnce) {
    const Shot title = s.Capture();
    ASSERT_TRUE(s.StartMatch());
    s.FocusGame();
    Hold(0.5); // a focus change forgets the keys; let this one pass before pressing

    // A and the right button held: he walks left, channelling, his mana rising.
    s.Key("a", true);
    s.Button(kRightButton, true);
    std::optional<HealthBar> walking;
    ASSERT_TRUE(WaitUntil(3, [&] {
        return (walking = WizardNear(s, 400, 300, 60)) && walking->x <= 385;
    })) << "A held does not walk him left";
    Hold(0.1);
    std::optional<HealthBar> still = WizardNear(s, walking->x, 300, 40);
    ASSERT_TRUE(still);
    ASSERT_LT(still->x, walking->x) << "he should still be walking before the focus goes";

    s.FocusElsewhere();
    const auto away = Clock::now();
    const HealthBar atAway = *still;
    std::optional<HealthBar> rest = WizardAtRest(s, atAway, 60);
    ASSERT_TRUE(rest);
    const double stopped = Seconds(away);
    const double levelAtRest = WallLevel(title, s.Capture());
    Hold(0.5);
    std::optional<HealthBar> later = WizardNear(s, rest->x, 300, 60);
    ASSERT_TRUE(later);
    const double levelLater = WallLevel(title, s.Capture());
    std::printf("focus gone: he stopped %d px and %.2f s later; tint step %.1f -> %.1f\n",
                atAway.x - rest->x, stopped, levelAtRest, levelLater);
    EXPECT_EQ(later->x, rest->x) << "he walks on although the window has no focus";
    EXPECT_GT(rest->x, 50) << "he should have stopped before the wall";
    // Channelling would add some 7 steps in half a second; without it mana falls.
    EXPECT_LE(levelLater, levelAtRest + 1) << "he channels on although the window has no focus";

    // Both are let go while another window has the focus; back in the game, he stays.
    s.Key("a", false);
    s.Button(kRightButton, false);
    s.FocusGame();
    Hold(0.5);
    std::optional<HealthBar> back = WizardNear(s, rest->x, 300, 60);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, rest->x);

    double took = 0;
    EXPECT_TRUE(s.QuitWithEscape(&took));
    std::printf("Escape to exit: %.0f ms\n", took * 1000);
    EXPECT_LT(took, 0.5) << "the program should end within a frame or two";
}

// On Mesa's software rasteriser (what Xvfb offers) the game draws with one
// rasteriser thread, unless the player has chosen how many.
TEST(Rasteriser, OneThreadUnlessThePlayerSetsTheirNumber) {
    struct Case {
        const char* set;
        int threads;
    };
    for (const Case& c : {Case{nullptr, 1}, Case{"3", 3}}) {
        SCOPED_TRACE(c.set ? c.set : "not set");
        ChildOptions options;
        options.env = {{"LP_NUM_THREADS", c.set}};
        Session s(GamePath(), options);
        ASSERT_TRUE(s.WaitForWindow());
        int threads = 0;
        for (const auto& task : std::filesystem::directory_iterator(
                 "/proc/" + std::to_string(s.Game().Pid()) + "/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            threads += name.rfind("llvmpipe-", 0) == 0;
        }
        EXPECT_EQ(threads, c.threads) << s.Report();
    }
}

} // namespace
} // namespace e2e
