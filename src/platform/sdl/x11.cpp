// X11 beneath SDL: Xlib is asked directly only here, and only in builds that
// have it (VK_X11, set by CMake where libX11 is found and SDL speaks X11).
#include "x11.h"

#if defined(VK_X11) && defined(SDL_VIDEO_DRIVER_X11)

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace platform::sdl::x11 {
namespace {

using Handler = int (*)(Display*, XErrorEvent*);

struct Kept {
    bool any = false;
    unsigned char code = 0, major = 0, minor = 0;
};
Kept kept;
Handler previous = nullptr;
bool trapping = false;

int Keep(Display*, XErrorEvent* e) {
    if (!kept.any) kept = {true, e->error_code, e->request_code, e->minor_code};
    return 0;
}

int Ignore(Display*, XErrorEvent*) { return 0; }

struct Connection {
    Display* display = nullptr;
    ::Window window = 0;
};

Connection Of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

// The name Xlib's own message would give the failed request, such as
// X_GLXCreateContext; extensions' requests are found through their opcode.
std::string RequestName(Display* d, int major, int minor) {
    char text[128] = {};
    if (major < 128) {
        const std::string number = std::to_string(major);
        XGetErrorDatabaseText(d, "XRequest", number.c_str(), "", text, sizeof text);
    } else {
        int count = 0;
        char** names = XListExtensions(d, &count);
        for (int i = 0; names && i < count && !text[0]; i++) {
            int opcode = 0, event = 0, error = 0;
            if (XQueryExtension(d, names[i], &opcode, &event, &error) && opcode == major) {
                const std::string key = std::string(names[i]) + "." + std::to_string(minor);
                XGetErrorDatabaseText(d, "XRequest", key.c_str(), "", text, sizeof text);
            }
        }
        if (names) XFreeExtensionList(names);
    }
    if (text[0]) return text;
    return "request " + std::to_string(major) + "." + std::to_string(minor);
}

std::string Describe(SDL_Window* window) {
    if (!kept.any) return {};
    const Connection c = Of(window);
    if (!c.display)
        return "error " + std::to_string(kept.code) + " to request " + std::to_string(kept.major) +
               "." + std::to_string(kept.minor);
    char name[128] = {};
    XGetErrorText(c.display, kept.code, name, sizeof name);
    // "BadValue (integer parameter out of range for operation)": the name will do.
    if (char* paren = std::strstr(name, " (")) *paren = '\0';
    return std::string(name) + " to " + RequestName(c.display, kept.major, kept.minor);
}

// While one lives, X errors are ignored; the server has answered everything
// by the time it ends, so none arrives after it.
class Quiet {
public:
    explicit Quiet(Display* d) : display_(d), before_(XSetErrorHandler(Ignore)) {}
    ~Quiet() {
        XSync(display_, False);
        XSetErrorHandler(before_);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    Display* display_;
    Handler before_;
};

::Window WindowProperty(Display* d, ::Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window value = 0;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1)
        value = *reinterpret_cast<::Window*>(data);
    if (data) XFree(data);
    return value;
}

bool ListsAtom(Display* d, ::Window w, Atom property, Atom wanted) {
    constexpr long kMaxAtoms = 4096; // far more than any window manager announces
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, w, property, 0, kMaxAtoms, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; i++) found = atoms[i] == wanted;
    }
    if (data) XFree(data);
    return found;
}

} // namespace

void BeginErrorTrap() {
    if (trapping) return;
    kept = {};
    previous = XSetErrorHandler(Keep);
    trapping = true;
}

std::string EndErrorTrap(SDL_Window* window) {
    if (!trapping) return {};
    if (Display* d = Of(window).display) XSync(d, False);
    XSetErrorHandler(previous);
    trapping = false;
    return Describe(window);
}

std::string TrappedError(SDL_Window* window) {
    if (Display* d = Of(window).display) XSync(d, False);
    return Describe(window);
}

bool NoFullscreenManager(SDL_Window* window) {
    const Connection c = Of(window);
    if (!c.display) return false;
    Display* d = c.display;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, c.window, &a)) return false;
    // The window manager's own window names itself, which tells a running
    // manager from a property left behind by one that has gone (EWMH).
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Quiet quiet(d); // that window may vanish while we look
    const ::Window wm = WindowProperty(d, a.root, check);
    if (!wm || WindowProperty(d, wm, check) != wm) return true;
    return !ListsAtom(d, a.root, XInternAtom(d, "_NET_SUPPORTED", False),
                      XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
}

bool ServerSize(SDL_Window* window, int& w, int& h) {
    const Connection c = Of(window);
    if (!c.display) return false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(c.display, c.window, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    return true;
}

} // namespace platform::sdl::x11

#else

namespace platform::sdl::x11 {

void BeginErrorTrap() {}
std::string EndErrorTrap(SDL_Window*) { return {}; }
std::string TrappedError(SDL_Window*) { return {}; }
bool NoFullscreenManager(SDL_Window*) { return false; }
bool ServerSize(SDL_Window*, int&, int&) { return false; }

} // namespace platform::sdl::x11

#endif
