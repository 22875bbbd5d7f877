// The player-level harness: a child process per session, its window found on
// the X display, input faked with XTest, and the screen read with XGetImage.
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace e2e {

// Starts the game as a child process, finds its window on the X display, fakes a player's input
// and reads pixels back from the screen. A session owns the child and a display connection of its
// own; waiting for the window fills in the window id and screen origin that captures and pointer
// moves then rely on, so that wait comes first. Captures become RGB shots, which the search
// functions turn into colour boxes, wall brightness or health bars with the character's position.
// Waits poll those results and stop early if the game has ended, and failures carry the child's
// state and the tail of its stderr.
std::string GamePath() { return VK_GAME_PATH; }

// ---- The screen -----------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const Box& b) {
    if (b.Empty()) return os << "(nothing)";
    return os << "x " << b.x0 << ".." << b.x1 << ", y " << b.y0 << ".." << b.y1 << " (" << b.count
              << " px)";
}

// Outside the shot the answer is a colour far from any real one, so Near fails there at ordinary
// tolerances. FindHealthBars leans on this when it looks at x0 - 1 in column 0.
Rgb Shot::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1000, -1000, -1000};
    const uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
    return {p[0], p[1], p[2]};
}

// Unlike At this checks no bounds: the caller keeps x and y inside the shot and each channel
// within 0..255, as the cast keeps only the low byte.
void Shot::Set(int x, int y, Rgb c) {
    uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
    p[0] = static_cast<uint8_t>(c.r);
    p[1] = static_cast<uint8_t>(c.g);
    p[2] = static_cast<uint8_t>(c.b);
}

bool Shot::Near(int x, int y, Rgb c, int tolerance) const {
    Rgb p = At(x, y);
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
           std::abs(p.b - c.b) <= tolerance;
}

namespace {

// A rectangle wholly outside comes back with its end before its start, which the loops below treat
// as empty.
Rect Clip(Rect r, int w, int h) {
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, w), std::min(r.y1, h)};
}

} // namespace

// The box found has inclusive ends, while the Rect searched excludes x1 and y1: a single match at
// (5, 7) gives x 5..5, y 7..7 and a count of 1.
Box Shot::Find(Rgb c, Rect r, int tolerance) const {
    Box b;
    r = Clip(r, width_, height_);
    for (int y = r.y0; y < r.y1; y++) {
        for (int x = r.x0; x < r.x1; x++) {
            if (!Near(x, y, c, tolerance)) continue;
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y);
            b.count++;
        }
    }
    return b;
}

// The share is of the clipped area, so parts of r off the shot do not lower it. An empty rectangle
// gives 0, not a division by zero.
double Shot::Fraction(Rgb c, Rect r, int tolerance) const {
    r = Clip(r, width_, height_);
    const int area = (r.x1 - r.x0) * (r.y1 - r.y0);
    return area > 0 ? static_cast<double>(Find(c, r, tolerance).count) / area : 0;
}

Mean Shot::Average(Rect r) const {
    r = Clip(r, width_, height_);
    Mean m;
    long n = 0;
    for (int y = r.y0; y < r.y1; y++) {
        for (int x = r.x0; x < r.x1; x++) {
            Rgb p = At(x, y);
            m.r += p.r;
            m.g += p.g;
            m.b += p.b;
            n++;
        }
    }
    if (n > 0) {
        m.r /= n;
        m.g /= n;
        m.b /= n;
    }
    return m;
}

// Binary PPM is a short text header and then the rows, three bytes a pixel, which is how the shot
// holds them, so the buffer goes out in one write.
bool Shot::SavePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width_ << " " << height_ << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb_.data()),
              static_cast<std::streamsize>(rgb_.size()));
    return static_cast<bool>(out);
}

// Counts the pixels that match c in one shot but not in the other; two different colours that both
// miss c are no difference. The clip is to this shot, and where the other is smaller its pixels
// count as not matching.
int Shot::Differences(const Shot& other, Rgb c, Rect r, int tolerance) const {
    r = Clip(r, width_, height_);
    int n = 0;
    for (int y = r.y0; y < r.y1; y++) {
        for (int x = r.x0; x < r.x1; x++)
            n += Near(x, y, c, tolerance) != other.Near(x, y, c, tolerance);
    }
    return n;
}

