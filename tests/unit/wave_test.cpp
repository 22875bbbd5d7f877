// The wave table, spawning a wave, the wave timer's strict test across the
// clock's wrap, the deadline that carries over from one match into the next,
// and the start-up's seed, which decides where the waves land.
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "game_fixture.h"
#include "numeric.h"

namespace {

class WaveTest : public GameTest {
protected:
    static bool OnTitle() {
        for (const auto& d : platform::headless::PresentedDraws())
            if (d.kind == platform::headless::DrawCall::kText && d.text == "Vorrantekalmire")
                return true;
        return false;
    }
    static size_t Monsters() {
        size_t n = 0;
        for (const auto& c : creatures) n += c->team == 1;
        return n;
    }
};

TEST_F(WaveTest, TheTable) {
    struct Row {
        int count, hp;
        float dmg;
        const char* name;
        int delay; // s
    };
    const Row z{0, 80, 0.12f, "Zombie", 10}, t{0, 120, 0.18f, "Troll", 15},
        d{0, 180, 0.25f, "Daemon", 15};
    auto with = [](Row r, int count, int delay = 0) {
        r.count = count;
        if (delay) r.delay = delay;
        return r;
    };
    const std::vector<Row> expected = {
        with(z, 1),     with(z, 2),  with(z, 3),  with(z, 4),      with(z, 6),  with(t, 4),
        with(z, 8, 12), with(d, 2),  with(t, 6),  with(z, 10, 12), with(t, 8),  with(d, 5),
        with(t, 10),    with(t, 14), with(t, 16), with(d, 10),     with(d, 16), with(d, 20),
        with(d, 25),    with(d, 30), with(d, 35), with(d, 45),     with(d, 60),
    };
    platform::headless::SetClock(1234);
    TGame::LoadAssets();
    EXPECT_EQ(nextWaveTime, 6234);
    ASSERT_EQ(waveCount, 23);
    ASSERT_EQ(waveStats.size(), 23u);
    ASSERT_EQ(waveSprites.size(), 23u);
    int total = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i + 1);
        const Row& r = expected[i];
        EXPECT_EQ(waveStats[i][0], static_cast<float>(r.count));
        EXPECT_EQ(waveStats[i][1], static_cast<float>(r.hp));
        EXPECT_EQ(waveStats[i][2], r.dmg);
        EXPECT_EQ(waveStats[i][3], static_cast<float>(r.delay * 1000));
        EXPECT_EQ(waveSprites[i][0], std::string("gfx\\") + r.name);
        EXPECT_EQ(waveSprites[i][1], r.name);
        EXPECT_EQ(waveSprites[i][2], "");
        total += static_cast<int>(waveStats[i][0]);
    }
    EXPECT_EQ(total, 340);
}

TEST_F(WaveTest, TheFirstWaveIsOneZombieAppendedAfterTheMatchsCreatures) {
    TGame::LoadAssets();
    Spawn(0, 0, 400, 300);
    Spawn(1, 0, 460, 300);
    platform::headless::SetClock(9000);
    TGame::SpawnWave();
    ASSERT_EQ(creatures.Count(), 3u);
    auto zombie = creatures.Last();
    EXPECT_EQ(zombie->npc, 1);
    EXPECT_EQ(zombie->team, 1);
    EXPECT_EQ(zombie->hp, 80);
    EXPECT_EQ(zombie->maxHp, 80);
    EXPECT_EQ(zombie->name, "Zombie");
    EXPECT_EQ(zombie->dmg, 0.12f);
    EXPECT_EQ(zombie->bleeds, 1);
    EXPECT_EQ(waveIndex, 1);
    EXPECT_EQ(nextWaveTime, 19000);
}

TEST_F(WaveTest, EachMonsterDrawsItsYThenItsX) {
    TGame::LoadAssets();
    waveIndex = 4; // six Zombies
    platform::SeedRnd(42);
    TGame::SpawnWave();
    const int32_t next = platform::Rand(0, 1000000);

    platform::SeedRnd(42);
    ASSERT_EQ(creatures.Count(), 6u);
    for (const auto& c : creatures) {
        const int32_t y = platform::Rand(100, 550);
        const int32_t x = platform::Rand(50, 750);
        EXPECT_EQ(c->x, static_cast<float>(x));
        EXPECT_EQ(c->y, static_cast<float>(y));
    }
    EXPECT_EQ(platform::Rand(0, 1000000), next); // and no more than 2n numbers
}

