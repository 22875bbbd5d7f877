// The window's own icon, for taskbars, window lists and Alt+Tab.
#pragma once

struct SDL_Window;

namespace platform {

// Gives the window the program's icon. The art is built into the program, so no
// file has to be found; should it not decode, one line on stderr and no icon.
void SetWindowIcon(SDL_Window* window);

} // namespace platform
