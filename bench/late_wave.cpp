// Scenes of the real game in the real window, measured: the last three waves
// (140 Daemons) alive at once with a fire stream, blasts and stains (the
// default), the title screen, an early wave, the frame that spawns the last
// wave, and the empty frame (a clear and the present: the floor of any frame). The same file is
// linked with the game's renderer (late_wave_bench) and with the SDL_Renderer one
// (late_wave_sdl_bench), so both draw the very same frames: the random generator is seeded with a
// fixed value after start-up.
//
// Prints CPU per frame of the whole process (user + sys, the GL driver's
// threads included), the game's own work per frame, the paced frame intervals
// and the frame rate with the pacing sleep taken out, then one RESULT line for
// bench/compare.sh. Built for the browser with VK_BENCH_MAIN_LOOP, the frames
// come from the browser's main-loop callback instead of a loop of its own (to
// set the cost of keeping the game's own loops against it). Run under a display:
//   build/bench/late_wave_bench [shot.png] [--scene late|late-channel|title|early|spawn|empty]
//       [--frames N] [--unpaced-frames N] [--shot-frames A,B,...] [--shot-prefix P] [--touch]
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef VK_BENCH_MAIN_LOOP
#include <emscripten/emscripten.h>
#endif

#include "../src/platform/touch.h" // the layout, not the SDL layer's touch.h
#include "area_effect.h"
#include "bench_hooks.h"
#include "blood_stain.h"
#include "creature.h"
#include "game.h"
#include "input.h"
#include "projectile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u); // every thread of the process, the driver's included
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

constexpr int32_t kSeed = 20240601;   // any fixed value: both renderers get the same frames
constexpr int kWarmUp = 30;           // frames before measuring: shaders compiled, pages filled
constexpr int kScreenshotFrame = 60;  // the crowd still spread out, a blast in full bloom
constexpr double kSlot = 1000.0 / 60; // ms
constexpr double kOffPattern = 2.0;   // ms beyond the 16 or 17 ms slot that counts as off

