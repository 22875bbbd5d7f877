// TProjectile: a missile that flies straight and strikes the first creature in its box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object_list.h"
#include "platform.h"

struct TProjectile {
    float x = 0;
    float y = 0;
    platform::ImagePtr gfx;
    int32_t dir = 0;   // heading in whole degrees
    int32_t speed = 0; // pixels per frame
    int32_t range = 0; // pixels still to fly
    int32_t dmg = 0;   // hit points taken from the creature hit
    // Heard when it strikes: an ice bolt's unless the caster says otherwise.
    platform::Sound hit = platform::Sound::HitIce;

    static void UpdateAll();
    void Init(int32_t x, int32_t y, const std::string& path, int32_t dir, int32_t speed,
              int32_t range, int32_t dmg);
    static std::shared_ptr<TProjectile> Create(int32_t x, int32_t y, const std::string& path,
                                               int32_t dir, int32_t speed, int32_t range,
                                               int32_t dmg);
};

extern TList<TProjectile> projectiles;
