// The effect sources: one text file of "key = value" lines per sound.
#include "sfx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace sfx {

namespace {

// Turns the text of one sound into a filled Sound. ReadSound loads the bytes and names the sound,
// then ParseSound has SplitLines cut the text into entries and applies them in order. A bare
// "voice" opens a new voice, sound-wide keys land on the Sound itself, and other keys go through
// SetVoiceKey to the latest voice. The first failure fills the error string with its place and
// stops the parse, so a Sound can be left partly filled when the result is false.
struct NumberKey {
    const char* name;
    // A pointer to member lets one row serve whichever Voice is being filled. It fits double
    // fields only, so wave and unison are handled apart in SetVoiceKey.
    double Voice::*field;
    double min, max;
};

// Every number a voice takes, with the range that still makes a sound.
const NumberKey kVoiceKeys[] = {
    {"freq", &Voice::freq, 1, 100000},
    {"freq_min", &Voice::freqMin, 1, 100000},
    {"freq_max", &Voice::freqMax, 1, 100000},
    {"attack", &Voice::attack, 0, 30},
    {"sustain", &Voice::sustain, 0, 30},
    {"punch", &Voice::punch, 0, 4},
    {"decay", &Voice::decay, 0, 30},
    {"curve", &Voice::curve, 0.1, 10},
    {"slide", &Voice::slide, -100, 100},
    {"delta_slide", &Voice::deltaSlide, -1000, 1000},
    {"vibrato_depth", &Voice::vibratoDepth, 0, 24},
    {"vibrato_speed", &Voice::vibratoSpeed, 0, 200},
    {"jump", &Voice::jump, -48, 48},
    {"jump_time", &Voice::jumpTime, 0, 30},
    {"duty", &Voice::duty, 0, 1},
    {"duty_sweep", &Voice::dutySweep, -100, 100},
    {"repeat", &Voice::repeat, 0, 30},
    {"lowpass", &Voice::lowpass, 0, 100000},
    {"lowpass_sweep", &Voice::lowpassSweep, -100, 100},
    {"resonance", &Voice::resonance, 0, 1},
    {"highpass", &Voice::highpass, 0, 100000},
    {"highpass_sweep", &Voice::highpassSweep, -100, 100},
    {"volume", &Voice::volume, -96, 24},
    {"delay", &Voice::delay, 0, 60},
    {"detune", &Voice::detune, 0, 1200},
};

// Stripping "\r" lets text with CRLF line ends parse like the rest.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Returns false in every case, so a caller can report and leave in one statement.
bool Fail(const SourceLine& kv, const std::string& what, std::string& error) {
    error = kv.Where() + ": " + what;
    return false;
}

} // namespace

// A '#' inside a word, as in "a#b", stays part of the text. With no comment the result is the
// line's length, so resizing to it changes nothing.
size_t CommentStart(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
    return line.size();
}

// Both limits are inclusive, and out is written only on success, so a rejected value leaves the
// earlier one in place.
bool ParseNumber(const SourceLine& kv, double min, double max, double& out, std::string& error) {
    const char* s = kv.value.c_str();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // Catches text with no digits, trailing text as in "12Hz", and infinities or NaN. NaN has to
    // go here because both range comparisons below would be false for it.
    if (end == s || *end != '\0' || !std::isfinite(v))
        return Fail(kv, kv.key + " wants a number, not \"" + kv.value + "\"", error);
    if (v < min || v > max) {
        char range[96];
        std::snprintf(range, sizeof range, " is out of range (%g .. %g)", min, max);
        return Fail(kv, kv.key + " = " + kv.value + range, error);
    }
    out = v;
    return true;
}

bool SetVoiceKey(const SourceLine& kv, Voice& voice, std::string& error) {
    if (kv.key == "wave") {
        if (kv.value == "square")
            voice.wave = Wave::Square;
        else if (kv.value == "saw")
            voice.wave = Wave::Saw;
        else if (kv.value == "sine")
            voice.wave = Wave::Sine;
        else if (kv.value == "noise")
            voice.wave = Wave::Noise;
        else
            return Fail(kv, "wave is square, saw, sine or noise, not \"" + kv.value + "\"", error);
        return true;
    }
    if (kv.key == "unison") {
        double n = 0;
        if (!ParseNumber(kv, 1, 16, n, error)) return false;
        // 2.5 passes the range check but stops here, before the cast could cut it to 2.
        if (n != std::floor(n)) return Fail(kv, "unison wants a whole number", error);
        voice.unison = static_cast<int>(n);
        return true;
    }
    for (const NumberKey& k : kVoiceKeys) {
        if (kv.key == k.name) return ParseNumber(kv, k.min, k.max, voice.*k.field, error);
    }
    return Fail(kv, "unknown key \"" + kv.key + "\"", error);
}

