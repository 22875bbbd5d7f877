// What the desktop and the browser do differently around the one SDL layer:
// desktop.cpp or web.cpp, whichever the build is for, defines these.
#pragma once

#include <SDL.h>

#include <chrono>

namespace platform::sdl::target {

// Hints, before SDL starts its video.
void BeforeVideo();
// The context's attributes: OpenGL 3.3 core, or OpenGL ES 3.0 (WebGL 2).
void RequestContext();
const char* ContextName(); // for the message when there is none
// What the window is made with beyond an OpenGL one.
Uint32 WindowFlags();
// Once the window and its context are there. `toggleFullscreen` is what F11 does.
void WindowOpened(SDL_Window* window, void (*toggleFullscreen)());
// The pacing sleep until `deadline` (late: it has passed). The browser shows a
// frame and delivers input only while the program sleeps, so there it always
// gives the page its thread back, however briefly.
void SleepUntil(std::chrono::steady_clock::time_point deadline, bool late);
// Whether a pointer motion from SDL is the one to follow (the browser's are
// replaced by the platform's own, which may lie outside the canvas while a
// button is held, as a captured pointer does on the desktop).
bool FollowsMotion(const SDL_MouseMotionEvent& motion);

// Whether the GL context is lost (a page's WebGL context, which a browser
// drops under memory pressure or on a GPU reset): nothing is drawn meanwhile,
// while the game plays on.
bool ContextLost();
// Whether the context has come back since the last call, empty: its objects
// must all be made again.
bool ContextRestored();

// Whether the platform draws the pads' pointer into the frame itself, where the
// system's arrow cannot be moved to it (a page's cannot).
bool DrawsPadPointer();

// Sound (audio.cpp, in a build with the mixer). Whether the device is opened and
// sfx/ loaded as the window opens; a target that answers false calls
// sdl::audio::Start itself when it may (a browser at the first key, click or
// touch, as its autoplay rules ask).
bool SoundStartsWithWindow();
// Whether that loading runs on a thread of its own, so that the title never
// waits for it; else it runs at once, on the caller's thread.
bool SoundLoadsOnThread();
// Whether the device mixes at the rate the system's output has (the sounds
// converted to it once, as they load) rather than at 44.1 kHz, which the
// system would then resample every buffer.
bool SoundTakesOutputRate();
// The device's buffer, in sample frames.
int SoundBufferFrames();

// Whether the window gets the program's icon (a page shows its own).
bool HasWindowIcon();

// Whether fingers play (a page's touch controls) rather than being taken for
// the mouse, as the desktop's SDL takes them.
bool TakesTouch();
// Whether the finger SDL reports lifted was cancelled instead (the system
// took it), which casts nothing; asking forgets it.
bool FingerCancelled(SDL_FingerID finger);
// Once a frame, before the events: the window takes the size the page gives
// its canvas, where the page lays it out over the whole screen (then true).
bool FollowPageSize(SDL_Window* window);
// The touch layout as it changes, in CSS pixels, for the page (and its
// tests) to know where the frame and the controls are.
void PublishTouchLayout(const double* numbers, int count);

// Whether the page's tests watch the frames (watch.h); asked as the window
// opens. The records, and each picture's file once under its number.
bool Watched();
void PublishWatch(const double* numbers, int count);
void PublishWatchedFile(int number, const char* file);

} // namespace platform::sdl::target
