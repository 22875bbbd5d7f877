// The late game in the real window: the last three waves (140 Daemons) alive at
// once, a fire stream, blasts and stains, for ten seconds of paced frames. Prints
// how long the game's own work takes per frame and how even the frame intervals
// are, and with a path argument saves a screenshot of the scene as PNG.
// Run under a display: build/bench/late_wave_bench [screenshot.png]
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "area_effect.h"
#include "blood_stain.h"
#include "creature.h"
#include "game.h"
#include "input.h"
#include "projectile.h"
#include "testing.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int kFrames = 600;         // ten seconds at 60 per second
constexpr int kScreenshotFrame = 60; // the crowd still spread out, a blast in full bloom

bool SavePng(const char* path, const std::vector<uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 800;
    image.height = 600;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr) != 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* screenshot = argc > 1 ? argv[1] : nullptr;
    TGame::StartUp();
    TCreature::Create(0, 0, 400, 300, 100, "gfx\\player", "Player", 0.0f, 1);
    TCreature::Create(1, 0, 460, 300, 100, "gfx\\skeletton", "Skeletton", 0.1f, 1);
    for (int wave = 20; wave < 23; wave++) {
        waveIndex = wave;
        TGame::SpawnWave();
    }
    for (int i = 0; i < 40; i++) {
        TBloodStain::Create(platform::Rand(60, 740), platform::Rand(110, 540));
    }
    nextWaveTime = 2147483647; // no further wave, no end of the table
    platform::input::OnMouseMove(700, 200);

    std::vector<double> work, interval;
    auto last = Clock::now();
    for (int frame = 1; frame <= kFrames; frame++) {
        player->hp = 100;
        player->mana = 200;
        for (const auto& c : creatures) {
            if (c->team == 1) c->hp = 180; // the crowd stays whole for the whole run
        }
        auto start = Clock::now();
        platform::ClearFrame();
        TGame::Frame();
        player->CastFireStream();
        if (frame % 150 == 45) player->CastBlast();
        work.push_back(Ms(Clock::now() - start));
        if (screenshot && frame == kScreenshotFrame) {
            if (!SavePng(screenshot, platform::sdl::testing::ReadFramePixels()))
                std::fprintf(stderr, "cannot write %s\n", screenshot);
        }
        platform::Present();
        auto now = Clock::now();
        interval.push_back(Ms(now - last));
        last = now;
    }

    auto report = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        std::printf("%-28s mean %6.2f ms  median %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", what,
                    sum / static_cast<double>(v.size()), v[v.size() / 2], v[v.size() * 99 / 100],
                    v.back());
    };
    std::printf("late wave: %zu creatures, %zu stains, %d frames\n", creatures.Count(),
                bloodStains.Count(), kFrames);
    report("game work per frame", work);
    interval.erase(interval.begin()); // the first interval includes start-up
    report("frame interval (paced)", interval);
    std::printf("GL draw calls in the last frame: %d\n",
                platform::sdl::testing::DrawCallsLastFlush());
    platform::EndProgram();
}
