// What stands in for a picture that could not be loaded: a plain box of the
// picture's size in the current colour, centred where the picture would be.
#pragma once

#include "numeric.h"
#include "platform.h"

// A box of w x h centred on (x, y), turned by the current rotation about its centre.
inline void DrawPlaceholder(float x, float y, float w, float h, float rotation = 0) {
    // The rectangle turns about its corner, so place the corner where the
    // turned centre offset lands the box's middle on (x, y).
    const double c = CosDeg(rotation), s = SinDeg(rotation);
    const double hx = w / 2.0, hy = h / 2.0;
    platform::DrawRect(static_cast<float>(x - (hx * c - hy * s)),
                       static_cast<float>(y - (hx * s + hy * c)), w, h);
}
