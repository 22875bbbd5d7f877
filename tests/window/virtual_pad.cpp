// The virtual pad: attached, set and detached through SDL's virtual joysticks.
#include "virtual_pad.h"

#include <algorithm>
#include <cmath>

namespace vpad {

bool VirtualPad::Plug() {
    if (joystick_) return true;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Vorrantekalmire test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return false;
    joystick_ = SDL_JoystickOpen(index);
    if (!joystick_) {
        SDL_JoystickDetachVirtual(index);
        return false;
    }
    id_ = SDL_JoystickInstanceID(joystick_);
    // A virtual axis starts at 0, which SDL reads as a trigger half pulled.
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    return true;
}

void VirtualPad::Unplug() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    id_ = -1;
}

void VirtualPad::Axis(SDL_GameControllerAxis axis, double value) {
    if (!joystick_) return;
    // The mapping made for a virtual pad reads a trigger over the axis's whole range.
    const bool trigger =
        axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    const double raw = trigger ? std::clamp(value, 0.0, 1.0) * 65535 - 32768
                               : std::clamp(value, -1.0, 1.0) * 32767;
    SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(std::lround(raw)));
}

void VirtualPad::Button(SDL_GameControllerButton button, bool down) {
    if (joystick_) SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
}

} // namespace vpad
