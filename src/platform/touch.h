// A touch screen onto the polled input state: where the frame and the controls
// lie on the screen, and what the fingers on them hold. Nothing here knows SDL:
// the real layer feeds in its finger events, the headless twin a test's script,
// so the one mapping is the one that is tested.
//
// The left thumb walks with a floating stick that lands anywhere in the left
// part of the screen. The right thumb channels with whatever it holds on the
// right: a bare touch channels and aims where it is over the frame; a spell's
// button channels while held and casts when let go, at the point of the frame
// it was dragged to, or at the last aim when it never left its button. The
// fire stream burns as long as its button is held. Escape is a button held
// for a second; on the title screen any touch is space.
#pragma once

#include <array>
#include <cstdint>

#include "letterbox.h"

namespace platform::touch {

// Sizes in CSS pixels (window units), multiplied by the screen's density.
constexpr int kTarget = 48;           // smallest side of a button
constexpr int kLargest = 80;          // largest side of a button
constexpr int kGap = 8;               // between buttons, and from the screen's edge
constexpr double kButtonShare = 0.16; // of the screen's shorter side, a button's side
constexpr double kStickRadius = 44;   // from the base to the knob at full tilt
constexpr double kStickZone = 0.40;   // of the screen's width, where the stick lands
constexpr int kMaxFingers = 3;        // more are ignored
constexpr int32_t kEscapeHold = 1000; // ms that the Escape button is held for Escape
constexpr int kCastLinger = 2;        // frames the channel outlives a cast's release,
                                      // since a spell is cast only on a channelling frame

enum Control { kIceBolt, kFireStream, kBlast, kExplode, kHeal, kRaise, kEscape, kControlCount };

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(double px, double py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

// Everything in the drawable's pixels.
struct Layout {
    int screenW = 0, screenH = 0;
    double density = 1; // drawable pixels per CSS pixel
    bool portrait = false;
    Letterbox frame; // landscape: centred between the side bars; portrait: at the top
    Rect zone;       // where a touch starts the stick
    std::array<Rect, kControlCount> buttons{};
    Rect waveCounter; // where the frame shows the wave's number, kept clear
    double stickRadius = kStickRadius;
};
Layout MakeLayout(int drawW, int drawH, double density, int frameW, int frameH);

// The screen's size: a new one lays the controls out anew and lets go of all
// that the fingers held, since a finger's place means something else now.
void SetScreen(int drawW, int drawH, double density, int frameW, int frameH);
const Layout& CurrentLayout();

// Whether the game waits on its title screen (it polled space last frame).
void SetTitle(bool title);

// Fingers by the device's own id, at drawable pixels (past the screen's edge
// when they left it). Up casts what the finger held; Cancel only lets go.
void Down(int64_t id, double x, double y);
void Move(int64_t id, double x, double y);
void Up(int64_t id);
void Cancel(int64_t id);
void ReleaseAll(); // a loss of focus: every finger let go, none cast

// Once a frame, after the frame's events, with the game clock: the Escape
// hold and the end of a cast's channel.
void Frame(int32_t now);

// The controls are shown from the first touch until a key, the mouse or a pad
// is used; while shown, the frame takes the touch layout's place.
void OtherDeviceUsed();
bool Shown();

// What there is to draw, for the layer that draws it.
struct Stick {
    bool active = false;
    double baseX = 0, baseY = 0, knobX = 0, knobY = 0;
};
Stick CurrentStick();
bool Pressed(Control control);

void Reset(); // no fingers, nothing shown, no screen

} // namespace platform::touch
