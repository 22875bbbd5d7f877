// Sound files read under caps and judged by their headers.
#include "sound_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace platform::sound {
namespace {

// Reads a sound file whole into memory under a byte cap, then judges the bytes by their headers
// alone, without decoding a sample. ReadSoundFile fills a buffer that CheckWav or CheckOgg can
// then take; they share no state, and each gives a refusal as false with the reason in `error`,
// which success leaves untouched. Header numbers are put together byte by byte, so neither the
// buffer's alignment nor the machine's byte order matters.
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// With this tag the real sample format stands further on, 24 bytes into the chunk's body.
constexpr uint16_t kExtensible = 0xFFFE;

} // namespace

bool ReadSoundFile(const std::filesystem::path& file, uintmax_t maxBytes,
                   std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    std::error_code ec;
    // This follows symbolic links, so a link to a regular file is taken.
    const auto status = std::filesystem::status(file, ec);
    if (ec) {
        error = "cannot open: " + ec.message();
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        error = "is a directory, not a file";
        return false;
    }
    // A FIFO or a device would block the read or never end.
    if (!std::filesystem::is_regular_file(status)) {
        error = "not a regular file (a FIFO, socket or device)";
        return false;
    }
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "cannot read the file size: " + ec.message();
        return false;
    }
    // Checked before the buffer is sized, so an oversized file costs no memory.
    if (size > maxBytes) {
        error = "file of " + std::to_string(size) + " bytes is larger than the limit of " +
                std::to_string(maxBytes);
        return false;
    }
    // C's streams, not C++'s, whose locales the browser would otherwise
    // download with the program. Windows names the file in UTF-16.
#ifdef _WIN32
    std::FILE* opened = _wfopen(file.c_str(), L"rb");
#else
    std::FILE* opened = std::fopen(file.c_str(), "rb");
#endif
    // Closes the file on every return below; a null pointer never reaches fclose.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(opened, &std::fclose);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    // Never more than the cap, even if the file grew since it was measured.
    bytes.resize(static_cast<size_t>(size));
    // Trims the buffer to what was really read: a file that shrank meanwhile gives fewer bytes,
    // which is not an error in itself.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.get()));
    if (std::ferror(in.get())) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

// Walks the chunks from byte 12 and decides at the first data chunk; whatever follows that one is
// not looked at. `out` is filled only on success and holds its defaults after a refusal.
bool CheckWav(const uint8_t* bytes, size_t size, WavFormat& out, std::string& error) {
    out = WavFormat{};
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        error = "not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    bool haveFormat = false;
    uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = bytes + at;
        const uint32_t length = Le32(chunk + 4);
        const size_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The loop's condition keeps `body` within `size`, so the subtraction cannot wrap. The
            // 16 bytes cover every field read below, up to the sample bits.
            if (length < 16 || length > size - body) {
                error = "broken format chunk";
                return false;
            }
            tag = Le16(chunk + 8);
            channels = Le16(chunk + 10);
            rate = Le32(chunk + 12);
            blockAlign = Le16(chunk + 20);
            bits = Le16(chunk + 22);
            if (tag == kExtensible) {
                if (length < 40) {
                    error = "broken extensible format chunk";
                    return false;
                }
                tag = Le16(chunk + 32); // the sub-format's first two bytes name it
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "sound data before its format";
                return false;
            }
            if (tag != kWavPcm && tag != kWavFloat) {
                error = "sample format " + std::to_string(tag) +
                        " is not taken (only PCM and float samples)";
                return false;
            }
            if (channels < 1 || channels > 2) {
                error = std::to_string(channels) + " channels (one or two are taken)";
                return false;
            }
            if (rate < uint32_t{kMinWavRate} || rate > uint32_t{kMaxWavRate}) {
                error = "sample rate of " + std::to_string(rate) + " Hz is out of range";
                return false;
            }
            // Besides refusing odd layouts, this keeps blockAlign above zero for the divisions
            // below. 16-bit stereo must come in blocks of 2 * (16 / 8) = 4 bytes.
            if ((tag == kWavPcm && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
                (tag == kWavFloat && bits != 32) || blockAlign != channels * (bits / 8)) {
                error = std::to_string(bits) + "-bit samples in blocks of " +
                        std::to_string(blockAlign) + " bytes are not taken";
                return false;
            }
            // A short last chunk plays what is there; the declared length is what counts.
            const uint64_t frames = uint64_t{length} / blockAlign;
            // A length of 1764000 in 4-byte blocks is 441000 frames, at 44100 Hz exactly 10 s,
            // which still passes a limit of 10.
            const double seconds = static_cast<double>(frames) / rate;
            if (seconds > kMaxEffectSeconds) {
                error = "declares " + std::to_string(static_cast<int>(seconds)) +
                        " s of sound, more than the limit of " +
                        std::to_string(static_cast<int>(kMaxEffectSeconds)) + " s";
                return false;
            }
            // Only whole frames count: with 10 bytes left and blocks of 4, `held` is 10 but 8 are
            // reported.
            const size_t held = std::min(size_t{length}, size - body);
            out = {channels, static_cast<int>(rate),  bits, tag, seconds,
                   body,     held - held % blockAlign};
            return true;
        }
        // Chunks are padded to even lengths.
        const uint64_t next = uint64_t{body} + length + (length & 1);
        // The sum is made in 64 bits so that a huge declared length cannot wrap and send the walk
        // backwards. A chunk reaching past the end finishes the search.
        if (next > size) break;
        at = static_cast<size_t>(next);
    }
    error = haveFormat ? "no sound data" : "no format chunk";
    return false;
}

bool CheckOgg(const uint8_t* bytes, size_t size, std::string& error) {
    // The first page carries the Vorbis identification header.
    static constexpr uint8_t kVorbis[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    // A page header has 27 fixed bytes, the last of them the number of entries in the segment
    // table that follows.
    if (size < 27 || std::memcmp(bytes, "OggS", 4) != 0) {
        error = "not an Ogg file";
        return false;
    }
    const size_t segments = bytes[26];
    const size_t packet = 27 + segments;
    // The first packet starts right after that table: with one segment it is at byte 28, so the
    // file needs at least 35 bytes.
    if (packet + sizeof kVorbis > size ||
        std::memcmp(bytes + packet, kVorbis, sizeof kVorbis) != 0) {
        error = "an Ogg file without Vorbis sound";
        return false;
    }
    return true;
}

} // namespace platform::sound
