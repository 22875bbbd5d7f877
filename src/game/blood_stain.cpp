// Blood stains: created by deaths, found and consumed by the blood spells.
#include "blood_stain.h"

#include <cmath>

#include "numeric.h"
#include "placeholder.h"

TList<TBloodStain> bloodStains;
platform::ImagePtr bloodImage;

namespace {
constexpr int32_t kSearchLimit = 1000;      // pixels; nothing this far or further is found
constexpr float kStainW = 24, kStainH = 16; // pixels, the placeholder's size
} // namespace

void TBloodStain::Create(int32_t x, int32_t y) {
    platform::MidHandle(bloodImage);
    auto stain = std::make_shared<TBloodStain>();
    bloodStains.Append(stain);
    stain->x = x;
    stain->y = y;
}

std::shared_ptr<TBloodStain> TBloodStain::FindNearest(int32_t x, int32_t y) {
    int32_t best = kSearchLimit;
    std::shared_ptr<TBloodStain> result;
    for (const auto& s : bloodStains) {
        // 64-bit differences: a pointer captured far outside the window cannot overflow.
        double dx = static_cast<double>(int64_t{x} - s->x);
        double dy = static_cast<double>(int64_t{y} - s->y);
        int32_t d = TruncInt(std::pow(dx * dx + dy * dy, 0.5));
        if (d < best) {
            best = d;
            result = s;
        }
    }
    return result;
}

void TBloodStain::DrawAll() {
    platform::SetColor(255, 255, 255);
    for (const auto& s : bloodStains) {
        float x = static_cast<float>(s->x), y = static_cast<float>(s->y);
        if (bloodImage)
            platform::DrawImage(bloodImage, x, y, 0);
        else
            DrawPlaceholder(x, y, kStainW, kStainH);
    }
}