// Measures how far the walls have lost red and green since the title shot, on a scale where 0 is
// unchanged and 128 is none left. At 90% of the title's sum the level is 128 * (1 - 0.9) = 12.8,
// just over the 12 the gamepad test waits for.
double WallLevel(const Shot& title, const Shot& now) {
    double then = 0, current = 0;
    // Strips along the left, right and bottom edges. Each mean is multiplied by its strip's area,
    // so that a large strip weighs more than a small one.
    for (Rect r : {Rect{0, 0, 32, 568}, Rect{768, 40, 800, 568}, Rect{0, 568, 800, 600}}) {
        Mean a = title.Average(r), b = now.Average(r);
        const double area = (r.x1 - r.x0) * (r.y1 - r.y0);
        then += (a.r + a.g) * area;
        current += (b.r + b.g) * area;
    }
    // A title shot with no red or green gives NAN, which fails every >= or < comparison a test
    // makes with it.
    return then > 0 ? 128 * (1 - current / then) : NAN;
}

std::ostream& operator<<(std::ostream& os, const HealthBar& b) {
    return os << "(" << b.x << ", " << b.y << ") fill " << b.fill;
}

std::string Describe(const std::vector<HealthBar>& bars) {
    std::ostringstream os;
    os << bars.size() << " bar(s)";
    for (const HealthBar& b : bars) os << " " << b;
    return os.str();
}

// Scans for the upper left corner of a bar's frame, with the cheap corner test first so that most
// positions are dropped after a pixel or two. Each hit is reported as the character's position,
// not the bar's: a frame corner at (385, 283) gives (400, 300).
std::vector<HealthBar> FindHealthBars(const Shot& shot) {
    // The frame is 30x5 in (64, 64, 64) with the bar inside it, 3 rows high,
    // starting one pixel in; the frame's corner is (x - 15, y - 17).
    constexpr int kW = 30, kH = 5;
    auto grey = [&](int x, int y) { return shot.Near(x, y, kBarFrame, 3); };
    std::vector<HealthBar> bars;
    for (int y0 = 0; y0 + kH <= shot.Height(); y0++) {
        for (int x0 = 0; x0 + kW <= shot.Width(); x0++) {
            if (!grey(x0, y0) || !grey(x0 + kW - 1, y0) || !grey(x0, y0 + kH - 1) ||
                !grey(x0 + kW - 1, y0 + kH - 1))
                continue;
            // Grey continuing to the left on both edges means x0 is inside a longer run, so the
            // true corner is further left.
            if (grey(x0 - 1, y0) && grey(x0 - 1, y0 + kH - 1)) continue; // not the left end
            int top = 0, bottom = 0;
            for (int x = x0; x < x0 + kW; x++) {
                top += grey(x, y0);
                bottom += grey(x, y0 + kH - 1);
            }
            // The top and bottom edges may each miss two of their 30 pixels, but the three side
            // pixels at either end must all be there.
            bool sides = true;
            for (int y = y0 + 1; y < y0 + kH - 1; y++) sides = sides && grey(x0, y);
            for (int y = y0 + 1; y < y0 + kH - 1; y++) sides = sides && grey(x0 + kW - 1, y);
            if (top < kW - 2 || bottom < kW - 2 || !sides) continue;
            // Inside: red from the left, then frame colour to the right end.
            const int mid = y0 + 2;
            // The fill is the unbroken red run on the middle row, 0 to 28 pixels, so a full bar
            // reads 28 and one at half health 14.
            int fill = 0;
            while (fill < kW - 2 && shot.Near(x0 + 1 + fill, mid, kDarkRed, 3)) fill++;
            int rest = 0;
            for (int x = x0 + 1 + fill; x < x0 + kW - 1; x++) rest += grey(x, mid);
            // One pixel of the empty part may be off, for instance where red meets grey: with a
            // fill of 14, at least 13 of the other 14 must be grey.
            if (rest < (kW - 2 - fill) - 1) continue;
            bars.push_back({x0 + 15, y0 + 17, fill});
            // With the loop's own step this jumps the full 30 pixels, past the bar just found.
            x0 += kW - 1;
        }
    }
    return bars;
}

