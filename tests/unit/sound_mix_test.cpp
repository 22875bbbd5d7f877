// The mixing policy as tables: flood control per sound, voice groups, the
// placement between the speakers, the headroom of a crowd, the held loops and
// the mute; and the checks every file of sfx/ passes before it is decoded.
#include "sound_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "sound_file.h"

namespace {

namespace snd = platform::sound;
using platform::Sound;

// Drives the mixing policy with made-up times and lengths in milliseconds, then feeds hand-built
// and committed files to the checks made before decoding. A test owns its Mixer, which hands out
// voices, remembers when sounds started and tracks the two held loops, so nothing carries over
// between tests there. The mute is set by free functions and is shared by all mixers, so tests
// that depend on it hold a MuteOff, which clears it on entry and again on exit, even when an
// ASSERT returns early.
struct MuteOff {
    MuteOff() { snd::SetMuted(false); }
    ~MuteOff() { snd::SetMuted(false); }
};

TEST(SoundMix, FloodControlPerSound) {
    // Tries run in order on one mixer, so each depends on those before it. The gap counts from the
    // last start, not the last try: a melee blow at 233 is dropped, yet the one at 250 starts,
    // only 17 ms later. In the wrap case the two times are 21 ms apart, though the second is a
    // negative number.
    struct Try {
        Sound sound;
        int32_t at; // ms
        bool starts;
    };
    struct Case {
        const char* name;
        std::vector<Try> tries;
    } cases[] = {
        {"a second blast within the gap is dropped",
         {{Sound::Blast, 0, true}, {Sound::Blast, 99, false}, {Sound::Blast, 100, true}}},
        {"the gap is per sound",
         {{Sound::Blast, 0, true}, {Sound::Ice, 1, true}, {Sound::Stain, 2, true}}},
        {"melee blows said every frame sound on their beat",
         {{Sound::Melee, 0, true},
          {Sound::Melee, 16, false},
          {Sound::Melee, 233, false},
          {Sound::Melee, 250, true}}},
        {"the gap holds across the clock's wrap",
         {{Sound::Ice, INT32_MAX - 10, true}, {Sound::Ice, INT32_MIN + 10, false}}},
    };
    MuteOff mute;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snd::Mixer m;
        for (const Try& t : c.tries)
            EXPECT_EQ(m.Play(t.sound, 400, t.at, 1000).has_value(), t.starts) << t.at;
    }
}

TEST(SoundMix, CopiesBeyondTheLimitCutTheOldest) {
    MuteOff mute;
    snd::Mixer m;
    // Taken from the table, so the test follows a change of the limit. Two more copies than that
    // are started, 100 ms apart and 10000 ms long, so the early ones are still playing when the
    // limit is reached.
    const int copies = snd::Info(Sound::DieDaemon).maxCopies;
    std::vector<int> voices;
    for (int i = 0; i < copies + 2; i++) {
        auto s = m.Play(Sound::DieDaemon, 400, i * 100, 10000);
        ASSERT_TRUE(s);
        voices.push_back(s->voice);
    }
    // The first copies take voices of their own; then each cuts the oldest.
    EXPECT_EQ(std::set<int>(voices.begin(), voices.begin() + copies).size(),
              static_cast<size_t>(copies));
    // The oldest is cut first, and a cut copy's place passes to the new one: the first extra copy
    // gets the voice of copy 0, and the next that of copy 1, by then the oldest.
    EXPECT_EQ(voices[copies], voices[0]);
    EXPECT_EQ(voices[copies + 1], voices[1]);
    // A copy that has ended frees its voice instead.
    auto late = m.Play(Sound::DieDaemon, 400, 100000, 500);
    ASSERT_TRUE(late);
}

