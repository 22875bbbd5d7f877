// SDL's game controllers opened, closed and translated for the layout, and the
// warps of the system's arrow told apart from the mouse's own moves.
#include "gamepad.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "../gamepad.h"
#include "../letterbox.h"
#include "../platform.h"
#include "../program_dir.h"

namespace platform::sdl {
namespace {

constexpr const char* kMappingFile = "gamecontrollerdb.txt"; // beside the program

// SDL's controls by the layout's names; the guide button, the stick clicks and
// the paddles are unused.
constexpr std::pair<SDL_GameControllerButton, gamepad::Button> kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, gamepad::kA},
    {SDL_CONTROLLER_BUTTON_B, gamepad::kB},
    {SDL_CONTROLLER_BUTTON_X, gamepad::kX},
    {SDL_CONTROLLER_BUTTON_Y, gamepad::kY},
    {SDL_CONTROLLER_BUTTON_BACK, gamepad::kBack},
    {SDL_CONTROLLER_BUTTON_START, gamepad::kStart},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, gamepad::kLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, gamepad::kRightShoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, gamepad::kDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, gamepad::kDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, gamepad::kDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, gamepad::kDpadRight},
};
constexpr std::pair<SDL_GameControllerAxis, gamepad::Axis> kAxes[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, gamepad::kLeftX},
    {SDL_CONTROLLER_AXIS_LEFTY, gamepad::kLeftY},
    {SDL_CONTROLLER_AXIS_RIGHTX, gamepad::kRightX},
    {SDL_CONTROLLER_AXIS_RIGHTY, gamepad::kRightY},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, gamepad::kLeftTrigger},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, gamepad::kRightTrigger},
};

template <class Table> auto Lookup(const Table& table, Uint8 sdl) {
    using Ours = decltype(std::begin(table)->second);
    for (const auto& [theirs, ours] : table)
        if (theirs == sdl) return std::optional<Ours>(ours);
    return std::optional<Ours>();
}

// SDL's axes run from -32768 to 32767, its triggers from 0 to 32767.
double Normalised(Sint16 value) { return std::max(-1.0, value / 32767.0); }

} // namespace

void Pads::Init() {
    if (ready_) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "vorrantekalmire: no game controllers: %s\n", SDL_GetError());
        return;
    }
    ready_ = true;
    std::error_code ec;
    const std::filesystem::path file = ProgramDirectory() / kMappingFile;
    if (std::filesystem::exists(file, ec)) LoadMappings(file);
}

void Pads::Shutdown() {
    if (!ready_) return;
    for (const Opened& o : open_) {
        gamepad::Unplug(o.id);
        SDL_GameControllerClose(o.controller);
    }
    open_.clear();
    warps_.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    ready_ = false;
}

void Pads::LoadMappings(const std::filesystem::path& file) {
    const std::u8string name = file.u8string();
    const char* path = reinterpret_cast<const char*>(name.c_str());
    // Lines for other systems, or that SDL cannot parse, are skipped by SDL itself.
    if (SDL_GameControllerAddMappingsFromFile(path) < 0)
        std::fprintf(stderr, "vorrantekalmire: %s: cannot read game controller mappings: %s\n",
                     path, SDL_GetError());
}

void Pads::Add(int deviceIndex) {
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
        std::fprintf(stderr, "vorrantekalmire: cannot open a game controller: %s\n",
                     SDL_GetError());
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    const bool known =
        std::any_of(open_.begin(), open_.end(), [&](const Opened& o) { return o.id == id; });
    if (known || !gamepad::Plug(id)) {
        if (!known) {
            const char* name = SDL_GameControllerName(c);
            std::fprintf(stderr,
                         "vorrantekalmire: %d game controllers are all the game takes; "
                         "\"%s\" is ignored\n",
                         gamepad::kMaxPads, name ? name : "a controller");
        }
        SDL_GameControllerClose(c); // SDL counts the opens of one device
        return;
    }
    open_.push_back({id, c});
}

void Pads::Remove(SDL_JoystickID id) {
    auto it = std::find_if(open_.begin(), open_.end(), [&](const Opened& o) { return o.id == id; });
    if (it == open_.end()) return;
    gamepad::Unplug(id);
    SDL_GameControllerClose(it->controller);
    open_.erase(it);
}

bool Pads::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        Add(e.cdevice.which); // a device index here
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        Remove(e.cdevice.which); // an instance id here
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (auto b = Lookup(kButtons, e.cbutton.button))
            gamepad::SetButton(e.cbutton.which, *b, e.type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (auto a = Lookup(kAxes, e.caxis.axis))
            gamepad::SetAxis(e.caxis.which, *a, Normalised(e.caxis.value));
        return true;
    case SDL_CONTROLLERDEVICEREMAPPED:
        return true;
    default:
        return false;
    }
}

bool Pads::IsOwnWarp(int x, int y) {
    // Echoes come in the order of the warps: the ones before a match are lost.
    for (size_t i = 0; i < warps_.size(); i++) {
        if (warps_[i].x != x || warps_[i].y != y) continue;
        warps_.erase(warps_.begin(), warps_.begin() + static_cast<long>(i) + 1);
        return true;
    }
    return false;
}

void Pads::OnFocusChange() { gamepad::OnFocusChange(); }

bool Pads::Frame(SDL_Window* window, const Screen& screen, int frameW, int frameH) {
    for (Warp& w : warps_) w.age++;
    std::erase_if(warps_, [](const Warp& w) { return w.age > kWarpEchoFrames; });
    if (!ready_ || !window) return false;
    // The axes read as they stand, besides their events: SDL takes the first
    // value it is told of an axis for the axis at rest, and a browser tells of
    // an axis only once it has moved, so the first push of a stick would be lost.
    for (const Opened& o : open_)
        for (const auto& [theirs, ours] : kAxes)
            gamepad::SetAxis(o.id, ours,
                             Normalised(SDL_GameControllerGetAxis(o.controller, theirs)));
    // Without the focus the pointer stays: the arrow is the other program's then.
    const bool focused = SDL_GetKeyboardFocus() == window;
    if (!gamepad::Frame(Millisecs(), frameW, frameH, focused)) return false;
    int windowW = 0, windowH = 0, drawW = 0, drawH = 0;
    SDL_GetWindowSize(window, &windowW, &windowH);
    SDL_GL_GetDrawableSize(window, &drawW, &drawH);
    const FramePoint p =
        WindowPoint(screen.Box(), windowW, windowH, drawW, drawH, MouseX(), MouseY());
    SDL_WarpMouseInWindow(window, p.x, p.y);
    warps_.push_back({p.x, p.y, 0});
    return true;
}

} // namespace platform::sdl