// The radius is inclusive, and of two bars equally near the later in the list wins. Nothing within
// the radius gives an empty result.
std::optional<HealthBar> NearestBar(const std::vector<HealthBar>& bars, double x, double y,
                                    double radius) {
    std::optional<HealthBar> best;
    double bestD = radius;
    for (const HealthBar& b : bars) {
        double d = std::hypot(b.x - x, b.y - y);
        if (d <= bestD) {
            bestD = d;
            best = b;
        }
    }
    return best;
}

// ---- The program ----------------------------------------------------------

Child::Child(const std::string& exe, ChildOptions options) {
    char tmpl[] = "/tmp/vk-e2e-run-XXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
    const std::string out = dir_ + "/stdout.txt", err = dir_ + "/stderr.txt";
    int gone[2] = {-1, -1};
    // With the read end closed before the fork, nobody can read this pipe, so whatever the game
    // writes to stderr meets a broken pipe.
    if (options.err == ChildOptions::Stderr::kReaderGone && pipe(gone) == 0) close(gone[0]);
    int in[2] = {-1, -1};
    // Close-on-exec keeps the game from inheriting the write end, which would stop it from ever
    // seeing end of file on its input. The dup2 onto descriptor 0 below clears the flag for the
    // one copy it needs.
    if (options.commands && pipe2(in, O_CLOEXEC) != 0) in[0] = in[1] = -1;
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o >= 0) dup2(o, 1);
        switch (options.err) {
        case ChildOptions::Stderr::kFile:
            if (e >= 0) dup2(e, 2);
            break;
        case ChildOptions::Stderr::kClosed:
            close(2);
            break;
        case ChildOptions::Stderr::kReaderGone:
            if (gone[1] >= 0) dup2(gone[1], 2);
            break;
        }
        if (in[0] >= 0) dup2(in[0], 0);
        for (int fd : {o, e, gone[1]})
            if (fd > 2) close(fd);
        // The directory is entered before the user changes, since mkdtemp makes it accessible to
        // its owner alone; the output files are already open by then for the same reason. From
        // here on the child leaves by _exit, so buffers copied from the test process are not
        // flushed twice.
        if (!dir_.empty() && chdir(dir_.c_str()) != 0) _exit(126);
        constexpr uid_t kNobody = 65534;
        // Groups go first and the user last, because after setuid the process may no longer change
        // its groups.
        if (options.ordinaryUser && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(125);
        // The game must not outlive a test binary that dies mid-session (set
        // after any change of user, which clears it).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Tests are heard by nobody and need no sound card: SDL's silent driver
        // unless a test asks for another.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Applied after the default above so that a test can override it; a null value removes the
        // variable.
        for (const auto& [name, value] : options.env) {
            if (value)
                setenv(name.c_str(), value, 1);
            else
                unsetenv(name.c_str());
        }
        // The hook runs in the child with the final user and environment. A non-empty answer is
        // the reason it failed, and goes to stderr where Report can show it.
        if (options.prepare) {
            if (const std::string why = options.prepare(); !why.empty()) {
                const std::string line = why + "\n";
                [[maybe_unused]] const ssize_t written = write(2, line.data(), line.size());
                _exit(ChildOptions::kPrepareFailed);
            }
        }
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent drops the ends that belong to the child. If it kept the read end of the command
    // pipe, a Send after the game had ended would not fail.
    if (gone[1] >= 0) close(gone[1]);
    if (in[0] >= 0) close(in[0]);
    commands_ = in[1];
    // A failed fork counts as ended, so the destructor does not call kill with pid -1, which would
    // signal every process it is allowed to.
    if (pid_ < 0) ended_ = true;
}

