// The sound generator's own parts: the files it writes and the messages its sources get.
#include "sfx.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Builds the value from single bytes, lowest first, so the result does not depend on the host's
// byte order or on alignment: 22 56 00 00 in hex gives 0x5622, which is 22050. The casts come
// before the shifts so that a top byte of 128 or more does not shift into a signed int. There is
// no bounds check: the caller must know that at + 3 lies inside the vector.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

TEST(SfxWav, HeaderIsPlainPcmMonoAndRoundTrips) {
    const std::vector<int16_t> samples = {0, 1000, -32768, 32767, -1};
    const std::vector<uint8_t> b = sfx::EncodeWav(samples);
    // An assertion that stops the test, because the reads below index the header without checks.
    // Five samples make 44 + 10 = 54 bytes.
    ASSERT_EQ(b.size(), 44u + 2 * samples.size());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own eight-byte chunk header: 54 - 8 = 46.
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(b, 16), 16u); // the format chunk's size
    EXPECT_EQ(Le16(b, 20), 1u);  // PCM
    EXPECT_EQ(Le16(b, 22), 1u);  // mono
    EXPECT_EQ(Le32(b, 24), 22050u);
    EXPECT_EQ(Le32(b, 28), 44100u); // bytes per second
    EXPECT_EQ(Le16(b, 32), 2u);     // bytes per frame
    EXPECT_EQ(Le16(b, 34), 16u);    // bits
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(Le32(b, 40), 2 * samples.size());
    std::vector<int16_t> back;
    int rate = 0, channels = 0;
    std::string error;
    ASSERT_TRUE(sfx::DecodeWav(b, back, rate, channels, error)) << error;
    EXPECT_EQ(back, samples);
}

// The length, 22173, is odd, so it cannot be a whole number of Vorbis's power-of-two blocks; the
// count only comes back right if the end of the stream is trimmed to the sample.
TEST(SfxOgg, SameSamplesGiveSameBytesAndFullLength) {
    // A loop only plays seamlessly if the decoder gives back exactly the samples put in.
    std::vector<double> tone(22050 + 123);
    // Ramps of 50 samples that change sign each time, a period of 100: sample 25 is -0.25 and
    // sample 75 is 0.25.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = ((i / 50) % 2 ? 0.5 : -0.5) * (i % 50) / 50;
    const std::vector<int16_t> samples = sfx::Normalise(tone, -3);
    std::vector<uint8_t> a, b;
    std::string error;
    ASSERT_TRUE(sfx::EncodeOgg(samples, 0, a, error)) << error;
    // The same arguments again, so a difference could only come from the encoder itself, such as a
    // random stream serial number.
    ASSERT_TRUE(sfx::EncodeOgg(samples, 0, b, error)) << error;
    EXPECT_EQ(a, b);
    std::vector<int16_t> back;
    int rate = 0, channels = 0;
    ASSERT_TRUE(sfx::DecodeOgg(a, back, rate, channels, error)) << error;
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 1);
    // Only the count is compared, since Vorbis is lossy and the values may differ.
    EXPECT_EQ(back.size(), samples.size());
}

TEST(SfxNormalise, PeakAndStepStayWithinTheLimit) {
    const std::vector<double> x = {0, 0.25, -1.0, 0.999, 0.5};
    const std::vector<int16_t> s = sfx::Normalise(x, -1.0, 10);
    for (int16_t v : s) {
        // 32767 * 10^(-1/20) is about 29203.6.
        EXPECT_LE(std::abs(int(v)), 29204); // -1 dBFS
        // Keeping 10 of 16 bits clears the low six, so each value is a multiple of 2^6 = 64,
        // negative ones too.
        EXPECT_EQ(v % 64, 0);               // 10 bits kept
    }
    EXPECT_EQ(s[0], 0);
    // The input's peak, -1.0, must land within one step of the limit; the only multiple of 64 in
    // that range is 29184.
    EXPECT_GT(std::abs(int(s[2])), 29204 - 64);
}

TEST(SfxNotes, NamesToPitch) {
    struct Case {
        const char* name;
        double hz;
    };
    // Equal temperament from A4 = 440: C4 lies nine semitones lower, 440 * 2^(-9/12) = 261.626.
    const Case cases[] = {{"A4", 440.0},    {"C4", 261.626}, {"F#3", 184.997},
                          {"Bb2", 116.541}, {"A0", 27.5},    {"C8", 4186.01}};
    for (const Case& c : cases) {
        double hz = 0;
        ASSERT_TRUE(sfx::NoteFrequency(c.name, hz)) << c.name;
        EXPECT_NEAR(hz, c.hz, 0.01) << c.name;
    }
    // In turn: an unknown letter, no octave, a sharp without an octave, a two-digit octave, a
    // small letter, an unknown accidental and two accidentals.
    for (const char* bad : {"H4", "C", "C#", "C10", "c4", "Cx4", "C#b4"}) {
        double hz = 0;
        EXPECT_FALSE(sfx::NoteFrequency(bad, hz)) << bad;
    }
}