TEST(SoundMix, ACrowdOfDeathsNeverTakesASpellsVoice) {
    MuteOff mute;
    snd::Mixer m;
    auto spell = m.Play(Sound::Blast, 400, 0, 5000);
    ASSERT_TRUE(spell);
    const Sound deaths[] = {Sound::DieZombie, Sound::DieTroll, Sound::DieDaemon,
                            Sound::DieSkeleton};
    // Each death lasts 5000 ms and the loop ends before 2000, so no voice comes free by itself:
    // once the group is full, a new death has to cut another death.
    for (int t = 1; t < 2000; t += 10)
        for (Sound d : deaths) {
            auto s = m.Play(d, 400, t, 5000);
            if (!s) continue;
            const auto& g = snd::Info(snd::Group::Deaths);
            EXPECT_GE(s->voice, g.firstVoice);
            EXPECT_LT(s->voice, g.firstVoice + g.voices);
        }
    // Both checks are needed: a voice taken over by a death would still be busy, only with another
    // sound.
    EXPECT_TRUE(m.Busy(spell->voice, 2000));
    EXPECT_EQ(m.VoiceSound(spell->voice), Sound::Blast);
    // A full group cuts its own oldest voice for a new sound.
    auto wave = m.Play(Sound::Wave, 400, 2000, 5000);
    auto start = m.Play(Sound::Start, 400, 2001, 5000);
    auto last = m.Play(Sound::WaveLast, 400, 2002, 5000);
    ASSERT_TRUE(wave && start && last);
    // This holds while the three sounds share a group of two voices: the first two fill it, and
    // the third cuts the older, which is the wave.
    EXPECT_EQ(last->voice, wave->voice);
}

TEST(SoundMix, EverySoundHasAGroupAndAFile) {
    std::set<std::string> files;
    for (int i = 0; i < platform::kSoundCount; i++) {
        const snd::SoundInfo& info = snd::Info(static_cast<Sound>(i));
        // The insert reports false for a name already in the set, so two sounds sharing one file
        // fail here.
        EXPECT_TRUE(files.insert(info.file).second) << info.file;
        EXPECT_GE(info.maxCopies, 1);
        EXPECT_GT(info.gain, 0);
        EXPECT_LE(info.gain, 1);
    }
    int voices = 0;
    for (int g = 0; g < snd::kGroupCount; g++) {
        const auto& info = snd::Info(static_cast<snd::Group>(g));
        // Groups must lie end to end from voice 0 in the order of the enum. Each starts where the
        // running sum of the earlier ones ends, so ranges can neither overlap nor leave a hole,
        // and the sum must come out at exactly the number of effect voices.
        EXPECT_EQ(info.firstVoice, voices);
        voices += info.voices;
    }
    EXPECT_EQ(voices, snd::kEffectVoices);
}

TEST(SoundMix, PlacementLeftToRightNeverFullyInOneSpeaker) {
    // 400 is the middle. Places far outside, such as -5000, must still keep the limits checked
    // below, and a NaN position counts as the middle.
    struct Case {
        float x;
        bool leftLouder, rightLouder;
    } cases[] = {{0, true, false},    {200, true, false}, {400, false, false},
                 {600, false, true},  {800, false, true}, {-5000, true, false},
                 {5000, false, true}, {NAN, false, false}};
    for (const Case& c : cases) {
        const snd::Pan p = snd::PanFor(c.x);
        SCOPED_TRACE(c.x);
        // The margin lets rounding pass: at the middle neither side may count as louder, so both
        // comparisons have to come out false.
        EXPECT_EQ(p.left > p.right + 1e-4f, c.leftLouder);
        EXPECT_EQ(p.right > p.left + 1e-4f, c.rightLouder);
        EXPECT_GE(std::min(p.left, p.right), 0.15f);               // the far speaker still hears it
        // The squares of the two gains add up to 1, so the power stays the same; in the middle
        // each side gets about 0.707, not 0.5.
        EXPECT_NEAR(p.left * p.left + p.right * p.right, 1, 1e-4); // as loud wherever it is
    }
    EXPECT_GT(snd::PanFor(100).left, snd::PanFor(300).left);
}

