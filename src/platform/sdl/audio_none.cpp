// Sound for a build without SDL_mixer: every call heard by nobody, so the game
// plays exactly as with sound. The mute still toggles, for a page's button.
#include "../platform.h"
#include "audio.h"

namespace platform {

void PlaySound(Sound, float, float) {}
void SetFireStream(bool, float, float) {}
void SetHum(bool, float) {}
void SetMusic(Music) {}

namespace sdl::audio {
void WindowOpened() {}
void Start() {}
void Frame() {}
void Stop() {}
void SetEnabled(bool) {}
bool Ready() { return false; }
double CallMs() { return 0; }
int Starts() { return 0; }
} // namespace sdl::audio
} // namespace platform
