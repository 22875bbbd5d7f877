// The start's X error trap and its last-resort crash handler. The handler runs
// inside a crashed driver, so it only writes a line composed beforehand and
// hands the signal back to its default action: the exit status and any core
// dump stay what they would have been.
#include "start_guard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "target.h"
#include "x11.h"

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>
#define VK_CRASH_NOTE 1
#endif

namespace platform::sdl {

#ifdef VK_CRASH_NOTE
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGABRT};
struct sigaction before[std::size(kSignals)];
char note[512];          // the line, up to the signal's name
char noteEnd[512];       // and after it
std::atomic_flag spoken; // clear: one line, however many threads crash

void Write(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

extern "C" void LastWord(int sig) {
    if (!spoken.test_and_set()) {
        Write(note);
        Write(sig == SIGSEGV ? "SIGSEGV" : sig == SIGBUS ? "SIGBUS" : "SIGABRT");
        Write(noteEnd);
    }
    // SA_RESETHAND has put the default action back; the signal, blocked while
    // we run, is delivered as soon as we return, and a fault simply recurs.
    raise(sig);
}

void CoverCrashes() {
    // Mesa keeps its shader cache under $XDG_CACHE_HOME, else ~/.cache.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string where = cache && *cache ? cache : "~/.cache";
    std::snprintf(note, sizeof note, "vorrantekalmire: the graphics driver crashed (");
    std::snprintf(noteEnd, sizeof noteEnd,
                  ") while the window was being made; the usual causes are a full disk under "
                  "%s, where the driver keeps its shader cache, or too little memory\n",
                  where.c_str());
    struct sigaction a = {};
    a.sa_handler = LastWord;
    a.sa_flags = SA_RESETHAND;
    sigemptyset(&a.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); i++) sigaction(kSignals[i], &a, &before[i]);
}

void UncoverCrashes() {
    for (size_t i = 0; i < std::size(kSignals); i++) sigaction(kSignals[i], &before[i], nullptr);
}

} // namespace
#else
namespace {
void CoverCrashes() {}
void UncoverCrashes() {}
} // namespace
#endif

const char* DriverHint() {
#if defined(VK_X11)
    return "install an OpenGL driver (on Debian: libgl1-mesa-dri)";
#else
    return "";
#endif
}

StartGuard::StartGuard() : active_(true) {
    x11::BeginErrorTrap();
    CoverCrashes();
}

StartGuard::~StartGuard() { End(nullptr); }

void StartGuard::FailOnXError(SDL_Window* window) {
    if (!active_) return;
    const std::string error = x11::TrappedError(window);
    if (error.empty()) return;
    const char* hint = DriverHint();
    std::fprintf(stderr,
                 "vorrantekalmire: cannot create %s: the OpenGL driver is missing or unusable "
                 "(the X server answered %s)%s%s\n",
                 target::ContextName(), error.c_str(), *hint ? "; " : "", hint);
    // What the driver does on the way out is no longer the start's.
    UncoverCrashes();
    std::exit(1);
}

void StartGuard::End(SDL_Window* window) {
    if (!active_) return;
    FailOnXError(window);
    UncoverCrashes();
    x11::EndErrorTrap(window);
    active_ = false;
}

} // namespace platform::sdl