bool SavePng(const std::string& path, const std::vector<uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 800;
    image.height = 600;
    image.format = PNG_FORMAT_RGBA;
    return rgba.size() == 800u * 600 * 4 &&
           png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

struct Options {
    std::string scene = "late";
    int frames = 600;        // paced
    int unpacedFrames = 300; // then without the pacing sleep
    std::vector<int> shotFrames;
    std::string shotPrefix;  // shots go to PREFIX-SCENE-FRAME.png
    std::string shot;        // one shot of kScreenshotFrame (late) or the first measured frame
    bool fullscreen = false; // switched on before the warm-up, as F11 does
    bool touch = false;      // a touch before the warm-up, which shows the touch controls
};

// One frame of the chosen scene, drawn but not presented.
struct Scene {
    virtual ~Scene() = default;
    virtual void Frame(int frame) = 0;
};

void StartGame() {
    TGame::StartUp();
    platform::SeedRnd(kSeed);
    nextWaveTime = 2147483647; // no wave unless the scene asks for one
}

void KeepWhole() {
    player->hp = 100;
    for (const auto& c : creatures) {
        if (c->team == 1) c->hp = static_cast<float>(c->maxHp); // the crowd stays for the whole run
    }
}

struct LateWave : Scene {
    bool channel; // the wizard's mana drifts: the arena's tint changes every fourth frame
    explicit LateWave(bool channelling) : channel(channelling) {
        TCreature::Create(0, 0, 400, 300, 100, "gfx\\player", "Player", 0.0f, 1);
        TCreature::Create(1, 0, 460, 300, 100, "gfx\\skeletton", "Skeletton", 0.1f, 1);
        for (int wave = 20; wave < 23; wave++) {
            waveIndex = wave;
            TGame::SpawnWave();
        }
        for (int i = 0; i < 40; i++)
            TBloodStain::Create(platform::Rand(60, 740), platform::Rand(110, 540));
        nextWaveTime = 2147483647;
        platform::input::OnMouseMove(700, 200);
    }
    void Frame(int frame) override {
        KeepWhole();
        player->mana = channel ? static_cast<float>(200 + frame % 64) : 200;
        platform::ClearFrame();
        TGame::Frame();
        player->CastFireStream();
        if (frame % 150 == 45) player->CastBlast();
    }
};

// The first waves: three Zombies, the wizard and his skeleton, a few stains.
struct EarlyWave : Scene {
    EarlyWave() {
        TCreature::Create(0, 0, 400, 300, 100, "gfx\\player", "Player", 0.0f, 1);
        TCreature::Create(1, 0, 460, 300, 100, "gfx\\skeletton", "Skeletton", 0.1f, 1);
        for (int wave = 0; wave < 2; wave++) {
            waveIndex = wave;
            TGame::SpawnWave();
        }
        for (int i = 0; i < 3; i++)
            TBloodStain::Create(platform::Rand(60, 740), platform::Rand(110, 540));
        nextWaveTime = 2147483647;
        platform::input::OnMouseMove(300, 400);
    }
    void Frame(int) override {
        KeepWhole();
        platform::ClearFrame();
        TGame::Frame();
    }
};

// What TGame::TitleScreen draws each frame (that loop waits for the space bar
// and cannot be stepped from here); like it, no clear.
struct Title : Scene {
    Title() { TCreature::Create(0, 0, 400, 300, 100, "gfx\\player", "Player", 0.0f, 1); }
    void Frame(int) override { TGame::DrawTitle(); }
};

// Waves 21 and 22 alive, then the frame loop itself spawns the last wave
// (60 Daemons) at frame kSpawnFrame.
struct SpawnLast : Scene {
    static constexpr int kSpawnFrame = kWarmUp + 60;
    SpawnLast() {
        TCreature::Create(0, 0, 400, 300, 100, "gfx\\player", "Player", 0.0f, 1);
        TCreature::Create(1, 0, 460, 300, 100, "gfx\\skeletton", "Skeletton", 0.1f, 1);
        for (int wave = 20; wave < 22; wave++) {
            waveIndex = wave;
            TGame::SpawnWave();
        }
        nextWaveTime = 2147483647;
        platform::input::OnMouseMove(700, 200);
    }
    void Frame(int frame) override {
        KeepWhole();
        if (frame == kSpawnFrame) nextWaveTime = platform::Millisecs() - 1;
        platform::ClearFrame();
        TGame::Frame();
    }
};

// Nothing drawn: what the clear and the present cost on their own.
struct Empty : Scene {
    void Frame(int) override { platform::ClearFrame(); }
};

struct Stats {
    double mean = 0, median = 0, p99 = 0, max = 0;
};
Stats Summary(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / static_cast<double>(v.size());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    s.max = v.back();
    return s;
}
void Report(const char* what, const std::vector<double>& v) {
    const Stats s = Summary(v);
    std::printf("%-30s mean %6.2f ms  median %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", what, s.mean,
                s.median, s.p99, s.max);
}

std::vector<int> ParseList(const char* text) {
    std::vector<int> out;
    for (const char* p = text; *p;) {
        out.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (!p) break;
        p++;
    }
    return out;
}

} // namespace

// One run of a scene, a frame at a time: from a loop of its own, or from the
// browser's main-loop callback when the program cannot block.
struct Run {
    Options o;
    Scene* scene;
    int shotFrame;
    // Frames are numbered from 1: warm-up, then paced, then unpaced.
    int pacedEnd, end;
    int frame = 0;
    std::vector<double> work, interval, unpacedFrame, unpacedWork;
    std::vector<bool> skip; // intervals that include a screenshot's read-back
    double cpuStart = 0, cpuPaced = 0, cpuEnd = 0;
    Clock::time_point wallPaced, wallEnd;
    Clock::time_point last = Clock::now();
    int spawnIndex = -1;

    Run(const Options& options, Scene* s)
        : o(options), scene(s),
          shotFrame(o.scene.rfind("late", 0) == 0 ? kScreenshotFrame : kWarmUp + 1),
          pacedEnd(kWarmUp + o.frames), end(pacedEnd + o.unpacedFrames) {}

    // Where the phases begin, for a runner that measures the CPU from outside
    // (a browser's processes). On stderr, so the figures on stdout stay as
    // they are for the scripts that read them.
    static void Phase(const char* name) { std::fprintf(stderr, "PHASE %s\n", name); }

