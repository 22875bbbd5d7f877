// sfxgen: writes every sound of sfx/ from the sources in tools/sound.
//
//   sfxgen [--sound DIR] OUTDIR             write all sounds into OUTDIR
//   sfxgen [--sound DIR] --check SFX TMP    write them into TMP and compare byte for byte with SFX
//   sfxgen --verify FILE MIN MAX [loop]     check one file: format, length in seconds within
//                                           [MIN, MAX], peak, no offset, clean ends (or a
//                                           clean seam)
#include "sfx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace sfx {

namespace {

// Its extension is not .txt, which keeps GenerateAll from reading the score as a sound source.
constexpr char kScore[] = "music.score";
constexpr double kEdge = 0.01;      // of full scale: the most a one-shot's first or last sample is
constexpr double kQuietest = -12.0; // dBFS: a normalised file peaks above this
constexpr double kOffset = 0.02;    // of full scale: the most a file's mean may sit off zero

// Returns the exit code, so that a caller can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "sfxgen: %s\n", message.c_str());
    return 1;
}

// Widened to int before abs, since 32768 does not fit in 16 bits: a sample of -32768 gives exactly
// 1.0.
double PeakOf(const std::vector<int16_t>& s) {
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    return peak / 32768.0;
}

// Encodes a piece; lossy coding can overshoot the peak it was given, so it is scaled
// down and encoded again until the decoded stream stays under the limit.
bool EncodePiece(const Piece& piece, std::vector<uint8_t>& out, std::string& error) {
    // -1 dBFS as a share of full scale: 10^(-1/20), about 0.891.
    const double limit = std::pow(10.0, kPeakDb / 20.0);
    double peakDb = piece.peakDb;
    for (int attempt = 0; attempt < 6; ++attempt) {
        // EncodeOgg appends, so the last attempt's stream has to go first.
        out.clear();
        if (!EncodeOgg(Normalise(piece.mix, peakDb), piece.quality, out, error)) return false;
        std::vector<int16_t> back;
        int rate = 0, channels = 0;
        if (!DecodeOgg(out, back, rate, channels, error)) return false;
        const double peak = PeakOf(back);
        if (peak <= limit) return true;
        // Lowers the target by the overshoot and 0.1 dB more, as the next encoding will not scale
        // exactly with its input. A decoded peak of 0.95 is 0.55 dB too high, so a target of -1
        // becomes about -1.65. Decoded samples are clipped at full scale, so a larger overshoot
        // can take several rounds.
        peakDb += 20.0 * std::log10(limit / peak) - 0.1;
    }
    error = piece.name + ": the encoded peak stays above the limit";
    return false;
}

// A directory that cannot be opened gives an empty set, and --check then reports every sound as
// missing from it.
std::set<std::string> SoundsIn(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".wav" || ext == ".ogg") names.insert(e.path().filename().string());
    }
    return names;
}

// A failure to create the directory is not reported here but shows up when the first file cannot
// be opened. Files already in the directory under other names stay, and an error leaves the files
// before it written.
bool WriteAll(const Outputs& out, const std::string& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const auto& [name, bytes] : out) {
        if (!WriteFile(dir + "/" + name, bytes)) {
            error = "cannot write " + dir + "/" + name;
            return false;
        }
    }
    return true;
}

