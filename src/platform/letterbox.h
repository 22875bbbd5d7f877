// Where the game's fixed 800x600 frame sits on a screen of another size, and
// where a pointer on that screen lands in the frame. Shared by the real window
// and the headless twin, so the one mapping is the one that is tested.
#pragma once

namespace platform {

struct Letterbox {
    int x = 0, y = 0;           // the frame's top-left on the drawable, pixels
    int w = 0, h = 0;           // the frame's size there, pixels
    int frameW = 0, frameH = 0; // the frame's own size, pixels
    double scale = 1;           // drawable pixels per frame pixel
    bool whole = true;          // a whole multiple: sampled nearest, pixels stay crisp
};

// The frame on a drawable of drawW x drawH pixels, keeping its shape and
// centred with black bars where the shapes differ. A whole multiple is taken
// when it keeps at least `wholeShare` of the largest fit; otherwise (a small or
// an awkwardly sized screen) the largest fit itself. A share of 1 fills the
// drawable always, by whole multiples only where they fill it exactly: a
// page's canvas of the screen's own pixels, meant to look the frame's size.
constexpr double kWholeShare = 0.75;
Letterbox FitFrame(int drawW, int drawH, int frameW, int frameH, double wholeShare = kWholeShare);

// A pointer position in window coordinates (SDL's units, which on a
// high-density display are fewer than the drawable's pixels) to frame pixels.
// Positions over the bars or past the screen's edges continue past 0 and the
// frame's size, as they do in the window.
struct FramePoint {
    int x = 0, y = 0;
};
FramePoint MapPointer(const Letterbox& box, int windowW, int windowH, int drawW, int drawH, int px,
                      int py);

// The other way: where a frame pixel is in window coordinates, the unit that
// holds the pixel's centre, so that MapPointer gives the pixel back wherever a
// window unit is no larger than a frame pixel. Returned as a FramePoint too.
FramePoint WindowPoint(const Letterbox& box, int windowW, int windowH, int drawW, int drawH, int fx,
                       int fy);

} // namespace platform