TEST_F(WaveTest, AllWavesLandInsideTheArenaAndThenTheProgramEnds) {
    TGame::LoadAssets();
    platform::SeedRnd(2024);
    for (size_t row = 0; row < 23; row++) {
        SCOPED_TRACE(row + 1);
        const size_t before = creatures.Count();
        platform::headless::AdvanceClock(1000);
        TGame::SpawnWave();
        EXPECT_EQ(creatures.Count() - before, static_cast<size_t>(waveStats[row][0]));
        EXPECT_EQ(creatures.Last()->name, waveSprites[row][1]);
        EXPECT_EQ(waveIndex, static_cast<int32_t>(row + 1));
        EXPECT_EQ(nextWaveTime, platform::Millisecs() + static_cast<int32_t>(waveStats[row][3]));
    }
    ASSERT_EQ(creatures.Count(), 340u);
    for (const auto& c : creatures) {
        EXPECT_GE(c->x, 50);
        EXPECT_LE(c->x, 750);
        EXPECT_GE(c->y, 100);
        EXPECT_LE(c->y, 550);
        EXPECT_EQ(c->x, static_cast<float>(static_cast<int32_t>(c->x)));
        EXPECT_EQ(c->y, static_cast<float>(static_cast<int32_t>(c->y)));
    }
    const int32_t deadline = nextWaveTime;
    try {
        TGame::SpawnWave();
        ADD_FAILURE() << "the exhausted table did not end the program";
    } catch (const platform::headless::ProgramEnded& end) {
        EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(creatures.Count(), 340u);
    EXPECT_EQ(waveIndex, 23);
    EXPECT_EQ(nextWaveTime, deadline);
}

// Strict, and wrap-safe: the deadline is compared with the clock through their
// difference, so a clock that has wrapped past 2^31 is still later.
TEST_F(WaveTest, TheTimerTestIsStrictAndGoesOnAcrossTheWrap) {
    struct Case {
        int32_t deadline, clock;
        bool spawns;
    };
    const Case cases[] = {
        {7000, 7000, false},
        {7000, 7001, true},
        {7000, 6999, false},
        {-5, 3, true},
        {3, -5, false},
        {INT32_MAX, INT32_MAX, false},
        {INT32_MAX, INT32_MIN, true}, // one ms later, across the wrap
        {INT32_MAX - 4000, INT32_MIN + 2000, true},
        {INT32_MIN + 2000, INT32_MAX - 4000, false},
    };
    TGame::LoadAssets();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.deadline) + " at " + std::to_string(c.clock));
        creatures.Clear();
        waveIndex = 0;
        nextWaveTime = c.deadline;
        platform::headless::SetClock(c.clock);
        TGame::Frame();
        EXPECT_EQ(waveIndex, c.spawns ? 1 : 0);
        EXPECT_EQ(Monsters(), c.spawns ? 1u : 0u);
        if (c.spawns) {
            EXPECT_EQ(nextWaveTime, platform::ClockAdd(c.clock, 10000));
        }
    }
}

