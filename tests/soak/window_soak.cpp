// The built program in a real window under X: two start-ups a few milliseconds
// apart must spawn their first Zombie in different places (the start-up seed
// differs from run to run), and a storm of random input (keys, buttons, focus
// loss, unmapping, moves, the pointer far outside with a button held) must leave
// it presenting new frames, answering the player, with flat memory, and ending
// with status 0 on Escape. The storm lasts VK_SOAK_SECONDS (default 20) seconds.
#include "harness.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr unsigned kLeft = 1, kMiddle = 2, kRight = 3; // X numbering
const Rect kTitleText{160, 100, 640, 150};

bool OnTitle(const Shot& shot) { return shot.Find(kRed, kTitleText, 0).count > 200; }

// Pixels that differ between two looks, on a grid of every second pixel.
int Changed(const Shot& a, const Shot& b) {
    if (!a.Valid() || !b.Valid()) return 0;
    int n = 0;
    for (int y = 0; y < std::min(a.Height(), b.Height()); y += 2) {
        for (int x = 0; x < std::min(a.Width(), b.Width()); x += 2) {
            const Rgb p = a.At(x, y), q = b.At(x, y);
            n += p.r != q.r || p.g != q.g || p.b != q.b;
        }
    }
    return n;
}

long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

double EnvSeconds(const char* name, double fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    return end != v && d > 0 ? d : fallback;
}

// The bars of the first frame of play, and the one that is neither the wizard
// at (400, 300) nor the skeleton, who starts at (460, 300) and hunts the Zombie.
std::optional<HealthBar> FirstZombie(Session& s, double* after) {
    XRaiseWindow(s.Dpy(), s.GameWindow());
    XSync(s.Dpy(), False);
    if (!WaitUntil(2, [&] { return OnTitle(s.Capture()); })) return std::nullopt;
    s.FocusGame();
    const auto pressed = Clock::now();
    s.Tap("space");
    std::optional<HealthBar> zombie;
    WaitUntil(3, [&] {
        const auto bars = FindHealthBars(s.Capture());
        for (const HealthBar& b : bars) {
            if (std::hypot(b.x - 400, b.y - 300) > 3 && std::hypot(b.x - 460, b.y - 300) > 20)
                zombie = b;
        }
        return zombie.has_value();
    });
    *after = Seconds(pressed);
    return zombie;
}

// The fault this guards against: the clock counts from program start, so a seed
// taken from it is 0 in every run and every run's waves land in the same places.
TEST(Seed, TwoStartUpsAFewMillisecondsApartSpawnTheFirstZombieElsewhere) {
    std::vector<HealthBar> zombies;
    std::vector<double> reach;
    auto play = [&](Session& s) {
        double after = 0;
        std::optional<HealthBar> z = FirstZombie(s, &after);
        ASSERT_TRUE(z) << "no Zombie seen after space; " << s.Report();
        zombies.push_back(*z);
        reach.push_back(3 + 60 * after); // a Zombie walks a pixel a frame
        EXPECT_TRUE(s.QuitWithEscape());
    };
    // Both wait on the title until the first wave is due (5 s after start-up), so
    // it spawns in their first frame of play.
    auto waitForTheWave = [](Session& s) {
        Hold(std::max(0.0, 5.3 - Seconds(s.Game().Started())));
    };
    {
        Session a;
        Hold(0.004);
        Session b;
        ASSERT_TRUE(a.WaitForWindow());
        ASSERT_TRUE(b.WaitForWindow());
        waitForTheWave(b);
        play(a);
        play(b);
    }
    ASSERT_EQ(zombies.size(), 2u);
    // Two runs differ unless their spawns fall within a few pixels by chance
    // (about 1 in 700); then a third run decides. The fault makes all three equal.
    if (std::hypot(zombies[0].x - zombies[1].x, zombies[0].y - zombies[1].y) <=
        reach[0] + reach[1]) {
        Session c;
        ASSERT_TRUE(c.WaitForWindow());
        waitForTheWave(c);
        play(c);
    }
    for (size_t i = 0; i < zombies.size(); i++)
        std::printf("start-up %zu: first Zombie at %s\n", i + 1,
                    (std::ostringstream() << zombies[i]).str().c_str());
    bool differ = false;
    for (size_t i = 1; i < zombies.size(); i++) {
        differ |= std::hypot(zombies[i].x - zombies[0].x, zombies[i].y - zombies[0].y) >
                  reach[i] + reach[0];
    }
    EXPECT_TRUE(differ) << "every start-up spawned its first Zombie at " << zombies[0]
                        << " (seen within " << reach[0] << " px of where it landed)";
}

