// The synthesizer: a voice is one oscillator shaped by its envelope, pitch movements and
// filters, run at a multiple of the file's rate so that its edges do not fold back as noise.
#include "sfx.h"

#include <algorithm>
#include <cmath>

namespace sfx {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHiRate = double(kRate) * kOversample; // Hz

// The low-pass filter: a state-variable filter in its trapezoidal form, which stays
// stable while its cutoff moves every sample.
struct LowPass {
    double ic1 = 0, ic2 = 0;
    double Step(double x, double cutoff, double resonance) {
        const double g = std::tan(kPi * cutoff / kHiRate);
        const double k = 2.0 - 1.9 * resonance; // 1/Q: 0.5 (no peak) up to 10
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        return v2;
    }
};

// The high-pass filter: two one-pole stages (12 dB per octave), enough to take the
// rumble out of noise without ringing.
struct HighPass {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double Step(double x, double cutoff) {
        const double a = 1.0 / (1.0 + 2 * kPi * cutoff / kHiRate);
        y1 = a * (y1 + x - x1);
        x1 = x;
        y2 = a * (y2 + y1 - x2);
        x2 = y1;
        return y2;
    }
};

double Envelope(const Voice& v, double t) {
    if (t < v.attack) return t / v.attack;
    t -= v.attack;
    if (t < v.sustain) return 1.0 + v.punch * (1.0 - t / v.sustain);
    t -= v.sustain;
    if (v.decay <= 0 || t >= v.decay) return 0;
    return std::pow(1.0 - t / v.decay, v.curve);
}

void RenderCopy(const Voice& v, double cents, double phase, Random& rng, double gain,
                std::vector<double>& out) {
    const size_t start = static_cast<size_t>(v.delay * kHiRate);
    const size_t n = static_cast<size_t>((v.attack + v.sustain + v.decay) * kHiRate);
    if (out.size() < start + n) out.resize(start + n, 0.0);
    const double detune = std::pow(2.0, cents / 1200.0);
    const double nyquist = kHiRate * 0.45;
    // Pitch state that "repeat" starts over.
    double restart = 0, octave = 0, velocity = v.slide;
    bool jumped = false;
    double noise = rng.Signed();
    LowPass lp;
    HighPass hp;
    const double dt = 1.0 / kHiRate;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) * dt;
        if (v.repeat > 0 && t - restart >= v.repeat) {
            restart += v.repeat;
            octave = 0;
            velocity = v.slide;
            jumped = false;
        }
        const double local = t - restart;
        if (!jumped && v.jump != 0 && local >= v.jumpTime) {
            jumped = true;
            octave += v.jump / 12.0;
        }
        double f = v.freq * std::pow(2.0, octave);
        f = std::clamp(f, v.freqMin, v.freqMax);
        if (v.vibratoDepth > 0)
            f *= std::pow(2.0, v.vibratoDepth / 12.0 * std::sin(2 * kPi * v.vibratoSpeed * t));
        f = std::min(f * detune, nyquist);
        octave += velocity * dt;
        velocity += v.deltaSlide * dt;

        phase += f * dt;
        const bool wrapped = phase >= 1.0;
        if (wrapped) phase -= std::floor(phase);
        double s = 0;
        switch (v.wave) {
        case Wave::Square: {
            // Centred on zero: a narrow pulse carries no offset that would thump at its
            // start and take headroom from the rest of the sound.
            const double duty = std::clamp(v.duty + v.dutySweep * local, 0.01, 0.99);
            s = (phase < duty ? 1.0 : -1.0) - (2.0 * duty - 1.0);
            break;
        }
        case Wave::Saw:
            s = 2.0 * phase - 1.0;
            break;
        case Wave::Sine:
            s = std::sin(2 * kPi * phase);
            break;
        case Wave::Noise:
            if (wrapped) noise = rng.Signed();
            s = noise;
            break;
        }
        if (v.lowpass > 0) {
            const double c =
                std::clamp(v.lowpass * std::pow(2.0, v.lowpassSweep * t), 10.0, kHiRate * 0.24);
            s = lp.Step(s, c, v.resonance);
        }
        if (v.highpass > 0) {
            const double c =
                std::clamp(v.highpass * std::pow(2.0, v.highpassSweep * t), 1.0, kHiRate * 0.24);
            s = hp.Step(s, c);
        }
        out[start + i] += s * Envelope(v, t) * gain;
    }
}

// The down-sampling filter: a Blackman-windowed sinc with its cutoff just below the
// file's Nyquist frequency.
std::vector<double> DecimationKernel() {
    constexpr int kTaps = 385;
    constexpr double kCutoff = 10400.0; // Hz
    std::vector<double> h(kTaps);
    const double fc = kCutoff / kHiRate;
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
        const double m = i - (kTaps - 1) / 2.0;
        const double sinc = m == 0 ? 2 * fc : std::sin(2 * kPi * fc * m) / (kPi * m);
        const double w = 0.42 - 0.5 * std::cos(2 * kPi * i / (kTaps - 1)) +
                         0.08 * std::cos(4 * kPi * i / (kTaps - 1));
        h[i] = sinc * w;
        sum += h[i];
    }
    for (double& x : h) x /= sum;
    return h;
}

} // namespace

