// The letterbox fit and the pointer mapping back into the frame.
#include "letterbox.h"

#include <algorithm>
#include <cmath>

namespace platform {

Letterbox FitFrame(int drawW, int drawH, int frameW, int frameH, double wholeShare) {
    Letterbox box;
    box.frameW = frameW;
    box.frameH = frameH;
    if (drawW <= 0 || drawH <= 0 || frameW <= 0 || frameH <= 0) {
        box.w = frameW;
        box.h = frameH;
        return box;
    }
    const double fit =
        std::min(static_cast<double>(drawW) / frameW, static_cast<double>(drawH) / frameH);
    const double whole = std::floor(fit);
    if (whole >= 1 && whole / fit >= wholeShare) {
        box.scale = whole;
        box.whole = true;
        box.w = frameW * static_cast<int>(whole);
        box.h = frameH * static_cast<int>(whole);
    } else {
        box.scale = fit;
        box.whole = false;
        box.w = std::min(drawW, static_cast<int>(std::lround(frameW * fit)));
        box.h = std::min(drawH, static_cast<int>(std::lround(frameH * fit)));
    }
    box.x = (drawW - box.w) / 2;
    box.y = (drawH - box.h) / 2;
    return box;
}

FramePoint MapPointer(const Letterbox& box, int windowW, int windowH, int drawW, int drawH, int px,
                      int py) {
    // The centre of the pointer's window pixel, in drawable pixels, then the
    // frame pixel that holds it.
    const double toDrawX = windowW > 0 ? static_cast<double>(drawW) / windowW : 1;
    const double toDrawY = windowH > 0 ? static_cast<double>(drawH) / windowH : 1;
    const double dx = (px + 0.5) * toDrawX - box.x;
    const double dy = (py + 0.5) * toDrawY - box.y;
    // The size on the drawable, not the scale, says where the frame's pixels
    // went: a fitted frame is rounded to whole drawable pixels.
    const double sx = box.w > 0 && box.frameW > 0 ? static_cast<double>(box.w) / box.frameW : 1;
    const double sy = box.h > 0 && box.frameH > 0 ? static_cast<double>(box.h) / box.frameH : 1;
    return {static_cast<int>(std::floor(dx / sx)), static_cast<int>(std::floor(dy / sy))};
}

FramePoint WindowPoint(const Letterbox& box, int windowW, int windowH, int drawW, int drawH, int fx,
                       int fy) {
    const double toWindowX = drawW > 0 ? static_cast<double>(windowW) / drawW : 1;
    const double toWindowY = drawH > 0 ? static_cast<double>(windowH) / drawH : 1;
    const double sx = box.w > 0 && box.frameW > 0 ? static_cast<double>(box.w) / box.frameW : 1;
    const double sy = box.h > 0 && box.frameH > 0 ? static_cast<double>(box.h) / box.frameH : 1;
    const double dx = (fx + 0.5) * sx + box.x;
    const double dy = (fy + 0.5) * sy + box.y;
    return {static_cast<int>(std::floor(dx * toWindowX)),
            static_cast<int>(std::floor(dy * toWindowY))};
}

} // namespace platform
