// The two bytes in front of every fuzz input of the PNG loader: which cells to
// cut from the picture and with which image flags. Shared by the target and the
// seed maker, so that every seed asks for the layout the game asks of its file.
#pragma once

#include <cstdint>

#include "image.h"

namespace fuzz {

enum Kind : uint8_t {
    kWhole = 0,    // a single picture (tiles, missiles, the stain)
    kCreature = 1, // 12 cells of 24 x 32
    kEffect10 = 2, // 10 cells of 96 x 96 (blast, heal)
    kEffect16 = 3, // 16 cells of 96 x 96 (summoning)
    kSmall = 4,    // small cells from the second byte, to reach every edge of the cutting
};

constexpr uint8_t Selector(Kind kind, int flags, int smallCount = 1) {
    return static_cast<uint8_t>((flags & 3) | (kind << 2) | (((smallCount - 1) & 7) << 5));
}

inline platform::CellLayout Layout(uint8_t selector, uint8_t shape, int* flags) {
    *flags = selector & 3;
    switch ((selector >> 2) & 7) {
    case kCreature:
        return {false, 24, 32, 0, 12};
    case kEffect10:
        return {false, 96, 96, 0, 10};
    case kEffect16:
        return {false, 96, 96, 0, 16};
    case kSmall:
        return {false, 1 + (shape & 7), 1 + ((shape >> 3) & 7), shape >> 6, 1 + (selector >> 5)};
    default:
        return {};
    }
}

} // namespace fuzz
