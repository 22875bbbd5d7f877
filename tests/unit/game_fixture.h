// The smallest world for game tests: a fresh headless platform and empty game
// globals, plus helpers to place creatures and to run the real loops.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "area_effect.h"
#include "blood_stain.h"
#include "creature.h"
#include "game.h"
#include "headless.h"
#include "image.h"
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

    static void ResetWorld() { TGame::ResetGlobals(); }

    // A creature with no picture, made the way the game makes them.
    static std::shared_ptr<TCreature> Spawn(uint8_t npc, uint8_t team, int32_t x, int32_t y,
                                            int32_t hp = 100, float dmg = 0, uint8_t bleeds = 1) {
        return TCreature::Create(npc, team, x, y, hp, "gfx\\missing", "Test", dmg, bleeds);
    }

    // An image that loads no file but draws as `file`, with cells of w x h pixels.
    static platform::ImagePtr FakeImage(const std::string& file, int w, int h, int cells = 1) {
        auto data = std::make_shared<platform::ImageData>();
        data->file = file;
        data->width = w * cells;
        data->height = h;
        data->cellW = w;
        data->cellH = h;
        data->cellCount = cells;
        auto image = std::make_shared<platform::Image>();
        image->data = data;
        return image;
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

    // One frame of play as the frame loop runs it (clear, Frame, present), with
    // no wave due. Input fed before it is seen by it; its draws are in
    // PresentedDraws() afterwards.
    static void PlayFrame(int count = 1) {
        for (int i = 0; i < count; i++) {
            nextWaveTime = INT32_MAX;
            platform::ClearFrame();
            TGame::Frame();
            platform::Present();
        }
    }
};

// A stand-in program directory with plain pictures under gfx/, for tests that
// need an image to be there; game paths resolve in it while it lives.
class FakeGfx {
public:
    FakeGfx() : previous_(platform::BaseDirectory()) {
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("vk_gfx_" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "gfx");
        platform::SetBaseDirectory(dir_);
        platform::ClearImageCache();
    }
    ~FakeGfx() {
        platform::ClearImageCache();
        platform::SetBaseDirectory(previous_);
        std::filesystem::remove_all(dir_);
    }
    FakeGfx(const FakeGfx&) = delete;
    FakeGfx& operator=(const FakeGfx&) = delete;

    // An opaque white picture of w x h pixels as gfx/<file>.
    void Add(const std::string& file, int w, int h) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(w);
        image.height = static_cast<png_uint_32>(h);
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 255);
        const std::string path = (dir_ / "gfx" / file).string();
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
            << image.message;
    }

private:
    std::filesystem::path previous_, dir_;
};