uint64_t Random::Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Random::Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

double Random::Signed() { return Uniform() * 2.0 - 1.0; }

uint64_t HashName(const std::string& name) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

void RenderVoice(const Voice& voice, uint64_t seed, std::vector<double>& out) {
    Random rng(seed);
    const int n = std::max(1, voice.unison);
    const double gain = std::pow(10.0, voice.volume / 20.0) / std::sqrt(double(n));
    for (int c = 0; c < n; ++c) {
        const double cents = n > 1 ? voice.detune * (double(c) / (n - 1) - 0.5) : 0.0;
        // A lone voice starts at phase 0 (silence for a sine); copies start apart so
        // they do not add up to one loud edge.
        const double phase = n > 1 ? rng.Uniform() : 0.0;
        RenderCopy(voice, cents, phase, rng, gain, out);
    }
}

std::vector<double> Downsample(const std::vector<double>& hi) {
    static const std::vector<double> h = DecimationKernel();
    const long half = long(h.size() / 2);
    const size_t n = (hi.size() + kOversample - 1) / kOversample;
    std::vector<double> out(n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        const long centre = long(j) * kOversample;
        double acc = 0;
        for (long k = 0; k < long(h.size()); ++k) {
            const long i = centre + k - half;
            if (i >= 0 && i < long(hi.size())) acc += h[k] * hi[i];
        }
        out[j] = acc;
    }
    return out;
}

std::vector<int16_t> Normalise(const std::vector<double>& x, double peakDb, int bits) {
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> out(x.size(), 0);
    if (peak <= 0) return out;
    const double step = double(1 << (16 - bits));
    const double top = 32767.0 * std::pow(10.0, peakDb / 20.0);
    // Rounded down to a whole step, so that rounding never lifts the peak above the limit.
    const double scale = std::floor(top / step) * step / peak / step;
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(x[i] * scale) * static_cast<long>(step));
    return out;
}

std::vector<double> CrossfadeLoop(const std::vector<double>& x, size_t start, size_t length,
                                  size_t fade) {
    std::vector<double> src(x.begin() + long(std::min(start, x.size())), x.end());
    if (src.size() < length + fade) src.resize(length + fade, 0.0);
    std::vector<double> out(src.begin(), src.begin() + long(length));
    // The start fades in under the tail that would have followed the end, so the sample
    // after the last one is, in effect, the one that was rendered there.
    for (size_t i = 0; i < fade; ++i) {
        const double w = (double(i) + 0.5) / double(fade) * kPi / 2;
        out[i] = src[i] * std::sin(w) + src[length + i] * std::cos(w);
    }
    return out;
}

std::vector<double> WrapLoop(const std::vector<double>& x, size_t length) {
    std::vector<double> out(length, 0.0);
    for (size_t i = 0; i < x.size(); ++i) out[i % length] += x[i];
    return out;
}

std::vector<int16_t> RenderSound(const Sound& sound) {
    std::vector<double> hi;
    for (size_t i = 0; i < sound.voices.size(); ++i)
        RenderVoice(sound.voices[i], sound.seed + 0x632BE59BD9B4E019ull * (i + 1), hi);
    std::vector<double> x = Downsample(hi);
    if (sound.drive > 0) {
        // Driven into a soft curve, the loud moments flatten and the body comes up, as in
        // an overdriven speaker: a blast sounds big without its crack setting the level.
        double peak = 0;
        for (double v : x) peak = std::max(peak, std::fabs(v));
        const double g = std::pow(10.0, sound.drive / 20.0) / std::max(peak, 1e-12);
        for (double& v : x) v = std::tanh(v * g);
    }
    if (sound.loop > 0) {
        x = CrossfadeLoop(x, static_cast<size_t>(sound.loopStart * kRate),
                          static_cast<size_t>(sound.loop * kRate),
                          static_cast<size_t>(sound.crossfade * kRate));
    } else {
        // Starts and ends at zero, with a short ramp either side, so neither end clicks.
        const size_t in = std::min(x.size(), static_cast<size_t>(sound.fadeIn * kRate) + 1);
        const size_t out = std::min(x.size(), static_cast<size_t>(sound.fadeOut * kRate) + 1);
        for (size_t i = 0; i < in; ++i) x[i] *= double(i) / double(in);
        for (size_t i = 0; i < out; ++i) x[x.size() - 1 - i] *= double(i) / double(out);
    }
    return Normalise(x, sound.peakDb, sound.bits);
}

} // namespace sfx
