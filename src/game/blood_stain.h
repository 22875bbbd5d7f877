// TBloodStain: where a bleeding creature died; the material of two spells.
#pragma once

#include <cstdint>
#include <memory>

#include "object_list.h"
#include "platform.h"

struct TBloodStain {
    int32_t x = 0;
    int32_t y = 0;

    static void Create(int32_t x, int32_t y);
    static std::shared_ptr<TBloodStain> FindNearest(int32_t x, int32_t y);
    static void DrawAll();
};

extern TList<TBloodStain> bloodStains;
extern platform::ImagePtr bloodImage;
