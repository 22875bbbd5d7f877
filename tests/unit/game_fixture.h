// The smallest world for game tests: a fresh headless platform and empty game
// globals, plus helpers to place creatures and to run the real loops.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "area_effect.h"
#include "blood_stain.h"
#include "creature.h"
#include "game.h"
#include "headless.h"
#include "projectile.h"

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Reset();
        ResetWorld();
    }
    void TearDown() override {
        platform::headless::Reset();
        ResetWorld();
    }

    static void ResetWorld() {
        creatures.Clear();
        effects.Clear();
        projectiles.Clear();
        bloodStains.Clear();
        player.reset();
        bloodImage.reset();
        tiles.fill(nullptr);
        running = false;
        waveStats.clear();
        waveSprites.clear();
        waveCount = 0;
        waveIndex = 0;
        nextWaveTime = 0;
    }

    // A creature with no picture, made the way the game makes them.
    static std::shared_ptr<TCreature> Spawn(uint8_t npc, uint8_t team, int32_t x, int32_t y,
                                            int32_t hp = 100, float dmg = 0, uint8_t bleeds = 1) {
        return TCreature::Create(npc, team, x, y, hp, "gfx\\missing", "Test", dmg, bleeds);
    }

    // Runs the whole program (start-up and matches) until it ends; `script` is
    // called at every present with the count of frames presented so far.
    // Returns the exit status, or -1 when the frame limit ran out first.
    static int RunProgram(std::function<void(int)> script, int frameLimit = 100000) {
        struct FrameLimit {};
        platform::headless::OnPresent([script, frameLimit](int presented) {
            if (presented > frameLimit) throw FrameLimit{};
            if (script) script(presented);
        });
        try {
            TGame::Run();
        } catch (const platform::headless::ProgramEnded& end) {
            return end.status;
        } catch (const FrameLimit&) {
            return -1;
        }
    }
};
