// Game controllers onto the polled input state: the layout, the sticks' dead
// zone, the pointer's speed curve and the Back hold. Nothing here knows SDL:
// the real layer feeds in its controller events, the headless twin a test's
// script, so the one mapping is the one that is tested.
//
// Every pad plugged in holds keys and buttons of its own (an input source), so
// several pads all control the wizard, and one that goes away lets go of all
// it held and nothing that the keyboard, the mouse or another pad holds.
#pragma once

#include <cstdint>

namespace platform::gamepad {

enum Button {
    kA,
    kB,
    kX,
    kY,
    kBack,
    kStart,
    kLeftShoulder,
    kRightShoulder,
    kDpadUp,
    kDpadDown,
    kDpadLeft,
    kDpadRight,
    kButtonCount
};

enum Axis { kLeftX, kLeftY, kRightX, kRightY, kLeftTrigger, kRightTrigger, kAxisCount };

constexpr int kMaxPads = 8;              // more are ignored, with a line on stderr
constexpr double kDeadZone = 0.25;       // of a stick's travel, from the centre in any direction
constexpr double kTriggerOn = 0.30;      // of a trigger's travel: pulled from here...
constexpr double kTriggerOff = 0.20;     // ...and let go below this, so a wavering finger
                                         // does not hit the key again and again
constexpr double kPointerSlowest = 0.25; // pixels per frame just past the dead zone
constexpr double kPointerFastest = 25;   // pixels per frame at full tilt
constexpr int32_t kBackHold = 1000;      // ms that Back is held for Escape

// Pads are named by their device's id (SDL's instance id, a test's number).
// Plug returns false when kMaxPads are in already; that pad is then ignored.
bool Plug(int id);
void Unplug(int id); // everything it held is let go at once
void SetButton(int id, Button button, bool down);
// Sticks from -1 to 1, right and down positive (a stick in a square gate may
// reach past 1 on its diagonals); triggers from 0 at rest to 1.
void SetAxis(int id, Axis axis, double value);

// Once a frame, after the frame's events, with the game clock: the pointer's
// move and the Back hold. `focused` false (the window has lost the input
// focus) holds the pointer still. True when the pads moved the pointer; the
// window then puts the system's arrow where MouseX and MouseY now are.
bool Frame(int32_t now, int frameW, int frameH, bool focused = true);

// Gaining or losing the focus: besides the flush of every key (input.h), a
// Back held through it needs a fresh press.
void OnFocusChange();

int Plugged(); // pads in use
void Reset();  // every pad gone without a release, the pointer unsynced

// ---- The mapping's parts, for tests and the benchmark ----------------------

// Which walking keys a stick deflection holds: one of the eight directions the
// keys give, in sectors of 45 degrees, or none inside the dead zone.
struct Walk {
    bool up = false, down = false, left = false, right = false;
};
Walk StickWalk(double x, double y);

// The pointer's speed, in pixels per frame, at a deflection of the right stick
// (its distance from the centre): 0 inside the dead zone, then growing with the
// square of the deflection past it, from kPointerSlowest to kPointerFastest.
double PointerSpeed(double deflection);

} // namespace platform::gamepad
