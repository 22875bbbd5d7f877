// The polled input state. Events from SDL (or a test script) are fed in here;
// the game reads it through platform.h.
#pragma once

namespace platform::input {

constexpr int kKeyCount = 256;

// Who holds a key or a button: the keyboard and mouse, or one of the game
// controllers. A key reads held while any of them holds it, so one device
// letting go never releases what another still holds.
constexpr int kKeyboardMouse = 0;
constexpr int kSourceCount = 32; // the keyboard and mouse, then the pads

void OnKeyDown(int key, bool repeat, int source = kKeyboardMouse); // repeats are ignored
void OnKeyUp(int key, int source = kKeyboardMouse);
void OnMouseMove(int x, int y);
void OnButtonDown(int button, int source = kKeyboardMouse); // 1 left, 2 right, 3 middle
void OnButtonUp(int button, int source = kKeyboardMouse);
void ReleaseSource(int source); // a device gone: all it held is let go at once
void OnFocusChange();           // gaining or losing focus forgets all keys and buttons
bool AnyButtonDown();           // of the mouse; while true the pointer is captured
void Reset();                   // everything back to the start state, pointer at (0, 0)
// Whether the game asked KeyHit for `key` since the last call: a touch screen
// learns from it that the title screen waits for space.
bool TakePolled(int key);

} // namespace platform::input
