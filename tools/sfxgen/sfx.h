// The sound generator's parts: the parameter sources, the synthesizer, the score, the files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sfx {

constexpr int kRate = 22050;     // Hz, the rate of every file written
constexpr int kOversample = 8;   // voices run at kRate * kOversample, then are averaged down
constexpr double kPeakDb = -1.0; // dBFS, the loudest any file may be

// The generator's own random numbers (splitmix64): the same seed gives the same sound
// wherever it is built, which no std:: distribution promises.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next();
    double Uniform(); // [0, 1)
    double Signed();  // [-1, 1)

private:
    uint64_t state;
};

// A stable 64-bit hash of a name (FNV-1a), the seed of a source that names none.
uint64_t HashName(const std::string& name);

enum class Wave { Square, Saw, Sine, Noise };

// One oscillator with its envelope, pitch movements and filters. Times in seconds,
// frequencies in Hz, slides in octaves per second, pitch offsets in semitones.
struct Voice {
    Wave wave = Wave::Square;
    double freq = 440;  // Hz, the starting pitch (for noise: how often a new value is drawn)
    double freqMin = 1; // Hz, slides stop here (noise may step only a few times a second)
    double freqMax = 20000;
    double attack = 0;        // s, rise from silence
    double sustain = 0.1;     // s, held at full level
    double punch = 0;         // extra level at the start of the sustain, fading over it (0..1)
    double decay = 0.2;       // s, fall to silence
    double curve = 1;         // the decay's shape: 1 straight, above 1 a quicker fall and long tail
    double slide = 0;         // octaves per second
    double deltaSlide = 0;    // octaves per second, per second: the slide's acceleration
    double vibratoDepth = 0;  // semitones
    double vibratoSpeed = 0;  // Hz
    double jump = 0;          // semitones, once, at jumpTime
    double jumpTime = 0;      // s
    double duty = 0.5;        // the square's high part of a period (0..1)
    double dutySweep = 0;     // per second
    double repeat = 0;        // s: the pitch, slide, jump and duty start over at this period
    double lowpass = 0;       // Hz, 0 for none
    double lowpassSweep = 0;  // octaves per second
    double resonance = 0;     // 0..1
    double highpass = 0;      // Hz, 0 for none
    double highpassSweep = 0; // octaves per second
    double volume = 0;        // dB
    double delay = 0;         // s, when the voice starts within the sound
    int unison = 1;           // copies of the voice, spread in pitch
    double detune = 0;        // cents, the spread of the copies
};

// A sound: voices mixed, then faded, normalised and (for a loop) made seamless.
struct Sound {
    std::string name;
    std::vector<Voice> voices;
    uint64_t seed = 0;
    double loop = 0;         // s: the length of a seamless loop, 0 for a one-shot
    double loopStart = 0;    // s: where in the rendered voices the loop is taken from
    double crossfade = 0.12; // s, how much of a loop's tail is blended into its start (0 for a
                             // loop whose voices already repeat at its length)
    double peakDb = kPeakDb;
    double drive = 0;       // dB of soft saturation before normalising: louder, rounder peaks
    double fadeIn = 0.003;  // s
    double fadeOut = 0.006; // s
    // The effects keep fewer than 16 bits (rounded to a coarser step in the 16-bit file):
    // 11 bits are far below what a game's mix lets one hear, and gzip packs the files a
    // third smaller, which the browser's download needs.
    int bits = 10;
};

// One line of a source: "key = value", the file and line it came from.
struct SourceLine {
    std::string file;
    int line = 0;
    std::string key, value;
    std::string Where() const { return file + ":" + std::to_string(line); }
};

// Reads "key = value" lines ('#' after a blank starts a comment; "voice" alone starts a new voice).
bool ReadSound(const std::string& path, Sound& sound, std::string& error);
bool ParseSound(const std::string& file, const std::string& text, Sound& sound, std::string& error);
// Applies one voice key; false (with a message naming file and line) for an unknown key or
// a bad value.
bool SetVoiceKey(const SourceLine& kv, Voice& voice, std::string& error);
// Where a line's comment starts: a '#' at its start or after a blank (so F#3 is a note).
size_t CommentStart(const std::string& line);
// A number within [min, max], or a message naming the file and line.
bool ParseNumber(const SourceLine& kv, double min, double max, double& out, std::string& error);
// The lines of a source without comments and blanks; a lone word has an empty value and
// bare[i] set. False (with file and line) for a line that is neither.
bool SplitLines(const std::string& file, const std::string& text, std::vector<SourceLine>& lines,
                std::vector<bool>& bare, std::string& error);

// Renders one voice at kRate * kOversample into out (added, starting at its delay), with
// the voice's seed. The voice's length: delay + attack + sustain + decay.
void RenderVoice(const Voice& voice, uint64_t seed, std::vector<double>& out);
// Averages an oversampled buffer down to kRate.
std::vector<double> Downsample(const std::vector<double>& hi);

// The finished samples of a sound at kRate, faded and normalised.
std::vector<int16_t> RenderSound(const Sound& sound);

// Scales to the peak (dBFS) and rounds to `bits` of resolution in 16-bit samples.
std::vector<int16_t> Normalise(const std::vector<double>& x, double peakDb, int bits = 16);
// The `length` samples from `start` on, the tail after them blended into their start with an
// equal-power fade over `fade` samples: the result plays seamlessly in a loop.
std::vector<double> CrossfadeLoop(const std::vector<double>& x, size_t start, size_t length,
                                  size_t fade);
// Adds everything beyond `length` samples onto the start again (a piece's ringing notes
// carry over into its next round).
std::vector<double> WrapLoop(const std::vector<double>& x, size_t length);

// The music: a score of tempo, instruments and tracks of notes.
struct Piece {
    std::string name;        // the file written, without extension
    std::vector<double> mix; // at kRate, looped
    double peakDb = kPeakDb;
    double quality = 0; // Vorbis VBR quality (-0.1 .. 1)
};
bool ReadScore(const std::string& path, std::vector<Piece>& pieces, std::string& error);
bool ParseScore(const std::string& file, const std::string& text, std::vector<Piece>& pieces,
                std::string& error);
// A note name (C4, F#3, Bb2) as Hz; false if it is not one.
bool NoteFrequency(const std::string& name, double& hz);

// WAV files: RIFF, PCM, mono, 16-bit, kRate.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples);
bool DecodeWav(const std::vector<uint8_t>& bytes, std::vector<int16_t>& samples, int& rate,
               int& channels, std::string& error);

// Ogg Vorbis, mono, kRate, with a fixed stream serial and our own comment header, so the
// same samples give the same bytes.
bool EncodeOgg(const std::vector<int16_t>& samples, double quality, std::vector<uint8_t>& out,
               std::string& error);
bool DecodeOgg(const std::vector<uint8_t>& bytes, std::vector<int16_t>& samples, int& rate,
               int& channels, std::string& error);

// Everything sfx/ holds, by file name, from the sources in dir.
using Outputs = std::map<std::string, std::vector<uint8_t>>;
bool GenerateAll(const std::string& soundDir, Outputs& out, std::string& error);

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace sfx
