// The browser's side of the SDL layer (WebAssembly + WebGL 2): an OpenGL ES 3.0
// context on the page's canvas, drawn at the screen's own density; the pacing
// sleep handed back to the browser, which shows the frame and delivers input
// meanwhile; the keyboard taken from the canvas alone, and forgotten when the
// canvas loses the focus; the pointer followed outside the canvas while a
// button is held; the page's fullscreen button; a lost context waited out;
// sound once the page lets it be heard and has its sounds, and the page's
// sound button; the fingers for the touch controls, and the canvas's size
// where the page lays it over the screen.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../sound_mix.h"
#include "audio.h"
#include "target.h"

namespace platform::sdl::target {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kFullscreenButton = "#fullscreen"; // the page's own, when it has one
constexpr Uint32 kPagePointer = 0x564b;                  // `which` of the motions this file reports

SDL_Window* window = nullptr;
void (*toggleFullscreen)() = nullptr;
bool lost = false, restored = false;

// Touches the browser cancelled, which SDL reports as lifted; they come here
// first, before SDL's queue is read.
std::vector<SDL_FingerID> cancelled;

// The canvas's size in CSS pixels while the page lays it over the whole
// screen (its touch layout), else 0 x 0.
EM_JS(void, PageCanvasSize, (int* size), {
    const c = document.querySelector('#canvas');
    const on = document.documentElement.classList.contains('touch');
    const r = on ? c.getBoundingClientRect() : null;
    HEAP32[size >> 2] = on ? Math.floor(r.width) : 0;
    HEAP32[(size >> 2) + 1] = on ? Math.floor(r.height) : 0;
});

// Where the canvas lies in the page, in CSS pixels.
EM_JS(void, CanvasRect, (double* rect), {
    const r = document.querySelector('#canvas').getBoundingClientRect();
    HEAPF64[rect >> 3] = r.left;
    HEAPF64[(rect >> 3) + 1] = r.top;
    HEAPF64[(rect >> 3) + 2] = r.width;
    HEAPF64[(rect >> 3) + 3] = r.height;
});

void Push(const SDL_Event& e) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    // Keys released elsewhere never reach the canvas: forget what it held,
    // as SDL does when the whole page loses the focus.
    if (type == EMSCRIPTEN_EVENT_BLUR) SDL_ResetKeyboard();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event =
        type == EMSCRIPTEN_EVENT_BLUR ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
    e.window.windowID = SDL_GetWindowID(window);
    Push(e);
    return EM_FALSE;
}

EM_BOOL OnMove(int, const EmscriptenMouseEvent* m, void*) {
    double r[4];
    CanvasRect(r);
    if (r[2] <= 0 || r[3] <= 0) return EM_FALSE;
    const double x = m->clientX - r[0], y = m->clientY - r[1];
    const bool inside = x >= 0 && y >= 0 && x < r[2] && y < r[3];
    // Outside, only a held button keeps the pointer, as a capture does.
    if (!inside && (SDL_GetMouseState(nullptr, nullptr) == 0)) return EM_FALSE;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.which = kPagePointer;
    e.motion.x = static_cast<Sint32>(std::floor(x * w / r[2]));
    e.motion.y = static_cast<Sint32>(std::floor(y * h / r[3]));
    Push(e);
    return EM_FALSE;
}

// The page's side of sound, once a frame: what its button shows, and how often
// it was pressed since (the page's script, web_page.html).
EM_JS(int, PageSoundFrame, (int muted),
      { return Module["vkSoundFrame"] ? Module["vkSoundFrame"](muted) : 0; });

// Whether the page has had the player's first gesture and has the sounds.
EM_JS(int, PageSoundReady, (), { return Module["vkSoundReady"] ? Module["vkSoundReady"]() : 0; });

// Module.touchLayout: { shown, density, frame, zone, waveCounter, buttons,
// stickRadius }, each place as [x, y, w, h].
EM_JS(void, SetTouchLayout, (const double* n, int count), {
    var v = Array.from(HEAPF64.subarray(n >> 3, (n >> 3) + count));
    var buttons = [];
    for (var b = 0; b < 7; b++) buttons.push(v.slice(14 + 4 * b, 18 + 4 * b));
    Module["touchLayout"] = {
        "shown" : v[0] != 0,
        "density" : v[1],
        "frame" : v.slice(2, 6),
        "zone" : v.slice(6, 10),
        "waveCounter" : v.slice(10, 14),
        "buttons" : buttons,
        "stickRadius" : v[42]
    };
});

