// The real platform: one SDL2 window with an OpenGL 3.3 core context, frame
// pacing, events fed into the input state, and the drawing entry points that
// turn the global draw state into quads for the renderer.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "../draw_state.h"
#include "../font.h"
#include "../image.h"
#include "../input.h"
#include "../pacing.h"
#include "../platform.h"
#include "../program_clock.h"
#include "../sound_mix.h"
#include "audio.h"
#include "fullscreen.h"
#include "gamepad.h"
#include "gl.h"
#include "keymap.h"
#include "renderer.h"
#include "start_guard.h"
#include "target.h"
#include "testing.h"
#include "touch.h"
#include "watch.h"
#include "window_icon.h"

namespace platform {
namespace {

constexpr const char* kCaption = "Vorrantekalmire";
constexpr int kWindowX = 32; // client area's top-left on the screen, pixels
constexpr int kWindowY = 32;

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    sdl::Renderer renderer;
    sdl::Screen screen;
    sdl::Pads pads;
    sdl::TouchControls touch;
    int frameW = 0, frameH = 0;
    Pacer pacer;
    bool closeRequested = false;
    int swapInterval = -1;
    bool paced = true;
    bool padPointer = false; // the pads moved the pointer last, not the mouse
    bool lost = false;       // the context is lost: this frame is not drawn
};

Window win;
std::function<void()> frameHook; // test programs drive their devices from it

bool Open() { return win.window != nullptr; }
// Whether this frame is drawn: the game's draws go nowhere while the context is lost.
bool Drawing() { return Open() && !win.lost; }

[[noreturn]] void Fail(const char* what, const char* cause) {
    std::fprintf(stderr, "vorrantekalmire: %s: %s\n", what, cause);
    std::exit(1);
}

sdl::Rgb CurrentColor() {
    const DrawState& s = CurrentDrawState();
    return {static_cast<uint8_t>(s.r), static_cast<uint8_t>(s.g), static_cast<uint8_t>(s.b)};
}

void SetCapture(bool on) {
    // Best effort: without capture only positions outside the window are lost.
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

bool IsMuteKey(const SDL_Keysym& key) {
    return key.sym == SDLK_m && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
}

void HandleEvent(const SDL_Event& e) {
    if (win.touch.HandleEvent(e)) return;
    if (win.pads.HandleEvent(e)) return;
    switch (e.type) {
    case SDL_QUIT:
        win.closeRequested = true;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            win.closeRequested = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            input::OnFocusChange();
            win.pads.OnFocusChange();
            win.touch.OnFocusChange();
            SetCapture(false);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        // The fullscreen keys belong to the window, never to the game.
        if (sdl::Screen::IsToggleKey(e.key.keysym)) {
            if (!e.key.repeat) win.screen.Toggle();
            break;
        }
        // So is the mute.
        if (IsMuteKey(e.key.keysym)) {
            if (!e.key.repeat) sound::ToggleMute();
            break;
        }
        if (int vk = sdl::VirtualKey(e.key.keysym.sym, e.key.keysym.scancode))
            input::OnKeyDown(vk, e.key.repeat != 0);
        break;
    case SDL_KEYUP:
        if (sdl::Screen::IsToggleKey(e.key.keysym) || IsMuteKey(e.key.keysym)) break;
        if (int vk = sdl::VirtualKey(e.key.keysym.sym, e.key.keysym.scancode)) input::OnKeyUp(vk);
        break;
    case SDL_MOUSEMOTION: {
        if (!sdl::target::FollowsMotion(e.motion)) break;
        if (win.pads.IsOwnWarp(e.motion.x, e.motion.y)) break;
        const FramePoint p = win.screen.MapPointer(e.motion.x, e.motion.y);
        input::OnMouseMove(p.x, p.y);
        win.padPointer = false;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (int b = sdl::GameButton(e.button.button)) {
            input::OnButtonDown(b);
            SetCapture(true);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (int b = sdl::GameButton(e.button.button)) {
            input::OnButtonUp(b);
            if (!input::AnyButtonDown()) SetCapture(false);
        }
        break;
    default:
        break;
    }
}

// The next frame's framebuffer, chosen by the screen.
void SetTarget() {
    const GLuint target = win.screen.BeginFrame();
    win.renderer.SetTarget(target, win.screen.DrawableW(), win.screen.DrawableH());
}

void PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
}

// An arrow at the pointer, over the frame, in white with a black edge: where
// the system's arrow cannot be moved (a page's), the pads' pointer is drawn.
void DrawPadPointer(int x, int y) {
    constexpr int kRows = 13; // pixels, the arrow's height
    const DrawState plain;
    auto rect = [&](int rx, int ry, int w, sdl::Rgb c) {
        win.renderer.DrawFlat(TransformRect(static_cast<float>(rx), static_cast<float>(ry), 0, 0,
                                            static_cast<float>(w), 1, plain),
                              c);
    };
    for (int row = 0; row < kRows; row++) {
        const int w = row < kRows - 3 ? row + 1 : kRows - 3 - (row - (kRows - 4)) * 3;
        rect(x, y + row, w + 1, {0, 0, 0});
        if (w > 1 && row < kRows - 1) rect(x + 1, y + row, w - 1, {255, 255, 255});
    }
}

// Once the frame is shown: a context that came back gets its objects again, and
// a lost one none, nor any other GL call, until it does.
void BeginFrame() {
    win.lost = sdl::target::ContextLost();
    if (win.lost) return;
    if (sdl::target::ContextRestored()) {
        std::string error;
        if (!win.renderer.Recreate(error)) Fail("cannot set up drawing again", error.c_str());
        win.screen.Recreate();
        win.touch.Recreate();
    }
    SetTarget();
}

} // namespace

void OpenWindow(int width, int height) {
    if (Open()) return;
    // Ctrl+C and SIGTERM should still end the program: close requests are ignored.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl::target::BeforeVideo();
    // Fingers are the touch controls' where they play, never a mouse of their own.
    if (sdl::target::TakesTouch()) SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) Fail("cannot start SDL video", SDL_GetError());
    // Without a display SDL falls back to drivers that show nothing; a window
    // nobody can see has not opened. Asking for one by name still works.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strstr(asked, driver)))
        Fail("cannot open the window", "no display found (SDL offers only its invisible driver)");
    sdl::target::RequestContext();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // Drawn in order, with no depth buffer: llvmpipe fills rectangles fastest without one.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    // SDL already makes a context of its own while it makes an OpenGL window.
    sdl::StartGuard guard;
    win.window = SDL_CreateWindow(kCaption, kWindowX, kWindowY, width, height,
                                  SDL_WINDOW_OPENGL | sdl::target::WindowFlags());
    guard.FailOnXError(win.window);
    if (!win.window) Fail("cannot open the window", SDL_GetError());
    if (sdl::target::HasWindowIcon()) SetWindowIcon(win.window);
    win.context = SDL_GL_CreateContext(win.window);
    guard.FailOnXError(win.window);
    if (!win.context) {
        const std::string hint = *sdl::DriverHint() ? std::string("; ") + sdl::DriverHint() : "";
        Fail((std::string("cannot create ") + sdl::target::ContextName()).c_str(),
             (SDL_GetError() + hint).c_str());
    }
    if (SDL_GL_MakeCurrent(win.window, win.context) != 0)
        Fail("cannot use the OpenGL context", SDL_GetError());
    if (const char* missing = gl::Load()) Fail("the OpenGL driver lacks", missing);
    sdl::target::WindowOpened(win.window, [] { win.screen.Toggle(); });
    win.swapInterval = SDL_GL_GetSwapInterval();

    std::string error;
    if (!win.renderer.Init(width, height, error)) Fail("cannot set up drawing", error.c_str());
    win.screen.Init(win.window, width, height);
    win.screen.Follow(&win.renderer.Content());
    guard.End(win.window);
    SetTarget();
    win.renderer.Clear();

    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(SDL_ENABLE);
    win.closeRequested = false;
    win.frameW = width;
    win.frameH = height;
    win.pads.Init();
    sdl::audio::WindowOpened();
    win.touch.Init(win.window, sdl::target::TakesTouch());
    if (win.touch.Enabled()) win.screen.SetOverlay(&win.touch);
    if (sdl::target::Watched()) sdl::watch::Start();
    win.pacer.Start(Millisecs());
}

void ClearFrame() {
    if (Drawing()) win.renderer.Clear();
}

void Present() {
    if (!Open()) return;
    if (Drawing()) {
        if (win.padPointer && sdl::target::DrawsPadPointer()) DrawPadPointer(MouseX(), MouseY());
        win.renderer.Flush();
        win.screen.EndFrame();
        // Hand the frame to the driver now, so that it draws while we sleep rather
        // than inside the swap (a software rasteriser otherwise spends ~7 ms there).
        gl::f.Flush();
    }
    // Sleep to the deadline itself, not for whole milliseconds from a reading
    // of the clock taken late in its millisecond, which would wake up to 1 ms
    // past it. A late frame gets no sleep at all.
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - ProgramStart());
    const int32_t wait = win.pacer.NextWait(static_cast<int32_t>(elapsed.count()));
    sdl::target::SleepUntil(ProgramStart() + elapsed + std::chrono::milliseconds(wait),
                            !(wait > 0 && win.paced));
    if (Drawing()) SDL_GL_SwapWindow(win.window);
    if (frameHook) frameHook();
    if (win.touch.Enabled()) {
        win.touch.BeforeEvents(win.frameW, win.frameH, sdl::target::FollowPageSize(win.window));
    }
    PumpEvents();
    sdl::audio::Frame();
    win.touch.AfterEvents(win.screen);
    sdl::watch::EndFrame();
    // After the events, which may have switched to or from fullscreen.
    BeginFrame();
    if (win.pads.Frame(win.window, win.screen, win.frameW, win.frameH)) win.padPointer = true;
}

