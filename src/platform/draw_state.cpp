// Drawing state shared by both platform implementations.
#include "draw_state.h"

#include <algorithm>
#include <cmath>

#include "platform.h"

namespace platform {
namespace {

DrawState drawState;

int Clamp255(int v) { return std::clamp(v, 0, 255); }

} // namespace

DrawState& CurrentDrawState() { return drawState; }
void ResetDrawState() { drawState = DrawState{}; }

void SetColor(int r, int g, int b) {
    drawState.r = Clamp255(r);
    drawState.g = Clamp255(g);
    drawState.b = Clamp255(b);
}

void SetScale(float sx, float sy) {
    drawState.scaleX = sx;
    drawState.scaleY = sy;
}

void SetRotation(float degrees) { drawState.rotation = degrees; }

Quad TransformRect(float px, float py, float left, float top, float w, float h,
                   const DrawState& s) {
    // Local corners relative to the drawing point, scaled, then turned about it.
    // Upright is the common case (every sprite and glyph but the missiles): no trigonometry.
    double c = 1, sn = 0;
    if (s.rotation != 0) {
        const double rad = s.rotation * 3.14159265358979323846 / 180.0;
        c = std::cos(rad);
        sn = std::sin(rad);
    }
    const float lx[4] = {left, left + w, left + w, left};
    const float ly[4] = {top, top, top + h, top + h};
    Quad q{};
    for (int i = 0; i < 4; i++) {
        double sx = lx[i] * s.scaleX, sy = ly[i] * s.scaleY;
        // y grows downward, so this turns +x onto +y for +90 degrees: clockwise.
        q.x[i] = static_cast<float>(px + sx * c - sy * sn);
        q.y[i] = static_cast<float>(py + sx * sn + sy * c);
    }
    return q;
}

} // namespace platform