Child::~Child() {
    if (commands_ >= 0) close(commands_);
    if (!ended_) {
        kill(pid_, SIGKILL);
        // Waits for the killed process, so that no zombie is left and nothing writes to the
        // directory while it is removed.
        Reap(true);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

// The exit status can be collected only once, and the pid may be reused afterwards, so nothing
// touches pid_ again once ended_ is set.
void Child::Reap(bool block) {
    if (ended_) return;
    int st = 0;
    pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    if (r == pid_) {
        ended_ = true;
        status_ = st;
    }
}

bool Child::Running() {
    Reap(false);
    return !ended_;
}

// Gives the exit status, or 128 plus the signal number as a shell does: SIGKILL, 9, reads as 137.
// Empty means still running at the timeout.
std::optional<int> Child::WaitExit(double timeout) {
    WaitUntil(
        timeout, [&] { return !Running(); }, 0.001);
    if (!ended_) return std::nullopt;
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    return 128 + WTERMSIG(status_);
}

bool Child::Send(const std::string& line) {
    if (commands_ < 0) return false;
    // A program that has ended closed its end: an error, not a signal that ends the test.
    signal(SIGPIPE, SIG_IGN);
    const std::string text = line + "\n";
    return write(commands_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string Child::How() {
    // Asked first because Running also collects the status that the lines below decode.
    if (Running()) return "running";
    if (pid_ < 0) return "could not be started";
    if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
    return "killed by signal " + std::to_string(WTERMSIG(status_));
}

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

} // namespace

std::string Child::Stderr() const { return ReadFile(dir_ + "/stderr.txt"); }
std::string Child::Stdout() const { return ReadFile(dir_ + "/stdout.txt"); }

// Works only while the game runs, as the kernel drops the memory figures with the process. VmHWM
// is the highest resident size so far, and stol stops at the unit after the number.
std::optional<long> Child::PeakRssKb() const {
    if (ended_) return std::nullopt;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return std::nullopt;
}

// ---- A session of play ----------------------------------------------------

namespace {

// A window that vanishes while we look at it is normal here (the game ends on
// Escape); Xlib's default handler would end the test binary instead.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Xlib hands format 32 data over as an array of long, even where long has 64 bits, hence the cast.
// A missing property, or one of another type, gives an empty result.
std::optional<long> CardinalProperty(Display* dpy, Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(dpy, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 1)
        value = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return value;
}

std::string WindowName(Display* dpy, Window w) {
    std::string name;
    char* raw = nullptr;
    if (XFetchName(dpy, w, &raw) && raw) {
        name = raw;
        XFree(raw);
    }
    return name;
}

// Finds the lowest set bit: a mask of 0xff0000 gives 16. A zero mask gives 0 instead of looping
// forever.
int Shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        s++;
    }
    return s;
}

} // namespace

Session::Session(const std::string& exe, ChildOptions options) : game_(exe, options) {
    XSetErrorHandler(IgnoreXError);
    // Seen once: a connection refused right after the previous game let go of
    // the server. Try again for a while, and say so.
    int attempts = 0;
    WaitUntil(
        5,
        [&] {
            attempts++;
            return (dpy_ = XOpenDisplay(nullptr)) != nullptr;
        },
        0.05);
    if (dpy_ && attempts > 1) std::printf("note: the X display opened at attempt %d\n", attempts);
}

Session::~Session() {
    if (dpy_) {
        // Faked keys and buttons stay down in the X server after the client leaves, so a test that
        // stopped halfway would hand them to the next one. The sync makes the server act on the
        // releases before the connection closes. The game itself is killed after this body, when
        // game_ is destroyed.
        for (unsigned k : keysDown_) XTestFakeKeyEvent(dpy_, k, False, CurrentTime);
        for (unsigned b : buttonsDown_) XTestFakeButtonEvent(dpy_, b, False, CurrentTime);
        if (own_) XDestroyWindow(dpy_, own_);
        XSync(dpy_, False);
        XCloseDisplay(dpy_);
    }
}

// Must succeed before the other calls are of use: it sets window_ and the origin. The timeout
// applies separately to the window and to the title screen.
testing::AssertionResult Session::WaitForWindow(double timeout) {
    if (!dpy_) {
        return testing::AssertionFailure()
               << "cannot open the X display (DISPLAY="
               << (getenv("DISPLAY") ? getenv("DISPLAY") : "")
               << "); run the player tests through scripts/test.sh, which starts Xvfb";
    }
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy_, &ev, &err, &major, &minor))
        return testing::AssertionFailure() << "the X server has no XTest extension";

    const Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(dpy_);
    // Top-level, or one level down where a window manager has put it in a frame.
    std::function<Window(Window, int)> search = [&](Window under, int depth) -> Window {
        Window rootRet = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(dpy_, under, &rootRet, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; i++) {
            XWindowAttributes a;
            // Windows not on screen are passed over with their children.
            if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable) continue;
            std::optional<long> pid = CardinalProperty(dpy_, children[i], pidAtom);
            // The pid decides wherever the window carries one, so another running game is not
            // taken for ours; the title is only the fallback.
            if (pid ? *pid == game_.Pid() : WindowName(dpy_, children[i]) == "Vorrantekalmire")
                found = children[i];
            else if (depth > 0)
                found = search(children[i], depth - 1);
        }
        if (children) XFree(children);
        return found;
    };
    auto find = [&]() { return search(root, 1); };
    bool ok = WaitUntil(
        timeout,
        [&] {
            // Returning true ends the wait at once when the game has died; the check after it
            // tells the two cases apart.
            if (!game_.Running()) return true;
            window_ = find();
            return window_ != 0;
        },
        0.01);
    if (!game_.Running())
        return testing::AssertionFailure()
               << "the game ended before its window showed: " << Report();
    if (!ok) return testing::AssertionFailure() << "no window of the game appeared: " << Report();
    windowSeen_ = Clock::now();
    Window child = 0;
    XTranslateCoordinates(dpy_, window_, root, 0, 0, &originX_, &originY_, &child);
    PointerInside();

    // The first frame is the title screen; the red title is the sign it is drawn.
    ok = WaitUntil(timeout, [&] {
        if (!game_.Running()) return true;
        Shot s = Capture();
        return s.Valid() && s.Find(kRed, {160, 100, 640, 150}, 0).count > 200;
    });
    if (!game_.Running() || !ok)
        return testing::AssertionFailure() << "the title screen did not show: " << Report();

    // With no window manager SDL gives its new window the keyboard focus itself,
    // and the game forgets every key when that gain reaches it, which can be a
    // few frames later; a player's first key comes after that.
    constexpr double kFocusSettle = 0.5; // s after the window showed
    // Only the rest of the half second is waited: if the title took 0.2 s to show, 0.3 s remain,
    // and after a slow start none.
    Hold(std::max(0.0, kFocusSettle - Seconds(windowSeen_)));
    return testing::AssertionSuccess();
}

