// Game controllers through SDL's GameController API: SDL's own mapping
// database, SDL_GAMECONTROLLERCONFIG (which SDL reads itself) and a
// gamecontrollerdb.txt beside the program. Pads are opened as they come and
// closed as they go, at any time; their events go to the layout (../gamepad.h),
// and the system's arrow is warped to where the pads put the pointer.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <vector>

#include "fullscreen.h"

namespace platform::sdl {

class Pads {
public:
    // After SDL's video is up. Pads plugged in already arrive as events.
    void Init();
    void Shutdown();

    // Controller events: true when `e` is one, and it is handled.
    bool HandleEvent(const SDL_Event& e);
    // A pointer motion to (x, y), window coordinates, that a warp of our own
    // caused rather than the mouse.
    bool IsOwnWarp(int x, int y);
    void OnFocusChange();
    // Once a frame, after the events and the screen's BeginFrame: the pads'
    // frame, then the arrow warped (through the letterbox) to the pointer.
    // True when the pads moved the pointer.
    bool Frame(SDL_Window* window, const Screen& screen, int frameW, int frameH);

    // Adds the mappings in a file of SDL's database format; a file that cannot
    // be read gets one line on stderr.
    static void LoadMappings(const std::filesystem::path& file);

private:
    void Add(int deviceIndex);
    void Remove(SDL_JoystickID id);

    static constexpr int kWarpEchoFrames = 10; // frames a warp's motion event may take to come

    struct Opened {
        SDL_JoystickID id;
        SDL_GameController* controller;
    };
    struct Warp {
        int x, y;
        int age; // frames
    };
    std::vector<Opened> open_;
    std::vector<Warp> warps_;
    bool ready_ = false;
};

} // namespace platform::sdl
