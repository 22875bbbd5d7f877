// A game controller made up inside the process with SDL's virtual joysticks, of
// the game-controller type, so that SDL maps it as it maps a real pad. For the
// window tests and the player tests' pad-driven game; SDL's joystick subsystem
// must be up (the window's opening starts it).
#pragma once

#include <SDL.h>

namespace vpad {

class VirtualPad {
public:
    VirtualPad() = default;
    ~VirtualPad() { Unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // Attaches the device (its triggers at rest); false, with SDL's error, when
    // it cannot be had. The game sees it at its next pumping of events.
    bool Plug();
    void Unplug();
    bool Plugged() const { return joystick_ != nullptr; }
    SDL_JoystickID Id() const { return id_; }

    // Sticks from -1 to 1 (right and down positive), triggers from 0 to 1.
    void Axis(SDL_GameControllerAxis axis, double value);
    void Button(SDL_GameControllerButton button, bool down);

private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

} // namespace vpad
