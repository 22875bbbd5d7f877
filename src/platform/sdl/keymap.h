// SDL key events to the Windows virtual-key codes the game polls.
#pragma once

#include <SDL.h>

namespace platform::sdl {

// The virtual-key code for a key, or 0 for a key the game cannot name.
// Letters follow the keyboard layout (as virtual keys do on Windows); every
// other key is placed by its position, with the US layout's codes.
int VirtualKey(SDL_Keycode sym, SDL_Scancode scancode);

// Mouse buttons as the game numbers them (1 left, 2 right, 3 middle), 0 for others.
int GameButton(Uint8 sdlButton);

} // namespace platform::sdl
