// The music: a score of instruments (voices in the effects' own keys) and pieces, each a
// set of tracks of notes that loops seamlessly at its end.
//
//   tempo = 112               beats per minute, for every piece that sets none
//   instrument bass           a voice: the effect sources' keys, then "end"
//     hold = 0.9              the share of a note's length it is held (0: its own envelope)
//   end
//   piece music               writes music.ogg; keys: bars, beats, tempo, peak, quality
//   track bass                the instrument; then lines of notes; key: volume (dB)
//     A2:1 E3:1/2 E3 | r:2 A2+E3:2 |
// A note is a name (C4, F#3, Bb2), "x" (the instrument's own pitch), or "r" (a rest), or
// several joined by '+'; ":length" in beats, else the previous note's length. "|" checks
// that a bar ends there. A track shorter than its piece repeats to fill it.
#include "sfx.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace sfx {

namespace {

// A hold of 0.9 keeps a note of one beat at 120 bpm up for 0.45 s, attack included; the voice's
// decay comes after that.
struct Instrument {
    Voice voice;
    double hold = 0.9;
};

// beat counts from the start of the track, not of the bar. The notes of a chord are separate
// entries with the same beat.
struct Note {
    double beat, length; // beats
    double hz;           // 0: the instrument's own pitch
};

struct Track {
    std::string instrument;
    double volume = 0; // dB
    std::vector<Note> notes;
    double beats = 0; // its length
    SourceLine where;
};

// What the score says about a piece, gathered before anything is rendered. A tempo of 0 means none
// was set, and ParseScore then fills in the score's own.
struct PieceSource {
    std::string name;
    double bars = 4, beats = 4, tempo = 0;
    double peakDb = kPeakDb, quality = 0;
    std::vector<Track> tracks;
    SourceLine where;
};

bool Fail(const SourceLine& kv, const std::string& what, std::string& error) {
    error = kv.Where() + ": " + what;
    return false;
}

// A length in beats: "2", "0.5" or "3/2".
bool ParseLength(const std::string& s, double& out) {
    const char* p = s.c_str();
    char* end = nullptr;
    double a = std::strtod(p, &end);
    if (end == p) return false;
    if (*end == '/') {
        const char* q = end + 1;
        double b = std::strtod(q, &end);
        // Refuses "3/" and a divisor of zero or below.
        if (end == q || b <= 0) return false;
        a /= b;
    }
    // Written as !(a > 0) so that a NaN, which strtod can return, is refused too. out keeps its
    // old value on failure.
    if (*end != '\0' || !(a > 0) || a > 64) return false;
    out = a;
    return true;
}

// The whole line arrives in kv.key, as it has no '='. length belongs to the caller and carries
// over from word to word and line to line. From an empty track, "A2:1 E3:1/2 E3" puts notes at
// beats 0, 1 and 1.5 and leaves track.beats at 2.
bool ParseNotes(const SourceLine& kv, Track& track, double barBeats, double& length,
                std::string& error) {
    std::istringstream words(kv.key);
    std::string word;
    while (words >> word) {
        if (word == "|") {
            const double bars = track.beats / barBeats;
            // Lengths such as 1/3 do not add up exactly, hence the tolerance. With 4 beats to a
            // bar, 8 beats give 2 and pass, while 6 give 1.5 and fail.
            if (std::fabs(bars - std::round(bars)) > 1e-9) {
                char what[96];
                std::snprintf(what, sizeof what, "a bar line at beat %g, within a bar of %g",
                              track.beats, barBeats);
                return Fail(kv, what, error);
            }
            continue;
        }
        std::string names = word;
        const size_t colon = word.find(':');
        if (colon != std::string::npos) {
            names = word.substr(0, colon);
            if (!ParseLength(word.substr(colon + 1), length))
                return Fail(kv, "\"" + word + "\" has no length in beats after ':'", error);
        }
        size_t start = 0;
        for (;;) {
            const size_t plus = names.find('+', start);
            // Without a further '+', plus is npos and the substring runs to the end. A stray '+'
            // leaves an empty name, which NoteFrequency refuses.
            const std::string name = names.substr(start, plus - start);
            if (name == "r") {
            } else if (name == "x") {
                track.notes.push_back({track.beats, length, 0});
            } else {
                double hz = 0;
                if (!NoteFrequency(name, hz)) return Fail(kv, "\"" + name + "\" is no note", error);
                track.notes.push_back({track.beats, length, hz});
            }
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
        // Once per word, after all its names: a chord's notes start together, and a rest moves
        // time on without adding a note.
        track.beats += length;
    }
    return true;
}

// Exactly one name may follow the word: "piece music" matches, "piece" alone or "piece a b" does
// not.
bool NameAfter(const SourceLine& kv, const std::string& word, std::string& name) {
    if (kv.key.rfind(word + " ", 0) != 0) return false;
    std::istringstream rest(kv.key.substr(word.size()));
    std::string extra;
    rest >> name;
    return !name.empty() && !(rest >> extra);
}

} // namespace

bool NoteFrequency(const std::string& name, double& hz) {
    // Counted from C because octave numbers change there: B3 is followed by C4.
    static const int kSteps[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return false;
    int semitone = kSteps[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#')
        semitone += 1, ++i;
    else if (name[i] == 'b')
        semitone -= 1, ++i;
    // One digit from 0 to 8 has to end the name, so "C#" and "C10" are refused.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') return false;
    // A4 gives 12 * 5 + 9 = 69, the 440 Hz reference. Bb2 gives 12 * 3 + 10 = 46, about 116.5 Hz.
    // Cb4 gives 59, the same as B3.
    const int midi = 12 * (name[i] - '0' + 1) + semitone;
    hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

bool ParseScore(const std::string& file, const std::string& text, std::vector<Piece>& pieces,
                std::string& error) {
    // Lines are split by hand here: a note line is words without '='.
    std::vector<SourceLine> lines;
    {
        std::istringstream in(text);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            line.resize(CommentStart(line));
            // '\r' counts as blank, so files with Windows line ends read the same.
            const size_t a = line.find_first_not_of(" \t\r");
            if (a == std::string::npos) continue;
            line = line.substr(a, line.find_last_not_of(" \t\r") - a + 1);
            SourceLine kv{file, number, line, ""};
            const size_t eq = line.find('=');
            if (eq != std::string::npos) {
                const auto trim = [](std::string s) {
                    const size_t b = s.find_first_not_of(" \t");
                    if (b == std::string::npos) return std::string();
                    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
                };
                kv.key = trim(line.substr(0, eq));
                kv.value = trim(line.substr(eq + 1));
                // An empty value is how the loop below recognises a line without '=', so "key ="
                // must not get through.
                if (kv.key.empty() || kv.value.empty())
                    return Fail(kv, "expected \"key = value\", got \"" + line + "\"", error);
            }
            lines.push_back(kv);
        }
    }

    // A map, because its elements stay where they are when others are added, and open points at
    // one.
    std::map<std::string, Instrument> instruments;
    std::vector<PieceSource> sources;
    double tempo = 120;
    Instrument* open = nullptr; // the instrument being read, until "end"
    Track* track = nullptr;
    double noteLength = 1;
    for (const SourceLine& kv : lines) {
        std::string name;
        const bool keyed = !kv.value.empty();
        // Comes first: until "end" every line belongs to the instrument, so "piece" or "track" in
        // there is an error.
        if (open) {
            if (!keyed && kv.key == "end") {
                open = nullptr;
            } else if (!keyed) {
                return Fail(kv, "expected a key or \"end\" in an instrument", error);
            } else if (kv.key == "hold") {
                // Above 1 a note is held into the next one.
                if (!ParseNumber(kv, 0, 1.5, open->hold, error)) return false;
            } else if (!SetVoiceKey(kv, open->voice, error)) {
                return false;
            }
            continue;
        }
        if (!keyed && NameAfter(kv, "instrument", name)) {
            if (instruments.count(name)) return Fail(kv, "a second instrument " + name, error);
            open = &instruments[name];
            // Ends the track before it; a key after this instrument goes to the last piece again,
            // not to that track.
            track = nullptr;
        } else if (!keyed && NameAfter(kv, "piece", name)) {
            sources.push_back({});
            sources.back().name = name;
            sources.back().where = kv;
            track = nullptr;
        } else if (!keyed && NameAfter(kv, "track", name)) {
            if (sources.empty()) return Fail(kv, "a track outside a piece", error);
            if (!instruments.count(name)) return Fail(kv, "no instrument " + name, error);
            sources.back().tracks.push_back({});
            // Adding a track or a piece can move the tracks in memory, so the pointer is taken
            // anew here and dropped when a piece starts.
            track = &sources.back().tracks.back();
            track->instrument = name;
            track->where = kv;
            // A track's first note lasts one beat unless it says otherwise, whatever the track
            // before it ended on.
            noteLength = 1;
        } else if (keyed && kv.key == "tempo" && sources.empty()) {
            if (!ParseNumber(kv, 20, 400, tempo, error)) return false;
        } else if (keyed && track && kv.key == "volume") {
            // Used only when rendering, so it holds for the whole track even if it stands after
            // some of its notes.
            if (!ParseNumber(kv, -60, 12, track->volume, error)) return false;
        } else if (keyed && !sources.empty() && !track) {
            PieceSource& p = sources.back();
            if (kv.key == "bars") {
                if (!ParseNumber(kv, 1, 256, p.bars, error)) return false;
            } else if (kv.key == "beats") {
                if (!ParseNumber(kv, 1, 16, p.beats, error)) return false;
            } else if (kv.key == "tempo") {
                if (!ParseNumber(kv, 20, 400, p.tempo, error)) return false;
            } else if (kv.key == "peak") {
                // The upper bound is the limit that EncodePiece holds the decoded stream to.
                if (!ParseNumber(kv, -40, kPeakDb, p.peakDb, error)) return false;
            } else if (kv.key == "quality") {
                if (!ParseNumber(kv, -0.1, 1, p.quality, error)) return false;
            } else {
                return Fail(kv, "unknown key \"" + kv.key + "\" in a piece", error);
            }
        } else if (!keyed && track) {
            if (!ParseNotes(kv, *track, sources.back().beats, noteLength, error)) return false;
        } else {
            return Fail(kv, "unexpected \"" + kv.key + "\"", error);
        }
    }
    if (open) {
        error = file + ": an instrument has no \"end\"";
        return false;
    }

    // Rendering starts only after the whole score has been read without error. Each finished piece
    // is appended at once, so a failure here can leave earlier ones in pieces.
    for (PieceSource& p : sources) {
        if (p.tempo == 0) p.tempo = tempo;
        const double total = p.bars * p.beats; // beats
        const double beat = 60.0 / p.tempo;    // s
        if (p.tracks.empty()) return Fail(p.where, "piece " + p.name + " has no track", error);
        std::vector<double> hi;
        // The seed comes from the name and goes up by one per rendered note, so the same score
        // always sounds the same. An added note shifts the seeds of all notes after it in the
        // piece.
        uint64_t seed = HashName(p.name);
        for (const Track& t : p.tracks) {
            if (t.beats <= 0) return Fail(t.where, "a track without notes", error);
            // A piece of 8 bars of 4 beats has 32 beats, so a track of 8 beats plays 4 times and
            // one of 12 is refused.
            const double rounds = total / t.beats;
            if (std::fabs(rounds - std::round(rounds)) > 1e-9) {
                char what[128];
                std::snprintf(what, sizeof what,
                              "the track's %g beats do not fill the piece's %g a whole number "
                              "of times",
                              t.beats, total);
                return Fail(t.where, what, error);
            }
            const Instrument& ins = instruments.at(t.instrument);
            // Rounded, because a quotient just below 4 would lose its last round if cut to an int.
            for (int r = 0; r < int(std::lround(rounds)); ++r) {
                for (const Note& n : t.notes) {
                    Voice v = ins.voice;
                    if (n.hz > 0) v.freq = n.hz;
                    // Added to the instrument's own delay. In the second round of an 8-beat track
                    // at 120 bpm, a note at beat 2.5 starts (8 + 2.5) * 0.5 = 5.25 s in.
                    v.delay += (r * t.beats + n.beat) * beat;
                    v.volume += t.volume;
                    if (ins.hold > 0)
                        v.sustain = std::max(0.0, n.length * beat * ins.hold - v.attack);
                    RenderVoice(v, seed++, hi);
                }
            }
        }
        // Rounded once for the whole piece, so no error builds up from note to note: 32 beats at
        // 120 bpm are 16 s, or 352800 samples.
        const size_t length = static_cast<size_t>(std::lround(total * beat * kRate));
        Piece out;
        out.name = p.name;
        out.mix = WrapLoop(Downsample(hi), length);
        out.peakDb = p.peakDb;
        out.quality = p.quality;
        pieces.push_back(std::move(out));
    }
    return true;
}

bool ReadScore(const std::string& path, std::vector<Piece>& pieces, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) {
        error = path + ": cannot read";
        return false;
    }
    return ParseScore(path, std::string(bytes.begin(), bytes.end()), pieces, error);
}

} // namespace sfx
