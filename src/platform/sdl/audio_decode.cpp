// Decoding of the sound files, each kind by the one decoder it is for. The
// effects' samples are taken from where the header check found them and
// converted by SDL: the mixer's own WAV loader, with SDL's, would bring
// decoders for formats the check refuses anyway (ADPCM, AIFF, VOC) into the
// browser's first download.
#include "audio_decode.h"

#include <climits>
#include <cstring>
#include <vector>

#include "../sound_file.h"

namespace platform::sdl::audio {
namespace {

std::string MixError() {
    const char* e = Mix_GetError();
    return e && *e ? e : "unknown error";
}

} // namespace

Mix_Chunk* DecodeEffect(const uint8_t* bytes, size_t size, std::string& reason) {
    sound::WavFormat f;
    if (size > INT_MAX || !sound::CheckWav(bytes, size, f, reason)) return nullptr;
    if (f.bytes == 0) {
        reason = "no samples";
        return nullptr;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) {
        reason = "no audio device";
        return nullptr;
    }
    const uint8_t* samples = bytes + f.data;
    size_t length = f.bytes;
    // SDL has no 24-bit format: such samples are widened to 32 bits.
    std::vector<uint8_t> wide;
    if (f.bits == 24) {
        wide.resize(length / 3 * 4);
        for (size_t i = 0, j = 0; i + 2 < length; i += 3, j += 4) {
            wide[j] = 0;
            std::memcpy(&wide[j + 1], samples + i, 3);
        }
        samples = wide.data();
        length = wide.size();
    }
    const SDL_AudioFormat from = f.tag == sound::kWavFloat ? AUDIO_F32LSB
                                 : f.bits == 8             ? AUDIO_U8
                                 : f.bits == 16            ? AUDIO_S16LSB
                                                           : AUDIO_S32LSB;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, from, static_cast<Uint8>(f.channels), f.rate, format,
                          static_cast<Uint8>(channels), rate) < 0) {
        reason = std::string("cannot convert: ") + SDL_GetError();
        return nullptr;
    }
    cvt.len = static_cast<int>(length);
    cvt.buf = static_cast<Uint8*>(SDL_malloc(length * static_cast<size_t>(cvt.len_mult)));
    if (!cvt.buf) {
        reason = "out of memory";
        return nullptr;
    }
    std::memcpy(cvt.buf, samples, length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        SDL_free(cvt.buf);
        reason = std::string("cannot convert: ") + SDL_GetError();
        return nullptr;
    }
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(cvt.buf, static_cast<Uint32>(cvt.len_cvt));
    if (!chunk) {
        SDL_free(cvt.buf);
        reason = "cannot decode: " + MixError();
        return nullptr;
    }
    chunk->allocated = 1; // Mix_FreeChunk frees the samples too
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
