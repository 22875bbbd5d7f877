// libFuzzer target for the sound loader: the first byte chooses the kind, the
// rest goes through the checks and the decoder the game uses for it, from
// memory: an effect (WAV) into the open device's format, or music (Ogg
// Vorbis), which is then decoded whole as a chunk too, so that the Vorbis
// decoder runs over all of it.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

#include "sdl/audio_decode.h"
#include "sound_file.h"

namespace {

// What a decoded effect may hold at most: the declared-length cap at the
// device's rate, 16-bit stereo, with room for the resampler's rounding.
constexpr double kMaxChunkBytes = (platform::sound::kMaxEffectSeconds + 1) * 44100 * 4;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No sound card: SDL's silent driver mixes into nothing.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
        std::fprintf(stderr, "sound_fuzzer: no audio: %s\n", SDL_GetError());
        std::abort();
    }
    Mix_Init(MIX_INIT_OGG);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    std::string reason;
    if (data[0] % 2 == 0) {
        if (Mix_Chunk* chunk = platform::sdl::audio::DecodeEffect(bytes, n, reason)) {
            if (chunk->alen > kMaxChunkBytes) {
                std::fprintf(stderr, "oracle: %u bytes decoded past the cap\n", chunk->alen);
                std::abort();
            }
            Mix_FreeChunk(chunk);
        }
        return 0;
    }
    if (Mix_Music* music = platform::sdl::audio::DecodeMusic(bytes, n, reason)) {
        Mix_MusicDuration(music);
        Mix_FreeMusic(music);
        Mix_Chunk* whole = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes, static_cast<int>(n)), 1);
        if (whole) Mix_FreeChunk(whole);
    }
    return 0;
}
