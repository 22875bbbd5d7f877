// Runs an installed or unpacked copy of the game as a player would, from a given
// working directory: its window shows the title screen drawn from its pictures
// and carries the window icon, space starts the match and Escape ends the program
// with status 0. The packaging stage of CI runs it on every copy it installs.
//
//   installed_game_check GAME [WORKDIR]     (WORKDIR defaults to /)
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string game;
std::string workDir = "/";

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The harness starts programs in a scratch directory of its own; this script moves
// to the directory asked for and becomes the game, keeping its process id.
class Launcher {
public:
    Launcher() {
        char tmpl[] = "/tmp/vk-installed-check-XXXXXX";
        if (mkdtemp(tmpl)) dir_ = tmpl;
        path_ = dir_ + "/start-game";
        std::ofstream(path_) << "#!/bin/sh\ncd " << Quoted(workDir) << " || exit 126\nexec "
                             << Quoted(game) << "\n";
        fs::permissions(path_, fs::perms::owner_all);
    }
    ~Launcher() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string dir_, path_;
};

// The width and height of the _NET_WM_ICON the window carries, and whether its
// pixels are all there; (0, 0) when it has none.
std::pair<long, long> WindowIcon(Display* dpy, Window w, bool* complete) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(dpy, "_NET_WM_ICON", False);
    std::pair<long, long> size{0, 0};
    *complete = false;
    if (XGetWindowProperty(dpy, w, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count >= 2) {
        const long* v = reinterpret_cast<const long*>(data);
        size = {v[0], v[1]};
        *complete = count >= 2 + static_cast<unsigned long>(v[0] * v[1]);
    }
    if (data) XFree(data);
    return size;
}

TEST(InstalledGame, ShowsTheTitleWithItsPicturesStartsAMatchAndQuitsWithEscape) {
    const auto started = e2e::Clock::now();
    Launcher launcher;
    e2e::Session s(launcher.Path());
    ASSERT_TRUE(s.WaitForWindow());

    e2e::Shot title = s.Capture();
    ASSERT_TRUE(title.Valid());
    EXPECT_GT(title.Find(e2e::kRed, {160, 100, 640, 150}, 0).count, 200) << "no title text";
    e2e::Mean floor = title.Average({40, 180, 760, 440});
    EXPECT_GT(floor.r + floor.g + floor.b, 30) << "the arena is black: its pictures were not found";

    bool complete = false;
    auto [w, h] = WindowIcon(s.Dpy(), s.GameWindow(), &complete);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    EXPECT_TRUE(complete) << "the window icon's pixels are cut short";

    ASSERT_TRUE(s.StartMatch()) << s.Report();
    double took = 0;
    EXPECT_TRUE(s.QuitWithEscape(&took));
    // Every picture found: the game names any it cannot read on stderr.
    EXPECT_EQ(s.Game().Stderr(), "");
    std::printf("installed_game_check: %s from %s: title, pictures, icon %ldx%ld, match, exit 0 "
                "%.0f ms after Escape, %.1f s in all\n",
                game.c_str(), workDir.c_str(), w, h, took * 1000, e2e::Seconds(started));
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: installed_game_check GAME [WORKDIR]\n");
        return 2;
    }
    game = argv[1];
    if (argc == 3) workDir = argv[2];
    return RUN_ALL_TESTS();
}
