// Hooks for the window tests into the real layer. Test code only: the game
// sees none of this.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform::sdl::testing {

// Sends the pending batch into the back buffer and returns the frame as
// 800x600 RGBA, top row first.
std::vector<uint8_t> ReadFramePixels();

// Where the frame is scaled onto a screen of another size: that screen's
// picture as RGBA, top row first (empty in the window), the tiles of 64x64
// pixels scaled into it by the last Present (-1: the whole frame), and a
// picture taken as unknown, so that the next Present scales the whole frame.
std::vector<uint8_t> ReadScreenPicture();
int TilesScaledLastFrame();
void ForgetScaledFrame();

// GL draw calls issued by the last flush that had anything to draw, and the
// quads it drew (runs of equal cells count once).
int DrawCallsLastFlush();
int QuadsLastFlush();

// false: every picture and line drawn by the programs with the alpha test,
// whose pixels the plain program must match wherever it draws.
void UsePlainProgram(bool use);

int AtlasPageCount();      // shared atlas pages made so far
int TextureCount();        // pages plus pictures too large for a page
int MaxTextureSize();      // GL_MAX_TEXTURE_SIZE of the context
void PumpEvents();         // what Present does after the swap, without pacing or swap
bool CloseRequested();     // a close request arrived (nothing acts on it)
SDL_Window* Window();      // null until the window is open
int SwapIntervalSet();     // what SDL_GL_GetSwapInterval reported after opening
void SetPaced(bool paced); // false: Present skips the pacing sleep (benchmarks)
void ToggleFullscreen();   // what F11 does
// Called in every Present after the swap, before the events are pumped: test
// programs drive their own devices from it (a virtual game controller).
void OnFrame(std::function<void()> hook);
// A new, empty context in place of the window's, as a browser gives back a lost
// one, with the drawing's objects made again in it as after such a loss.
void ReplaceContext();
// Sound switched off (every call returns at once, nothing plays, the device
// stays open and idle) or on again, for benchmarks that compare the two.
void SetSoundEnabled(bool on);
// Whether the device is open and sfx/ loaded (false while loading, or without sound).
bool SoundReady();
// Milliseconds the calling (game's) thread has spent in the sound calls since
// the first call to this (before it, they are not timed).
double SoundCallMs();
// Effects handed to the device to play so far (after flood control and the mute).
int SoundsStarted();
// The time the touch controls' drawing has taken so far (the calls that erase
// and draw them), and the frames that drew them.
double TouchControlsMs();
int TouchControlsFrames();

} // namespace platform::sdl::testing
