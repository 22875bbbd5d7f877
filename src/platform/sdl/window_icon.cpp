// The window icon: the program's packaged icon art (64x64, the size window
// managers scale best from) decoded from the copy built into the program.
#include "window_icon.h"

#include <SDL.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "../image.h"

// Written by the build from packaging/icons (cmake/embed_file.cmake).
extern const unsigned char vkWindowIconPng[];
extern const std::size_t vkWindowIconPngSize;

namespace platform {

void SetWindowIcon(SDL_Window* window) {
    DecodedPng png;
    std::string error;
    if (!DecodePngMemory(vkWindowIconPng, vkWindowIconPngSize, png, error)) {
        std::fprintf(stderr, "window icon: %s\n", error.c_str());
        return;
    }
    if (png.channels != 4) {
        std::fprintf(stderr, "window icon: not an RGBA picture\n");
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        png.pixels.data(), png.width, png.height, 32, png.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        std::fprintf(stderr, "window icon: %s\n", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, surface); // SDL keeps its own copy
    SDL_FreeSurface(surface);
}

} // namespace platform