TEST(SfxSources, BadLinesNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"wave = sine\nfreq = abc\n", "ice.txt:2: freq wants a number, not \"abc\""},
        {"# a comment\n\nfrq = 3\n", "ice.txt:3: unknown key \"frq\""},
        {"wave = triangle\n", "ice.txt:1: wave is square, saw, sine or noise"},
        {"decay = -1\n", "ice.txt:1: decay = -1 is out of range"},
        {"voice\nfreq 440\n", "ice.txt:2: expected \"key = value\""},
        {"voices\n", "ice.txt:1: unknown line \"voices\""},
        {"unison = 2.5\n", "ice.txt:1: unison wants a whole number"},
        {"loop = 1\n", "ice.txt: no voice"},
    };
    for (const Case& c : cases) {
        sfx::Sound sound;
        std::string error;
        EXPECT_FALSE(sfx::ParseSound("ice.txt", c.text, sound, error)) << c.text;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: the message may go on after the expected text.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
}

TEST(SfxSources, CommentsAndSharpsAreTold) {
    sfx::Sound sound;
    std::string error;
    ASSERT_TRUE(
        sfx::ParseSound("x.txt", "freq = 220 # a comment\nvoice\nwave = saw\n", sound, error))
        << error;
    // The freq line before any "voice" line already makes the first voice, and "voice" then starts
    // the second.
    ASSERT_EQ(sound.voices.size(), 2u);
    EXPECT_EQ(sound.voices[0].freq, 220);
    EXPECT_EQ(sound.voices[1].wave, sfx::Wave::Saw);
}

TEST(SfxScore, BadLinesNameTheFileAndLine) {
    const std::string ins = "instrument i\nwave = sine\nend\n";
    struct Case {
        std::string text;
        const char* message;
    };
    // A track that does not fit its piece is reported at its "track" line, 6, rather than at its
    // notes: 3 beats do not go evenly into the 8 of two bars.
    const Case cases[] = {
        {ins + "piece p\nbars = 1\ntrack i\nC4:1 H4:1 |\n", "m.score:7: \"H4\" is no note"},
        {ins + "piece p\nbars = 1\ntrack i\nC4:1 D4 E4 | F4\n", "m.score:7: a bar line"},
        {ins + "piece p\nbars = 1\ntrack i\nC4:3 |\n", "m.score:7: a bar line at beat 3"},
        {ins + "piece p\nbars = 2\ntrack i\nC4:3\n", "m.score:6: the track's 3 beats"},
        {ins + "piece p\ntrack j\n", "m.score:5: no instrument j"},
        {ins + "track i\n", "m.score:4: a track outside a piece"},
        {ins + "piece p\nbars = 1\ntrack i\nC4:x\n", "m.score:7: \"C4:x\" has no length"},
        {"instrument i\nwave = sine\n", "m.score: an instrument has no \"end\""},
        {"instrument i\nfreq = -3\nend\n", "m.score:2: freq = -3 is out of range"},
    };
    for (const Case& c : cases) {
        std::vector<sfx::Piece> pieces;
        std::string error;
        EXPECT_FALSE(sfx::ParseScore("m.score", c.text, pieces, error)) << c.text;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
}

TEST(SfxScore, APieceLastsItsBarsAndRepeatsShortTracks) {
    const std::string text = "tempo = 120\ninstrument i\nwave = sine\nend\n"
                             "piece p\nbars = 2\ntrack i\nA4:1 r:1\n"; // 2 beats, 4 times
    std::vector<sfx::Piece> pieces;
    std::string error;
    ASSERT_TRUE(sfx::ParseScore("m.score", text, pieces, error)) << error;
    ASSERT_EQ(pieces.size(), 1u);
    // A beat lasts half a second, 11025 samples, so 8 beats make 88200.
    EXPECT_EQ(pieces[0].mix.size(), 4u * 22050u); // 8 beats at 120 per minute
    // A note sounds at the start of every round of the track: beats 0, 2, 4 and 6.
    for (int beat : {0, 2, 4, 6}) {
        double sum = 0;
        // Sums magnitudes, as the plain samples of a wave would cancel out. The window ends 5500
        // samples into the beat, so it stays clear of the rest that follows.
        for (size_t i = 0; i < 5000; ++i) sum += std::fabs(pieces[0].mix[beat * 11025 + 500 + i]);
        // Over 5000 samples this asks for a mean magnitude above 0.02, which silence cannot reach.
        EXPECT_GT(sum, 100) << beat;
    }
}

} // namespace
