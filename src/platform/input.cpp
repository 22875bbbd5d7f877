// Key hits, held keys and mouse state, kept exactly as the game polls them.
#include "input.h"

#include <array>

#include "platform.h"

namespace platform {
namespace {

struct InputState {
    std::array<int, input::kKeyCount> hits{};
    std::array<bool, input::kKeyCount> held{};
    std::array<bool, 4> buttons{}; // index 1..3
    int mouseX = 0, mouseY = 0;
};

InputState state;

bool ValidKey(int key) { return key >= 0 && key < input::kKeyCount; }
bool ValidButton(int button) { return button >= 1 && button <= 3; }

} // namespace

namespace input {

void OnKeyDown(int key, bool repeat) {
    // A repeat neither counts as a hit nor revives a key that a flush released.
    if (!ValidKey(key) || repeat) return;
    state.hits[key]++;
    state.held[key] = true;
}

void OnKeyUp(int key) {
    if (ValidKey(key)) state.held[key] = false;
}

void OnMouseMove(int x, int y) {
    state.mouseX = x;
    state.mouseY = y;
}

void OnButtonDown(int button) {
    if (ValidButton(button)) state.buttons[button] = true;
}

void OnButtonUp(int button) {
    if (ValidButton(button)) state.buttons[button] = false;
}

void OnFocusChange() {
    FlushKeys();
    state.buttons.fill(false);
}

bool AnyButtonDown() { return state.buttons[1] || state.buttons[2] || state.buttons[3]; }

void Reset() { state = InputState{}; }

} // namespace input

int KeyHit(int key) {
    if (!ValidKey(key)) return 0;
    int n = state.hits[key];
    state.hits[key] = 0;
    return n;
}

bool KeyDown(int key) { return ValidKey(key) && state.held[key]; }

void FlushKeys() {
    state.hits.fill(0);
    state.held.fill(false);
}

int MouseX() { return state.mouseX; }
int MouseY() { return state.mouseY; }
bool MouseDown(int button) { return ValidButton(button) && state.buttons[button]; }

} // namespace platform
