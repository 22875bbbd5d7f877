// The sound device beside the window: what the window's own start, frame and
// end call. audio.cpp carries it out through SDL_mixer; audio_none.cpp, for a
// build without the mixer, keeps only the mute.
#pragma once

namespace platform::sdl::audio {

// As the window opens: Start, where the target starts sound with the window.
void WindowOpened();
// Begins opening the device and loading sfx/ (off the main thread where the
// target can, so that the title never waits for either); until they are
// there, the game is silent. Once only; later calls do nothing.
void Start();
// Once a frame: the held loops, the music and the headroom brought up to date.
void Frame();
// Before SDL ends: the loading finished and the device closed.
void Stop();
// For benchmarks (testing.h).
void SetEnabled(bool on);
bool Ready();
double CallMs(); // spent in the sound calls and the frame's part since its first call
int Starts();    // effects the device was given to play so far

} // namespace platform::sdl::audio
