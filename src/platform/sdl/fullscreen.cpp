// The two modes of the window and the copy of the frame into the letterbox.
#include "fullscreen.h"

#include <cstdio>

#include "x11.h"

namespace platform::sdl {

using gl::f;

void Screen::Init(SDL_Window* window, int frameW, int frameH) {
    window_ = window;
    frameW_ = frameW;
    frameH_ = frameH;
    fullscreen_ = coveredByHand_ = false;
    // Losing the focus in fullscreen should behave as in the window: SDL
    // would otherwise minimise the window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
}

void Screen::Shutdown() {
    gl::DeleteOffscreen(target_);
    window_ = nullptr;
}

bool Screen::IsToggleKey(const SDL_Keysym& key) {
    if (key.sym == SDLK_F11) return true;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

void Screen::Toggle() {
    if (!window_) return;
    // The browser (Escape) or a window manager may have left fullscreen itself.
    fullscreen_ = coveredByHand_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!fullscreen_) {
        SDL_GetWindowPosition(window_, &restoreX_, &restoreY_);
        if (x11::NoFullscreenManager(window_)) {
            if (!CoverScreen()) return;
        } else if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            std::fprintf(stderr, "vorrantekalmire: cannot go fullscreen: %s\n", SDL_GetError());
            return;
        }
        fullscreen_ = true;
        restoreWait_ = 0;
    } else if (coveredByHand_) {
        SDL_SetWindowSize(window_, frameW_, frameH_);
        SDL_SetWindowPosition(window_, restoreX_, restoreY_);
        coveredByHand_ = false;
        fullscreen_ = false;
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        fullscreen_ = false;
        restoreWait_ = kRestoreWait;
    }
}

bool Screen::CoverScreen() {
    // Nobody would make the window fullscreen (bare X, a kiosk), and SDL
    // would take it as done: the window takes the screen's place itself, as
    // it gives it back on the way out.
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) {
        std::fprintf(stderr, "vorrantekalmire: cannot go fullscreen: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    SDL_RaiseWindow(window_);
    coveredByHand_ = true;
    return true;
}

void Screen::RestoreIfNeeded() {
    if (restoreWait_ == 0 || --restoreWait_ > 0) return;
    // A window manager gives the window back its size and place by itself;
    // without one nothing does, and the window would keep the screen's size.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w == frameW_ && h == frameH_) return;
    SDL_SetWindowSize(window_, frameW_, frameH_);
    SDL_SetWindowPosition(window_, restoreX_, restoreY_);
}

bool Screen::EnsureTarget() {
    if (target_.fbo) return true;
    if (targetBroken_) return false;
    // The renderer keeps the order of drawing with a depth buffer, as the window's has.
    if (gl::MakeOffscreen(frameW_, frameH_, true, 0, target_)) return true;
    // The frame is then drawn unscaled into the screen's corner, as in the window.
    std::fprintf(stderr, "vorrantekalmire: no offscreen frame to scale onto the screen\n");
    targetBroken_ = true;
    return false;
}

GLuint Screen::BeginFrame() {
    RestoreIfNeeded();
    SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    // SDL takes the size it asked a window manager for as granted; the frame
    // is drawn for the size the window really has, so that a manager that
    // refuses, or has not yet done it, costs no picture.
    if ((fullscreen_ || restoreWait_ > 0) && x11::ServerSize(window_, drawW_, drawH_)) {
        windowW_ = drawW_;
        windowH_ = drawH_;
    }
    // A window of another size than the frame's is a page's canvas of the
    // screen's own pixels, which the frame fills as the page's layout expects.
    const bool covering =
        coveredByHand_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    box_ = FitFrame(drawW_, drawH_, frameW_, frameH_, covering ? kWholeShare : 1.0);
    // Only a drawable of the frame's own size takes the frame straight into
    // the back buffer; any other is drawn offscreen and copied, so the
    // rasteriser never shades more than the frame's pixels.
    offscreen_ = !(drawW_ == frameW_ && drawH_ == frameH_) && EnsureTarget();
    const GLuint target = offscreen_ ? target_.fbo : 0;
    f.BindFramebuffer(GL_FRAMEBUFFER, target);
    if (offscreen_)
        f.Viewport(0, 0, frameW_, frameH_);
    else
        f.Viewport(0, 0, drawW_, drawH_);
    return target;
}

void Screen::EndFrame() {
    if (!offscreen_) return;
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, target_.fbo);
    f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    f.Clear(GL_COLOR_BUFFER_BIT); // the bars
    // GL counts rows from the bottom.
    const GLint y0 = drawH_ - box_.y - box_.h;
    f.BlitFramebuffer(0, 0, frameW_, frameH_, box_.x, y0, box_.x + box_.w, y0 + box_.h,
                      GL_COLOR_BUFFER_BIT, box_.whole ? GL_NEAREST : GL_LINEAR);
    f.BindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
}

FramePoint Screen::MapPointer(int x, int y) const {
    return platform::MapPointer(box_, windowW_, windowH_, drawW_, drawH_, x, y);
}

} // namespace platform::sdl
