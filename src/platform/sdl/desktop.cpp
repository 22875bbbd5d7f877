// The desktop's side of the SDL layer: an OpenGL 3.3 core context in a window
// of its own, and a pacing sleep that simply waits.
#include <thread>

#include "target.h"

namespace platform::sdl::target {

// llvmpipe, Mesa's software rasteriser (virtual machines, remote desktops, a
// missing GPU driver), renders with a thread per core unless told otherwise,
// and hands every frame to all of them: for the game's frame that hand-over
// costs more CPU than the threads save, in the window and in fullscreen at
// 1080p alike, and one thread still draws a 1080p screen well above 60 frames
// a second. Read when the driver loads, with the window; a player's own
// setting stands.
constexpr const char* kRasterThreads = "1";

void BeforeVideo() { SDL_setenv("LP_NUM_THREADS", kRasterThreads, 0); }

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

// 44.1 kHz, which a desktop's sound server takes as it is.
bool SoundTakesOutputRate() { return false; }

// About 12 ms at 44.1 kHz, well inside the 50 ms a sound may take from the
// frame that caused it.
int SoundBufferFrames() { return 512; }

bool HasWindowIcon() { return true; }

bool TakesTouch() { return false; }

bool FingerCancelled(SDL_FingerID) { return false; }

bool FollowPageSize(SDL_Window*) { return false; }

void PublishTouchLayout(const double*, int) {}

bool Watched() { return false; }
void PublishWatch(const double*, int) {}
void PublishWatchedFile(int, const char*) {}

} // namespace platform::sdl::target