// A page's tests watch the frames through a function `vkWatch` of their own,
// there before the program starts, which gets each frame's record as an object
// (watch.h); the pictures' files by their numbers.
EM_JS(int, PageWatches, (), { return typeof globalThis["vkWatch"] == "function" ? 1 : 0; });

EM_JS(void, WatchFile, (int number, const char* file, int length), {
    var files = Module["vkWatchedFiles"] = Module["vkWatchedFiles"] || [];
    files[number] = String.fromCharCode.apply(null, HEAPU8.subarray(file, file + length));
});

EM_JS(void, WatchFrame, (const double* n, int count), {
    var v = HEAPF64.subarray(n >> 3, (n >> 3) + count);
    var files = Module["vkWatchedFiles"] || [];
    var at = 7;
    var seen = {
        "frame" : v[0],
        "pointer" : [ v[1], v[2] ],
        "buttons" : v[3],
        "keys" : [],
        "rects" : [],
        "pictures" : []
    };
    for (var k = 0; k < v[4]; k++) seen["keys"].push(v[at++]);
    for (var r = 0; r < v[5]; r++, at += 7) seen["rects"].push(Array.from(v.subarray(at, at + 7)));
    for (var p = 0; p < v[6]; p++, at += 6)
        seen["pictures"].push([files[v[at]]].concat(Array.from(v.subarray(at + 1, at + 6))));
    globalThis["vkWatch"](seen);
});

// A cancel cannot be prevented, and the browser says so in the console when
// SDL's handler tries: the canvas's cancels come with a preventDefault that
// does nothing, before that handler has them.
EM_JS(void, KeepCancelsUnprevented, (), {
    document.querySelector('#canvas').addEventListener(
        'touchcancel', function(e) { e.preventDefault = function(){}; }, true);
});

EM_BOOL OnTouchCancel(int, const EmscriptenTouchEvent* t, void*) {
    for (int i = 0; i < t->numTouches; i++)
        if (t->touches[i].isChanged) cancelled.push_back(t->touches[i].identifier);
    return EM_FALSE;
}

EM_BOOL OnFullscreenButton(int, const EmscriptenMouseEvent*, void*) {
    // Inside the click's own handler: the browser grants fullscreen only there.
    if (toggleFullscreen) toggleFullscreen();
    return EM_TRUE;
}

EM_BOOL OnContextLost(int, const void*, void*) {
    lost = true;
    restored = false;
    // Prevented, as the page does too: only then does the browser give it back.
    return EM_TRUE;
}

EM_BOOL OnContextRestored(int, const void*, void*) {
    lost = false;
    restored = true;
    return EM_FALSE;
}

} // namespace

void BeforeVideo() {
    // The pacing sleep is the one place that gives the page its thread back;
    // SDL would otherwise yield again in every swap, through an indirect call.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
    // Keys belong to the game only while its canvas has the focus.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, kCanvas);
}

void RequestContext() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
}

const char* ContextName() { return "a WebGL 2 context"; }

Uint32 WindowFlags() {
    // A canvas of the screen's own pixels, so that a high-density screen
    // shows the frame scaled by the platform, crisp, rather than by the page.
    return SDL_WINDOW_ALLOW_HIGHDPI;
}

void WindowOpened(SDL_Window* opened, void (*toggle)()) {
    window = opened;
    toggleFullscreen = toggle;
    // No text is typed into the game: with text input off, SDL keeps the keys
    // it handles from acting on the page (space scrolling it, and so on).
    SDL_StopTextInput();
    emscripten_set_focus_callback(kCanvas, nullptr, EM_FALSE, OnFocus);
    emscripten_set_blur_callback(kCanvas, nullptr, EM_FALSE, OnFocus);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, OnMove);
    emscripten_set_click_callback(kFullscreenButton, nullptr, EM_FALSE, OnFullscreenButton);
    emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, OnContextLost);
    emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_FALSE, OnContextRestored);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_FALSE, OnTouchCancel);
    KeepCancelsUnprevented();
}