TEST(SoundMix, ThirtyBlastsOrAnyCrowdStayBelowFullScale) {
    MuteOff mute;
    snd::Mixer m;
    m.SetMusic(platform::Music::Play);
    m.Fire(true, 0, 0);
    m.Hum(true, 1, 0);
    // Every sound as often as it will start, from the far left where one side
    // takes the most, for two seconds.
    for (int32_t t = 0; t < 2000; t++) {
        // Flood control drops most of these: with a gap of 100 ms for a blast, one of the thirty
        // can start at time 0 and the next at 100.
        for (int i = 0; i < 30; i++) m.Play(Sound::Blast, 0, t, 3000);
        for (int i = 0; i < platform::kSoundCount; i++) m.Play(static_cast<Sound>(i), 0, t, 3000);
        // Said again every millisecond, because both loops lapse when nobody renews them and would
        // then be missing from the sum.
        m.Fire(true, 0, t);
        m.Hum(true, 1, t);
        // The worst case: every voice at its peak (-1 dBFS, and a tenth over it
        // after resampling) at the same instant.
        const float h = m.Headroom(t);
        // Only the left side is summed: with the effects and the fire at x = 0, it carries the
        // most.
        float left = 0;
        for (int v = 0; v < snd::kEffectVoices; v++) {
            if (!m.Busy(v, t)) continue;
            left += snd::Info(m.VoiceSound(v)).gain * snd::PanFor(0).left;
        }
        // The hum counts as centred, at just over the square root of one half, and the music with
        // its whole gain. In the check below, 0.891 is -1 dBFS as a factor; times 1.1 it gives
        // about 0.98, so the summed gains after headroom may reach about 1.02.
        left += snd::kFireGain * snd::PanFor(0).left + snd::kHumGain * 0.7072f + snd::kMusicGain;
        ASSERT_LE(left * h * 0.891f * 1.1f, 1.0f) << t;
    }
    // One sound alone is heard as it is.
    snd::Mixer quiet;
    quiet.Play(Sound::Ice, 400, 0, 500);
    EXPECT_EQ(quiet.Headroom(0), 1.0f);
    // Long after the sound has ended the factor is still 1, so silence does not turn the mix down.
    EXPECT_EQ(quiet.Headroom(10000), 1.0f);
}

TEST(SoundMix, TheLoopsHoldThroughAGapAndLapseWhenNobodySaysOn) {
    struct Step {
        int32_t at;
        int what; // 0 fire on, 1 fire off, 2 hum on, 3 hum off, 4 tick
        snd::LoopChange fire, hum;
    };
    using L = snd::LoopChange;
    // The fire outlives an "off" for a while: last said on at 50, it ignores gaps in between and
    // stops at 171, 121 ms later, while 100 ms of silence is still bridged. The hum has no such
    // grace on "off", stopping at 17 right after an "on" at 16, but it too lapses if nobody speaks
    // of it. An "off" after the lapse reports no second stop.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the crackle starts once and outlasts frames without a missile",
         {{0, 0, L::Start, L::None},
          {16, 0, L::None, L::None},
          {33, 1, L::None, L::None},
          {50, 0, L::None, L::None},
          {171, 1, L::Stop, L::None}}},
        {"a stream nobody speaks of ends by itself",
         {{0, 0, L::Start, L::None}, {100, 4, L::None, L::None}, {121, 4, L::Stop, L::None}}},
        {"the hum ends at once when the button is let go",
         {{0, 2, L::None, L::Start}, {16, 2, L::None, L::None}, {17, 3, L::None, L::Stop}}},
        {"and lapses when the wizard is gone",
         {{0, 2, L::None, L::Start}, {101, 4, L::None, L::Stop}, {200, 3, L::None, L::None}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snd::Mixer m;
        for (const Step& s : c.steps) {
            // Fire and Hum each fill in only their own loop's change; the other keeps its default,
            // which the steps expect to be None. Tick reports on both.
            snd::LoopChanges got;
            switch (s.what) {
            case 0:
            case 1:
                got.fire = m.Fire(s.what == 0, 100, s.at);
                break;
            case 2:
            case 3:
                got.hum = m.Hum(s.what == 2, 0.5f, s.at);
                break;
            default:
                got = m.Tick(s.at);
            }
            EXPECT_EQ(got.fire, s.fire) << s.at;
            EXPECT_EQ(got.hum, s.hum) << s.at;
        }
    }
}

TEST(SoundMix, TheHumRisesWithTheMana) {
    EXPECT_LT(snd::HumRate(0), snd::HumRate(0.5f));
    EXPECT_LT(snd::HumRate(0.5f), snd::HumRate(1));
    // Mana outside 0 to 1 is held to the nearer end, and NaN counts as 0, so the rate is always a
    // usable number.
    EXPECT_EQ(snd::HumRate(-3), snd::HumRate(0));
    EXPECT_EQ(snd::HumRate(7), snd::HumRate(1));
    EXPECT_EQ(snd::HumRate(NAN), snd::HumRate(0));
}

