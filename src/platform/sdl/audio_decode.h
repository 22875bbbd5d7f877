// The files of sfx/ decoded from memory by SDL_mixer, after the checks of
// sound_file.h: what the game's loader and the fuzz target both run.
#pragma once

#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::sdl::audio {

// An effect or loop (WAV), converted to the open device's format; null with
// the reason when the file is refused or cannot be decoded.
Mix_Chunk* DecodeEffect(const uint8_t* bytes, size_t size, std::string& reason);
// Music (Ogg Vorbis), streamed from `bytes` while it plays, which must outlive
// it; null with the reason.
Mix_Music* DecodeMusic(const uint8_t* bytes, size_t size, std::string& reason);

} // namespace platform::sdl::audio
