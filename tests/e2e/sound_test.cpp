// The game heard as a player hears it: SDL's disk driver writes what the game
// mixes to a file, which the tests read back. The sounds are the tests' own,
// a plain tone where a test listens and silence elsewhere, so what is heard
// can only be the sound the test made; no device and no sfx/ are played too.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kRightButton = 3; // X numbering
constexpr int kDeviceRate = 44100;   // Hz, what the game opens
constexpr int kFrameBytes = 4;       // 16-bit stereo
constexpr double kFileRate = 22050;  // Hz, the tests' own files
constexpr int kFullScale = 32767;

const char* const kAllFiles[] = {
    "ice.wav",   "blast.wav",      "stain.wav",     "heal.wav",       "summon.wav",
    "risen.wav", "fire.wav",       "fizzle.wav",    "hit_ice.wav",    "hit_fire.wav",
    "melee.wav", "die_zombie.wav", "die_troll.wav", "die_daemon.wav", "die_skeleton.wav",
    "hurt.wav",  "die_wizard.wav", "wave.wav",      "wave_last.wav",  "start.wav",
    "hum.wav",
};

// A mono 16-bit WAV of `seconds`: a square wave at `peak` of full scale from
// the first sample on (0: silence).
void WriteWav(const fs::path& file, double seconds, double peak, double hz = 441) {
    const auto frames = static_cast<uint32_t>(seconds * kFileRate);
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; i++) {
        const bool high = std::fmod(i * hz / kFileRate, 1.0) < 0.5;
        samples[i] = static_cast<int16_t>((high ? 1 : -1) * peak * kFullScale);
    }
    std::ofstream out(file, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    put32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(static_cast<uint32_t>(kFileRate));
    put32(static_cast<uint32_t>(kFileRate * 2));
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(frames * 2);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
}

// What the disk driver wrote, as stereo frames.
struct Recording {
    std::vector<int16_t> samples; // left, right, left...
    size_t Frames() const { return samples.size() / 2; }
    int16_t Left(size_t f) const { return samples[2 * f]; }
    int16_t Right(size_t f) const { return samples[2 * f + 1]; }
    // The first frame at or after `from` that is not silent, or Frames().
    size_t FirstSound(size_t from) const {
        for (size_t f = from; f < Frames(); f++)
            if (Left(f) != 0 || Right(f) != 0) return f;
        return Frames();
    }
    double Rms(size_t from, size_t to, bool left) const {
        double sum = 0;
        size_t n = 0;
        for (size_t f = from; f < std::min(to, Frames()); f++, n++) {
            const double v = left ? Left(f) : Right(f);
            sum += v * v;
        }
        return n ? std::sqrt(sum / n) : 0;
    }
};

Recording Read(const fs::path& file) {
    Recording r;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    r.samples.resize(bytes.size() / 2);
    std::memcpy(r.samples.data(), bytes.data(), r.samples.size() * 2);
    return r;
}

// Stereo frames written so far.
size_t FramesWritten(const fs::path& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) / kFrameBytes : 0;
}

double Ms(size_t frames) { return frames * 1000.0 / kDeviceRate; }

