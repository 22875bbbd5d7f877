// While the window, its GL context and the shaders are made, the GL driver
// runs the code most likely to fail on a player's machine, in ways that would
// otherwise end the program without a word of ours: an X error (Xlib's default
// handler prints it and exits), or a crash inside the driver (its shader cache
// on a full disk, too little memory). A StartGuard covers that span only.
#pragma once

#include <SDL.h>

namespace platform::sdl {

class StartGuard {
public:
    StartGuard();  // from here on X errors are kept and crashes get our line
    ~StartGuard(); // ends the span if End was not reached
    StartGuard(const StartGuard&) = delete;
    StartGuard& operator=(const StartGuard&) = delete;

    // An X error kept so far means the driver could not give us a context:
    // says so with what to install and exits with status 1. `window` may be
    // null; with one, its requests are answered first.
    void FailOnXError(SDL_Window* window);
    // The span is over: X errors and crashes are handled as before it.
    void End(SDL_Window* window);

private:
    bool active_ = false;
};

// What to install when there is no usable GL driver, for the messages that
// say so: empty where the system leaves no such choice to the player.
const char* DriverHint();

} // namespace platform::sdl