TEST(SoundMix, MutedNothingStartsAndTheLoopsKeepTheirState) {
    MuteOff mute;
    snd::Mixer m;
    EXPECT_FALSE(snd::IsMuted());
    EXPECT_TRUE(snd::ToggleMute());
    EXPECT_TRUE(snd::IsMuted());
    EXPECT_FALSE(m.Play(Sound::Ice, 400, 0, 100));
    // Unlike a one-shot sound, the hum is tracked while muted, so the mixer knows it is on.
    m.Hum(true, 0.2f, 0);
    EXPECT_TRUE(m.HumOn()); // heard again as soon as the mute is off
    EXPECT_FALSE(snd::ToggleMute());
    EXPECT_TRUE(m.Play(Sound::Ice, 400, 1, 100)); // a sound dropped while muted left no gap
    // Set twice to show that it sets the state and does not flip it. The test ends muted, which
    // the guard then undoes.
    snd::SetMuted(true);
    snd::SetMuted(true);
    EXPECT_TRUE(snd::IsMuted());
}

// ---- The files' checks ------------------------------------------------------

std::vector<uint8_t> Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                         uint32_t dataBytes, size_t actualBytes = SIZE_MAX) {
    // WAV numbers are little-endian, so both helpers write the low byte first, whatever the
    // machine's own order.
    std::vector<uint8_t> w;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        w.push_back(static_cast<uint8_t>(v));
        w.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag4 = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    tag4("RIFF");
    // The overall RIFF size stays 0, also in the files expected to pass, so acceptance must not
    // depend on that field.
    put32(0);
    tag4("WAVE");
    tag4("LIST"); // a chunk of no interest first, odd length padded
    // Declares 3 bytes but writes 4, since chunks are padded to an even length. A reader that
    // steps on by 3 lands on the pad byte and misses the format chunk.
    put32(3);
    tag4("abcd");
    tag4("fmt ");
    put32(16);
    put16(tag);
    put16(channels);
    put32(rate);
    // Whole bytes per sample: 12 bits count as 1 byte and 4 bits as 0, so for such formats the
    // block size and byte rate are not meaningful.
    const uint16_t block = static_cast<uint16_t>(channels * (bits / 8));
    put32(rate * block);
    put16(block);
    put16(bits);
    tag4("data");
    put32(dataBytes);
    // The declared length and the bytes present can differ: the hour-long case declares 158760000
    // bytes but holds 10, so it is refused on its header without building a huge buffer. By
    // default all the declared bytes are there, as zeros.
    w.resize(w.size() + std::min<size_t>(dataBytes, actualBytes));
    return w;
}

TEST(SoundFiles, WavHeadersJudgedBeforeDecoding) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        const char* why; // part of the reason
    } cases[] = {
        {"mono 16-bit at 22050", Wav(1, 1, 22050, 16, 44100), true, ""},
        {"stereo float at 48000", Wav(3, 2, 48000, 32, 48000 * 8), true, ""},
        {"a short last chunk", Wav(1, 1, 22050, 16, 44100, 100), true, ""},
        {"an hour declared", Wav(1, 1, 22050, 16, 22050 * 2 * 3600, 10), false, "limit"},
        {"ADPCM", Wav(2, 1, 22050, 4, 1000), false, "sample format"},
        {"three channels", Wav(1, 3, 22050, 16, 600), false, "channels"},
        {"a rate of 1 Hz", Wav(1, 1, 1, 16, 2), false, "rate"},
        {"12-bit samples", Wav(1, 1, 22050, 12, 100), false, "bit"},
        {"no header", std::vector<uint8_t>(100, 0), false, "not a WAV"},
        {"empty", {}, false, "not a WAV"},
        {"a header only", Wav(1, 1, 22050, 16, 0), true, ""},
    };
    // Tied to the row's place in the table, so new rows belong after it. The chunks before the
    // data take 12 + 12 + 24 = 48 bytes, so 52 keeps the name "data" but loses its length. The
    // row's expected result changes with it.
    cases[10].bytes.resize(52); // cut inside the data chunk's header
    cases[10].ok = false;
    cases[10].why = "no sound data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snd::WavFormat f;
        std::string error;
        EXPECT_EQ(snd::CheckWav(c.bytes.data(), c.bytes.size(), f, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
    snd::WavFormat f;
    std::string error;
    auto one = Wav(1, 1, 22050, 16, 44100);
    ASSERT_TRUE(snd::CheckWav(one.data(), one.size(), f, error));
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.rate, 22050);
    // 44100 bytes at 22050 frames of 2 bytes each make one second.
    EXPECT_NEAR(f.seconds, 1.0, 1e-9);
}

