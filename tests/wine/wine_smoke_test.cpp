// The Windows exe under Wine, seen as a player sees it: its window, the title
// screen (pixel for pixel the Linux build's, when that build is at hand), a
// match begun with space, and Escape ending it with status 0, with sound mixed
// meanwhile; and with one image missing, one line on stderr naming it and a game
// that still plays, on whatever sound device Wine offers.
// The environment names the programs (scripts/windows.sh --smoke sets it up):
//   VK_SMOKE_LAUNCHER          runs the exe under Wine
//   VK_SMOKE_LAUNCHER_MISSING  the same from a copy lacking gfx/VK_SMOKE_MISSING
//   VK_SMOKE_MISSING           that file, a floor tile
//   VK_SMOKE_LINUX_GAME        optional: the Linux build, for the title compared
//   VK_SMOKE_SHOTS             optional: a folder for the title screens as PPM
//   VK_SMOKE_DISK_AUDIO        optional: where the first launcher has SDL's disk
//                              driver write the mix
#include "harness.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {
namespace {

// Wine starts a fresh process tree and Mesa's software GL; a busy machine is slow at it.
constexpr double kStartTimeout = 120; // s

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void SavePpm(const Shot& shot, const std::string& name) {
    const std::string dir = Env("VK_SMOKE_SHOTS");
    if (dir.empty() || !shot.Valid()) return;
    shot.SavePpm(dir + "/" + name + ".ppm");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The title screen as the game draws it: the big title and the prompt in red,
// the arena lit at the neutral tint.
void ExpectTitle(const Shot& title) {
    Box big = title.Find(kRed, {100, 60, 700, 155}, 0);
    EXPECT_GT(big.count, 1000) << big;
    EXPECT_GE(big.x0, 160) << big;
    EXPECT_LE(big.x1, 639) << big;
    Box prompt = title.Find(kRed, {250, 420, 600, 500}, 0);
    EXPECT_GT(prompt.count, 100) << prompt;
    EXPECT_GE(prompt.x0, 328) << prompt;
    Mean floor = title.Average({40, 180, 760, 440});
    EXPECT_GT(floor.r + floor.g + floor.b, 30) << "the arena is dark";
}

int Differences(const Shot& a, const Shot& b) {
    int n = 0;
    for (int y = 0; y < a.Height(); y++)
        for (int x = 0; x < a.Width(); x++) n += !a.Near(x, y, b.At(x, y), 0);
    return n;
}

Shot LinuxTitle() {
    const std::string game = Env("VK_SMOKE_LINUX_GAME");
    if (game.empty()) return {};
    Session s(game);
    if (!s.WaitForWindow()) return {};
    return s.Capture(); // the title ignores Escape; the session's end stops it
}

TEST(WindowsGame, ShowsTheTitlePlaysAndEndsWithStatusZeroOnEscape) {
    const std::string launcher = Env("VK_SMOKE_LAUNCHER");
    ASSERT_FALSE(launcher.empty()) << "VK_SMOKE_LAUNCHER names no launcher";
    const Shot linuxTitle = LinuxTitle();

    Session s(launcher);
    ASSERT_TRUE(s.WaitForWindow(kStartTimeout));
    std::printf("window after %.1f s\n", Seconds(s.Game().Started(), s.WindowSeen()));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(s.Dpy(), s.GameWindow(), &a));
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);

    const Shot title = s.Capture();
    ASSERT_TRUE(title.Valid());
    SavePpm(title, "title-windows");
    ExpectTitle(title);
    if (linuxTitle.Valid()) {
        SavePpm(linuxTitle, "title-linux");
        ASSERT_EQ(linuxTitle.Width(), title.Width());
        ASSERT_EQ(linuxTitle.Height(), title.Height());
        EXPECT_EQ(Differences(linuxTitle, title), 0)
            << "pixels differ from the Linux build's title";
    } else {
        std::printf("no Linux build to compare the title with\n");
    }

    std::vector<HealthBar> bars;
    ASSERT_TRUE(s.StartMatch(&bars)) << Describe(bars);
    // W held walks the wizard up from where he began; the skeleton is 60 pixels away.
    s.Key("w", true);
    Hold(0.4);
    s.Key("w", false);
    auto walkedUp = [&] {
        bars = s.Bars();
        for (const HealthBar& b : bars)
            if (std::abs(b.x - 400) <= 6 && b.y < 290) return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(2, walkedUp)) << "the wizard did not walk up: " << Describe(bars);
    EXPECT_TRUE(s.QuitWithEscape());
    // SDL's disk driver announces itself; the game says nothing.
    std::vector<std::string> said;
    for (const std::string& line : Lines(s.Game().Stderr()))
        if (line.find("disk i/o audio driver") == std::string::npos &&
            line.rfind("CRITICAL:  Writing to file", 0) != 0)
            said.push_back(line);
    EXPECT_TRUE(said.empty()) << s.Report();

    // The title's music and the start's sound, mixed: samples that are not silence.
    const std::string audio = Env("VK_SMOKE_DISK_AUDIO");
    if (audio.empty()) return;
    std::ifstream in(audio, std::ios::binary);
    const std::vector<char> mix{std::istreambuf_iterator<char>(in), {}};
    size_t sounding = 0;
    for (char c : mix) sounding += c != 0;
    std::printf("the mix: %zu bytes, %zu of them not zero\n", mix.size(), sounding);
    EXPECT_GT(mix.size(), 44100u) << audio << ": the device wrote less than a quarter second";
    EXPECT_GT(sounding, mix.size() / 20) << audio << ": the mix is (nearly) silent";
}

TEST(WindowsGame, NamesAMissingImageOnceAndStillPlays) {
    const std::string launcher = Env("VK_SMOKE_LAUNCHER_MISSING");
    const std::string missing = Env("VK_SMOKE_MISSING");
    ASSERT_FALSE(launcher.empty() || missing.empty())
        << "VK_SMOKE_LAUNCHER_MISSING and VK_SMOKE_MISSING are needed";

    Session s(launcher);
    ASSERT_TRUE(s.WaitForWindow(kStartTimeout));
    // A missing floor tile leaves the floor in flat tint.
    const Shot title = s.Capture();
    SavePpm(title, "title-missing");
    EXPECT_GT(title.Fraction({128, 128, 128}, {40, 180, 760, 440}, 2), 0.8)
        << "no flat stand-in where the floor belongs";
    ASSERT_TRUE(s.StartMatch());
    EXPECT_TRUE(s.QuitWithEscape());

    const std::vector<std::string> lines = Lines(s.Game().Stderr());
    ASSERT_EQ(lines.size(), 1u) << s.Report();
    EXPECT_NE(lines[0].find(missing), std::string::npos) << lines[0];
    std::printf("its stderr: %s\n", lines[0].c_str());
}

} // namespace
} // namespace e2e