// Reads the root window at the game's place, so the shot is what a player sees, including anything
// lying over the window. The origin is the last one stored; after a move or a change to
// fullscreen, call Relocate first.
Shot Session::Capture() {
    if (!dpy_ || !window_) return {};
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, window_, &a)) return {};
    const Window root = DefaultRootWindow(dpy_);
    XWindowAttributes ra;
    XGetWindowAttributes(dpy_, root, &ra);
    // XGetImage refuses an area that runs off the screen, so the shot is cut at the right and
    // bottom edges: an 800 wide window at x 300 on a 1024 wide screen gives 724 columns.
    const int w = std::min(a.width, ra.width - originX_);
    const int h = std::min(a.height, ra.height - originY_);
    if (w <= 0 || h <= 0) return {};
    XImage* img = XGetImage(dpy_, root, originX_, originY_, w, h, AllPlanes, ZPixmap);
    if (!img) return {};
    Shot shot(w, h);
    const int rs = Shift(img->red_mask), gs = Shift(img->green_mask), bs = Shift(img->blue_mask);
    // The common 32-bit little-endian layout is read straight from memory, sparing a call to
    // XGetPixel for each pixel; other layouts take the slower way.
    const bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
    for (int y = 0; y < h; y++) {
        const auto* row = reinterpret_cast<const uint8_t*>(img->data) +
                          static_cast<size_t>(y) * img->bytes_per_line;
        for (int x = 0; x < w; x++) {
            unsigned long p = 0;
            if (direct) {
                const uint8_t* q = row + static_cast<size_t>(x) * 4;
                p = q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<unsigned long>(q[3]) << 24);
            } else {
                p = XGetPixel(img, x, y);
            }
            shot.Set(x, y,
                     {static_cast<int>((p & img->red_mask) >> rs),
                      static_cast<int>((p & img->green_mask) >> gs),
                      static_cast<int>((p & img->blue_mask) >> bs)});
        }
    }
    XDestroyImage(img);
    return shot;
}