TEST(SoundFiles, OnlyOggVorbisIsTakenForMusic) {
    // An Ogg page has 27 fixed bytes, the last of them the number of segments, then one table byte
    // per segment. With one segment the packet begins at byte 28, which is where the codec's name
    // is looked for.
    std::vector<uint8_t> page(27 + 1 + 30, 0);
    std::memcpy(page.data(), "OggS", 4);
    page[26] = 1;
    const uint8_t id[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    std::memcpy(page.data() + 28, id, sizeof id);
    std::string error;
    EXPECT_TRUE(snd::CheckOgg(page.data(), page.size(), error)) << error;
    auto opus = page;
    // Seven characters are enough to cover the whole Vorbis mark, so what remains is a valid
    // container with another codec's name in it.
    std::memcpy(opus.data() + 28, "OpusHead", 7);
    EXPECT_FALSE(snd::CheckOgg(opus.data(), opus.size(), error));
    // 20 bytes end inside the fixed header, so the length must be checked before the segment count
    // is read.
    EXPECT_FALSE(snd::CheckOgg(page.data(), 20, error));
    // The spaces make this longer than a page header, so it has to be refused for its contents and
    // not for being short.
    const char midi[] = "MThd\0\0\0\6\0\1\0\1\0\x60                     ";
    EXPECT_FALSE(snd::CheckOgg(reinterpret_cast<const uint8_t*>(midi), sizeof midi, error));
}

TEST(SoundFiles, EveryCommittedSoundPassesTheLoadersChecks) {
    // The two loops are not in the Sound enum, so the loop over it would miss their files.
    std::vector<std::string> effects = {snd::kFireFile, snd::kHumFile};
    for (int i = 0; i < platform::kSoundCount; i++)
        effects.push_back(snd::Info(static_cast<Sound>(i)).file);
    const std::filesystem::path dir = VK_SFX_DIR;
    for (const std::string& f : effects) {
        std::vector<uint8_t> bytes;
        std::string error;
        snd::WavFormat format;
        // An ASSERT, because the check after it has nothing to judge if the read failed.
        ASSERT_TRUE(snd::ReadSoundFile(dir / f, snd::kMaxEffectFileBytes, bytes, error))
            << f << ": " << error;
        EXPECT_TRUE(snd::CheckWav(bytes.data(), bytes.size(), format, error)) << f << ": " << error;
    }
    for (platform::Music m : {platform::Music::Title, platform::Music::Play}) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(
            snd::ReadSoundFile(dir / snd::MusicFile(m), snd::kMaxMusicFileBytes, bytes, error))
            << error;
        EXPECT_TRUE(snd::CheckOgg(bytes.data(), bytes.size(), error)) << error;
    }
}

TEST(SoundFiles, ReadingIsCappedAndRefusesWhatIsNotAFile) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "vk_sound_read";
    // The name is fixed, so files left by an aborted run are cleared first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "a_dir");
    { std::ofstream(dir / "small.wav", std::ios::binary) << std::string(100, 'x'); }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(snd::ReadSoundFile(dir / "small.wav", 100, bytes, error)) << error;
    EXPECT_EQ(bytes.size(), 100u);
    // The limit is inclusive: 100 bytes pass at 100 and are refused at 99.
    EXPECT_FALSE(snd::ReadSoundFile(dir / "small.wav", 99, bytes, error));
    EXPECT_NE(error.find("larger than the limit"), std::string::npos) << error;
    EXPECT_FALSE(snd::ReadSoundFile(dir / "a_dir", 100, bytes, error));
    EXPECT_NE(error.find("directory"), std::string::npos) << error;
    EXPECT_FALSE(snd::ReadSoundFile(dir / "missing.wav", 100, bytes, error));
    std::filesystem::remove_all(dir);
}

} // namespace
