// What the window needs from X11 itself, beneath SDL: the X errors of its
// start, whether a window manager will make it fullscreen, and its size as the
// X server has it. Where SDL runs on anything else (Windows, the browser,
// Wayland) every answer is the one that changes nothing.
#pragma once

#include <SDL.h>

#include <string>

namespace platform::sdl::x11 {

// From Begin to End, X errors are kept instead of reaching Xlib's default
// handler, which prints them and ends the process.
void BeginErrorTrap();
// Waits for the server's answers to what `window` (may be null) has sent,
// puts the previous handler back and returns the first error kept, as
// "BadValue to X_GLXCreateContext", or nothing.
std::string EndErrorTrap(SDL_Window* window);
// The first error kept so far, or nothing.
std::string TrappedError(SDL_Window* window);

// True when the window is on X11 and no window manager there makes windows
// fullscreen (bare X, some kiosks): asked for it, nothing would happen.
bool NoFullscreenManager(SDL_Window* window);

// The window's size as the X server has it, which SDL's may not be while a
// window manager has not done what SDL asked of it. False off X11.
bool ServerSize(SDL_Window* window, int& w, int& h);

} // namespace platform::sdl::x11