class Storm {
public:
    Storm(Session& s, uint64_t seed) : s_(s), rng_(seed) {}

    void Step() {
        const int action = Random(0, 99);
        if (action < 30) {
            ToggleKey(kKeys[Random(0, kKeyCount - 1)]);
        } else if (action < 45) {
            s_.Tap(kKeys[Random(0, kKeyCount - 1)]);
        } else if (action < 55) {
            ToggleButton(kRight);
        } else if (action < 58) {
            ToggleButton(Random(0, 1) ? kLeft : kMiddle);
        } else if (action < 75) {
            s_.PointAt(Random(0, 799), Random(0, 599));
        } else if (action < 82) {
            // Far outside, with a button held: the pointer is captured.
            if (!held_[kRight]) ToggleButton(kRight);
            s_.PointAt(Random(0, 1) ? Random(-31, -5) : Random(810, 990), Random(-31, 735));
            Hold(Random(0, 300) / 1000.0);
        } else if (action < 88) {
            s_.FocusElsewhere();
            Hold(Random(0, 300) / 1000.0);
            if (Random(0, 1)) s_.FocusGame();
            counts_.focus++;
        } else if (action < 92) {
            XUnmapWindow(s_.Dpy(), s_.GameWindow());
            XSync(s_.Dpy(), False);
            Hold(Random(20, 500) / 1000.0);
            XMapWindow(s_.Dpy(), s_.GameWindow());
            XSync(s_.Dpy(), False);
            counts_.unmaps++;
        } else if (action < 96) {
            XMoveWindow(s_.Dpy(), s_.GameWindow(), Random(0, 200), Random(0, 160));
            XSync(s_.Dpy(), False);
            Hold(Random(20, 400) / 1000.0);
            XMoveWindow(s_.Dpy(), s_.GameWindow(), s_.OriginX(), s_.OriginY());
            XSync(s_.Dpy(), False);
            counts_.moves++;
        } else {
            ReleaseAll();
        }
        counts_.actions++;
        Hold(Random(0, 25) / 1000.0);
    }

    void ReleaseAll() {
        for (int i = 0; i < kKeyCount; i++) {
            if (keyHeld_[i]) s_.Key(kKeys[i], false);
            keyHeld_[i] = false;
        }
        for (unsigned b = 1; b <= 3; b++) {
            if (held_[b]) s_.Button(b, false);
            held_[b] = false;
        }
    }

    struct Counts {
        long actions = 0, focus = 0, unmaps = 0, moves = 0;
    };
    const Counts& Done() const { return counts_; }

private:
    static constexpr const char* kKeys[] = {"1", "2", "3", "4", "5",    "6",
                                            "w", "a", "s", "d", "space"};
    static constexpr int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

    int Random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    void ToggleKey(const char* key) {
        for (int i = 0; i < kKeyCount; i++) {
            if (kKeys[i] != key) continue;
            keyHeld_[i] = !keyHeld_[i];
            s_.Key(key, keyHeld_[i]);
        }
    }
    void ToggleButton(unsigned b) {
        held_[b] = !held_[b];
        s_.Button(b, held_[b]);
    }

    Session& s_;
    std::mt19937_64 rng_;
    bool keyHeld_[kKeyCount] = {};
    bool held_[4] = {};
    Counts counts_;
};

