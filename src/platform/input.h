// The polled input state. Events from SDL (or a test script) are fed in here;
// the game reads it through platform.h.
#pragma once

namespace platform::input {

constexpr int kKeyCount = 256;

void OnKeyDown(int key, bool repeat); // repeats are ignored
void OnKeyUp(int key);
void OnMouseMove(int x, int y);
void OnButtonDown(int button); // 1 left, 2 right, 3 middle
void OnButtonUp(int button);
void OnFocusChange(); // gaining or losing focus forgets all keys and buttons
bool AnyButtonDown(); // while true the pointer is captured
void Reset();         // everything back to the start state, pointer at (0, 0)

} // namespace platform::input
