// How long the heaviest moments of a match take on the game side: spawning the
// last wave of 60 Daemons (with the real images), and a frame with a crowd.
// Run: build/bench/game_bench
#include <benchmark/benchmark.h>

#include "area_effect.h"
#include "blood_stain.h"
#include "creature.h"
#include "game.h"
#include "headless.h"
#include "image.h"
#include "projectile.h"

namespace {

void FreshWorld() {
    platform::headless::Reset();
    platform::SetBaseDirectory(VK_GFX_PARENT);
    creatures.Clear();
    effects.Clear();
    projectiles.Clear();
    bloodStains.Clear();
    waveStats.clear();
    waveSprites.clear();
    waveCount = 0;
    TGame::LoadAssets();
    TCreature::Create(0, 0, 400, 300, 100, "gfx\\player", "Player", 0.0f, 1);
    TCreature::Create(1, 0, 460, 300, 100, "gfx\\skeletton", "Skeletton", 0.1f, 1);
}

// The last wave, with the images already decoded once in this run (the usual case:
// Daemons came in earlier waves) and with a cold cache (the first Daemons ever).
void SpawnLastWave(benchmark::State& state, bool coldCache) {
    FreshWorld();
    for (auto _ : state) {
        state.PauseTiming();
        creatures.Clear();
        if (coldCache)
            platform::ClearImageCache();
        else
            TCreature::Create(1, 1, 0, 0, 1, "gfx\\Daemon", "Daemon", 0, 1); // warm the cache
        waveIndex = 22;
        state.ResumeTiming();
        TGame::SpawnWave();
    }
    state.counters["monsters"] = 60;
}
void BM_SpawnLastWaveWarm(benchmark::State& state) { SpawnLastWave(state, false); }
void BM_SpawnLastWaveCold(benchmark::State& state) { SpawnLastWave(state, true); }
BENCHMARK(BM_SpawnLastWaveWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnLastWaveCold)->Unit(benchmark::kMicrosecond);

// One frame of play with N monsters hunting, a fire stream in the air and stains on the floor.
void BM_FrameWithCrowd(benchmark::State& state) {
    FreshWorld();
    platform::SeedRnd(1);
    for (int i = 0; i < state.range(0); i++) {
        TCreature::Create(1, 1, platform::Rand(50, 750), platform::Rand(100, 550), 1000000,
                          "gfx\\Daemon", "Daemon", 0, 1);
    }
    for (int i = 0; i < 100; i++)
        TBloodStain::Create(platform::Rand(50, 750), platform::Rand(100, 550));
    nextWaveTime = 2147483647;
    for (auto _ : state) {
        for (int i = 0; i < 3; i++) {
            TProjectile::Create(400, 300, "gfx\\fire", platform::Rand(0, 359), 3, 100, 0);
        }
        player->hp = 100;
        TGame::Frame();
        platform::Present();
    }
    state.counters["creatures"] = static_cast<double>(creatures.Count());
}
BENCHMARK(BM_FrameWithCrowd)->Arg(60)->Arg(180)->Arg(340)->Arg(400)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