    // The next frame, drawn and presented; false once there are no more.
    bool Step() {
        if (++frame > end) return false;
        if (frame == kWarmUp + 1) {
            Phase("paced");
            cpuStart = CpuMs();
        }
        if (frame == pacedEnd + 1) {
            Phase("unpaced");
            cpuPaced = CpuMs();
            wallPaced = Clock::now();
            bench::SetPaced(false);
        }
        if (o.touch && frame == 2) {
            // A finger on the frame and gone, which shows the controls and holds nothing.
            const platform::Letterbox& box = platform::touch::CurrentLayout().frame;
            platform::touch::Down(1, box.x + box.w / 2.0, box.y + box.h / 2.0);
            platform::touch::Cancel(1);
        }
        const auto start = Clock::now();
        scene->Frame(frame);
        const double w = Ms(Clock::now() - start);
        bool shot = false;
        if (!o.shot.empty() && frame == shotFrame) {
            shot = true;
            if (!SavePng(o.shot, bench::ReadFrame()))
                std::fprintf(stderr, "cannot write %s\n", o.shot.c_str());
        }
        if (!o.shotPrefix.empty() &&
            std::find(o.shotFrames.begin(), o.shotFrames.end(), frame) != o.shotFrames.end()) {
            shot = true;
            const std::string path =
                o.shotPrefix + "-" + o.scene + "-" + std::to_string(frame) + ".png";
            if (!SavePng(path, bench::ReadFrame()))
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
        }
        platform::Present();
        const auto now = Clock::now();
        const double gap = Ms(now - last);
        last = now;
        if (frame > kWarmUp + 1 && frame <= pacedEnd) { // the first interval follows the warm-up
            interval.push_back(gap);
            skip.push_back(shot);
        }
        if (frame > kWarmUp && frame <= pacedEnd) work.push_back(w);
        if (frame > pacedEnd + 1) unpacedFrame.push_back(gap);
        if (frame > pacedEnd) unpacedWork.push_back(w);
        if (o.scene == "spawn" && frame == SpawnLast::kSpawnFrame)
            spawnIndex = static_cast<int>(work.size()) - 1;
        return true;
    }