// Appends to lines and bare in step, so bare[i] always describes lines[i].
bool SplitLines(const std::string& file, const std::string& text, std::vector<SourceLine>& lines,
                std::vector<bool>& bare, std::string& error) {
    size_t pos = 0;
    int number = 0;
    // At pos == size the search finds nothing and yields one empty last line, which is skipped;
    // pos then passes the size and ends the loop.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // Counted before blank lines are skipped, so errors give the line's true place in the
        // text.
        ++number;
        line.resize(CommentStart(line));
        line = Trim(line);
        if (line.empty()) continue;
        SourceLine kv{file, number, "", ""};
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            // "freq 440" fails here, while a single word such as "voice" goes on for ParseSound to
            // judge.
            if (line.find_first_of(" \t") != std::string::npos)
                return Fail(kv, "expected \"key = value\", got \"" + line + "\"", error);
            kv.key = line;
            lines.push_back(kv);
            bare.push_back(true);
            continue;
        }
        kv.key = Trim(line.substr(0, eq));
        // Only the first '=' splits, so a later one stays in the value.
        kv.value = Trim(line.substr(eq + 1));
        if (kv.key.empty() || kv.value.empty())
            return Fail(kv, "expected \"key = value\", got \"" + line + "\"", error);
        lines.push_back(kv);
        bare.push_back(false);
    }
    return true;
}

// Needs sound.name set beforehand, as the seed may come from it. Apart from voices, settings the
// text doesn't mention keep the caller's values.
bool ParseSound(const std::string& file, const std::string& text, Sound& sound,
                std::string& error) {
    std::vector<SourceLine> lines;
    std::vector<bool> bare;
    if (!SplitLines(file, text, lines, bare, error)) return false;
    sound.voices.clear();
    bool seeded = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const SourceLine& kv = lines[i];
        if (bare[i]) {
            if (kv.key != "voice") return Fail(kv, "unknown line \"" + kv.key + "\"", error);
            sound.voices.emplace_back();
            continue;
        }
        double v = 0;
        if (kv.key == "seed") {
            if (!ParseNumber(kv, 0, 4294967295.0, v, error)) return false;
            sound.seed = static_cast<uint64_t>(v);
            seeded = true;
        } else if (kv.key == "loop") {
            if (!ParseNumber(kv, 0.05, 60, sound.loop, error)) return false;
        } else if (kv.key == "crossfade") {
            if (!ParseNumber(kv, 0, 10, sound.crossfade, error)) return false;
        } else if (kv.key == "loop_start") {
            if (!ParseNumber(kv, 0, 60, sound.loopStart, error)) return false;
        } else if (kv.key == "peak") {
            // A source can lower its peak but not raise it above kPeakDb.
            if (!ParseNumber(kv, -40, kPeakDb, sound.peakDb, error)) return false;
        } else if (kv.key == "drive") {
            if (!ParseNumber(kv, 0, 40, sound.drive, error)) return false;
        } else if (kv.key == "bits") {
            // This range keeps the step in Normalise between 1 (16 bits) and 256 (8 bits).
            if (!ParseNumber(kv, 8, 16, v, error)) return false;
            if (v != std::floor(v)) return Fail(kv, "bits wants a whole number", error);
            sound.bits = static_cast<int>(v);
        } else if (kv.key == "fade_in") {
            if (!ParseNumber(kv, 0, 1, sound.fadeIn, error)) return false;
        } else if (kv.key == "fade_out") {
            if (!ParseNumber(kv, 0, 1, sound.fadeOut, error)) return false;
        } else {
            // Voice keys may come before any "voice" line. "freq = 440" followed by "voice"
            // therefore makes two voices.
            if (sound.voices.empty()) sound.voices.emplace_back();
            if (!SetVoiceKey(kv, sound.voices.back(), error)) return false;
        }
    }
    if (sound.voices.empty()) {
        error = file + ": no voice";
        return false;
    }
    // Waits until all lines are read, since seed may stand anywhere. The flag is needed because 0
    // is a valid seed.
    if (!seeded) sound.seed = HashName(sound.name);
    return true;
}

bool ReadSound(const std::string& path, Sound& sound, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) {
        error = path + ": cannot read";
        return false;
    }
    // "a/laser.txt" gives "laser". Set before parsing because the default seed is hashed from it,
    // so renaming a file without a seed changes its noise.
    sound.name = std::filesystem::path(path).stem().string();
    return ParseSound(path, std::string(bytes.begin(), bytes.end()), sound, error);
}

} // namespace sfx
