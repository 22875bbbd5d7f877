// The desktop's side of the SDL layer: an OpenGL 3.3 core context in a window
// of its own, and a pacing sleep that simply waits.
#include <thread>

#include "target.h"

namespace platform::sdl::target {

void BeforeVideo() {}

void RequestContext() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
}

const char* ContextName() { return "an OpenGL 3.3 core context"; }

Uint32 WindowFlags() { return 0; }

void WindowOpened(SDL_Window*, void (*)()) {
    // Pacing does the waiting; the swap must not wait for the retrace as well.
    SDL_GL_SetSwapInterval(0);
}

void SleepUntil(std::chrono::steady_clock::time_point deadline, bool late) {
    if (!late) std::this_thread::sleep_until(deadline);
}

bool FollowsMotion(const SDL_MouseMotionEvent&) { return true; }

// A desktop driver keeps its context through a GPU reset or does not come back.
bool ContextLost() { return false; }
bool ContextRestored() { return false; }

bool DrawsPadPointer() { return false; }

bool SoundStartsWithWindow() { return true; }

bool SoundLoadsOnThread() { return true; }

} // namespace platform::sdl::target