// With every key let go and the focus given back: a title screen answers space
// with the match, and in play the picture changes while the wizard walks one
// way and then the other (one of the two is always open to him).
testing::AssertionResult Responds(Session& s) {
    s.FocusGame();
    Shot look = s.Capture();
    if (OnTitle(look)) {
        s.Tap("space");
        if (!WaitUntil(3, [&] { return FindHealthBars(s.Capture()).size() >= 2; }))
            return testing::AssertionFailure() << "no match after space; " << s.Report();
        look = s.Capture();
    }
    int changed = 0;
    for (const char* key : {"d", "a"}) {
        s.Key(key, true);
        WaitUntil(
            0.5, [&] { return (changed += Changed(look, s.Capture())) > 0; }, 0.05);
        s.Key(key, false);
        if (changed > 0) return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "the picture stayed the same while the wizard walked; " << s.Report();
}

TEST(Soak, InputStormsInTheRealWindow) {
    const double duration = EnvSeconds("VK_SOAK_SECONDS", 20);
    const auto seed = static_cast<uint64_t>(EnvSeconds("VK_SOAK_SEED", 1));
    constexpr double kProbeEvery = 3;  // s
    constexpr double kLookEvery = 0.5; // s
#if defined(__SANITIZE_ADDRESS__)
    // Freed memory waits in the sanitizer's quarantine, so RSS is no measure here.
    constexpr long kRssSlackKb = 1L << 30;
#else
    constexpr long kRssSlackKb = 4 * 1024; // the high-water of the busiest match so far
#endif

    Session s;
    ASSERT_TRUE(s.WaitForWindow());
    Storm storm(s, seed);
    const auto start = Clock::now();
    double nextProbe = kProbeEvery, nextLook = kLookEvery;
    std::vector<std::pair<double, long>> rss; // s since the storm began, kB
    long looks = 0, newPictures = 0, probes = 0;
    Shot last = s.Capture();
    while (Seconds(start) < duration) {
        storm.Step();
        ASSERT_TRUE(s.Game().Running()) << s.Report();
        if (Seconds(start) >= nextLook) {
            Shot now = s.Capture();
            looks++;
            newPictures += Changed(last, now) > 0;
            last = now;
            nextLook = Seconds(start) + kLookEvery;
        }
        if (Seconds(start) >= nextProbe) {
            storm.ReleaseAll();
            ASSERT_TRUE(Responds(s)) << "after " << Seconds(start) << " s of storm";
            probes++;
            rss.push_back({Seconds(start), RssKb(s.Game().Pid())});
            nextProbe = Seconds(start) + kProbeEvery;
        }
    }
    storm.ReleaseAll();
    ASSERT_TRUE(Responds(s));
    rss.push_back({Seconds(start), RssKb(s.Game().Pid())});

    // Memory: the second half of the storm stays within reach of the first's peak.
    long firstHalf = 0, secondHalf = 0;
    for (const auto& [t, kb] : rss) {
        long& peak = t < duration / 2 ? firstHalf : secondHalf;
        peak = std::max(peak, kb);
    }
    std::ostringstream figures;
    for (const auto& [t, kb] : rss) figures << " " << static_cast<int>(t) << "s:" << kb;
    const auto& c = storm.Done();
    std::printf("window soak: %.0f s, %ld actions (%ld focus changes, %ld unmaps, %ld moves), "
                "%ld probes answered, %ld of %ld looks showed a new picture\n"
                "  RSS kB:%s\n",
                Seconds(start), c.actions, c.focus, c.unmaps, c.moves, probes + 1, newPictures,
                looks, figures.str().c_str());
    EXPECT_GT(newPictures, looks / 4) << "the window rarely showed a new picture";
    EXPECT_LE(secondHalf, firstHalf + kRssSlackKb) << "RSS grew:" << figures.str();

    if (OnTitle(s.Capture())) {
        s.Tap("space");
        ASSERT_TRUE(WaitUntil(3, [&] { return !OnTitle(s.Capture()); })) << s.Report();
    }
    EXPECT_TRUE(s.QuitWithEscape());
}

} // namespace
} // namespace e2e