void EndProgram() {
    if (Open()) {
        win.renderer.Shutdown();
        win.screen.Shutdown();
        win.pads.Shutdown();
        win.touch.Shutdown();
        SDL_GL_DeleteContext(win.context);
        SDL_DestroyWindow(win.window);
        win.context = nullptr;
        win.window = nullptr;
    }
    sdl::audio::Stop();
    SDL_Quit();
    std::exit(0);
}

void DrawImage(const ImagePtr& image, float x, float y, int frame) {
    // A null image draws nothing: the game draws its own placeholders.
    if (!Drawing() || !image || !image->data) return;
    const ImageData& d = *image->data;
    const Quad q =
        TransformRect(x, y, -image->handleX, -image->handleY, static_cast<float>(d.cellW),
                      static_cast<float>(d.cellH), CurrentDrawState());
    win.renderer.DrawCell(d, frame, q, CurrentColor());
    if (sdl::watch::On()) {
        const DrawState& s = CurrentDrawState();
        sdl::watch::Picture(d, x, y, s.r, s.g, s.b);
    }
}

void DrawRect(float x, float y, float w, float h) {
    if (!Drawing()) return;
    win.renderer.DrawFlat(TransformRect(x, y, 0, 0, w, h, CurrentDrawState()), CurrentColor());
    if (sdl::watch::On()) {
        const DrawState& s = CurrentDrawState();
        sdl::watch::Rect(x, y, w, h, s.r, s.g, s.b);
    }
}

