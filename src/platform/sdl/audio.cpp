// Sound through SDL_mixer: the device opened and sfx/ loaded on a thread of
// their own, the mixing policy's decisions carried out on the main thread, the
// hum's pitch made in an effect on its channel, and the mute applied to the
// finished mix so that nothing at all is heard while it is on.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#if defined(__linux__)
#include <dlfcn.h>
#endif
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../image.h"
#include "../platform.h"
#include "../program_clock.h"
#include "../sound_file.h"
#include "../sound_mix.h"
#include "../std_streams.h"
#include "audio.h"
#include "audio_decode.h"
#include "target.h"

namespace platform {
namespace {

namespace snd = sound;

// The rate asked for; a target may mix at its output's own rate instead, and
// says how long its buffer is (target.h).
constexpr int kRate = 44100;        // Hz
constexpr int kFireFadeOutMs = 200; // ms
constexpr double kHumGlide = 0.002; // of the way to the new pitch per sample frame

struct Stream {
    std::vector<uint8_t> bytes; // the stream reads from these while it plays
    Mix_Music* music = nullptr;
};

struct Loaded {
    std::array<Mix_Chunk*, kSoundCount> chunks{};
    std::array<int32_t, kSoundCount> lengthMs{};
    Mix_Chunk* fire = nullptr;
    Mix_Chunk* hum = nullptr;
    std::array<Stream, 3> music; // by platform::Music
};

struct Device {
    std::thread loader;
    std::atomic<bool> ready{false}; // set by the loader when the rest may be used
    bool started = false;
    bool open = false;
    int rate = kRate; // Hz, what the device mixes at
    Loaded loaded;
    snd::Mixer mixer;
    // What the device is doing now, against what the mixer wants.
    bool fireSounding = false, humSounding = false;
    snd::Pan firePanSet{-1, -1};
    platform::Music musicPlaying = platform::Music::None;
    float headroomSet = -1;
    bool enabled = true; // a benchmark's switch
    platform::Music music = platform::Music::None;
    // The frame's time, which the game's sound calls go by: a clock read costs
    // a call into JavaScript in the browser, and a frame makes many sounds.
    int32_t now = 0; // ms
    // Once a benchmark has asked, what the game's thread spends on sound.
    bool timed = false;
    std::chrono::steady_clock::duration inCalls{};
    int starts = 0; // effects started, for tests

