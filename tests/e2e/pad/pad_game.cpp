// The game itself with a virtual game controller inside it, for the pad tests:
// SDL's virtual pads can only be plugged in from within the process. The test
// drives it through standard input, one command a frame, in order:
//   plug | unplug | button NAME 0|1 | axis NAME VALUE
// with SDL's names for the controls (a, b, x, y, back, start, leftshoulder,
// dpup...; leftx, lefty, rightx, righty, lefttrigger, righttrigger). Sticks
// take -1 to 1 (right and down positive), triggers 0 to 1.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "game.h"
#include "sdl/testing.h"
#include "virtual_pad.h"

namespace {

// Never destroyed: SDL_Quit has closed its joystick by the time the program's
// statics would go.
vpad::VirtualPad& pad = *new vpad::VirtualPad;
std::string pending;

void Run(const std::string& line) {
    std::istringstream in(line);
    std::string command, name;
    double value = 0;
    in >> command;
    if (command == "plug") {
        if (!pad.Plug()) std::fprintf(stderr, "pad_game: cannot plug in: %s\n", SDL_GetError());
    } else if (command == "unplug") {
        pad.Unplug();
    } else if (command == "button" && (in >> name >> value) &&
               SDL_GameControllerGetButtonFromString(name.c_str()) !=
                   SDL_CONTROLLER_BUTTON_INVALID) {
        pad.Button(SDL_GameControllerGetButtonFromString(name.c_str()), value != 0);
    } else if (command == "axis" && (in >> name >> value) &&
               SDL_GameControllerGetAxisFromString(name.c_str()) != SDL_CONTROLLER_AXIS_INVALID) {
        pad.Axis(SDL_GameControllerGetAxisFromString(name.c_str()), value);
    } else {
        std::fprintf(stderr, "pad_game: not a command: %s\n", line.c_str());
    }
}

void Drive() {
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(0, buffer, sizeof buffer)) > 0) pending.append(buffer, static_cast<size_t>(n));
    const size_t end = pending.find('\n');
    if (end == std::string::npos) return;
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    Run(line);
}

} // namespace

int main() {
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    platform::sdl::testing::OnFrame(Drive);
    TGame::Run();
}