// Problems that make measuring pointless return at once. The checks after the printed summary only
// clear ok, so that one run reports everything wrong with the file.
int Verify(const std::string& path, double minS, double maxS, bool loop) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) return Fail(path + ": cannot read");
    std::vector<int16_t> s;
    int rate = 0, channels = 0;
    std::string error;
    const bool ogg = fs::path(path).extension() == ".ogg";
    if (!(ogg ? DecodeOgg(bytes, s, rate, channels, error)
              : DecodeWav(bytes, s, rate, channels, error)))
        return Fail(path + ": " + error);
    // Has to come before the measurements: the length is worked out with kRate, and the edge and
    // seam checks take neighbouring values for neighbouring moments of one channel.
    if (rate != kRate || channels != 1) {
        return Fail(path + ": " + std::to_string(channels) + " channel(s) at " +
                    std::to_string(rate) + " Hz, not mono at " + std::to_string(kRate));
    }
    if (s.size() < 2) return Fail(path + ": no samples");
    const double seconds = double(s.size()) / kRate;
    const double peak = PeakOf(s);
    // The floor keeps log10 away from zero: a silent file comes out at -180 dBFS and fails as too
    // quiet.
    const double peakDb = 20.0 * std::log10(std::max(peak, 1e-9));
    std::printf("%s: %.3f s, peak %.2f dBFS, first %d, last %d\n", path.c_str(), seconds, peakDb,
                s.front(), s.back());
    bool ok = true;
    if (seconds < minS || seconds > maxS) {
        std::fprintf(stderr, "sfxgen: %s lasts %.3f s, outside %.3f .. %.3f\n", path.c_str(),
                     seconds, minS, maxS);
        ok = false;
    }
    if (peakDb > kPeakDb) {
        std::fprintf(stderr, "sfxgen: %s peaks at %.2f dBFS, above %.1f\n", path.c_str(), peakDb,
                     kPeakDb);
        ok = false;
    }
    // Summed as double, since a long file's samples could overflow an int. The limit is a mean of
    // about 655 in 16-bit steps.
    double sum = 0;
    for (int16_t v : s) sum += v;
    const double offset = sum / double(s.size()) / 32768.0;
    if (std::fabs(offset) > kOffset) {
        std::fprintf(stderr, "sfxgen: %s sits %.3f of full scale off zero: it thumps\n",
                     path.c_str(), offset);
        ok = false;
    }
    if (peakDb < kQuietest) {
        std::fprintf(stderr, "sfxgen: %s peaks at only %.2f dBFS\n", path.c_str(), peakDb);
        ok = false;
    }
    if (loop) {
        // Across the seam the wave moves no more than it does anywhere inside the loop.
        int steepest = 0;
        // Samples 0, 300, 100, -50 have steps of 300, 200 and 150 inside and 50 across the seam,
        // so they pass. The differences are taken as int because they can reach 65535.
        for (size_t i = 1; i < s.size(); ++i)
            steepest = std::max(steepest, std::abs(int(s[i]) - int(s[i - 1])));
        const int seam = std::abs(int(s.front()) - int(s.back()));
        std::printf("%s: seam step %d, steepest inside %d\n", path.c_str(), seam, steepest);
        if (seam > steepest) {
            std::fprintf(stderr, "sfxgen: %s jumps by %d across its loop's seam\n", path.c_str(),
                         seam);
            ok = false;
        }
    } else {
        // 0.01 of 32768, cut to 327: a first or last sample of 327 passes and 328 fails.
        const int edge = int(kEdge * 32768);
        if (std::abs(int(s.front())) > edge || std::abs(int(s.back())) > edge) {
            std::fprintf(stderr, "sfxgen: %s starts or ends away from zero: it clicks\n",
                         path.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

} // namespace

bool GenerateAll(const std::string& soundDir, Outputs& out, std::string& error) {
    // Sorted by path, so the sources are read in the same order, and the same bad one is reported
    // first, whatever order the directory lists them in.
    std::set<std::string> sources;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(soundDir, ec))
        if (e.path().extension() == ".txt") sources.insert(e.path().string());
    // ec is set when the directory cannot be opened; a directory without .txt files is refused as
    // well, instead of producing music alone.
    if (ec || sources.empty()) {
        error = soundDir + ": no sound sources";
        return false;
    }
    for (const std::string& path : sources) {
        Sound sound;
        if (!ReadSound(path, sound, error)) return false;
        out[sound.name + ".wav"] = EncodeWav(RenderSound(sound));
    }
    std::vector<Piece> pieces;
    if (!ReadScore(soundDir + "/" + kScore, pieces, error)) return false;
    for (const Piece& p : pieces) {
        std::vector<uint8_t> bytes;
        if (!EncodePiece(p, bytes, error)) return false;
        // Effects end in .wav and pieces in .ogg, so an effect and a piece may share a name.
        out[p.name + ".ogg"] = std::move(bytes);
    }
    return true;
}

} // namespace sfx

int main(int argc, char** argv) {
    using namespace sfx;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string soundDir = SFXGEN_SOUND_DIR;
    // Only recognised in front. Once it is cut off, the modes below find their arguments at the
    // same places with or without it.
    if (args.size() >= 2 && args[0] == "--sound") {
        soundDir = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if ((args.size() == 4 || args.size() == 5) && args[0] == "--verify") {
        char* end1 = nullptr;
        char* end2 = nullptr;
        const double minS = std::strtod(args[2].c_str(), &end1);
        const double maxS = std::strtod(args[3].c_str(), &end2);
        // strtod has to stop at the string's end, so "1.5s" is refused instead of being read as
        // 1.5.
        if (*end1 || *end2 || (args.size() == 5 && args[4] != "loop"))
            return Fail("usage: sfxgen --verify FILE MIN MAX [loop]");
        return Verify(args[1], minS, maxS, args.size() == 5);
    }
    // A leading '-' is refused, so that a mistyped option does not become an output directory.
    const bool write = args.size() == 1 && !args[0].empty() && args[0][0] != '-';
    const bool check = args.size() == 3 && args[0] == "--check";
    if (!write && !check) {
        std::fprintf(stderr, "usage: sfxgen [--sound DIR] OUTDIR | --check SFX TMP | --verify "
                             "FILE MIN MAX [loop]\n");
        return 2;
    }
    Outputs out;
    std::string error;
    // Everything is made in memory before the first file is written, so a bad source leaves the
    // output directory untouched.
    if (!GenerateAll(soundDir, out, error)) return Fail(error);
    if (write) {
        if (!WriteAll(out, args[0], error)) return Fail(error);
        std::printf("sfxgen: wrote %zu files to %s\n", out.size(), args[0].c_str());
        return 0;
    }
    // Round-trip through files, so the check covers writing as well as rendering.
    if (!WriteAll(out, args[2], error)) return Fail(error);
    // Needed for both directions: sounds the sources make that SFX lacks, and files in SFX that no
    // source makes any more. Each is counted and listed before the run fails.
    const std::set<std::string> committed = SoundsIn(args[1]);
    int bad = 0;
    for (const auto& [name, bytes] : out) {
        std::vector<uint8_t> a, b;
        if (!committed.count(name)) {
            std::fprintf(stderr, "sfxgen: %s is missing from %s\n", name.c_str(), args[1].c_str());
            ++bad;
        } else if (!ReadFile(args[1] + "/" + name, a) || !ReadFile(args[2] + "/" + name, b) ||
                   a != b) {
            std::fprintf(stderr, "sfxgen: %s differs from what its source makes\n", name.c_str());
            ++bad;
        }
    }
    for (const std::string& name : committed)
        if (!out.count(name)) {
            std::fprintf(stderr, "sfxgen: %s/%s comes from no source\n", args[1].c_str(),
                         name.c_str());
            ++bad;
        }
    if (bad) return Fail("run the regenerate-sfx target and commit sfx/");
    std::printf("sfxgen: %zu files match the sources\n", out.size());
    return 0;
}
