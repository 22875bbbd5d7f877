// A whole program run on the headless platform: title screen, play, all 23 waves.
#include <vector>

#include "game_fixture.h"

namespace {

using GameSmoke = GameTest;

TEST_F(GameSmoke, WholeProgramEndsWithStatusZeroAfterTheLastWave) {
    constexpr int32_t kFrame = 17; // ms: a wave spawns in the first frame past its deadline
    std::vector<int32_t> spawnTimes;
    int status = RunProgram([&](int presented) {
        if (presented == 2) platform::headless::PressKey(platform::kKeySpace);
        if (player) player->hp = 100; // keep the wizard alive through every wave
        if (waveIndex > static_cast<int32_t>(spawnTimes.size())) {
            // The clock the spawning frame read, from the deadline it set.
            spawnTimes.push_back(nextWaveTime -
                                 static_cast<int32_t>(waveStats[spawnTimes.size()][3]));
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(waveIndex, 23);
    ASSERT_EQ(spawnTimes.size(), 23u);

    // Seconds after wave 1 at which each wave is due when every wave is on time.
    const int32_t due[23] = {0,   10,  20,  30,  40,  50,  65,  77,  92,  107, 119, 134,
                             149, 164, 179, 194, 209, 224, 239, 254, 269, 284, 299};
    EXPECT_GT(spawnTimes[0], 5000);
    EXPECT_LE(spawnTimes[0], 5000 + kFrame);
    for (size_t k = 1; k < 23; k++) {
        SCOPED_TRACE(k + 1);
        // Each delay runs from the moment its wave spawned, so lateness adds up.
        const int32_t late =
            spawnTimes[k] - spawnTimes[k - 1] - static_cast<int32_t>(waveStats[k - 1][3]);
        EXPECT_GT(late, 0);
        EXPECT_LE(late, kFrame);
        const int32_t offset = spawnTimes[k] - spawnTimes[0];
        EXPECT_GE(offset, due[k] * 1000);
        EXPECT_LE(offset, due[k] * 1000 + static_cast<int32_t>(k) * kFrame);
    }
    // The end comes in the first frame past 15 s after wave 23, 314 s after wave 1.
    const int32_t end = platform::Millisecs();
    EXPECT_GT(end - spawnTimes[22], 15000);
    EXPECT_LE(end - spawnTimes[22], 15000 + kFrame);
    EXPECT_GE(end - spawnTimes[0], 314000);
    bool counterAt23 = false;
    for (const auto& d : platform::headless::PresentedDraws()) counterAt23 |= d.text == "Wave: 23";
    EXPECT_TRUE(counterAt23);
}

} // namespace
