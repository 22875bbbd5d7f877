// The global drawing state that every primitive reads: colour, scale, rotation.
#pragma once

namespace platform {

struct DrawState {
    int r = 255, g = 255, b = 255; // already clamped to 0..255
    float scaleX = 1, scaleY = 1;
    float rotation = 0; // degrees, positive clockwise on screen
};

DrawState& CurrentDrawState();
void ResetDrawState();

// Where an image frame lands: the handle is the drawing point, and scale and
// rotation act about it. Shared by the renderer and the headless records.
struct Quad {
    float x[4], y[4]; // corners: top-left, top-right, bottom-right, bottom-left
};
Quad TransformRect(float px, float py, float left, float top, float w, float h, const DrawState& s);

} // namespace platform