// Keeps each held key once in keysDown_, even if pressed twice, so that the destructor can let go
// of what is still down.
void Session::Key(const char* keysym, bool down) {
    if (!dpy_) return;
    const unsigned code = XKeysymToKeycode(dpy_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(dpy_, code, down ? True : False, CurrentTime);
    XSync(dpy_, False);
    auto it = std::find(keysDown_.begin(), keysDown_.end(), code);
    if (down && it == keysDown_.end()) keysDown_.push_back(code);
    if (!down && it != keysDown_.end()) keysDown_.erase(it);
}

void Session::Tap(const char* keysym) {
    Key(keysym, true);
    Hold(0.03); // about two frames, so that the press is seen as held too
    Key(keysym, false);
}

void Session::Button(unsigned button, bool down) {
    if (!dpy_) return;
    XTestFakeButtonEvent(dpy_, button, down ? True : False, CurrentTime);
    XSync(dpy_, False);
    auto it = std::find(buttonsDown_.begin(), buttonsDown_.end(), button);
    if (down && it == buttonsDown_.end()) buttonsDown_.push_back(button);
    if (!down && it != buttonsDown_.end()) buttonsDown_.erase(it);
}

// Takes window coordinates and adds the stored origin, so it has the same need of Relocate as
// Capture.
void Session::PointAt(int x, int y) {
    if (!dpy_) return;
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), originX_ + x, originY_ + y, CurrentTime);
    XSync(dpy_, False);
}

bool Session::Pointer(int& x, int& y) {
    if (!dpy_ || !window_) return false;
    Window r = 0, c = 0;
    int rx = 0, ry = 0;
    unsigned mask = 0;
    return XQueryPointer(dpy_, window_, &r, &c, &rx, &ry, &x, &y, &mask);
}

// Refreshes the stored origin; without a window the outputs stay as the caller set them. Either
// pointer may be null.
void Session::Relocate(int* width, int* height) {
    if (!dpy_ || !window_) return;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, window_, &a)) return;
    Window child = 0;
    XTranslateCoordinates(dpy_, window_, DefaultRootWindow(dpy_), 0, 0, &originX_, &originY_,
                          &child);
    if (width) *width = a.width;
    if (height) *height = a.height;
}

void Session::PointerInside() {
    if (!dpy_ || !window_) return;
    Window r = 0, c = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(dpy_, window_, &r, &c, &rx, &ry, &wx, &wy, &mask);
    // A pointer already over the 800x600 frame stays where it is, so a test's aim is not
    // disturbed.
    if (wx < 0 || wy < 0 || wx >= 800 || wy >= 600) PointAt(400, 584);
}

