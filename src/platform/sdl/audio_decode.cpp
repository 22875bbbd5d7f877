// Decoding of the sound files, each kind by the one decoder it is for.
#include "audio_decode.h"

#include <climits>

#include "../sound_file.h"

namespace platform::sdl::audio {
namespace {

std::string MixError() {
    const char* e = Mix_GetError();
    return e && *e ? e : "unknown error";
}

} // namespace

Mix_Chunk* DecodeEffect(const uint8_t* bytes, size_t size, std::string& reason) {
    sound::WavFormat format;
    if (size > INT_MAX || !sound::CheckWav(bytes, size, format, reason)) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), 1);
    if (!chunk) reason = "cannot decode: " + MixError();
    return chunk;
}

Mix_Music* DecodeMusic(const uint8_t* bytes, size_t size, std::string& reason) {
    if (size > INT_MAX || !sound::CheckOgg(bytes, size, reason)) return nullptr;
    // Only the Vorbis decoder ever sees the file, whatever else the library has.
    Mix_Music* music =
        Mix_LoadMUSType_RW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), MUS_OGG, 1);
    if (!music) reason = "cannot decode: " + MixError();
    return music;
}

} // namespace platform::sdl::audio
