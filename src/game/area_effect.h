// TAreaEffect: an animation on a point of the arena (blast, heal, summoning)
// with a one-time blow, damage over time, and a skeleton raised at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object_list.h"
#include "platform.h"

struct TAreaEffect : std::enable_shared_from_this<TAreaEffect> {
    float x = 0;
    float y = 0;
    platform::ImagePtr gfx;
    float dot = 0;    // hit points per frame from every creature in reach
    int32_t rad = 0;  // pixels
    int32_t life = 0; // updates left
    float a = 0;      // animation phase; the cell shown is a truncated
    float animStep = 0;
    int32_t frames = 0;
    uint8_t s = 0; // 1: raise a skeleton ally at the end

    void Init(int32_t x, int32_t y, const std::string& name, int32_t burst, float dot, int32_t rad,
              int32_t life, float animStep, int32_t frames, uint8_t s);
    void Update();
    static void UpdateAll();
    static void Create(int32_t x, int32_t y, const std::string& name, int32_t burst, float dot,
                       int32_t rad, int32_t life, float animStep, int32_t frames, uint8_t s);

private:
    template <typename F> void ForEachInReach(F&& hit);
};

extern TList<TAreaEffect> effects;
