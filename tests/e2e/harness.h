// What the player-level tests drive: the real program as a child process, its
// window on the X display, input sent through XTest and the screen read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Xlib's own declarations, without its macros (None, Bool, Status) that clash with gtest.
struct _XDisplay;
using Display = _XDisplay;
using Window = unsigned long;

namespace e2e {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to = Clock::now()) {
    return std::chrono::duration<double>(to - from).count();
}

// A hold of an input for a measured while; never a wait for a result.
inline void Hold(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Polls until `done` holds or `timeout` seconds pass: every wait here is bounded.
template <class F> bool WaitUntil(double timeout, F done, double interval = 0.01) {
    const auto start = Clock::now();
    for (;;) {
        if (done()) return true;
        if (Seconds(start) > timeout) return false;
        Hold(interval);
    }
}

// The built game, with gfx/ beside it.
std::string GamePath();

// ---- The screen -----------------------------------------------------------

struct Rgb {
    int r = 0, g = 0, b = 0;
};
constexpr Rgb kRed{255, 0, 0};       // title texts
constexpr Rgb kDarkRed{200, 0, 0};   // wave counter, names, health bars
constexpr Rgb kBarFrame{64, 64, 64}; // health bar frame
constexpr Rgb kWhite{255, 255, 255};

// Half-open pixel rectangle [x0, x1) x [y0, y1), window coordinates.
struct Rect {
    int x0, y0, x1, y1;
};

// Inclusive extents of the pixels that matched, and how many did.
struct Box {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    int count = 0;
    bool Empty() const { return count == 0; }
    int Width() const { return Empty() ? 0 : x1 - x0 + 1; }
    int Height() const { return Empty() ? 0 : y1 - y0 + 1; }
};
std::ostream& operator<<(std::ostream& os, const Box& b);

struct Mean {
    double r = 0, g = 0, b = 0;
};

// One copy of the game's client area.
class Shot {
public:
    Shot() = default;
    Shot(int width, int height) : width_(width), height_(height), rgb_(width * height * 3) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Valid() const { return width_ > 0; }
    Rgb At(int x, int y) const;
    void Set(int x, int y, Rgb c);
    bool Near(int x, int y, Rgb c, int tolerance = 3) const;

    Box Find(Rgb c, Rect r, int tolerance = 3) const;
    double Fraction(Rgb c, Rect r, int tolerance = 3) const;
    Mean Average(Rect r) const;
    // How many pixels of `r` are of colour `c` in one shot and not in the other.
    int Differences(const Shot& other, Rgb c, Rect r, int tolerance = 3) const;
    // As a binary PPM; false when it cannot be written.
    bool SavePpm(const std::string& path) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgb_;
};

// The floor tint's step, mana / 4, read from the walls, which no creature ever
// covers: their mean brightness against the title screen's, where mana is 0.
double WallLevel(const Shot& title, const Shot& now);

// A creature's health bar as seen: the 30x5 frame found on screen gives the
// creature's centre (frame corner + (15, 17)); `fill` counts the red pixels.
struct HealthBar {
    int x = 0, y = 0;
    int fill = 0;
};
std::ostream& operator<<(std::ostream& os, const HealthBar& b);
std::vector<HealthBar> FindHealthBars(const Shot& shot);
std::string Describe(const std::vector<HealthBar>& bars);

// The bar nearest (x, y) within `radius`, if any.
std::optional<HealthBar> NearestBar(const std::vector<HealthBar>& bars, double x, double y,
                                    double radius);

// ---- The program ----------------------------------------------------------

// How a program is started: where its stderr goes, and as whom it runs.
struct ChildOptions {
    enum class Stderr {
        kFile,       // to a file that Stderr() reads
        kClosed,     // descriptor 2 closed, as by `2>&-`
        kReaderGone, // a pipe whose reading end is already closed
    };
    Stderr err = Stderr::kFile;
    // Run as nobody when we are root, so that file permissions are checked
    // (root passes them all); started as an ordinary user, as that user.
    bool ordinaryUser = false;
    // Standard input from a pipe that Send writes to (else it is the test's own).
    bool commands = false;
    // Variables set (a null value: removed) in the program's environment.
    std::vector<std::pair<std::string, const char*>> env;
    // Runs in the child just before the program starts. A message back means
    // it could not do its part: the child prints it on stderr and exits with
    // kPrepareFailed instead of starting the program.
    std::function<std::string()> prepare;
    static constexpr int kPrepareFailed = 77;
};

// One run of a program with stdout and stderr going to files; killed when dropped.
class Child {
public:
    explicit Child(const std::string& exe, ChildOptions options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    Clock::time_point Started() const { return started_; }
    bool Running();
    // The exit status once the program has ended, polling for at most `timeout` seconds.
    std::optional<int> WaitExit(double timeout);
    std::string How(); // "running", "exited with status N" or "killed by signal N"
    // A line to the program's standard input (ChildOptions::commands); false
    // when it cannot be written, as when the program has ended.
    bool Send(const std::string& line);
    std::string Stderr() const;
    std::string Stdout() const;
    // The program's peak resident memory so far (VmHWM) while it runs, in KiB.
    std::optional<long> PeakRssKb() const;

private:
    void Reap(bool block);
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    int commands_ = -1; // the pipe's writing end
    Clock::time_point started_;
    std::string dir_;
};

// ---- A session of play ----------------------------------------------------

// The game started, its window found, and the player's hands on keyboard and mouse.
class Session {
public:
    explicit Session(const std::string& exe = GamePath(), ChildOptions options = {});
    ~Session(); // lets go of every key and button, then ends the game
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Finds the game's top-level window and waits for it to show its first frame.
    testing::AssertionResult WaitForWindow(double timeout = 30);

    Child& Game() { return game_; }
    Display* Dpy() { return dpy_; }
    Window GameWindow() const { return window_; }
    Clock::time_point WindowSeen() const { return windowSeen_; }
    int OriginX() const { return originX_; }
    int OriginY() const { return originY_; }
    // Where the window is now and how big, after the game moved or resized it.
    void Relocate(int* width = nullptr, int* height = nullptr);

    Shot Capture(); // the client area, window coordinates

    void Key(const char* keysym, bool down); // e.g. "d", "space", "Escape", "1"
    void Tap(const char* keysym);
    void Button(unsigned button, bool down); // X numbering: 1 left, 3 right
    void PointAt(int x, int y);              // window coordinates
    // Where the system's pointer is now, window coordinates; false without one.
    bool Pointer(int& x, int& y);
    // With no window manager the keyboard focus follows the pointer (PointerRoot),
    // so the pointer inside the window is all the game needs to hear the keys.
    void PointerInside();
    void FocusGame();         // keyboard focus explicitly to the game's window
    void FocusElsewhere();    // keyboard focus to a window of our own
    void RequestClose();      // what a window manager's close box sends
    bool WindowManagerRuns(); // one that announces itself on the root window (EWMH)

    // Space until the wizard's and the skeleton's bars show; the bars seen then.
    testing::AssertionResult StartMatch(std::vector<HealthBar>* bars = nullptr);
    // The bars of the next frame that shows at least `atLeast` of them.
    std::vector<HealthBar> Bars(size_t atLeast = 0, double timeout = 2);
    // Escape, then the exit status and the seconds it took the program to end.
    testing::AssertionResult QuitWithEscape(double* seconds = nullptr);

    std::string Report(); // the game's state and stderr, for failure messages

private:
    Child game_;
    Display* dpy_ = nullptr;
    Window window_ = 0;
    Window own_ = 0;
    int originX_ = 0, originY_ = 0;
    Clock::time_point windowSeen_;
    std::vector<unsigned> keysDown_;
    std::vector<unsigned> buttonsDown_;
};

// The wizard's bar near where he is expected, from the next frame that shows it.
std::optional<HealthBar> WizardNear(Session& s, double x, double y, double radius = 12);

// Where the wizard comes to rest: three looks 0.1 s apart agree, long enough
// for even his slow walk (0.4 pixels a frame) to show.
std::optional<HealthBar> WizardAtRest(Session& s, HealthBar last, double radius = 40);

} // namespace e2e
