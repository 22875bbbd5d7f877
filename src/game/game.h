// TGame: start-up, the match and frame loops, the arena, the title screen and
// the waves. Never instantiated; its functions and globals are the game's frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

struct TGame {
    TGame() = delete;

    static void LoadAssets();
    static void SpawnWave();
    static void AddWave(int32_t count, int32_t hp, float dmg, const std::string& path,
                        const std::string& name, int32_t delay);
    static void Frame();
    static void DrawArena();
    static void TitleScreen();
    // One frame of the title screen, as TitleScreen draws it (also for benchmarks).
    static void DrawTitle();

    // Program entry: start-up, then matches for ever. Ends only through the
    // platform's end of the program.
    [[noreturn]] static void Run();
    // The steps of Run, for tests that drive them one at a time.
    static void StartUp();
    static void PlayMatch();
    // Every global back to its state at program start (also for tests).
    static void ResetGlobals();
};

extern bool running;
extern std::array<platform::ImagePtr, 5> tiles;

// The wave table: per wave [0] count, [1] hit points, [2] damage per frame,
// [3] delay to the next wave in ms; and [0] image path, [1] name, [2] unused.
extern std::vector<std::array<float, 4>> waveStats;
extern std::vector<std::array<std::string, 3>> waveSprites;
extern int32_t waveCount;
extern int32_t waveIndex;
extern int32_t nextWaveTime;