    [[noreturn]] void Finish() {
        cpuEnd = CpuMs();
        wallEnd = Clock::now();
        Phase("end");
        if (o.unpacedFrames == 0) cpuPaced = cpuEnd;
        const int calls = bench::DrawCallsLastFrame();

        std::vector<double> judged;
        for (size_t i = 0; i < interval.size(); i++)
            if (!skip[i]) judged.push_back(interval[i]);
        int off = 0;
        for (double gap : judged)
            if (gap < 16 - kOffPattern || gap > 17 + kOffPattern) off++;
        const double cpuPerFrame = o.frames > 0 ? (cpuPaced - cpuStart) / o.frames : 0;
        const double cpuUnpaced = o.unpacedFrames > 0 ? (cpuEnd - cpuPaced) / o.unpacedFrames : 0;
        const double fps =
            o.unpacedFrames > 1 ? (o.unpacedFrames - 1) * 1000.0 / Ms(wallEnd - wallPaced) : 0;

        std::printf(
            "%s renderer, scene %s: %zu creatures, %zu stains, %d paced + %d unpaced frames\n",
            bench::RendererName(), o.scene.c_str(), creatures.Count(), bloodStains.Count(),
            o.frames, o.unpacedFrames);
        std::printf("%-30s %6.2f ms (paced), %6.2f ms (unpaced)\n", "CPU per frame, whole process",
                    cpuPerFrame, cpuUnpaced);
        Report("game work per frame (paced)", work);
        Report("frame interval (paced)", judged);
        std::printf("%-30s %d of %zu (%.2f%%) outside %g..%g ms\n", "intervals off the slot", off,
                    judged.size(),
                    judged.empty() ? 0.0 : 100.0 * off / static_cast<double>(judged.size()),
                    16 - kOffPattern, 17 + kOffPattern);
        std::printf("%-30s %6.1f (%.2f ms a frame)\n", "frames per second, no sleep", fps,
                    fps > 0 ? 1000 / fps : 0);
        std::printf("%-30s %d\n", "GL draw calls, last frame", calls);
        if (const int shown = bench::TouchControlsFrames(); shown > 0)
            std::printf("%-30s %.4f ms a frame, in %d frames\n", "touch controls drawn",
                        bench::TouchControlsMs() / shown, shown);
        std::printf("%-30s %.2f of the %.2f ms slot\n", "CPU per frame / slot", cpuPerFrame / kSlot,
                    kSlot);

        double spawnWork = 0, spawnAround = 0;
        if (spawnIndex >= 5 && spawnIndex + 6 <= static_cast<int>(work.size())) {
            std::vector<double> around;
            for (int i = spawnIndex - 5; i <= spawnIndex + 5; i++)
                if (i != spawnIndex) around.push_back(work[static_cast<size_t>(i)]);
            spawnWork = work[static_cast<size_t>(spawnIndex)];
            spawnAround = Summary(around).median;
            std::printf("%-30s %6.2f ms, the 10 frames around it %6.2f ms (median): %+.2f ms\n",
                        "spawn frame, game work", spawnWork, spawnAround, spawnWork - spawnAround);
            std::printf(
                "%-30s %6.2f ms, the 10 frames around it %6.2f ms (median)\n",
                "   its paced interval", interval[static_cast<size_t>(spawnIndex - 1)], [&] {
                    std::vector<double> a;
                    for (int i = spawnIndex - 6; i <= spawnIndex + 4; i++)
                        if (i != spawnIndex - 1 && i >= 0 && i < static_cast<int>(interval.size()))
                            a.push_back(interval[static_cast<size_t>(i)]);
                    return Summary(a).median;
                }());
        }
        const Stats ws = Summary(work), is = Summary(judged);
        std::printf(
            "RESULT renderer=%s scene=%s cpu=%.3f cpu_unpaced=%.3f work=%.3f interval_median=%.3f "
            "interval_p99=%.3f interval_max=%.3f off_pct=%.3f fps=%.2f calls=%d spawn_extra=%.3f\n",
            bench::RendererName(), o.scene.c_str(), cpuPerFrame, cpuUnpaced, ws.mean, is.median,
            is.p99, is.max, judged.empty() ? 0.0 : 100.0 * off / static_cast<double>(judged.size()),
            fps, calls, spawnWork - spawnAround);
        std::fflush(stdout);
        delete scene;
        platform::EndProgram();
    }
};

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--scene" && hasValue)
            o.scene = argv[++i];
        else if (a == "--frames" && hasValue)
            o.frames = std::atoi(argv[++i]);
        else if (a == "--unpaced-frames" && hasValue)
            o.unpacedFrames = std::atoi(argv[++i]);
        else if (a == "--shot-frames" && hasValue)
            o.shotFrames = ParseList(argv[++i]);
        else if (a == "--shot-prefix" && hasValue)
            o.shotPrefix = argv[++i];
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--touch")
            o.touch = true;
        else if (!a.empty() && a[0] != '-')
            o.shot = a;
        else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    StartGame();
    if (o.fullscreen && !bench::Fullscreen()) {
        std::fprintf(stderr, "this renderer has no fullscreen mode\n");
        return 2;
    }
    Scene* scene = nullptr;
    if (o.scene == "late")
        scene = new LateWave(false);
    else if (o.scene == "late-channel")
        scene = new LateWave(true);
    else if (o.scene == "early")
        scene = new EarlyWave;
    else if (o.scene == "title")
        scene = new Title;
    else if (o.scene == "spawn")
        scene = new SpawnLast;
    else if (o.scene == "empty")
        scene = new Empty;
    else {
        std::fprintf(stderr, "unknown scene %s\n", o.scene.c_str());
        return 2;
    }
    Run* run = new Run(o, scene);
#ifdef VK_BENCH_MAIN_LOOP
    // The browser calls back for every frame; Present's pacing sets when.
    emscripten_set_main_loop_arg(
        [](void* r) {
            if (!static_cast<Run*>(r)->Step()) static_cast<Run*>(r)->Finish();
        },
        run, 0, 1);
#else
    while (run->Step()) {
    }
    run->Finish();
#endif
}
