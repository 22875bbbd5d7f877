// Key hits, held keys and mouse state, kept exactly as the game polls them.
#include "input.h"

#include <array>
#include <cstdint>

#include "platform.h"

namespace platform {
namespace {

// Held keys and buttons are sets of sources, one bit each.
using Holders = uint32_t;
// Each source needs its own bit in a Holders, so raising the count past 32 means widening that
// type first.
static_assert(input::kSourceCount <= 32);

// Reset assigns a fresh InputState, so a new field needs its start value as an initializer here.
struct InputState {
    std::array<int, input::kKeyCount> hits{};
    std::array<Holders, input::kKeyCount> held{};
    std::array<Holders, 4> buttons{}; // index 1..3
    int mouseX = 0, mouseY = 0;
    std::array<bool, input::kKeyCount> polled{};
};

InputState state;

bool ValidKey(int key) { return key >= 0 && key < input::kKeyCount; }
bool ValidButton(int button) { return button >= 1 && button <= 3; }
bool ValidSource(int source) { return source >= 0 && source < input::kSourceCount; }
// Source 0 gives 1, source 3 gives 8. Check ValidSource first: a negative shift, or one of 32 or
// more, is undefined.
Holders Bit(int source) { return Holders{1} << source; }

} // namespace

namespace input {

void OnKeyDown(int key, bool repeat, int source) {
    // A repeat neither counts as a hit nor revives a key that a flush released.
    if (!ValidKey(key) || !ValidSource(source) || repeat) return;
    // Counted per press, not per key: a second source pressing a key already held adds another
    // hit.
    state.hits[key]++;
    state.held[key] |= Bit(source);
}

void OnKeyUp(int key, int source) {
    // The hit count stays, so a tap that begins and ends between two polls is still seen by
    // KeyHit.
    if (ValidKey(key) && ValidSource(source)) state.held[key] &= ~Bit(source);
}

void OnMouseMove(int x, int y) {
    state.mouseX = x;
    state.mouseY = y;
}

void OnButtonDown(int button, int source) {
    if (ValidButton(button) && ValidSource(source)) state.buttons[button] |= Bit(source);
}

void OnButtonUp(int button, int source) {
    if (ValidButton(button) && ValidSource(source)) state.buttons[button] &= ~Bit(source);
}

void ReleaseSource(int source) {
    if (!ValidSource(source)) return;
    for (Holders& h : state.held) h &= ~Bit(source);
    for (Holders& h : state.buttons) h &= ~Bit(source);
}

void OnFocusChange() {
    FlushKeys();
    state.buttons.fill(0);
}

bool AnyButtonDown() {
    // Masks out the pads, whose buttons MouseDown does report.
    const Holders mouse = Bit(kKeyboardMouse);
    return ((state.buttons[1] | state.buttons[2] | state.buttons[3]) & mouse) != 0;
}

void Reset() { state = InputState{}; }

bool TakePolled(int key) {
    if (!ValidKey(key)) return false;
    const bool polled = state.polled[key];
    state.polled[key] = false;
    return polled;
}

} // namespace input

int KeyHit(int key) {
    if (!ValidKey(key)) return 0;
    // Marked even when there are no hits, since TakePolled reports the asking, not the answer.
    state.polled[key] = true;
    int n = state.hits[key];
    state.hits[key] = 0;
    return n;
}

bool KeyDown(int key) { return ValidKey(key) && state.held[key] != 0; }

void FlushKeys() {
    // The polled marks survive a flush; only TakePolled and Reset clear them.
    state.hits.fill(0);
    state.held.fill(0);
}

int MouseX() { return state.mouseX; }
int MouseY() { return state.mouseY; }
bool MouseDown(int button) { return ValidButton(button) && state.buttons[button] != 0; }

} // namespace platform
