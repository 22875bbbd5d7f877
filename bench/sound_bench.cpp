// What sound costs, in the real window with the real mixer: the last three
// waves around the wizard, who channels and streams fire while a crowd dies
// around him every frame, in blocks of frames with sound on and off by turns
// in one run (the CPU of the whole process per frame, the mixing thread's
// included); then the time from a key to its sound in what the device was
// given, with everything else quiet (the player tests time it from a real key).
//   build/bench/sound_bench [blocks]
// SDL's disk driver stands in for a sound card (SDL_AUDIODRIVER=disk unless set).
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "blood_stain.h"
#include "creature.h"
#include "game.h"
#include "input.h"
#include "projectile.h"
#include "sdl/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBlockFrames = 120; // a block of frames with sound on or off
constexpr int kDyingPerFrame = 3; // monsters that fall in every frame, and come back
constexpr int kCasts = 12;        // for the time from key to sound
constexpr int kDeviceRate = 44100, kFrameBytes = 4;

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u); // every thread of the process
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The CPU time of SDL's audio threads (the mixing callback runs there), from
// the scheduler's own nanosecond count.
double AudioThreadsMs() {
    double ms = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudio", 0) != 0) continue;
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        if (stat >> ns) ms += ns / 1e6;
    }
    return ms;
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

size_t FramesWritten(const fs::path& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) / kFrameBytes : 0;
}

// The first frame from `from` on whose samples are not silent, or -1.
long FirstSound(const fs::path& file, size_t from) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * kFrameBytes));
    std::vector<int16_t> buf(4096);
    long frame = static_cast<long>(from);
    while (in.read(reinterpret_cast<char*>(buf.data()), buf.size() * 2) || in.gcount() > 0) {
        const size_t n = static_cast<size_t>(in.gcount()) / 2;
        for (size_t i = 0; i + 1 < n; i += 2, frame++)
            if (buf[i] != 0 || buf[i + 1] != 0) return frame;
    }
    return -1;
}

std::mt19937 rng(20240601); // the bench's own: the game's generator is left to the game

void CrowdDies() {
    int fallen = 0;
    for (const auto& c : creatures) {
        if (c->team != 1) continue;
        if (fallen++ < kDyingPerFrame) c->hp = 0;
    }
    for (int i = 0; i < kDyingPerFrame; i++)
        TCreature::Create(1, 1, std::uniform_int_distribution<int>(60, 740)(rng),
                          std::uniform_int_distribution<int>(110, 540)(rng), 180, "gfx\\Daemon",
                          "Daemon", 0.25f, 1);
    if (bloodStains.Count() > 60) bloodStains.Remove(bloodStains.First());
}

void PlayFrame(int frame) {
    player->hp = 100;
    player->mana = 200;
    CrowdDies();
    platform::ClearFrame();
    TGame::Frame();
    if (frame % 150 == 45) player->CastBlast();
    platform::Present();
}

} // namespace