void Session::FocusGame() {
    if (!dpy_ || !window_) return;
    PointerInside();
    XSetInputFocus(dpy_, window_, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
}

void Session::FocusElsewhere() {
    if (!dpy_) return;
    const Window root = DefaultRootWindow(dpy_);
    if (!own_) {
        // A small window of our own, away from the game's, to take the focus.
        own_ = XCreateSimpleWindow(dpy_, root, 980, 720, 16, 16, 0, 0, 0);
        XSelectInput(dpy_, own_, KeyPressMask | KeyReleaseMask);
        XMapWindow(dpy_, own_);
        XSync(dpy_, False);
        // X refuses the focus to a window that is not yet viewable, and the error handler would
        // hide that, so wait for the mapping first.
        WaitUntil(2, [&] {
            XWindowAttributes a;
            return XGetWindowAttributes(dpy_, own_, &a) && a.map_state == IsViewable;
        });
    }
    XSetInputFocus(dpy_, own_, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
}

// Sends the message a window manager sends for its close button. This asks the game to close and
// does not wait for it to do so.
void Session::RequestClose() {
    if (!dpy_ || !window_) return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window_;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, window_, False, NoEventMask, &ev);
    XSync(dpy_, False);
}

// A window manager following the EWMH standard leaves this property on the root window, naming a
// window of its own.
bool Session::WindowManagerRuns() {
    if (!dpy_) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(dpy_, DefaultRootWindow(dpy_),
                           XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data) XFree(data);
    return found;
}

// Expects the title screen. The match counts as started when bars show for the wizard at the
// centre and the skeleton 60 pixels to his right; bars receives the last ones seen, on failure
// too.
testing::AssertionResult Session::StartMatch(std::vector<HealthBar>* bars) {
    PointerInside();
    Tap("space");
    std::vector<HealthBar> seen;
    bool ok = WaitUntil(5, [&] {
        if (!game_.Running()) return true;
        seen = FindHealthBars(Capture());
        return NearestBar(seen, 400, 300, 2) && NearestBar(seen, 460, 300, 2);
    });
    if (bars) *bars = seen;
    if (!game_.Running() || !ok) {
        return testing::AssertionFailure()
               << "after space, no bars at (400, 300) and (460, 300); seen " << Describe(seen)
               << "; " << Report();
    }
    return testing::AssertionSuccess();
}

// At the timeout the last bars seen are returned even if there are fewer than asked for, so
// callers check the result.
std::vector<HealthBar> Session::Bars(size_t atLeast, double timeout) {
    std::vector<HealthBar> bars;
    WaitUntil(timeout, [&] {
        bars = FindHealthBars(Capture());
        return bars.size() >= atLeast;
    });
    return bars;
}

// Escape is held until the game ends or 5 s pass, and the time runs from just before the press.
// Only exit status 0 is a success.
testing::AssertionResult Session::QuitWithEscape(double* seconds) {
    PointerInside();
    const auto pressed = Clock::now();
    Key("Escape", true);
    std::optional<int> status = game_.WaitExit(5);
    const double took = Seconds(pressed);
    Key("Escape", false);
    if (seconds) *seconds = took;
    if (!status) return testing::AssertionFailure() << "still running 5 s after Escape";
    if (*status != 0)
        return testing::AssertionFailure() << "Escape ended the game with " << Report();
    return testing::AssertionSuccess() << "ended " << took * 1000 << " ms after Escape";
}

std::string Session::Report() {
    std::string err = game_.Stderr();
    if (err.size() > 3000) err = "..." + err.substr(err.size() - 3000);
    return "the game " + game_.How() + "; its stderr:\n" + err;
}

std::optional<HealthBar> WizardNear(Session& s, double x, double y, double radius) {
    std::optional<HealthBar> found;
    WaitUntil(1, [&] { return (found = NearestBar(s.Bars(), x, y, radius)).has_value(); });
    return found;
}

// At rest means two comparisons in a row with no movement, the first being against the position
// passed in. The search centre follows him, so radius limits his step between looks, not his whole
// way. At the timeout the last look is returned even if he still moves.
std::optional<HealthBar> WizardAtRest(Session& s, HealthBar last, double radius) {
    std::optional<HealthBar> now;
    int same = 0;
    WaitUntil(
        4,
        [&] {
            now = NearestBar(s.Bars(), last.x, last.y, radius);
            if (!now) return false;
            same = now->x == last.x && now->y == last.y ? same + 1 : 0;
            last = *now;
            return same >= 2;
        },
        0.1);
    return now;
}

} // namespace e2e