void SleepUntil(std::chrono::steady_clock::time_point deadline, bool late) {
    // The first frame is drawn: the page may take its loading bar away. The
    // frames shown are counted, for the page to tell.
    static bool first = true;
    if (first) {
        first = false;
        EM_ASM({
            if (Module["onFirstFrame"]) Module["onFirstFrame"]();
        });
    }
    EM_ASM({ Module["frames"] = (Module["frames"] || 0) + 1; });
    // The sound button acts as M does, and shows what M did. Sound starts in
    // the first frame after the player's first gesture with the sounds there.
    for (int presses = PageSoundFrame(sound::IsMuted()); presses > 0; presses--)
        sound::ToggleMute();
    static bool soundStarted = false;
    if (!soundStarted && PageSoundReady()) {
        soundStarted = true;
        audio::Start();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(deadline - std::chrono::steady_clock::now())
            .count();
    const unsigned wait = late ? 0 : static_cast<unsigned>(std::max(0.0, ms));
    // A program built without Asyncify cannot sleep; its frames come from the
    // browser's main-loop callback, which is then told when the next is due.
    if (emscripten_has_asyncify())
        emscripten_sleep(wait);
    else
        emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, static_cast<int>(wait));
}

bool FollowsMotion(const SDL_MouseMotionEvent& motion) { return motion.which == kPagePointer; }

bool ContextLost() {
    // Asked of the context too, should its event be late.
    return lost || emscripten_is_webgl_context_lost(emscripten_webgl_get_current_context());
}

bool ContextRestored() {
    const bool was = restored;
    restored = false;
    return was;
}

bool DrawsPadPointer() { return true; }

// Not before the player's first gesture and the sounds' arrival (SleepUntil).
bool SoundStartsWithWindow() { return false; }

bool SoundLoadsOnThread() { return false; }

// The AudioContext's (the page asks for the sounds' own rate): SDL would
// otherwise resample every buffer in WebAssembly on the page's thread.
bool SoundTakesOutputRate() { return true; }

// About 23 ms at the page's 22.05 kHz (11 ms where a browser keeps 48 kHz):
// each buffer is an event on the page's thread.
int SoundBufferFrames() { return 512; }

// The page's icon.png, in its head.
bool HasWindowIcon() { return false; }

bool TakesTouch() { return true; }

bool FingerCancelled(SDL_FingerID finger) {
    auto it = std::find(cancelled.begin(), cancelled.end(), finger);
    if (it == cancelled.end()) return false;
    cancelled.erase(it);
    return true;
}

void PublishTouchLayout(const double* numbers, int count) { SetTouchLayout(numbers, count); }

bool Watched() { return PageWatches() != 0; }

void PublishWatch(const double* numbers, int count) { WatchFrame(numbers, count); }

void PublishWatchedFile(int number, const char* file) {
    WatchFile(number, file, static_cast<int>(std::strlen(file)));
}

bool FollowPageSize(SDL_Window* w) {
    int size[2] = {0, 0};
    PageCanvasSize(size);
    if (size[0] <= 0 || size[1] <= 0) return false;
    int windowW = 0, windowH = 0;
    SDL_GetWindowSize(w, &windowW, &windowH);
    // The canvas's pixels follow: SDL gives it the size times the density.
    if (size[0] != windowW || size[1] != windowH) SDL_SetWindowSize(w, size[0], size[1]);
    return true;
}

} // namespace platform::sdl::target

// The page's SDL converts no surfaces. Its only callers are the window icon
// (the page shows its own) and colour cursors (the game makes none), and the
// conversion would bring every one of SDL's blitters into the first download.
// The link sends SDL's calls here (cmake/web.cmake, --wrap).
extern "C" SDL_Surface* __wrap_SDL_ConvertSurfaceFormat(SDL_Surface*, Uint32, Uint32) {
    SDL_SetError("the page converts no surfaces");
    return nullptr;
}
