// A whole program run on the headless platform: title screen, play, all 23 waves.
#include "game_fixture.h"

namespace {

using GameSmoke = GameTest;

TEST_F(GameSmoke, WholeProgramEndsWithStatusZeroAfterTheLastWave) {
    int status = RunProgram([](int presented) {
        if (presented == 2) platform::headless::PressKey(platform::kKeySpace);
        if (player) player->hp = 100; // keep the wizard alive through every wave
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(waveIndex, 23);
    // 5 s to the first wave, 314 s from it to the end, and a frame or so of drift per wave.
    int32_t end = platform::Millisecs();
    EXPECT_GE(end, 319000);
    EXPECT_LE(end, 319000 + 24 * 20);
}

} // namespace