    // A program that never ends through EndProgram (a test's) still lets the
    // loader finish and the mixing stop before the rest of it goes.
    ~Device() { sdl::audio::Stop(); }
};

Device dev;

// Adds the time until it goes to what the game's thread spends on sound.
struct CallTimer {
    std::chrono::steady_clock::time_point start =
        dev.timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    ~CallTimer() {
        if (dev.timed) dev.inCalls += std::chrono::steady_clock::now() - start;
    }
};

// The hum's own state, read by the mixing thread.
std::atomic<float> humRate{1.0f};
double humPhase = 0, humRateNow = 1.0; // the mixing thread's only

void Report(const std::string& line) { ReportLine(line); }

std::string MixError() {
    const char* e = Mix_GetError();
    return e && *e ? e : "unknown error";
}

// The hum plays its file at a pitch that follows the mana: the effect reads
// the loop itself at a rate of its own and writes over what the channel mixed.
void HumEffect(int, void* stream, int len, void*) {
    Mix_Chunk* hum = dev.loaded.hum;
    if (!hum || hum->alen < 4) return;
    const auto* src = reinterpret_cast<const int16_t*>(hum->abuf);
    const size_t frames = hum->alen / 4;
    auto* out = static_cast<int16_t*>(stream);
    const double target = humRate.load(std::memory_order_relaxed);
    constexpr double kLevel = 0.70710678 * snd::kHumGain;
    for (int i = 0; i + 1 < len / 2; i += 2) {
        humRateNow += (target - humRateNow) * kHumGlide;
        const size_t a = static_cast<size_t>(humPhase);
        const size_t b = (a + 1) % frames;
        const double t = humPhase - static_cast<double>(a);
        for (int c = 0; c < 2; c++) {
            const double s = src[a * 2 + c] * (1 - t) + src[b * 2 + c] * t;
            out[i + c] = static_cast<int16_t>(s * kLevel);
        }
        humPhase += humRateNow;
        if (humPhase >= static_cast<double>(frames)) humPhase -= static_cast<double>(frames);
    }
}

// The mute on the finished mix: immediate, and for the music and loops too.
void MuteEffect(void*, Uint8* stream, int len) {
    if (snd::IsMuted()) std::memset(stream, 0, static_cast<size_t>(len));
}

std::filesystem::path SfxFile(const char* name, std::string& reason) {
    return ResolveGamePath(std::string("sfx\\") + name, &reason);
}

Mix_Chunk* LoadEffect(const char* name) {
    std::string reason;
    const auto file = SfxFile(name, reason);
    std::vector<uint8_t> bytes;
    Mix_Chunk* chunk = nullptr;
    if (!file.empty() && snd::ReadSoundFile(file, snd::kMaxEffectFileBytes, bytes, reason))
        chunk = sdl::audio::DecodeEffect(bytes.data(), bytes.size(), reason);
    if (!chunk)
        Report("sound " + (file.empty() ? std::string("sfx/") + name : file.string()) + ": " +
               reason);
    return chunk;
}

void LoadMusic(Stream& m, const char* name) {
    std::string reason;
    const auto file = SfxFile(name, reason);
    if (!file.empty() && snd::ReadSoundFile(file, snd::kMaxMusicFileBytes, m.bytes, reason))
        m.music = sdl::audio::DecodeMusic(m.bytes.data(), m.bytes.size(), reason);
    if (!m.music) {
        m.bytes.clear();
        Report("sound " + (file.empty() ? std::string("sfx/") + name : file.string()) + ": " +
               reason);
    }
}

#if defined(__linux__)
void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA writes its own complaints to stderr while SDL tries
// it; the game's one line says what happened instead. The library stays loaded,
// with the handler in it.
void QuietAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(SilentAlsa);
}
#else
void QuietAlsa() {}
#endif

void Load() {
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Report(std::string("sound: cannot start SDL's audio: ") + SDL_GetError() +
               "; the game plays silent");
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    const int changes = sdl::target::SoundTakesOutputRate() ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0;
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, sdl::target::SoundBufferFrames(), nullptr,
                            changes) != 0) {
        Report("sound: cannot open the audio device: " + MixError() + "; the game plays silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    dev.open = true;
    Mix_QuerySpec(&dev.rate, nullptr, nullptr);
    Mix_AllocateChannels(snd::kVoiceCount);
    Mix_SetPostMix(MuteEffect, nullptr);
    // Without the folder one line says so, rather than one for every file.
    std::string reason;
    if (ResolveGamePath("sfx", &reason).empty()) {
        Report("sound: no sfx folder beside the pictures (" + reason + "); the game plays silent");
        return;
    }
    Loaded& l = dev.loaded;
    for (int i = 0; i < kSoundCount; i++) {
        l.chunks[i] = LoadEffect(snd::Info(static_cast<Sound>(i)).file);
        if (l.chunks[i])
            l.lengthMs[i] =
                static_cast<int32_t>(int64_t{l.chunks[i]->alen} * 1000 / (dev.rate * 4));
    }
    l.fire = LoadEffect(snd::kFireFile);
    l.hum = LoadEffect(snd::kHumFile);
    LoadMusic(l.music[static_cast<int>(platform::Music::Title)],
              snd::MusicFile(platform::Music::Title));
    LoadMusic(l.music[static_cast<int>(platform::Music::Play)],
              snd::MusicFile(platform::Music::Play));
}

bool Ready() { return dev.ready.load(std::memory_order_acquire) && dev.open && dev.enabled; }

uint8_t Byte(float gain) {
    return static_cast<uint8_t>(std::lround(std::clamp(gain, 0.0f, 1.0f) * 255));
}

// Lowers before anything new starts, raises only once voices have ended, so
// the sum never passes full scale in between.
int Volume() { return static_cast<int>(std::lround(dev.headroomSet * MIX_MAX_VOLUME)); }

void ApplyHeadroom(int32_t now) {
    const float h = dev.mixer.Headroom(now);
    if (h == dev.headroomSet) return;
    dev.headroomSet = h;
    Mix_Volume(-1, Volume());
    Mix_VolumeMusic(static_cast<int>(std::lround(h * snd::kMusicGain * MIX_MAX_VOLUME)));
}

void Reconcile(int32_t now) {
    snd::Mixer& m = dev.mixer;
    Loaded& l = dev.loaded;
    ApplyHeadroom(now);
    if (m.FireOn() && !dev.fireSounding && l.fire) {
        // Started at its volume: a fade in would end at the volume it began
        // with, whatever the headroom had become meanwhile. The file fades in.
        Mix_Volume(snd::kFireVoice, Volume());
        Mix_PlayChannel(snd::kFireVoice, l.fire, -1);
        dev.fireSounding = true;
        dev.firePanSet = {-1, -1};
    } else if (!m.FireOn() && dev.fireSounding) {
        Mix_FadeOutChannel(snd::kFireVoice, kFireFadeOutMs);
        dev.fireSounding = false;
    }
    if (dev.fireSounding) {
        const snd::Pan p = m.FirePan();
        if (p.left != dev.firePanSet.left || p.right != dev.firePanSet.right) {
            Mix_SetPanning(snd::kFireVoice, Byte(p.left * snd::kFireGain),
                           Byte(p.right * snd::kFireGain));
            dev.firePanSet = p;
        }
    }
    humRate.store(static_cast<float>(snd::HumRate(m.HumLevel())), std::memory_order_relaxed);
    if (m.HumOn() && !dev.humSounding && l.hum) {
        Mix_Volume(snd::kHumVoice, Volume());
        Mix_PlayChannel(snd::kHumVoice, l.hum, -1);
        Mix_RegisterEffect(snd::kHumVoice, HumEffect, nullptr, nullptr);
        dev.humSounding = true;
    } else if (!m.HumOn() && dev.humSounding) {
        Mix_HaltChannel(snd::kHumVoice);
        dev.humSounding = false;
    }
    if (m.CurrentMusic() != dev.musicPlaying) {
        dev.musicPlaying = m.CurrentMusic();
        Mix_Music* music = l.music[static_cast<int>(dev.musicPlaying)].music;
        if (music)
            Mix_PlayMusic(music, -1);
        else
            Mix_HaltMusic();
    }
}

} // namespace