void DrawText(const std::string& text, float x, float y) {
    if (!Drawing()) return;
    const ImageData& glyphs = *font::FontImage();
    const DrawState& s = CurrentDrawState();
    const sdl::Rgb color = CurrentColor();
    // Names and counters recur frame after frame: one quad each where it can.
    if (s.scaleX == 1 && s.scaleY == 1 && s.rotation == 0 &&
        win.renderer.DrawLine(text, x, y, color))
        return;
    float pen = 0; // pixels along the unscaled, unturned line
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!font::HasGlyph(c)) continue;
        const Quad q = TransformRect(x, y, pen, 0, font::kCellW, font::kCellH, s);
        win.renderer.DrawCell(glyphs, c - font::kFirst, q, color);
        pen += font::kAdvance;
    }
}

int32_t Millisecs() { return ProgramMillisecs(); }

namespace sdl::testing {

std::vector<uint8_t> ReadFramePixels() {
    if (!Open()) return {};
    return win.renderer.ReadPixels();
}
std::vector<uint8_t> ReadScreenPicture() {
    return Open() ? win.screen.ReadPicture() : std::vector<uint8_t>{};
}
int TilesScaledLastFrame() { return win.screen.TilesScaledLastFrame(); }
void ForgetScaledFrame() { win.screen.ForgetScaledFrame(); }
int DrawCallsLastFlush() { return win.renderer.DrawCallsLastFlush(); }
int QuadsLastFlush() { return win.renderer.QuadsLastFlush(); }
void UsePlainProgram(bool use) { win.renderer.SetPlainProgramUsed(use); }
int AtlasPageCount() { return win.renderer.PageCount(); }
int TextureCount() { return win.renderer.TextureCount(); }
int MaxTextureSize() { return win.renderer.MaxTextureSize(); }
void PumpEvents() { platform::PumpEvents(); }
bool CloseRequested() { return win.closeRequested; }
SDL_Window* Window() { return win.window; }
int SwapIntervalSet() { return win.swapInterval; }
void SetPaced(bool paced) { win.paced = paced; }
void ToggleFullscreen() { win.screen.Toggle(); }
void OnFrame(std::function<void()> hook) { frameHook = std::move(hook); }
void ReplaceContext() {
    if (!Open()) return;
    // Deleted, not lost: a new context shares nothing with the old one either way.
    SDL_GL_DeleteContext(win.context);
    win.context = SDL_GL_CreateContext(win.window);
    if (!win.context || SDL_GL_MakeCurrent(win.window, win.context) != 0)
        Fail("cannot create the context again", SDL_GetError());
    if (const char* missing = gl::Load()) Fail("the OpenGL driver lacks", missing);
    std::string error;
    if (!win.renderer.Recreate(error)) Fail("cannot set up drawing again", error.c_str());
    win.screen.Recreate();
    SetTarget();
}
void SetSoundEnabled(bool on) { sdl::audio::SetEnabled(on); }
bool SoundReady() { return sdl::audio::Ready(); }
double SoundCallMs() { return sdl::audio::CallMs(); }
int SoundsStarted() { return sdl::audio::Starts(); }
double TouchControlsMs() { return win.touch.SpentMs(); }
int TouchControlsFrames() { return win.touch.FramesDrawn(); }

} // namespace sdl::testing
} // namespace platform