int main(int argc, char** argv) {
    const int blocks = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const fs::path heard =
        fs::temp_directory_path() / ("vk-sound-bench-" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", heard.c_str(), 0);
    const bool ownFile = std::strcmp(getenv("SDL_DISKAUDIOFILE"), heard.c_str()) == 0;

    const auto started = std::chrono::steady_clock::now();
    TGame::StartUp();
    platform::SeedRnd(20240601);
    TCreature::Create(0, 0, 400, 300, 100, "gfx\\player", "Player", 0.0f, 1);
    TCreature::Create(1, 0, 460, 300, 100, "gfx\\skeletton", "Skeletton", 0.1f, 1);
    for (int wave = 20; wave < 23; wave++) {
        waveIndex = wave;
        TGame::SpawnWave();
    }
    nextWaveTime = 2147483647;
    platform::SetMusic(platform::Music::Play);
    // Channelling with the fire stream held: the hum and the crackle go on throughout.
    platform::input::OnMouseMove(700, 200);
    platform::input::OnButtonDown(platform::kMouseRight);
    platform::input::OnKeyDown('2', false);
    int framesBeforeSound = 0;
    for (; framesBeforeSound < 600 && !platform::sdl::testing::SoundReady(); framesBeforeSound++)
        PlayFrame(framesBeforeSound);
    if (!platform::sdl::testing::SoundReady()) {
        std::fprintf(stderr, "sound_bench: no sound to measure (see above)\n");
        return 1;
    }
    // Opened and loaded beside the window's start and the first frames, not before them.
    const double readyMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    for (int i = 0; i < 60; i++) PlayFrame(i); // the crowd's first deaths, the caches warm

    std::vector<double> on, off, mainOn, mainOff, mixing, calls;
    int frame = 0;
    for (int b = 0; b < blocks; b++) {
        const bool sound = b % 2 == 0;
        platform::sdl::testing::SetSoundEnabled(sound);
        for (int i = 0; i < 10; i++) PlayFrame(frame++); // the switch settled
        const double start = CpuMs(), mainStart = ThreadCpuMs(), audioStart = AudioThreadsMs(),
                     callStart = platform::sdl::testing::SoundCallMs();
        for (int i = 0; i < kBlockFrames; i++) PlayFrame(frame++);
        (sound ? on : off).push_back((CpuMs() - start) / kBlockFrames);
        (sound ? mainOn : mainOff).push_back((ThreadCpuMs() - mainStart) / kBlockFrames);
        if (sound) {
            mixing.push_back((AudioThreadsMs() - audioStart) / kBlockFrames);
            calls.push_back((platform::sdl::testing::SoundCallMs() - callStart) / kBlockFrames);
        }
    }
    platform::sdl::testing::SetSoundEnabled(true);
    const size_t crowd = creatures.Count();

    // From the frame that makes a sound to its first sample in the recording,
    // with nothing else playing: an ice bolt cast as the game casts it.
    platform::input::OnKeyUp('2');
    platform::input::OnButtonUp(platform::kMouseRight);
    platform::SetMusic(platform::Music::None);
    creatures.Clear();
    projectiles.Clear();
    TCreature::Create(0, 0, 400, 300, 100, "gfx\\player", "Player", 0.0f, 1);
    auto quiet = [] {
        platform::ClearFrame();
        TGame::Frame();
        platform::Present();
    };
    for (int i = 0; i < 60; i++) quiet(); // the loops faded, the music stopped
    std::vector<double> delays;
    for (int c = 0; c < kCasts; c++) {
        for (int i = 0; i < 30; i++) quiet(); // the last bolt's sound over
        const size_t before = FramesWritten(heard);
        player->CastIceBolt();
        long at = -1;
        for (int i = 0; i < 30 && at < 0; i++) {
            quiet();
            at = FirstSound(heard, before);
        }
        if (at >= 0) delays.push_back((at - static_cast<double>(before)) * 1000.0 / kDeviceRate);
    }

    std::printf("sound_bench: %zu creatures, %d dying a frame, music, hum and crackle on; "
                "%d blocks of %d frames\n",
                crowd, kDyingPerFrame, blocks, kBlockFrames);
    std::printf("  sound ready %.0f ms after the start, %d frames into it (the device and "
                "sfx/ load on a thread of their own)\n",
                readyMs, framesBeforeSound);
    const double cost = Mean(mixing) + Mean(calls);
    std::printf("  sound's CPU per frame: %.3f ms: the mixing thread %.3f ms, the game's thread "
                "in the sound calls %.3f ms\n",
                cost, Mean(mixing), Mean(calls));
    std::printf("  the game's thread, sound on against off (medians of blocks; the GL driver's "
                "work makes it noisy): %.3f / %.3f ms\n",
                Median(mainOn), Median(mainOff));
    std::printf("  whole process (the GL driver's threads too, noisier): on %.3f ms, off %.3f ms\n",
                Mean(on), Mean(off));
    std::printf("  frame to sound in the recording (%zu of %d casts): median %.1f ms, max %.1f ms "
                "(a key also waits up to a frame for the game to read it)\n",
                delays.size(), kCasts, Median(delays),
                delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end()));
    std::printf("RESULT sound_cpu=%.3f mixing=%.3f calls=%.3f frame_to_sound_median=%.1f\n", cost,
                Mean(mixing), Mean(calls), Median(delays));
    if (ownFile) fs::remove(heard);
    platform::EndProgram();
}