void PlaySound(Sound sound, float x, float) {
    const CallTimer timer;
    const int i = static_cast<int>(sound);
    if (!Ready() || i < 0 || i >= kSoundCount || !dev.loaded.chunks[i]) return;
    const int32_t now = dev.now;
    auto start = dev.mixer.Play(sound, x, now, dev.loaded.lengthMs[i]);
    if (!start) return;
    ApplyHeadroom(now);
    Mix_Volume(start->voice, Volume());
    if (Mix_PlayChannel(start->voice, dev.loaded.chunks[i], 0) < 0) return;
    dev.starts++;
    Mix_SetPanning(start->voice, Byte(start->left), Byte(start->right));
}

void SetFireStream(bool flowing, float x, float) {
    const CallTimer timer;
    if (dev.enabled) dev.mixer.Fire(flowing, x, dev.now);
}

void SetHum(bool channelling, float level) {
    const CallTimer timer;
    if (dev.enabled) dev.mixer.Hum(channelling, level, dev.now);
}

void SetMusic(platform::Music which) {
    dev.music = which; // what plays again when a benchmark turns sound back on
    dev.mixer.SetMusic(which);
}

namespace sdl::audio {

void WindowOpened() {
    if (target::SoundStartsWithWindow()) Start();
}

void Start() {
    if (dev.started) return;
    dev.started = true;
    BaseDirectory(); // found here, once, not raced for by the loader and the pictures
    auto load = [] {
        Load();
        dev.ready.store(true, std::memory_order_release);
    };
    if (sdl::target::SoundLoadsOnThread())
        dev.loader = std::thread(load);
    else
        load();
}

void Frame() {
    const CallTimer timer;
    const int32_t now = dev.now = ProgramMillisecs();
    dev.mixer.Tick(now);
    if (Ready()) Reconcile(now);
}

bool Ready() { return platform::Ready(); }

int Starts() { return dev.starts; }

double CallMs() {
    dev.timed = true;
    return std::chrono::duration<double, std::milli>(dev.inCalls).count();
}

void SetEnabled(bool on) {
    if (on == dev.enabled) return;
    if (!on && platform::Ready()) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    dev.mixer = snd::Mixer{};
    dev.fireSounding = dev.humSounding = false;
    dev.musicPlaying = platform::Music::None;
    dev.headroomSet = -1;
    dev.enabled = on;
    if (on) dev.mixer.SetMusic(dev.music);
}

void Stop() {
    if (dev.loader.joinable()) dev.loader.join();
    if (dev.open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Mix_CloseAudio();
        dev.open = false;
    }
}

} // namespace sdl::audio
} // namespace platform