class Sound : public testing::Test {
protected:
    void SetUp() override {
        const fs::path exe = GamePath();
        char tmpl[] = "/tmp/vk-e2e-sound-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
        exe_ = dir_ / exe.filename();
        fs::copy_file(exe, exe_);
        fs::copy(exe.parent_path() / "gfx", dir_ / "gfx", fs::copy_options::recursive);
        fs::create_directories(dir_ / "sfx");
        for (const char* f : kAllFiles) WriteWav(dir_ / "sfx" / f, 0.1, 0);
        out_ = dir_ / "heard.raw";
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    ChildOptions Disk() const {
        ChildOptions o;
        o.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", out_.c_str()}};
        return o;
    }
    // Right button held until the mana buys `cost`, at one mana a frame.
    static void Gather(Session& s, int cost) {
        s.PointAt(600, 300);
        s.Button(kRightButton, true);
        Hold(cost / 60.0 + 0.2);
    }

    fs::path dir_, exe_, out_;
};

TEST_F(Sound, ASpellIsHeardWithin50msOfItsKey) {
    WriteWav(dir_ / "sfx" / "ice.wav", 0.2, 0.5);
    Session s(exe_.string(), Disk());
    ASSERT_TRUE(s.WaitForWindow());
    ASSERT_TRUE(s.StartMatch());
    std::vector<double> delays;
    for (int i = 0; i < 3; i++) {
        Gather(s, 40);
        const size_t before = FramesWritten(out_);
        s.Tap("1");
        Hold(0.4);
        s.Button(kRightButton, false);
        const Recording r = Read(out_);
        const size_t heard = r.FirstSound(before);
        ASSERT_LT(heard, r.Frames()) << "no sound after the key; " << s.Report();
        delays.push_back(Ms(heard - before));
        Hold(0.3); // the tone ends before the next one
    }
    std::sort(delays.begin(), delays.end());
    std::printf("key to sound in the disk recording: %.1f %.1f %.1f ms\n", delays[0], delays[1],
                delays[2]);
    EXPECT_LE(delays[1], 50) << "the median of three casts";
    ASSERT_TRUE(s.QuitWithEscape());
}

TEST_F(Sound, ASoundLeftOfTheWizardsStartIsLouderOnTheLeft) {
    WriteWav(dir_ / "sfx" / "ice.wav", 0.2, 0.5);
    Session s(exe_.string(), Disk());
    ASSERT_TRUE(s.WaitForWindow());
    ASSERT_TRUE(s.StartMatch());
    s.Key("a", true);
    Hold(3); // at a pixel a frame, well left of the middle
    s.Key("a", false);
    const auto wizard = WizardAtRest(s, HealthBar{220, 300, 28}, 120);
    ASSERT_TRUE(wizard && wizard->x < 300) << "the wizard did not walk left; " << s.Report();
    Gather(s, 40 + 40); // the mana fell below 0 while he walked
    const size_t before = FramesWritten(out_);
    s.Tap("1");
    Hold(0.5);
    s.Button(kRightButton, false);
    const Recording r = Read(out_);
    const size_t heard = r.FirstSound(before);
    ASSERT_LT(heard, r.Frames()) << s.Report();
    const size_t tone = static_cast<size_t>(0.15 * kDeviceRate);
    const double left = r.Rms(heard, heard + tone, true), right = r.Rms(heard, heard + tone, false);
    std::printf("ice bolt at x=%d: left %.0f, right %.0f RMS\n", wizard->x, left, right);
    EXPECT_GT(left, 1.3 * right);
    EXPECT_GT(right, 0.1 * left) << "never fully in one speaker";
    ASSERT_TRUE(s.QuitWithEscape());
}

TEST_F(Sound, MuteSilencesEverythingEvenASpellCastMeanwhileAndComesBack) {
    WriteWav(dir_ / "sfx" / "ice.wav", 0.2, 0.5);
    WriteWav(dir_ / "sfx" / "hum.wav", 1.0, 0.3, 220);
    Session s(exe_.string(), Disk());
    ASSERT_TRUE(s.WaitForWindow());
    ASSERT_TRUE(s.StartMatch());
    s.PointerInside();
    s.Tap("m");
    Hold(0.1);
    const size_t muted = FramesWritten(out_);
    Gather(s, 40); // the hum, muted
    s.Tap("1");    // and the bolt
    Hold(0.4);
    const size_t mutedEnd = FramesWritten(out_);
    s.Tap("m");
    Hold(0.3); // the hum again, while the button is still held
    s.Button(kRightButton, false);
    Hold(0.1);
    const Recording r = Read(out_);
    EXPECT_GE(r.FirstSound(muted), mutedEnd) << "sound while muted";
    EXPECT_LT(r.FirstSound(mutedEnd), r.Frames()) << "no sound after M again; " << s.Report();
    ASSERT_TRUE(s.QuitWithEscape());
}

TEST_F(Sound, ThirtyBlastsAtOnceAndEveryOtherSoundDoNotClip) {
    // Every sound a loud square wave at -1 dBFS, the worst a file may be.
    for (const char* f : kAllFiles) WriteWav(dir_ / "sfx" / f, 1.0, 0.891);
    const fs::path crowd = dir_ / fs::path(VK_SOUND_CROWD_PATH).filename();
    fs::copy_file(VK_SOUND_CROWD_PATH, crowd);
    Child game(crowd.string(), Disk());
    const auto status = game.WaitExit(60);
    ASSERT_TRUE(status) << game.Stderr();
    ASSERT_EQ(*status, 0) << game.Stderr();
    const Recording r = Read(out_);
    ASSERT_GT(Ms(r.Frames()), 1000) << game.Stderr();
    int peak = 0;
    size_t clipped = 0;
    for (int16_t v : r.samples) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
        clipped += v >= kFullScale || v <= -kFullScale;
    }
    std::printf("a crowd of sounds: peak %.1f%% of full scale\n", 100.0 * peak / kFullScale);
    EXPECT_EQ(clipped, 0u);
    EXPECT_GT(peak, kFullScale / 4) << "the crowd was hardly heard";
}

TEST_F(Sound, WithoutADeviceOrWithoutSfxTheGamePlaysAndSaysWhy) {
    struct Case {
        const char* name;
        const char* driver;
        bool sfx;
        const char* says;
    } cases[] = {
        {"a driver that fails", "no-such-driver", true, "sound: cannot start SDL's audio"},
        {"no sfx/", "dummy", false, "sound: no sfx folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.sfx) fs::remove_all(dir_ / "sfx");
        ChildOptions o;
        o.env = {{"SDL_AUDIODRIVER", c.driver}};
        Session s(exe_.string(), o);
        ASSERT_TRUE(s.WaitForWindow());
        ASSERT_TRUE(s.StartMatch());
        Gather(s, 40);
        s.Tap("1");
        Hold(0.2);
        s.Button(kRightButton, false);
        ASSERT_TRUE(s.QuitWithEscape());
        const std::string err = s.Game().Stderr();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // One line, whatever was played meanwhile.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(Sound, EachMissingOrBrokenFileIsNamedOnceAndTheRestIsHeard) {
    WriteWav(dir_ / "sfx" / "ice.wav", 0.2, 0.5);
    fs::remove(dir_ / "sfx" / "blast.wav");
    std::ofstream(dir_ / "sfx" / "heal.wav") << "not a sound at all";
    Session s(exe_.string(), Disk());
    ASSERT_TRUE(s.WaitForWindow());
    ASSERT_TRUE(s.StartMatch());
    Gather(s, 40);
    const size_t before = FramesWritten(out_);
    s.Tap("1");
    Hold(0.3);
    s.Button(kRightButton, false);
    ASSERT_TRUE(s.QuitWithEscape());
    EXPECT_LT(Read(out_).FirstSound(before), Read(out_).Frames()) << "the bolt was not heard";
    const std::string err = s.Game().Stderr();
    for (const char* f : {"blast.wav", "heal.wav", "title.ogg", "music.ogg"}) {
        size_t n = 0;
        for (size_t at = err.find(f); at != std::string::npos; at = err.find(f, at + 1)) n++;
        EXPECT_EQ(n, 1u) << f << " in:\n" << err;
    }
    EXPECT_EQ(err.find("ice.wav"), std::string::npos) << err;
}

} // namespace
} // namespace e2e
