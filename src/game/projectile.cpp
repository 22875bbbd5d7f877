// Projectiles: launch, flight, range and the hit test.
#include "projectile.h"

#include <cmath>

#include "creature.h"
#include "numeric.h"
#include "placeholder.h"

TList<TProjectile> projectiles;

namespace {
constexpr double kLaunchOffset = 20;   // pixels out from the caster along the heading
constexpr double kHitHalfWidth = 10;   // pixels, strict
constexpr double kHitHalfHeight = 15;  // pixels, strict
constexpr float kPlaceholderSize = 16; // pixels
} // namespace

std::shared_ptr<TProjectile> TProjectile::Create(int32_t x, int32_t y, const std::string& path,
                                                 int32_t dir, int32_t speed, int32_t range,
                                                 int32_t dmg) {
    auto p = std::make_shared<TProjectile>();
    p->Init(x, y, path, dir, speed, range, dmg);
    projectiles.Append(p);
    return p;
}

void TProjectile::Init(int32_t x_, int32_t y_, const std::string& path, int32_t dir_,
                       int32_t speed_, int32_t range_, int32_t dmg_) {
    x = static_cast<float>(TruncInt(x_ + SinDeg(dir_) * kLaunchOffset));
    y = static_cast<float>(TruncInt(y_ + CosDeg(dir_) * kLaunchOffset));
    gfx = platform::LoadImage(path + ".png", platform::kImageDefault);
    platform::MidHandle(gfx);
    dir = dir_;
    speed = speed_;
    range = range_;
    dmg = dmg_;
}

void TProjectile::UpdateAll() {
    for (const auto& p : projectiles) {
        // Images face +x; turn them onto the direction of flight.
        float rotation = static_cast<float>(int64_t{90} - p->dir);
        platform::SetRotation(rotation);
        if (p->gfx)
            platform::DrawImage(p->gfx, p->x, p->y, 0);
        else
            DrawPlaceholder(p->x, p->y, kPlaceholderSize, kPlaceholderSize, rotation);

        p->x = static_cast<float>(p->x + SinDeg(p->dir) * p->speed);
        p->y = static_cast<float>(p->y + CosDeg(p->dir) * p->speed);

        // Saturating: a range near the 32-bit limit must not wrap round and fly for ever.
        p->range = TruncInt(static_cast<double>(p->range) - p->speed);
        if (p->range < 0) {
            p->gfx.reset();
            projectiles.Remove(p);
            continue;
        }
        for (const auto& c : creatures) {
            if (std::fabs(static_cast<double>(p->x) - c->x) < kHitHalfWidth &&
                std::fabs(static_cast<double>(p->y) - c->y) < kHitHalfHeight) {
                c->hp -= static_cast<float>(p->dmg);
                platform::PlaySound(p->hit, p->x, p->y);
                p->gfx.reset();
                projectiles.Remove(p);
                break;
            }
        }
    }
    platform::SetRotation(0);
}