// A program started 3 s before the clock passes 2^31: the first wave is due
// across the wrap and the waves after it keep their delays, as before it.
TEST_F(WaveTest, WavesGoOnWhenTheClockWrapsPast2To31) {
    constexpr int32_t kStart = INT32_MAX - 2999; // ms: the wrap comes 3 s in
    constexpr int32_t kFrame = 17;               // ms, the longest pacing slot
    constexpr size_t kWaves = 8;
    platform::headless::SetClock(kStart);
    std::vector<int32_t> spawns; // ms after start-up
    int status = RunProgram([&](int presented) {
        if (presented == 1) platform::headless::PressKey(platform::kKeySpace);
        if (player) player->hp = 100;
        if (waveIndex > static_cast<int32_t>(spawns.size())) {
            const int32_t spawned =
                platform::ClockAdd(nextWaveTime, -TruncInt(waveStats[spawns.size()][3]));
            spawns.push_back(platform::ClockDiff(spawned, kStart));
        }
        if (spawns.size() == kWaves) platform::headless::PressKey(platform::kKeyEscape);
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(spawns.size(), kWaves);
    EXPECT_GT(spawns[0], 5000);
    EXPECT_LE(spawns[0], 5000 + kFrame);
    for (size_t k = 1; k < kWaves; k++) {
        SCOPED_TRACE(k + 1);
        const int32_t late = spawns[k] - spawns[k - 1] - TruncInt(waveStats[k - 1][3]);
        EXPECT_GT(late, 0);
        EXPECT_LE(late, kFrame);
    }
    EXPECT_LT(platform::Millisecs(), 0) << "the clock did not wrap";
}

// The start-up seeds from the system's uptime, which differs from run to run,
// not from the game clock, which reads the same at every start-up.
TEST_F(WaveTest, StartUpsAFewMillisecondsApartSpawnTheFirstZombieElsewhere) {
    auto firstZombie = [](int32_t uptime, int32_t clock) {
        platform::headless::Reset();
        platform::headless::SetUptime(uptime);
        platform::headless::SetClock(clock);
        TGame::StartUp();
        TGame::SpawnWave();
        return std::make_pair(creatures.Last()->x, creatures.Last()->y);
    };
    // The twin's uptime is fixed: its runs replay, whatever the game clock says.
    const auto fixed = firstZombie(platform::headless::kDefaultUptime, 0);
    EXPECT_EQ(firstZombie(platform::headless::kDefaultUptime, 0), fixed);
    EXPECT_EQ(firstZombie(platform::headless::kDefaultUptime, 4321), fixed);
    // Start-ups 1 to 5 ms apart, at uptimes near 0, a day and the wrap.
    for (int32_t base : {1, 86400000, INT32_MAX - 3}) {
        auto previous = firstZombie(base, 0);
        for (int32_t ms = 1; ms <= 5; ms++) {
            SCOPED_TRACE(testing::Message() << base << " + " << ms);
            const auto now = firstZombie(platform::ClockAdd(base, ms), 0);
            EXPECT_NE(now, previous);
            previous = now;
        }
    }
}

TEST_F(WaveTest, OnlyOneWavePerFrameAfterALongTitleScreen) {
    std::vector<int32_t> waves;
    std::vector<size_t> monsters;
    int status = RunProgram([&](int presented) {
        if (presented == 1) {
            platform::headless::AdvanceClock(60000); // six delays' worth
            platform::headless::PressKey(platform::kKeySpace);
        }
        if (presented >= 2) {
            waves.push_back(waveIndex);
            monsters.push_back(Monsters());
        }
        if (presented == 4) platform::headless::PressKey(platform::kKeyEscape);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(waves, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(monsters, (std::vector<size_t>{1, 1, 1}));
}

// The first match leaves the title after 2 s and meets the first wave 3 s into
// play; the wizard dies 3 s after it, 2 s pass on the next title screen, and the
// next match meets its first wave, still due from the old one, 5 s into play.
TEST_F(WaveTest, TheDeadlineCarriesOverIntoTheNextMatch) {
    constexpr int32_t kFrame = 17; // ms, the longest pacing slot
    int match = 0;
    bool onTitle = false;
    int32_t titleStart = 0, playStart[2] = {}, spawn[2] = {}, waveBeforeSpawn = -1;
    int status = RunProgram([&](int) {
        const int32_t now = platform::Millisecs();
        const bool title = OnTitle();
        if (title && !onTitle) {
            match++;
            titleStart = now;
        }
        onTitle = title;
        const int i = match - 1;
        if (title && now - titleStart >= 2000) {
            platform::headless::PressKey(platform::kKeySpace);
            playStart[i] = now; // the clock that the first frame of play reads
            waveBeforeSpawn = -1;
        }
        if (title) return;
        if (waveIndex == 0) waveBeforeSpawn = 0;
        if (waveIndex == 1 && spawn[i] == 0) {
            EXPECT_EQ(waveBeforeSpawn, 0) << "the wave spawned on the first frame of play";
            spawn[i] = nextWaveTime - 10000;
        }
        if (i == 0 && spawn[0] != 0 && now - spawn[0] >= 3000) player->hp = 0;
        if (i == 1 && spawn[1] != 0) platform::headless::PressKey(platform::kKeyEscape);
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(match, 2);
    // First match: due 5000 ms after start-up, about 3 s into play.
    EXPECT_GT(spawn[0], 5000);
    EXPECT_LE(spawn[0], 5000 + kFrame);
    EXPECT_NEAR(spawn[0] - playStart[0], 3000, kFrame);
    // Second match: due 10 s after the first match's wave, about 5 s into play.
    EXPECT_GT(spawn[1], spawn[0] + 10000);
    EXPECT_LE(spawn[1], spawn[0] + 10000 + kFrame);
    EXPECT_NEAR(spawn[1] - playStart[1], 5000, 3 * kFrame);
}

} // namespace
