// The files in sfx/ as outside input: read whole into memory under a size cap,
// and judged by their headers before any decoder sees them, so that a small
// file cannot declare an hour of sound and a strange one never reaches a codec
// the game does not use. No SDL here; the SDL layer decodes what passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::sound {

// Effects are a few seconds, the loops about one; the music is streamed, so
// only its file is held.
constexpr uintmax_t kMaxEffectFileBytes = uintmax_t{4} << 20; // bytes
constexpr uintmax_t kMaxMusicFileBytes = uintmax_t{4} << 20;  // bytes
constexpr double kMaxEffectSeconds = 10;                      // s, as declared
constexpr int kMinWavRate = 4000, kMaxWavRate = 192000;       // Hz

// Reads `file` whole when it is a regular file of at most `maxBytes`; else
// false with the reason.
bool ReadSoundFile(const std::filesystem::path& file, uintmax_t maxBytes,
                   std::vector<uint8_t>& bytes, std::string& error);

// What a WAV file declares, when it is plain PCM or float samples that the
// game can take (8 to 32 bits, one or two channels) and no longer than
// kMaxEffectSeconds; otherwise the reason in `error`.
// `data` is where the samples the file holds start, `bytes` how many whole
// frames of them there are (a short last chunk plays what is there).
struct WavFormat {
    int channels = 0, rate = 0, bits = 0, tag = 0;
    double seconds = 0;
    size_t data = 0, bytes = 0;
};
constexpr int kWavPcm = 1, kWavFloat = 3; // WavFormat::tag
bool CheckWav(const uint8_t* bytes, size_t size, WavFormat& out, std::string& error);

// Whether the bytes start as an Ogg Vorbis stream (the music's only format).
bool CheckOgg(const uint8_t* bytes, size_t size, std::string& error);

} // namespace platform::sound
